/*
 * Turns a keyboard's configuration image, its per-key records and the saved macro table into the
 * words and numbers front ends display. DescribeConfiguration fills each section with its own
 * builder, and each builder reads only its inputs, so a view can call one alone. DescribeKeys
 * names every entry through DescribeEntry, which maps key bytes to names through a table built
 * once, falling back to hex text. Macro slots stay raw bytes cut at their end, while saved macros
 * become text rows.
 */
#include "session/ConfigurationWords.h"

#include "config/KeyLayout.h"
#include "config/Utf.h"
#include "keyassign/FunctionCatalogue.h"
#include "macro/MacroEvents.h"
#include "session/KeyChanged.h"
#include "session/KeyNames.h"
#include "session/MacroWords.h"
#include "session/ProfileCheck.h"

#include <algorithm>
#include <cstdio>

namespace varkel {

namespace {

// The name of the first code whose key-name row carries a usage, for every
// usage: what an entry's key bytes are shown as.
std::string NameOfUsage(uint8_t usage)
{
    // Built once, on first call. Codes run from 239 down to 1, so when several codes share a usage
    // the lowest code is written last and its name wins; code 0 is never looked at.
    static const std::array<std::string, 256> names = [] {
        std::array<std::string, 256> byUsage;
        for (int v = 239; v >= 1; --v) {
            const auto code = static_cast<uint8_t>(v);
            if (std::string name = KeyDisplayName(code); !name.empty())
                byUsage[UsageOf(code)] = std::move(name);
        }
        return byUsage;
    }();
    if (!names[usage].empty())
        return names[usage];
    // A usage with no name prints as hex, for example usage 200 as "0xc8"; eight bytes hold the
    // four characters and the terminator.
    char text[8];
    std::snprintf(text, sizeof text, "0x%02x", usage);
    return text;
}

// A slot is in use when any of its bytes is nonzero; DescribeMacroSlots skips all-zero slots.
bool SlotInUse(std::span<const uint8_t, layout::kMacroSlotSize> slot)
{
    return std::ranges::any_of(slot, [](uint8_t b) { return b != 0; });
}

} // namespace

std::string HexBytes(std::span<const uint8_t> bytes)
{
    std::string text;
    for (const uint8_t b : bytes) {
        char digits[4];
        std::snprintf(digits, sizeof digits, "%02x", b);
        // A blank goes before every pair except the first, so an empty span gives an empty string.
        text += (text.empty() ? "" : " ") + std::string(digits);
    }
    return text;
}

std::string EntryHex(const KeyMapEntry& entry) { return HexBytes(entry); }

std::string FirmwareText(FirmwareVersion version)
{
    return std::to_string(version.major) + "." + std::to_string(version.minor);
}

std::string DescribeEntry(const KeyMapEntry& entry, const KeyAssignment& record)
{
    const std::string catalogue = Utf8FromUtf16(CatalogueNameOf(entry));
    // A type byte outside the four cases leaves the switch and is shown as "type 0x.." below.
    switch (static_cast<EntryType>(entry[0])) {
    case EntryType::Keys: {
        std::string keys;
        // Byte 0 is the type; every nonzero byte after it is a usage, joined with "+". When all of
        // them are zero the key sends "nothing".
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
        // The consumer code is little-endian in bytes 2 and 3: 0xe9 and 0x00 give "consumer
        // 0x00e9".
        std::snprintf(text, sizeof text, "consumer 0x%04x", entry[2] | entry[3] << 8);
        return text;
    }
    case EntryType::Macro:
        return "macro " + std::to_string(entry[2]);
    case EntryType::PcAction: {
        // The action's word and path come from the key's record, not the entry; an empty word
        // falls back to the entry's byte 2.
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

DescribedPanel DescribePanel(const DeviceConfig& config)
{
    DescribedPanel fields;
    // The array is sized by panel::kFields, so index i names the same field in both. Without a
    // choice for the code, name and alias stay empty.
    for (std::size_t i = 0; i < fields.fields.size(); ++i) {
        const PanelFieldInfo& info = panel::kFields[i];
        DescribedPanelField& described = fields.fields[i];
        described.field = info.field;
        described.word = info.word;
        described.code = PanelValue(config, info.field);
        if (const PanelChoice* choice = ChoiceOf(info.field, described.code)) {
            described.name = choice->name;
            described.alias = choice->word;
        }
    }
    return fields;
}

std::vector<DescribedKey> DescribeKeys(const DeviceConfig& config, const KeyAssignmentTable& records)
{
    // The changed marks are worked out again from this config and these records on every call.
    KeyChangedMarks changed {};
    RecomputeKeyChanged(config, records, changed);
    std::vector<DescribedKey> keys;
    keys.reserve(kKeyPositions);
    for (int k = 0; k < kKeyPositions; ++k) {
        DescribedKey key;
        key.position = k;
        key.virtualKey = keyVirtualKey(k);
        key.name = KeyDisplayName(key.virtualKey);
        key.slot = SlotOfKey(k);
        key.entry = EntryOfSlot(config, key.slot);
        key.enabled = config.keyEnabled(k);
        key.changed = changed[static_cast<std::size_t>(k)] != 0;
        key.assignable = IsSelectableKey(k);
        // The record is indexed by key position, while the entry was fetched by slot.
        key.function = DescribeEntry(key.entry, records[static_cast<std::size_t>(k)]);
        keys.push_back(std::move(key));
    }
    return keys;
}

std::vector<DescribedMacroSlot> DescribeMacroSlots(const DeviceConfig& config)
{
    std::vector<DescribedMacroSlot> slots;
    for (int m = 0; m < static_cast<int>(layout::kMacroSlotCount); ++m) {
        const auto slot = config.macroSlot(m);
        if (!SlotInUse(slot))
            continue;
        DescribedMacroSlot described;
        described.slot = m;
        // The loop count is big-endian: high 0x01 and low 0x2c give 300.
        described.loopCount = static_cast<uint16_t>(slot[macroslot::kLoopHigh] << 8 | slot[macroslot::kLoopLow]);
        EventArrays arrays;
        // Both arrays get the slot's event bytes; the decoded events give the count, and EndOffset
        // bounds the bytes kept.
        std::ranges::copy(slot.subspan(macroslot::kEvents), arrays.device.begin());
        arrays.display = arrays.device;
        described.eventCount = DecodeEvents(arrays).size();
        const auto end = static_cast<std::ptrdiff_t>(EndOffset(arrays));
        described.events.assign(arrays.device.begin(), arrays.device.begin() + end);
        slots.push_back(std::move(described));
    }
    return slots;
}

std::vector<DescribedMacro> DescribeMacros(const MacroTable& macros)
{
    std::vector<DescribedMacro> described;
    // The named records from index 0.
    for (std::size_t m = 0; m < macros.size() && !macros[m].isFree(); ++m) {
        DescribedMacro macro;
        macro.number = m;
        macro.name = Utf8FromUtf16(macros[m].name());
        macro.loopCount = macros[m].loopCount();
        // Only numbers below the keyboard's slot count get a slot; the rest keep an empty
        // optional.
        if (m < layout::kMacroSlotCount)
            macro.slot = static_cast<int>(m);
        macro.events = MacroEventRows(EventArraysOf(macros[m]));
        described.push_back(std::move(macro));
    }
    return described;
}

ConfigurationDescription DescribeConfiguration(const DeviceConfig& config, const KeyAssignmentTable& records,
                                               const MacroTable& macros, std::optional<FirmwareVersion> firmware)
{
    ConfigurationDescription description;
    // The firmware version is passed through as given, empty when none was supplied.
    description.firmware = firmware;
    description.panel = DescribePanel(config);
    description.keys = DescribeKeys(config, records);
    description.macroSlots = DescribeMacroSlots(config);
    description.macros = DescribeMacros(macros);
    return description;
}

} // namespace varkel
