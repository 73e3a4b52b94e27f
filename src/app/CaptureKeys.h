#pragma once

#include <cstdint>

namespace varkel {

// While a window captures keys (the key window's edits, the macro recorder)
// Tab, Enter and Esc are taken as keys like any other. Scroll Lock never is:
// it leaves the capture as a click elsewhere does, so that the keyboard alone
// can always get out. A key that an assignment or a macro seldom needs; the
// windows say so. (The Windows virtual-key code of Scroll Lock.)
inline constexpr uint8_t kLeaveCaptureKey = 145;

} // namespace varkel
