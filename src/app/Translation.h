#pragma once

#include "app/Language.h"
#include "config/FileCause.h"

#include <QString>

namespace varkel {

// Installs the translation of the windows' texts for the language (none for
// Chinese, the texts' own language: it removes an installed one). A text that the translation lacks stays
// Chinese. Qt's own texts (standard buttons, file choosers) follow the same
// language where Qt's translations are installed. False when the windows'
// translation could not be loaded.
bool InstallTranslation(Language language);

// Why a file cannot be used, as a whole sentence in the language installed.
QString CauseText(const FileCause& cause);

// The sub-folder of the picture set for the language ("" for Chinese).
const char* PictureLanguageFolder(Language language);

} // namespace varkel
