/*
 * Reads, checks and stores the keyboard's panel settings described by the table panel::kFields. A
 * typed setting goes through CheckPanelSetting: FieldNamed finds the field by its word,
 * ParsePanelValue takes a number or one of the field's choices, and a value that fits neither gets
 * an error built for how that field is written. PanelValue and StorePanelValue move a field's code
 * out of and into a DeviceConfig.
 */
#include "session/PanelFields.h"

#include "config/DeviceConfig.h"
#include "config/Text.h"

namespace varkel {

// Checked at compile time: the table entry at index i must be the field numbered i, so reordering
// the table or the fields stops the build.
static_assert([] {
    for (std::size_t i = 0; i < panel::kFields.size(); ++i) {
        if (static_cast<std::size_t>(panel::kFields[i].field) != i)
            return false;
    }
    return true;
}());

const PanelChoice* ChoiceOf(PanelField field, uint8_t code)
{
    // Searched in table order; a field without choices, or a code outside them, gives null.
    for (const PanelChoice& choice : FieldInfo(field).choices) {
        if (choice.code == code)
            return &choice;
    }
    return nullptr;
}

std::optional<uint8_t> ParsePanelValue(PanelField field, std::string_view text)
{
    const PanelFieldInfo& info = FieldInfo(field);
    // A number is tried only for fields without choices or whose codes may be typed, and must pass
    // InRange; a number out of range still goes on to the choices.
    if (info.choices.empty() || info.codeTyped) {
        if (const auto number = ParseNumber(text); number && InRange(field, *number))
            return static_cast<uint8_t>(*number);
    }
    for (const PanelChoice& choice : info.choices) {
        // A choice's name must match exactly and is skipped when empty, while its word matches
        // ignoring ASCII case; the first choice in table order wins.
        if ((!choice.name.empty() && text == choice.name) || SameIgnoringAsciiCase(text, choice.word))
            return choice.code;
    }
    return std::nullopt;
}

const PanelFieldInfo* FieldNamed(std::string_view word)
{
    for (const PanelFieldInfo& info : panel::kFields) {
        // The field word must match exactly, case included.
        if (info.word == word)
            return &info;
    }
    return nullptr;
}

std::string FieldWords()
{
    std::string text;
    for (const PanelFieldInfo& info : panel::kFields)
        text += (text.empty() ? "" : ", ") + std::string(info.word);
    return text;
}

std::string ChoiceWords(PanelField field, bool names)
{
    std::string text;
    for (const PanelChoice& choice : FieldInfo(field).choices)
        text += (text.empty() ? "" : " | ") + std::string(names ? choice.name : choice.word);
    return text;
}

std::string CodeRange(PanelField field)
{
    const PanelFieldInfo& info = FieldInfo(field);
    // A field with lowest 0 and highest 4 gives "0..4".
    return std::to_string(info.lowest) + ".." + std::to_string(info.highest);
}

PanelSettingCheck CheckPanelSetting(std::string_view word, std::string_view value)
{
    PanelSettingCheck check;
    const PanelFieldInfo* info = FieldNamed(word);
    if (!info) {
        check.error = "unknown field " + Quoted(word) + "; fields: " + FieldWords();
        return check;
    }
    const PanelField field = info->field;
    // The field is known here, so the check carries either a setting or an error, never both.
    if (const auto code = ParsePanelValue(field, value)) {
        check.setting = {field, *code};
        return check;
    }
    const std::string wrong = "set " + std::string(word) + ": " + Quoted(value);
    // The switch names every field, and each message lists what that field accepts: Effect its
    // range, names and words, fields typed as numbers their range, the others their choice words.
    switch (field) {
    case PanelField::Effect:
        check.error = wrong + " is not an effect; allowed: " + CodeRange(field) + " | " + ChoiceWords(field, true) + " | " +
                      ChoiceWords(field);
        break;
    case PanelField::ResponseTime:
        check.error = wrong + " is not a response time; allowed (ms): " + ChoiceWords(field);
        break;
    case PanelField::Speed:
    case PanelField::Brightness:
    case PanelField::ReportRate: check.error = wrong + " is out of range; allowed: " + CodeRange(field); break;
    case PanelField::Direction:
    case PanelField::GameMode:
    case PanelField::WinLock: check.error = wrong + " is not allowed; allowed: " + ChoiceWords(field); break;
    }
    return check;
}

uint8_t PanelValue(const DeviceConfig& config, PanelField field)
{
    switch (field) {
    case PanelField::Effect: return config.lightEffect();
    case PanelField::Speed: return config.lightSpeed();
    case PanelField::Brightness: return config.lightBrightness();
    case PanelField::Direction: return config.lightDirection();
    case PanelField::GameMode: return config.gameMode();
    case PanelField::WinLock: return config.winLock();
    case PanelField::ResponseTime: return config.responseTime();
    case PanelField::ReportRate: return config.reportRate();
    }
    // Only reached for a value outside the enum.
    return 0;
}

void StorePanelValue(DeviceConfig& config, PanelField field, uint8_t value)
{
    // The value is stored as given, with no check of its own.
    switch (field) {
    case PanelField::Effect: config.setLightEffect(value); break;
    case PanelField::Speed: config.setLightSpeed(value); break;
    case PanelField::Brightness: config.setLightBrightness(value); break;
    case PanelField::Direction: config.setLightDirection(value); break;
    case PanelField::GameMode: config.setGameMode(value); break;
    case PanelField::WinLock: config.setWinLock(value); break;
    case PanelField::ResponseTime: config.setResponseTime(value); break;
    case PanelField::ReportRate: config.setReportRate(value); break;
    }
}

} // namespace varkel
