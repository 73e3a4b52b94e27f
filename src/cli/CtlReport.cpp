/*
 * Builds the status, dump and macro reports, as text and as JSON, from the keyboard's
 * configuration, key records and macro table. DescribePanel, DescribeKeys, DescribeMacroSlots and
 * DescribeMacros work out the values; the functions here only lay them out. Status JSON and dump
 * JSON share StatusMembers, and DumpText starts with StatusText, so a dump always repeats the
 * status fields first.
 */
#include "cli/CtlReport.h"

#include "cli/Json.h"
#include "config/Text.h"

#include <cstdio>

namespace varkel::cli {

namespace {

std::string FirmwareOf(const KeyboardFacts& facts) { return FirmwareText({facts.firmwareMajor, facts.firmwareMinor}); }

// Gives the code alone when the effect has no name; otherwise "code name (alias)".
std::string EffectText(const DescribedPanelField& effect)
{
    std::string text = std::to_string(effect.code);
    if (!effect.name.empty())
        text += " " + effect.name + " (" + effect.alias + ")";
    return text;
}

// Any nonzero value counts as on.
std::string OnOff(uint8_t value) { return value != 0 ? "on" : "off"; }

// Writes the status members into an object the caller has opened and will close. This lets
// DumpJson add the keys and macro slots after them.
void StatusMembers(JsonWriter& json, const DescribedPanel& panel, const KeyboardFacts& facts)
{
    const DescribedPanelField& effect = panel[PanelField::Effect];
    const DescribedPanelField& direction = panel[PanelField::Direction];
    json.String("firmware", FirmwareOf(facts));
    json.String("connection", facts.connection);
    json.String("device", facts.device);
    json.Key("lighting");
    json.BeginObject();
    json.Number("effect", effect.code);
    json.StringOrNull("effectName", effect.name);
    json.StringOrNull("effectAlias", effect.alias);
    json.Number("speed", panel[PanelField::Speed].code);
    json.Number("brightness", panel[PanelField::Brightness].code);
    json.Number("direction", direction.code);
    json.StringOrNull("directionName", direction.alias);
    json.EndObject();
    // Game mode and Win lock are stored as codes; any nonzero code becomes true.
    json.Bool("gameMode", panel[PanelField::GameMode].code != 0);
    json.Bool("winLock", panel[PanelField::WinLock].code != 0);
    // The stored response time is doubled to give milliseconds: code 4 is reported as 8.
    // StatusText does the same.
    json.Number("responseTimeMs", 2 * panel[PanelField::ResponseTime].code);
    json.Number("reportRate", panel[PanelField::ReportRate].code);
}

} // namespace

std::string StatusText(const DeviceConfig& config, const KeyboardFacts& facts)
{
    const DescribedPanel panel = DescribePanel(config);
    const DescribedPanelField& direction = panel[PanelField::Direction];
    std::string text;
    text += "firmware       " + FirmwareOf(facts) + "\n";
    // Only the device path goes through Printable here; the connection word is used as it is.
    text += "connection     " + facts.connection + " (" + Printable(facts.device) + ")\n";
    text += "lighting       effect " + EffectText(panel[PanelField::Effect]) + ", speed " +
            std::to_string(panel[PanelField::Speed].code) + ", brightness " +
            std::to_string(panel[PanelField::Brightness].code) + ", direction " +
            (direction.alias.empty() ? std::to_string(direction.code) : direction.alias) + "\n";
    text += "game mode      " + OnOff(panel[PanelField::GameMode].code) + "\n";
    text += "Win lock       " + OnOff(panel[PanelField::WinLock].code) + "\n";
    text += "response time  " + std::to_string(2 * panel[PanelField::ResponseTime].code) + " ms\n";
    text += "report rate    " + std::to_string(panel[PanelField::ReportRate].code) + "\n";
    return text;
}

std::string StatusJson(const DeviceConfig& config, const KeyboardFacts& facts)
{
    JsonWriter json;
    json.BeginObject();
    StatusMembers(json, DescribePanel(config), facts);
    json.EndObject();
    return json.Finish();
}

std::string DumpText(const DeviceConfig& config, const KeyAssignmentTable& records, const KeyboardFacts& facts)
{
    std::string text = StatusText(config, facts);
    text += "\n  #  name          slot  entry        enabled  function\n";
    for (const DescribedKey& key : DescribeKeys(config, records)) {
        // snprintf writes at most 63 characters and a terminator into `line`. The columns are:
        // position (width 3), '*' when changed, name padded to 13, slot (width 4), entry hex, and
        // enabled padded to 7. The function is appended after the buffer, through Printable.
        char line[64];
        std::snprintf(line, sizeof line, "%3d%c %-13s %4d  %s  %-7s  ", key.position, key.changed ? '*' : ' ',
                      key.name.c_str(), key.slot, EntryHex(key.entry).c_str(), key.enabled ? "yes" : "no");
        text += line + Printable(key.function) + "\n";
    }
    // Explains the '*' that marks a changed or disabled key in the table above.
    text += "(* the key differs from its initial function or is disabled)\n";
    text += "\nmacro slots in use:\n";
    const std::vector<DescribedMacroSlot> slots = DescribeMacroSlots(config);
    for (const DescribedMacroSlot& slot : slots) {
        text += "  " + std::to_string(slot.slot) + ": loop count " + std::to_string(slot.loopCount) + ", " +
                std::to_string(slot.eventCount) + " events: " + HexBytes(slot.events) + "\n";
    }
    // When no macro slot is in use, the section still gets a line: "none".
    if (slots.empty())
        text += "  none\n";
    return text;
}

std::string DumpJson(const DeviceConfig& config, const KeyAssignmentTable& records, const KeyboardFacts& facts)
{
    JsonWriter json;
    json.BeginObject();
    StatusMembers(json, DescribePanel(config), facts);
    json.Key("keys");
    json.BeginArray();
    for (const DescribedKey& key : DescribeKeys(config, records)) {
        json.BeginObject(JsonWriter::Layout::Line);
        json.Number("position", key.position);
        json.String("name", key.name);
        json.Number("virtualKey", key.virtualKey);
        json.Number("slot", key.slot);
        json.String("entry", EntryHex(key.entry));
        json.Bool("enabled", key.enabled);
        json.Bool("changed", key.changed);
        json.Bool("assignable", key.assignable);
        json.String("function", key.function);
        json.EndObject();
    }
    json.EndArray();
    json.Key("macroSlots");
    json.BeginArray();
    for (const DescribedMacroSlot& slot : DescribeMacroSlots(config)) {
        json.BeginObject(JsonWriter::Layout::Line);
        json.Number("slot", slot.slot);
        json.Number("loopCount", slot.loopCount);
        // eventCount is cast to int64_t before it is passed to Number.
        json.Number("events", static_cast<int64_t>(slot.eventCount));
        json.String("bytes", HexBytes(slot.events));
        json.EndObject();
    }
    json.EndArray();
    json.EndObject();
    return json.Finish();
}

// Each macro takes two lines: a header with its number, name, loop count and a note when it has no
// slot, then its events joined by ", " or "no events". An empty table gives "no macros".
std::string MacrosText(const MacroTable& table)
{
    std::string text;
    for (const DescribedMacro& macro : DescribeMacros(table)) {
        text += std::to_string(macro.number) + "  " + Printable(macro.name) + "  (loop count " +
                std::to_string(macro.loopCount) + (macro.slot ? "" : ", no slot on the keyboard") + ")\n";
        std::string line;
        for (const auto& item : macro.events)
            line += (line.empty() ? "" : ", ") + Printable(item);
        text += "   " + (macro.events.empty() ? std::string("no events") : line) + "\n";
    }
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
    for (const DescribedMacro& macro : DescribeMacros(table)) {
        json.BeginObject();
        json.Number("number", static_cast<int64_t>(macro.number));
        json.String("name", macro.name);
        json.Number("loopCount", macro.loopCount);
        json.Key("slot");
        // A macro without a keyboard slot gets JSON null for "slot", not a number.
        if (macro.slot)
            json.Number(*macro.slot);
        else
            json.Null();
        json.Key("events");
        json.BeginArray(JsonWriter::Layout::Line);
        for (const auto& item : macro.events)
            json.String(item);
        json.EndArray();
        json.EndObject();
    }
    json.EndArray();
    json.EndObject();
    return json.Finish();
}

} // namespace varkel::cli
