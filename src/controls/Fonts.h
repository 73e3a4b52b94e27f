#pragma once

namespace varkel {

// The windows name the faces "黑体" (main window) and "Arial" (dialogs).
// fontconfig maps Arial already; the Chinese face needs a substitution.
void RegisterFontSubstitutions();

} // namespace varkel
