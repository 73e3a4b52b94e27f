#include "cli/CtlReport.h"

#include "cli/Json.h"
#include "config/Text.h"

#include <cstdio>

namespace varkel::cli {

namespace {

std::string FirmwareOf(const KeyboardFacts& facts) { return FirmwareText({facts.firmwareMajor, facts.firmwareMinor}); }

std::string EffectText(const DescribedPanelField& effect)
{
    std::string text = std::to_string(effect.code);
    if (!effect.name.empty())
        text += " " + effect.name + " (" + effect.alias + ")";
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

void StatusMembers(JsonWriter& json, const DescribedPanel& panel, const KeyboardFacts& facts)
{
    const DescribedPanelField& effect = panel[PanelField::Effect];
    const DescribedPanelField& direction = panel[PanelField::Direction];
    json.Key("firmware");
    json.String(FirmwareOf(facts));
    json.Key("connection");
    json.String(facts.connection);
    json.Key("device");
    json.String(facts.device);
    json.Key("lighting");
    json.BeginObject();
    json.Key("effect");
    json.Number(effect.code);
    OptionalString(json, "effectName", effect.name);
    OptionalString(json, "effectAlias", effect.alias);
    json.Key("speed");
    json.Number(panel[PanelField::Speed].code);
    json.Key("brightness");
    json.Number(panel[PanelField::Brightness].code);
    json.Key("direction");
    json.Number(direction.code);
    OptionalString(json, "directionName", direction.alias);
    json.EndObject();
    json.Key("gameMode");
    json.Bool(panel[PanelField::GameMode].code != 0);
    json.Key("winLock");
    json.Bool(panel[PanelField::WinLock].code != 0);
    json.Key("responseTimeMs");
    json.Number(2 * panel[PanelField::ResponseTime].code);
    json.Key("reportRate");
    json.Number(panel[PanelField::ReportRate].code);
}

} // namespace

std::string StatusText(const DeviceConfig& config, const KeyboardFacts& facts)
{
    const DescribedPanel panel = DescribePanel(config);
    const DescribedPanelField& direction = panel[PanelField::Direction];
    std::string text;
    text += "firmware       " + FirmwareOf(facts) + "\n";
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
        char line[64];
        std::snprintf(line, sizeof line, "%3d%c %-13s %4d  %s  %-7s  ", key.position, key.changed ? '*' : ' ',
                      key.name.c_str(), key.slot, EntryHex(key.entry).c_str(), key.enabled ? "yes" : "no");
        text += line + Printable(key.function) + "\n";
    }
    text += "(* the key differs from its initial function or is disabled)\n";
    text += "\nmacro slots in use:\n";
    const std::vector<DescribedMacroSlot> slots = DescribeMacroSlots(config);
    for (const DescribedMacroSlot& slot : slots) {
        text += "  " + std::to_string(slot.slot) + ": loop count " + std::to_string(slot.loopCount) + ", " +
                std::to_string(slot.eventCount) + " events: " + HexBytes(slot.events) + "\n";
    }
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
        json.Key("position");
        json.Number(key.position);
        json.Key("name");
        json.String(key.name);
        json.Key("virtualKey");
        json.Number(key.virtualKey);
        json.Key("slot");
        json.Number(key.slot);
        json.Key("entry");
        json.String(EntryHex(key.entry));
        json.Key("enabled");
        json.Bool(key.enabled);
        json.Key("changed");
        json.Bool(key.changed);
        json.Key("assignable");
        json.Bool(key.assignable);
        json.Key("function");
        json.String(key.function);
        json.EndObject();
    }
    json.EndArray();
    json.Key("macroSlots");
    json.BeginArray();
    for (const DescribedMacroSlot& slot : DescribeMacroSlots(config)) {
        json.BeginObject(JsonWriter::Layout::Line);
        json.Key("slot");
        json.Number(slot.slot);
        json.Key("loopCount");
        json.Number(slot.loopCount);
        json.Key("events");
        json.Number(static_cast<int64_t>(slot.eventCount));
        json.Key("bytes");
        json.String(HexBytes(slot.events));
        json.EndObject();
    }
    json.EndArray();
    json.EndObject();
    return json.Finish();
}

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
        json.Key("number");
        json.Number(static_cast<int64_t>(macro.number));
        json.Key("name");
        json.String(macro.name);
        json.Key("loopCount");
        json.Number(macro.loopCount);
        json.Key("slot");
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
