#pragma once

#include "config/DeviceConfig.h"
#include "config/KeyAssignment.h"
#include "device/FirmwareVersion.h"
#include "keyassign/KeyMapEntry.h"
#include "macro/MacroRecord.h"
#include "session/PanelFields.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace varkel {

// The configuration in words: what every front end shows of it. varkelctl's
// text and JSON and the bus service's replies are views of this one
// description, so that a script reads the same words the terminal prints.

// A panel field as the image holds it: its code and the words for the code.
struct DescribedPanelField {
    PanelField field = PanelField::Effect;
    std::string word;  // the field's word (`varkelctl set WORD`): "effect", "direction", ...
    uint8_t code = 0;  // as stored
    std::string name;  // the panel's own text for the code ("波浪", "12ms"); empty where it shows none
    std::string alias; // the word typed for the code ("wave", "left", "on", "12"); empty for a code no word names
};

// Every panel field, in the table's order.
struct DescribedPanel {
    std::array<DescribedPanelField, panel::kFields.size()> fields;

    const DescribedPanelField& operator[](PanelField field) const { return fields[static_cast<std::size_t>(field)]; }
};

// A key position and what it does.
struct DescribedKey {
    int position = 0;
    uint8_t virtualKey = 0;
    std::string name; // the key-name table's name without its trailing blank; empty for a key without one
    int slot = 0;     // its key-map slot
    KeyMapEntry entry {};
    bool enabled = true;
    bool changed = false;    // it differs from its initial function or is disabled
    bool assignable = false; // the main window offers it a function
    std::string function;    // the entry in words (DescribeEntry)
};

// A macro slot on the keyboard that is in use (not all zero). The keyboard's
// events carry usages, not the keys' codes, so they are kept as bytes.
struct DescribedMacroSlot {
    int slot = 0;
    uint16_t loopCount = 0;
    std::size_t eventCount = 0;
    std::vector<uint8_t> events; // the slot's event bytes up to their end
};

// A saved macro with its events as the macro manager lists them.
struct DescribedMacro {
    std::size_t number = 0;          // its index in the macro table
    std::string name;                // UTF-8
    uint16_t loopCount = 0;
    std::optional<int> slot;         // its keyboard slot; none for a number beyond the keyboard's slots
    std::vector<std::string> events; // MacroEventRows: "A  dn", "120 ms", "vk:108 dn"
};

struct ConfigurationDescription {
    std::optional<FirmwareVersion> firmware;    // none until the keyboard reported it
    DescribedPanel panel;
    std::vector<DescribedKey> keys;             // positions 0..107 in order
    std::vector<DescribedMacroSlot> macroSlots; // the slots in use, in order
    std::vector<DescribedMacro> macros;         // the saved macros, in order
};

// The description of a keyboard's image with the records of its PC-side
// actions, the saved macro table and the firmware version. Views that show
// one section build it alone with the functions below it.
ConfigurationDescription DescribeConfiguration(const DeviceConfig& config, const KeyAssignmentTable& records,
                                               const MacroTable& macros, std::optional<FirmwareVersion> firmware);

DescribedPanel DescribePanel(const DeviceConfig& config);
std::vector<DescribedKey> DescribeKeys(const DeviceConfig& config, const KeyAssignmentTable& records);
std::vector<DescribedMacroSlot> DescribeMacroSlots(const DeviceConfig& config);
std::vector<DescribedMacro> DescribeMacros(const MacroTable& macros);

// What a key does, in words: the keys it sends ("LCtrl+C"), a catalogue
// item, a macro, a PC action with its path (from the key's record).
std::string DescribeEntry(const KeyMapEntry& entry, const KeyAssignment& record);

// Bytes as lowercase hex pairs separated by blanks: "00 e0 06 00".
std::string HexBytes(std::span<const uint8_t> bytes);
std::string EntryHex(const KeyMapEntry& entry);

// "MAJOR.MINOR".
std::string FirmwareText(FirmwareVersion version);

} // namespace varkel
