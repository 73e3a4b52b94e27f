#pragma once

// Full-size keymap.bin and profile files that start the fuzzers inside the
// layout: a sound file with a few assignments, its image alone (a new
// profile), and the full file with values no panel control can store. Made at
// build time (settings_fuzz_seeds writes them into the fuzz build) so that the
// repository keeps no 200 KB files, and replayed by the ordinary tests.

#include "config/DeviceConfig.h"
#include "config/KeyAssignment.h"
#include "config/KeyLayout.h"
#include "config/SettingsFiles.h"
#include "session/PanelFields.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace varkel::fuzz {

// Where each panel field lies in the image and the values it may hold,
// written out from the layout so that the checks do not rely on the tables
// under test.
struct PanelByte {
    PanelField field;
    std::size_t offset;
    uint8_t lowest;
    uint8_t highest;
};
inline constexpr PanelByte kPanelBytes[] = {
    {PanelField::ReportRate, 0x000B, 0, 3},    {PanelField::ResponseTime, 0x1D19, 1, 10},
    {PanelField::Effect, 0x1D1A, 1, 6},        {PanelField::Speed, 0x1D1B, 0, 9},
    {PanelField::Brightness, 0x1D1C, 0, 50},   {PanelField::Direction, 0x1D1E, 1, 4},
    {PanelField::GameMode, 0x1D1F, 0, 1},      {PanelField::WinLock, 0x1D35, 0, 1},
};

inline std::vector<uint8_t> FileBytes(const DeviceConfig& config, const KeyAssignmentTable& records)
{
    std::vector<uint8_t> bytes(config.bytes().begin(), config.bytes().end());
    for (const KeyAssignment& record : records)
        bytes.insert(bytes.end(), record.bytes().begin(), record.bytes().end());
    return bytes;
}

// name → content; every file is 204,340 or 7480 bytes.
inline std::vector<std::pair<std::string, std::vector<uint8_t>>> SeedFiles()
{
    DeviceConfig config;
    std::ranges::copy(defaultKeyMap, config.keyMap().begin());
    std::ranges::fill(config.keyEnableBits(), uint8_t {0xFF});
    config.setLightEffect(3);
    config.setLightSpeed(5);
    config.setLightBrightness(50);
    config.setLightDirection(2);
    config.setReportRate(1);
    config.setResponseTime(4);
    config.setGameMode(1);
    config.setWinLock(1);

    auto records = std::make_unique<KeyAssignmentTable>();
    RefreshDefaultKeys(*records);
    // Key position 20 (`): a macro; 21 (1): starts a program; 22 (2): B.
    const int macroSlot = SlotOfKey(20);
    const uint8_t macro[] = {0x04, 0x01, 0x05, 0x00};
    std::ranges::copy(macro, config.keyMap().begin() + 4 * macroSlot);
    (*records)[20].setCategory(2);
    (*records)[20].values()[0] = 5;
    (*records)[20].setValueCount(1);
    const int programSlot = SlotOfKey(21);
    const uint8_t program[] = {layout::kPcActionEntryType, 0x00, keyVirtualKey(21), 0x00};
    std::ranges::copy(program, config.keyMap().begin() + 4 * programSlot);
    (*records)[21].setCategory(5);
    (void)(*records)[21].setActionPath(u"/usr/bin/xterm");
    const uint8_t single[] = {0x00, 0x00, 0x05, 0x00};
    std::ranges::copy(single, config.keyMap().begin() + 4 * SlotOfKey(22));
    (*records)[22].values()[0] = 0x42;
    (*records)[22].setValueCount(1);

    std::vector<std::pair<std::string, std::vector<uint8_t>>> seeds;
    seeds.emplace_back("full-sound", FileBytes(config, *records));
    seeds.emplace_back("new-profile", std::vector<uint8_t>(config.bytes().begin(), config.bytes().end()));
    DeviceConfig outOfRange = config;
    outOfRange.setLightEffect(88);
    outOfRange.setLightBrightness(51);
    seeds.emplace_back("full-out-of-range", FileBytes(outOfRange, *records));
    return seeds;
}

} // namespace varkel::fuzz
