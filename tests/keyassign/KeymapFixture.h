#pragma once

#include "config/DeviceConfig.h"
#include "config/KeyLayout.h"
#include "keyassign/ApplyKeyAssignment.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace varkel::test {

// A saved macro table of `count` named macros. Building the slots writes what
// the macro model writes: the loop count big-endian, then the device events.
class FakeMacros final : public MacroSlotSource {
public:
    explicit FakeMacros(int count) : m_count(count) {}

    int NamedMacroCount() const override { return m_count; }
    void BuildMacroSlots(DeviceConfig& working) const override
    {
        for (int m = 0; m < std::min(m_count, 32); ++m) {
            auto slot = working.macroSlot(m);
            std::ranges::fill(slot, 0);
            slot[0] = 0x00;
            slot[1] = static_cast<uint8_t>(m + 1); // loop count m + 1
            slot[2] = 0x01;                        // press ...
            slot[3] = static_cast<uint8_t>(0x04 + m);
            slot[4] = 0x81; // ... and release of A, B, C ...
            slot[5] = static_cast<uint8_t>(0x04 + m);
        }
        ++builds;
    }

    mutable int builds = 0;

private:
    int m_count;
};

// Keeps a copy of every keymap.bin write instead of writing a file.
class RecordingSaver final : public KeymapSaver {
public:
    struct Saved {
        DeviceConfig config;
        KeyAssignmentTable records;
    };
    void SaveKeymap(const DeviceConfig& working, const KeyAssignmentTable& records) override { saves.push_back({working, records}); }

    std::vector<Saved> saves;
};

// The main window's working state right after start-up with the factory key
// map: every key enabled, every record holding just its own key.
struct KeymapState {
    DeviceConfig config;
    KeyAssignmentTable records;
    KeyChangedMarks keyChanged {};

    KeymapState()
    {
        std::ranges::copy(defaultKeyMap, config.keyMap().begin());
        std::ranges::fill(config.keyEnableBits(), 0xFF);
        for (int k = 0; k < kKeyPositions; ++k)
            records[k].setDefaultKey(keyVirtualKey(k));
    }

    WorkingKeymap working() { return {config, records, keyChanged}; }
};

} // namespace varkel::test
