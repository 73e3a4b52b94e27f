#pragma once

#include "controls/Rects.h"
#include "session/PanelFields.h"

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

// The effect list and the response-time list show the rows of the panel's
// field table (PanelFields.h), in its order.
inline constexpr int kEffectRows = static_cast<int>(panel::kEffects.size());
inline constexpr int kResponseRows = static_cast<int>(panel::kResponseTimes.size());

// The name of a lightEffect code 1..6, none for any other value.
std::optional<std::string_view> EffectName(uint8_t code);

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
    PanelField field;                 // the field it sets; its range is the field's
    std::optional<int> startPosition; // none: the slider starts at 0
    PanelPoint firstPlacement;
};

inline constexpr std::array<SliderSetup, 3> kSliderSetups {{
    {SliderControl::Brightness, PanelField::Brightness, 1, {28, 230}},
    {SliderControl::Speed, PanelField::Speed, std::nullopt, {28, 278}},
    {SliderControl::ReportRate, PanelField::ReportRate, 1, {28, 530}},
}};

// The slot of a slider in kSliderSetups (and wherever three sliders are kept).
constexpr std::size_t SliderSlotOf(SliderControl control)
{
    switch (control) {
    case SliderControl::Brightness: return 0;
    case SliderControl::Speed: return 1;
    case SliderControl::ReportRate: return 2;
    }
    return 0; // not reached: every control is listed above
}
static_assert(kSliderSetups[SliderSlotOf(SliderControl::Brightness)].control == SliderControl::Brightness);
static_assert(kSliderSetups[SliderSlotOf(SliderControl::Speed)].control == SliderControl::Speed);
static_assert(kSliderSetups[SliderSlotOf(SliderControl::ReportRate)].control == SliderControl::ReportRate);

// A slider's highest position: its field's highest code.
constexpr int SliderMaximum(SliderControl control) { return FieldInfo(kSliderSetups[SliderSlotOf(control)].field).highest; }

} // namespace varkel
