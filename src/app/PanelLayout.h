#pragma once

#include "config/ShownText.h"
#include "controls/Rects.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace varkel {

// Which sections of the options panel are closed. All four are closed at
// start-up and after a factory reset.
struct PanelSections {
    bool lightingCollapsed = true;
    bool gameModeCollapsed = true;
    bool responseCollapsed = true;
    bool reportRateCollapsed = true; // changes no position
    constexpr bool operator==(const PanelSections&) const = default;
};

struct PanelPoint {
    int x = 0;
    int y = 0;
    constexpr bool operator==(const PanelPoint&) const = default;
};

// Origins and rectangles of the panel, recomputed from the section flags
// before every hit test and every paint.
struct PanelLayout {
    PanelPoint lighting;   // (Lx, Ly)
    PanelPoint macro;      // (Mx, My)
    PanelPoint gameMode;   // (Gx, Gy)
    PanelPoint response;   // (Rx, Ry)
    PanelPoint reportRate; // (Px, Py)
    PanelPoint responseList; // (Qx, Qy)
    HitRect lightingHeader;   // button row 18
    HitRect macroButton;      // row 9
    HitRect gameModeHeader;   // row 19
    HitRect gameModeOn;       // row 10
    HitRect gameModeOff;      // row 11
    HitRect responseHeader;   // row 20
    HitRect responseBar;      // row 12
    HitRect reportRateHeader; // row 21
    // The Win-lock choices, tested against the game-mode origin directly.
    HitRect winLockOn;
    HitRect winLockOff;
};

PanelLayout LayoutPanel(const PanelSections& sections);

// The effect list: row i holds the effect with code i + 1.
inline constexpr int kEffectRows = 6;
inline constexpr std::array<std::string_view, kEffectRows> kEffectNames {
    VARKEL_TEXT("Display", "全亮"), VARKEL_TEXT("Display", "呼吸"), VARKEL_TEXT("Display", "波浪"),
    VARKEL_TEXT("Display", "随按渐灭"), VARKEL_TEXT("Display", "跑马"), VARKEL_TEXT("Display", "涟漪"),
};
inline constexpr uint8_t kWaveEffect = 3;
inline constexpr uint8_t kSteadyEffect = 1;

// The name of a lightEffect code 1..6, none for any other value.
std::optional<std::string_view> EffectName(uint8_t code);

// The response-time list: row i sets responseTime i + 1 (2 ms steps).
inline constexpr int kResponseRows = 10;
inline constexpr std::array<std::string_view, kResponseRows> kResponseNames {
    "2ms", "4ms", "6ms", "8ms", "10ms", "12ms", "14ms", "16ms", "18ms", "20ms",
};

// The effect list's rows lie at fixed places; the response list's move with
// its section.
inline constexpr int kListRowHeight = 20;
inline constexpr int kEffectListLeft = 28;
inline constexpr int kEffectListRight = 248;
inline constexpr int kEffectListTop = 173;
inline constexpr int kResponseListWidth = 220;

// The three sliders of the panel, by control number.
enum class SliderControl : int { Speed = 1007, ReportRate = 1010, Brightness = 1017 };

// A WM_SLIDER_MOVED control number: 1007 and 1017 are themselves, anything
// else stands for the report-rate slider.
constexpr SliderControl SliderFromControlId(int controlId)
{
    if (controlId == static_cast<int>(SliderControl::Speed))
        return SliderControl::Speed;
    if (controlId == static_cast<int>(SliderControl::Brightness))
        return SliderControl::Brightness;
    return SliderControl::ReportRate;
}

struct SliderSetup {
    SliderControl control;
    int rangeMax;                     // every range starts at 0
    std::optional<int> startPosition; // none: the slider starts at 0
    PanelPoint firstPlacement;
};

inline constexpr std::array<SliderSetup, 3> kSliderSetups {{
    {SliderControl::Brightness, 50, 1, {28, 230}},
    {SliderControl::Speed, 9, std::nullopt, {28, 278}},
    {SliderControl::ReportRate, 3, 1, {28, 530}},
}};

} // namespace varkel
