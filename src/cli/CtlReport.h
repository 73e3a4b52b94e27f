#pragma once

#include "config/DeviceConfig.h"
#include "config/KeyAssignment.h"
#include "keyassign/KeyMapEntry.h"
#include "macro/MacroRecord.h"
#include "session/ConfigurationWords.h"

#include <cstdint>
#include <string>

namespace varkel::cli {

// What status shows beside the configuration image.
struct KeyboardFacts {
    uint8_t firmwareMajor = 0;
    uint8_t firmwareMinor = 0;
    std::string connection; // "hidraw" or "simulated"
    std::string device;     // the command interface's path, or the simulated keyboard's file
};

// status, dump and macros, as text and as JSON: views of the configuration's
// description (session/ConfigurationWords.h), which also gives DescribeEntry
// and EntryHex.
std::string StatusText(const DeviceConfig& config, const KeyboardFacts& facts);
std::string StatusJson(const DeviceConfig& config, const KeyboardFacts& facts);

std::string DumpText(const DeviceConfig& config, const KeyAssignmentTable& records, const KeyboardFacts& facts);
std::string DumpJson(const DeviceConfig& config, const KeyAssignmentTable& records, const KeyboardFacts& facts);

std::string MacrosText(const MacroTable& table);
std::string MacrosJson(const MacroTable& table);

} // namespace varkel::cli
