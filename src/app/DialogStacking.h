#pragma once

namespace varkel {

// Keeps an open modal dialog over the windows it blocks. X11 window managers
// do this themselves for transient dialogs; a Wayland compositor such as sway
// raises whatever window is clicked, so a click on the main window would
// bury the key window, still modal, behind it. Whenever a blocked window
// takes the focus, the dialog asks for it back (xdg-activation on Wayland);
// as sway raises no window it activates, a Wayland dialog's surface is also
// shown anew, which the compositor maps focused and on top.
void KeepModalDialogsOnTop();

} // namespace varkel
