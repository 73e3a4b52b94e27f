#pragma once

#include "controls/ImageButton.h"

#include <array>
#include <cstddef>

namespace varkel {

// What ButtonAtPoint returns: a row of the main window's button table, one of
// the two Win-lock choices, or none. Rows 8 and 13 exist in the table but are
// never hit-tested.
enum class MainButton : int {
    None = -1,
    Help = 0,
    Minimise = 1,
    Close = 2,
    EffectBar = 3,
    DirectionTop = 4,    // arrow at x 29
    DirectionBottom = 5, // arrow at x 79
    DirectionRight = 6,  // arrow at x 129
    DirectionLeft = 7,   // arrow at x 179
    Unused8 = 8,
    MacroManager = 9,
    GameModeOn = 10,
    GameModeOff = 11,
    ResponseBar = 12,
    Unused13 = 13,
    ProfileManager = 14,
    Restore = 15,
    Cancel = 16,
    Save = 17,
    LightingHeader = 18,
    GameModeHeader = 19,
    ResponseHeader = 20,
    ReportRateHeader = 21,
    WinLockOn = 31,
    WinLockOff = 32,
};

inline constexpr std::size_t kMainButtonRows = 22;
using MainButtonTable = std::array<ImageButton, kMainButtonRows>;

// The table as it is built at start-up: the constant rectangles and names,
// every state 0. Rows 9..12 and 18..21 move with the panel layout; their
// rectangles here are the constant ones.
MainButtonTable BuildMainWindowButtons();

inline ImageButton& RowOf(MainButtonTable& table, MainButton b) { return table[static_cast<std::size_t>(b)]; }
inline const ImageButton& RowOf(const MainButtonTable& table, MainButton b) { return table[static_cast<std::size_t>(b)]; }

} // namespace varkel
