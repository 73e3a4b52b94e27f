#pragma once

// Keeps the desktop's shortcuts from firing while a window captures keys.
// X11 does this with the keyboard grab; a Wayland compositor ignores grabs,
// and offers the keyboard-shortcuts-inhibit protocol instead
// (zwp_keyboard_shortcuts_inhibit_manager_v1): while the window's surface
// has the keyboard focus, the compositor passes every key to it, Super,
// Alt+Tab and Alt+F4 included. Compositors without the protocol go on
// firing their shortcuts; that is said once, in the log.
//
// One window holds the inhibition at a time. On other platforms every call
// does nothing.

class QWindow;

namespace varkel {

// Takes the inhibition for the window's surface (and lets go of any other
// surface's). Nothing happens for a window without a surface yet; call again
// once it is shown. True when the compositor was asked.
bool InhibitDesktopShortcuts(QWindow* window);
// Lets the compositor's shortcuts work again. Harmless when nothing is held.
void ReleaseDesktopShortcuts();
// For tests: whether an inhibition is held.
bool DesktopShortcutsInhibited();

} // namespace varkel
