#pragma once

// The key hook: while installed, every key stroke of the real keyboard that
// reaches the target's window is reported to the target as WM_HOOK_KEY
// (wParam = Windows virtual-key code, left and right modifiers apart) and
// goes no further, so typing never reaches the target's controls. The
// keyboard is grabbed while the hook is installed and the target is shown,
// so that desktop shortcuts (Alt+F4, Ctrl+Alt+L, the Super key) do not fire
// during a capture or a recording (on Wayland, where grabs do not hold, the
// compositor is asked to hold back its shortcuts: platform/ShortcutsInhibit.h).
//
// One hook exists at a time. It is removed by removehook, and on its own when
// the target is destroyed; a crashed process loses its grab with its display
// connection.

#include <cstdint>

class QKeyEvent;
class QWidget;

namespace varkel {

enum class HookMode : int {
    // One message per stroke, on the press; lParam 0. A held key's
    // auto-repeated presses are no strokes.
    KeyAssignment = 0,
    // A message on the press and one on the release (lParam bit 31 set).
    MacroRecorder = 1,
};

// lParam bit 31 of WM_HOOK_KEY in mode 1: the key was released.
inline constexpr intptr_t kHookKeyReleased = intptr_t {1} << 31;

// lParam bits 32..63 of WM_HOOK_KEY: the low 32 bits of the time stamp in
// milliseconds that the window system put on the stroke (X server time), so
// that a recorder measures delays between strokes, not between the moments
// it got round to handling them. 0 when the event carries none.
inline uint32_t HookKeyStamp(intptr_t lParam) { return static_cast<uint32_t>(static_cast<uint64_t>(lParam) >> 32); }
inline intptr_t HookKeyParam(bool released, uint64_t stampMilliseconds)
{
    return static_cast<intptr_t>(((stampMilliseconds & 0xFFFFFFFFu) << 32) | (released ? uint64_t {1} << 31 : 0));
}

// Starts reporting to target in the given mode (0 or 1). Replaces an
// installed hook. False (and nothing installed) without a target, an
// application object or with an unknown mode.
[[nodiscard]] bool installhook(QWidget* target, int mode);
// Stops reporting and releases the keyboard. Harmless when nothing is installed.
void removehook();
bool hookInstalled();
// While let through, strokes reach the target's window as they would without
// the hook (the hook and its grab stay): a window lets the keyboard move
// between its controls outside the ones that capture keys. Installing a
// hook captures again.
void letkeysthrough(bool through);
bool keysLetThrough();

// The Windows virtual-key code of an evdev key code (linux/input-event-codes.h),
// or 0 for a key the table does not name.
uint8_t VirtualKeyFromEvdev(uint32_t evdevCode);
// The virtual-key code of a key event: X11 and Wayland both give the evdev
// code + 8 as the native scan code. 0 when the event carries none.
uint8_t VirtualKeyOf(const QKeyEvent& event);

} // namespace varkel
