#pragma once

#include "config/ShownText.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace varkel {

class DeviceConfig;

// The fields of the main window's options panel, as one table that the panel
// and varkelctl both read: each field's word, the codes it stores and their
// words. What the panel shows and what `varkelctl set` takes come from here.
enum class PanelField : uint8_t { Effect, Speed, Brightness, Direction, GameMode, WinLock, ResponseTime, ReportRate };

// One named code of a field. `name` is the panel's own text (where the panel
// shows one); `word` is the name a terminal user types for it.
struct PanelChoice {
    uint8_t code;
    std::string_view name;
    std::string_view word;
};

struct PanelFieldInfo {
    PanelField field;
    std::string_view word; // `varkelctl set WORD`
    uint8_t lowest;        // the stored codes lowest..highest
    uint8_t highest;
    std::span<const PanelChoice> choices; // named codes; empty: a number in range
    bool codeTyped = false;               // with choices: the code may be typed as a number too
};

namespace panel {

// The effect list: row i holds the effect with code i + 1.
inline constexpr std::array<PanelChoice, 6> kEffects {{
    {1, VARKEL_TEXT("Display", "全亮"), "steady"},
    {2, VARKEL_TEXT("Display", "呼吸"), "breathing"},
    {3, VARKEL_TEXT("Display", "波浪"), "wave"},
    {4, VARKEL_TEXT("Display", "随按渐灭"), "reactive"},
    {5, VARKEL_TEXT("Display", "跑马"), "marquee"},
    {6, VARKEL_TEXT("Display", "涟漪"), "ripple"},
}};
inline constexpr uint8_t kSteadyEffect = 1;
inline constexpr uint8_t kWaveEffect = 3;

// The wave's direction arrows.
inline constexpr uint8_t kDirectionLeft = 1;
inline constexpr uint8_t kDirectionRight = 2;
inline constexpr uint8_t kDirectionTop = 3;
inline constexpr uint8_t kDirectionBottom = 4;
inline constexpr std::array<PanelChoice, 4> kDirections {{
    {kDirectionLeft, "", "left"},
    {kDirectionRight, "", "right"},
    {kDirectionTop, "", "top"},
    {kDirectionBottom, "", "bottom"},
}};

inline constexpr std::array<PanelChoice, 2> kOnOff {{{1, "", "on"}, {0, "", "off"}}};

// The response-time list: row i stores i + 1 (2 ms steps).
inline constexpr std::array<PanelChoice, 10> kResponseTimes {{
    {1, "2ms", "2"},   {2, "4ms", "4"},   {3, "6ms", "6"},   {4, "8ms", "8"},   {5, "10ms", "10"},
    {6, "12ms", "12"}, {7, "14ms", "14"}, {8, "16ms", "16"}, {9, "18ms", "18"}, {10, "20ms", "20"},
}};

// The slider ranges (every range starts at 0).
inline constexpr uint8_t kSpeedMax = 9;
inline constexpr uint8_t kBrightnessMax = 50;
inline constexpr uint8_t kReportRateMax = 3;

inline constexpr std::array<PanelFieldInfo, 8> kFields {{
    {PanelField::Effect, "effect", 1, 6, kEffects, true},
    {PanelField::Speed, "speed", 0, kSpeedMax, {}},
    {PanelField::Brightness, "brightness", 0, kBrightnessMax, {}},
    {PanelField::Direction, "direction", 1, 4, kDirections},
    {PanelField::GameMode, "gamemode", 0, 1, kOnOff},
    {PanelField::WinLock, "winlock", 0, 1, kOnOff},
    {PanelField::ResponseTime, "response", 1, 10, kResponseTimes},
    {PanelField::ReportRate, "rate", 0, kReportRateMax, {}},
}};

} // namespace panel

// The table's row of a field.
constexpr const PanelFieldInfo& FieldInfo(PanelField field) { return panel::kFields[static_cast<std::size_t>(field)]; }
static_assert(FieldInfo(PanelField::ReportRate).field == PanelField::ReportRate);
static_assert(FieldInfo(PanelField::Effect).field == PanelField::Effect);

// The field's named choice for a code, if it has one.
const PanelChoice* ChoiceOf(PanelField field, uint8_t code);

// The code a typed value names: a choice's name or word (ASCII case does not
// matter for words), or the number itself where the field takes numbers.
std::optional<uint8_t> ParsePanelValue(PanelField field, std::string_view text);

// Whether a code lies in the field's range.
constexpr bool InRange(PanelField field, int code) { return code >= FieldInfo(field).lowest && code <= FieldInfo(field).highest; }

// The field a word names (`varkelctl set WORD`), if any.
const PanelFieldInfo* FieldNamed(std::string_view word);

// One typed setting (`set WORD VALUE`, and the same call on the bus),
// checked: the field and the code it stores, or the message that names what
// is wrong and what is allowed. Every front end gives the same message.
struct PanelSetting {
    PanelField field = PanelField::Effect;
    uint8_t value = 0;
};
struct PanelSettingCheck {
    PanelSetting setting;
    std::string error;
    explicit operator bool() const { return error.empty(); }
};
PanelSettingCheck CheckPanelSetting(std::string_view word, std::string_view value);

// Pieces of those messages and of the help: every field's word, a field's
// choices (the panel's own texts with `names`), its code range "lowest..highest".
std::string FieldWords();
std::string ChoiceWords(PanelField field, bool names = false);
std::string CodeRange(PanelField field);

// The value a field holds in the image, and storing one (no range check: the
// caller checked it, or the image carries what the keyboard reported).
uint8_t PanelValue(const DeviceConfig& config, PanelField field);
void StorePanelValue(DeviceConfig& config, PanelField field, uint8_t value);

} // namespace varkel
