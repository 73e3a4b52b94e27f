#pragma once

namespace varkel {

// Keeps an open modal dialog over the windows it blocks. X11 window managers
// do this themselves for transient dialogs; a Wayland compositor such as sway
// raises whatever window is clicked, so a click on the main window would
// bury the key window, still modal, behind it. Whenever a blocked window
// takes the focus, the dialog asks for it back (through xdg-activation on
// Wayland), which brings it to the top again.
void KeepModalDialogsOnTop();

} // namespace varkel
