#include "cli/CtlReport.h"

#include "cli/CtlCommand.h"
#include "cli/Json.h"
#include "cli/KeyNames.h"
#include "cli/MacroWords.h"
#include "config/Utf.h"
#include "config/KeyLayout.h"
#include "config/Text.h"
#include "keyassign/FunctionCatalogue.h"
#include "keyassign/KeyEditResult.h"
#include "macro/MacroEvents.h"
#include "session/KeyChanged.h"
#include "session/ProfileCheck.h"
#include "session/PanelFields.h"

#include <algorithm>
#include <cstdio>
#include <functional>

namespace varkel::cli {

namespace {

std::string Hex(std::span<const uint8_t> bytes)
{
    std::string text;
    for (const uint8_t b : bytes) {
        char digits[4];
        std::snprintf(digits, sizeof digits, "%02x", b);
        text += (text.empty() ? "" : " ") + std::string(digits);
    }
    return text;
}

// The name of the first code whose key-name row carries this usage.
std::string NameOfUsage(uint8_t usage)
{
    for (int v = 1; v < 240; ++v) {
        if (UsageOf(static_cast<uint8_t>(v)) == usage) {
            std::string name = KeyDisplayName(static_cast<uint8_t>(v));
            if (!name.empty())
                return name;
        }
    }
    char text[8];
    std::snprintf(text, sizeof text, "0x%02x", usage);
    return text;
}

std::string FirmwareText(const KeyboardFacts& facts)
{
    return std::to_string(facts.firmwareMajor) + "." + std::to_string(facts.firmwareMinor);
}

// The panel's name of an effect code, empty for a code it does not list.
std::string_view EffectName(uint8_t code)
{
    const PanelChoice* choice = ChoiceOf(PanelField::Effect, code);
    return choice ? choice->name : std::string_view {};
}

std::string EffectText(uint8_t code)
{
    std::string text = std::to_string(code);
    if (const auto name = EffectName(code); !name.empty())
        text += " " + std::string(name) + " (" + std::string(EffectAlias(code)) + ")";
    return text;
}

std::string OnOff(uint8_t value) { return value != 0 ? "on" : "off"; }

void OptionalString(JsonWriter& json, std::string_view key, std::string_view value)
{
    json.Key(key);
    if (value.empty())
        json.Null();
    else
        json.String(value);
}

void StatusMembers(JsonWriter& json, const DeviceConfig& config, const KeyboardFacts& facts)
{
    json.Key("firmware");
    json.String(FirmwareText(facts));
    json.Key("connection");
    json.String(facts.connection);
    json.Key("device");
    json.String(facts.device);
    json.Key("lighting");
    json.BeginObject();
    json.Key("effect");
    json.Number(config.lightEffect());
    OptionalString(json, "effectName", EffectName(config.lightEffect()));
    OptionalString(json, "effectAlias", EffectAlias(config.lightEffect()));
    json.Key("speed");
    json.Number(config.lightSpeed());
    json.Key("brightness");
    json.Number(config.lightBrightness());
    json.Key("direction");
    json.Number(config.lightDirection());
    OptionalString(json, "directionName", DirectionName(config.lightDirection()));
    json.EndObject();
    json.Key("gameMode");
    json.Bool(config.gameMode() != 0);
    json.Key("winLock");
    json.Bool(config.winLock() != 0);
    json.Key("responseTimeMs");
    json.Number(2 * config.responseTime());
    json.Key("reportRate");
    json.Number(config.reportRate());
}

// The events of a slot as the keyboard holds them: key bytes are usages, so
// only the bytes are shown, not names.
struct SlotEvents {
    uint16_t loopCount = 0;
    std::size_t events = 0;
    std::vector<uint8_t> bytes;
};

SlotEvents EventsOfSlot(std::span<const uint8_t, layout::kMacroSlotSize> slot)
{
    SlotEvents result;
    result.loopCount = static_cast<uint16_t>(slot[macroslot::kLoopHigh] << 8 | slot[macroslot::kLoopLow]);
    EventArrays arrays;
    std::ranges::copy(slot.subspan(macroslot::kEvents), arrays.device.begin());
    arrays.display = arrays.device;
    result.events = DecodeEvents(arrays).size();
    const std::size_t end = EndOffset(arrays);
    result.bytes.assign(arrays.device.begin(), arrays.device.begin() + static_cast<std::ptrdiff_t>(end));
    return result;
}

bool SlotInUse(std::span<const uint8_t, layout::kMacroSlotSize> slot)
{
    return std::ranges::any_of(slot, [](uint8_t b) { return b != 0; });
}

// Calls `visit` for each macro of the table: the named records from index 0.
void ForEachMacro(const MacroTable& table, const std::function<void(std::size_t, const MacroRecord&)>& visit)
{
    for (std::size_t m = 0; m < table.size() && !table[m].isFree(); ++m)
        visit(m, table[m]);
}

} // namespace

std::string EntryHex(const KeyMapEntry& entry) { return Hex(entry); }

std::string DescribeEntry(const KeyMapEntry& entry, const KeyAssignment& record)
{
    const std::string catalogue = Utf8FromUtf16(CatalogueNameOf(entry));
    switch (static_cast<EntryType>(entry[0])) {
    case EntryType::Keys: {
        std::string keys;
        for (std::size_t i = 1; i < entry.size(); ++i) {
            if (entry[i] != 0)
                keys += (keys.empty() ? "" : "+") + NameOfUsage(entry[i]);
        }
        if (keys.empty())
            return "nothing";
        return catalogue.empty() ? keys : keys + " (" + catalogue + ")";
    }
    case EntryType::Consumer: {
        if (!catalogue.empty())
            return catalogue;
        char text[24];
        std::snprintf(text, sizeof text, "consumer 0x%04x", entry[2] | entry[3] << 8);
        return text;
    }
    case EntryType::Macro:
        return "macro " + std::to_string(entry[2]);
    case EntryType::PcAction: {
        const std::string_view word = PcActionWord(record.category());
        if (word.empty())
            return "PC action " + std::to_string(entry[2]) + " (no record)";
        return std::string(word) + " " + Utf8FromUtf16(record.actionPath());
    }
    }
    char text[16];
    std::snprintf(text, sizeof text, "type 0x%02x", entry[0]);
    return text;
}

std::string StatusText(const DeviceConfig& config, const KeyboardFacts& facts)
{
    std::string direction = std::string(DirectionName(config.lightDirection()));
    if (direction.empty())
        direction = std::to_string(config.lightDirection());
    std::string text;
    text += "firmware       " + FirmwareText(facts) + "\n";
    text += "connection     " + facts.connection + " (" + Printable(facts.device) + ")\n";
    text += "lighting       effect " + EffectText(config.lightEffect()) + ", speed " + std::to_string(config.lightSpeed()) +
            ", brightness " + std::to_string(config.lightBrightness()) + ", direction " + direction + "\n";
    text += "game mode      " + OnOff(config.gameMode()) + "\n";
    text += "Win lock       " + OnOff(config.winLock()) + "\n";
    text += "response time  " + std::to_string(2 * config.responseTime()) + " ms\n";
    text += "report rate    " + std::to_string(config.reportRate()) + "\n";
    return text;
}

std::string StatusJson(const DeviceConfig& config, const KeyboardFacts& facts)
{
    JsonWriter json;
    json.BeginObject();
    StatusMembers(json, config, facts);
    json.EndObject();
    return json.Finish();
}

std::string DumpText(const DeviceConfig& config, const KeyAssignmentTable& records, const KeyboardFacts& facts)
{
    KeyChangedMarks changed {};
    RecomputeKeyChanged(config, records, changed);

    std::string text = StatusText(config, facts);
    text += "\n  #  name          slot  entry        enabled  function\n";
    for (int k = 0; k < kKeyPositions; ++k) {
        const int slot = SlotOfKey(k);
        const KeyMapEntry entry = EntryOfSlot(config, slot);
        char line[64];
        std::snprintf(line, sizeof line, "%3d%c %-13s %4d  %s  %-7s  ", k, changed[static_cast<std::size_t>(k)] ? '*' : ' ',
                      KeyDisplayName(keyVirtualKey(k)).c_str(), slot, EntryHex(entry).c_str(),
                      config.keyEnabled(k) ? "yes" : "no");
        text += line + Printable(DescribeEntry(entry, records[static_cast<std::size_t>(k)])) + "\n";
    }
    text += "(* the key differs from its initial function or is disabled)\n";
    text += "\nmacro slots in use:\n";
    bool any = false;
    for (int m = 0; m < static_cast<int>(layout::kMacroSlotCount); ++m) {
        const auto slot = config.macroSlot(m);
        if (!SlotInUse(slot))
            continue;
        any = true;
        const SlotEvents events = EventsOfSlot(slot);
        text += "  " + std::to_string(m) + ": loop count " + std::to_string(events.loopCount) + ", " +
                std::to_string(events.events) + " events: " + Hex(events.bytes) + "\n";
    }
    if (!any)
        text += "  none\n";
    return text;
}

std::string DumpJson(const DeviceConfig& config, const KeyAssignmentTable& records, const KeyboardFacts& facts)
{
    KeyChangedMarks changed {};
    RecomputeKeyChanged(config, records, changed);

    JsonWriter json;
    json.BeginObject();
    StatusMembers(json, config, facts);
    json.Key("keys");
    json.BeginArray();
    for (int k = 0; k < kKeyPositions; ++k) {
        const int slot = SlotOfKey(k);
        const KeyMapEntry entry = EntryOfSlot(config, slot);
        json.BeginObject(JsonWriter::Layout::Line);
        json.Key("position");
        json.Number(k);
        json.Key("name");
        json.String(KeyDisplayName(keyVirtualKey(k)));
        json.Key("virtualKey");
        json.Number(keyVirtualKey(k));
        json.Key("slot");
        json.Number(slot);
        json.Key("entry");
        json.String(EntryHex(entry));
        json.Key("enabled");
        json.Bool(config.keyEnabled(k));
        json.Key("changed");
        json.Bool(changed[static_cast<std::size_t>(k)] != 0);
        json.Key("assignable");
        json.Bool(IsSelectableKey(k));
        json.Key("function");
        json.String(DescribeEntry(entry, records[static_cast<std::size_t>(k)]));
        json.EndObject();
    }
    json.EndArray();
    json.Key("macroSlots");
    json.BeginArray();
    for (int m = 0; m < static_cast<int>(layout::kMacroSlotCount); ++m) {
        const auto slot = config.macroSlot(m);
        if (!SlotInUse(slot))
            continue;
        const SlotEvents events = EventsOfSlot(slot);
        json.BeginObject(JsonWriter::Layout::Line);
        json.Key("slot");
        json.Number(m);
        json.Key("loopCount");
        json.Number(events.loopCount);
        json.Key("events");
        json.Number(static_cast<int64_t>(events.events));
        json.Key("bytes");
        json.String(Hex(events.bytes));
        json.EndObject();
    }
    json.EndArray();
    json.EndObject();
    return json.Finish();
}

std::string MacrosText(const MacroTable& table)
{
    std::string text;
    ForEachMacro(table, [&](std::size_t m, const MacroRecord& record) {
        text += std::to_string(m) + "  " + Printable(Utf8FromUtf16(record.name())) + "  (loop count " +
                std::to_string(record.loopCount()) + (m < layout::kMacroSlotCount ? "" : ", no slot on the keyboard") +
                ")\n";
        const auto items = MacroEventRows(EventArraysOf(record));
        std::string line;
        for (const auto& item : items)
            line += (line.empty() ? "" : ", ") + Printable(item);
        text += "   " + (items.empty() ? std::string("no events") : line) + "\n";
    });
    if (text.empty())
        text = "no macros\n";
    return text;
}

std::string MacrosJson(const MacroTable& table)
{
    JsonWriter json;
    json.BeginObject();
    json.Key("macros");
    json.BeginArray();
    ForEachMacro(table, [&](std::size_t m, const MacroRecord& record) {
        json.BeginObject();
        json.Key("number");
        json.Number(static_cast<int64_t>(m));
        json.Key("name");
        json.String(Utf8FromUtf16(record.name()));
        json.Key("loopCount");
        json.Number(record.loopCount());
        json.Key("slot");
        if (m < layout::kMacroSlotCount)
            json.Number(static_cast<int64_t>(m));
        else
            json.Null();
        json.Key("events");
        json.BeginArray(JsonWriter::Layout::Line);
        for (const auto& item : MacroEventRows(EventArraysOf(record)))
            json.String(item);
        json.EndArray();
        json.EndObject();
    });
    json.EndArray();
    json.EndObject();
    return json.Finish();
}

} // namespace varkel::cli
