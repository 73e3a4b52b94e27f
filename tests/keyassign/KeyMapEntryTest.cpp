/*
 * Tests the KeyMapEntry builders: InitialEntry against the factory defaultKeyMap at each key's
 * slot, EntryForSingleUsage's choice between a plain and a 0x03-led form, and where each encoder
 * places its bytes.
 */
#include "config/KeyLayout.h"
#include "keyassign/KeyMapEntry.h"

#include <gtest/gtest.h>

using namespace varkel;

namespace {

// The four media keys keep their consumer form; the rest are plain keys.
TEST(KeyMapEntry, InitialEntryOfTheMediaKeys)
{
    struct Case {
        int key;
        KeyMapEntry entry;
    };
    const Case cases[] = {
        {16, {0x03, 0x00, 0xEA, 0x00}}, {17, {0x03, 0x00, 0x83, 0x01}}, {18, {0x03, 0x00, 0xCD, 0x00}},
        {19, {0x03, 0x00, 0xE9, 0x00}}, {63, {0x00, 0x00, 0x04, 0x00}}, {95, {0x00, 0x00, 0xE0, 0x00}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(InitialEntry(c.key), c.entry) << c.key;
}

// What "初始值" restores is what the keyboard holds from the factory.
TEST(KeyMapEntry, InitialEntryIsTheFactoryEntryOfEveryPosition)
{
    for (int k = 0; k < kKeyPositions; ++k) {
        // Each position's factory entry is four bytes of defaultKeyMap starting at 4 ×
        // SlotOfKey(k); positions are not slots, e.g. key 63 sits in slot 8.
        const auto slot = static_cast<std::size_t>(SlotOfKey(k));
        const KeyMapEntry factory {defaultKeyMap[4 * slot], defaultKeyMap[4 * slot + 1], defaultKeyMap[4 * slot + 2],
                                   defaultKeyMap[4 * slot + 3]};
        EXPECT_EQ(InitialEntry(k), factory) << k;
    }
}

TEST(KeyMapEntry, SingleUsageTakesTheConsumerFormOnlyForTheMediaUsages)
{
    struct Case {
        uint8_t usage;
        KeyMapEntry entry;
    };
    const Case cases[] = {
        {0x83, {0x03, 0x00, 0x83, 0x01}}, {0xCD, {0x03, 0x00, 0xCD, 0x00}}, {0xE9, {0x03, 0x00, 0xE9, 0x00}},
        {0xEA, {0x03, 0x00, 0xEA, 0x00}}, {0x04, {0x00, 0x00, 0x04, 0x00}}, {0xE0, {0x00, 0x00, 0xE0, 0x00}},
        {0x82, {0x00, 0x00, 0x82, 0x00}}, {0x00, {0x00, 0x00, 0x00, 0x00}},
    };
    // Only usages 0x83, 0xCD, 0xE9 and 0xEA take the 0x03 form, with 0x83 also setting the fourth
    // byte to 0x01; the neighbour 0x82 and 0x00 stay plain.
    for (const auto& c : cases)
        EXPECT_EQ(EntryForSingleUsage(c.usage), c.entry) << int(c.usage);
}

TEST(KeyMapEntry, EncodersPlaceTheirBytes)
{
    // The 16-bit value is stored low byte first: 0x0223 becomes 0x23, 0x02 in the last two bytes.
    EXPECT_EQ(ConsumerEntry(0x0223), (KeyMapEntry {0x03, 0x00, 0x23, 0x02}));
    EXPECT_EQ(MacroEntry(31), (KeyMapEntry {0x04, 0x01, 0x1F, 0x00}));
    EXPECT_EQ(PcActionEntry(0x41), (KeyMapEntry {0x0A, 0x00, 0x41, 0x00}));
    EXPECT_EQ(KeysEntry(0xE0, 0x06, 0x00), (KeyMapEntry {0x00, 0xE0, 0x06, 0x00}));
}

} // namespace
