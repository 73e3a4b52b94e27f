#include "app/Translation.h"

#include <QCoreApplication>
#include <QTranslator>

namespace varkel {

bool InstallTranslation(Language language)
{
    // Built from translations/varkel_en.ts and compiled into the program.
    static QTranslator translator;
    if (language == Language::Chinese) {
        QCoreApplication::removeTranslator(&translator);
        return true;
    }
    if (!translator.load(QStringLiteral(":/i18n/varkel_en.qm")))
        return false;
    return QCoreApplication::installTranslator(&translator);
}

const char* PictureLanguageFolder(Language language) { return language == Language::English ? "en/" : ""; }

} // namespace varkel
