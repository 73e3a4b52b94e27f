/*
 * Checks RecomputeKeyChanged against a keyboard in factory state. Each case builds a fresh
 * Fixture, applies one change to the working configuration or to the key records, and compares the
 * positions the call marks with the expected list. The cases show which differences count: only
 * the key code byte of a slot, a record with a category or with a single key other than its own,
 * and a cleared enable bit. The second test shows the call clears marks below kKeyPositions and
 * leaves those above it alone.
 */
#include "config/KeyLayout.h"
#include "session/KeyChanged.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

using namespace varkel;

namespace {

// Factory state: the working configuration matches the defaults and every record holds its own
// position's key, so the baseline marks nothing.
struct Fixture {
    DeviceConfig working;
    KeyAssignmentTable records;

    Fixture()
    {
        std::ranges::copy(defaultKeyMap, working.keyMap().begin());
        // 0xFF sets every enable bit, so no key starts out disabled.
        std::ranges::fill(working.keyEnableBits(), uint8_t {0xFF});
        for (int k = 0; k < kKeyPositions; ++k)
            records[k].setDefaultKey(keyVirtualKey(k));
    }
};

// Lists the set flags in ascending order, scanning the whole array and not only the layout's
// positions, so a stray mark above kKeyPositions would make a case fail.
std::vector<int> Marked(const KeyChangedMarks& flags)
{
    std::vector<int> marked;
    for (int k = 0; k < static_cast<int>(flags.size()); ++k) {
        if (flags[k] != 0)
            marked.push_back(k);
    }
    return marked;
}

} // namespace

TEST(RecomputeKeyChanged, Cases)
{
    struct Case {
        const char* name;
        std::function<void(Fixture&)> change;
        std::vector<int> marked;
    };
    const int a = 63;                 // A, slot 8
    const std::size_t aEntry = 4 * 8; // its entry in keyMap
    // Each slot spans four keyMap bytes, so A's entry starts at 4 * 8 = 32. Only its key code
    // byte, at offset 2, counts as a change; the type byte at offset 0 and byte 3 do not. For slot
    // 66 the entry starts at 264, so its key code byte is 266.
    const Case cases[] = {
        {"factory state", [](Fixture&) {}, {}},
        {"key code byte differs", [&](Fixture& f) { f.working.keyMap()[aEntry + 2] = 0x05; }, {a}},
        {"only the type byte differs", [&](Fixture& f) { f.working.keyMap()[aEntry] = 0x03; }, {}},
        {"only byte 3 differs", [&](Fixture& f) { f.working.keyMap()[aEntry + 3] = 0x01; }, {}},
        {"record category set", [&](Fixture& f) { f.records[a].setCategory(4); }, {a}},
        {"single other key in the record",
         [&](Fixture& f) {
             f.records[a].values()[0] = 0x42;
             f.records[a].setValueCount(1);
         },
         {a}},
        {"own key in the record",
         [&](Fixture& f) {
             f.records[a].values()[0] = keyVirtualKey(a);
             f.records[a].setValueCount(1);
         },
         {}},
        {"other first key but two keys with category 0",
         [&](Fixture& f) {
             f.records[a].values()[0] = 0x42;
             f.records[a].setValueCount(2);
         },
         {}},
        {"disabled key", [&](Fixture& f) { f.working.setKeyEnabled(a, false); }, {a}},
        // Win lock clears the left Windows key's bit: marked, though never drawn lit.
        {"left Windows key disabled", [](Fixture& f) { f.working.setKeyEnabled(96, false); }, {96}},
        // Positions 100 and 101 share slot 66; only 101 is ever marked.
        {"shared slot changed", [](Fixture& f) { f.working.keyMap()[264 + 2] = 0x04; }, {101}},
        {"record 100 changed", [](Fixture& f) { f.records[100].setCategory(1); }, {}},
        {"records beyond the layout are ignored", [](Fixture& f) { f.records[150].setCategory(1); }, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        c.change(f);
        // Zeroed first, so every mark seen comes from this call.
        KeyChangedMarks flags {};
        RecomputeKeyChanged(f.working, f.records, flags);
        EXPECT_EQ(Marked(flags), c.marked);
    }
}

// Every flag is preset to 1. In factory state the call must clear each position below
// kKeyPositions and leave positions from kKeyPositions up to 254 untouched.
TEST(RecomputeKeyChanged, ClearsStaleMarksAndLeavesHigherPositions)
{
    Fixture f;
    KeyChangedMarks flags;
    flags.fill(1);
    RecomputeKeyChanged(f.working, f.records, flags);
    for (int k = 0; k < kKeyPositions; ++k)
        EXPECT_EQ(flags[k], 0) << k;
    for (int k = kKeyPositions; k < 255; ++k)
        EXPECT_EQ(flags[k], 1) << k;
}
