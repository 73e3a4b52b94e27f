/*
 * Checks the key tables against each other and against fixed values: names and usage codes in the
 * 256-entry virtual-key table, each key position's slot in the 128-slot default key map of 4 bytes
 * a slot, the factory map byte for byte, and KeyAt's hit test over the key rectangles. Tests
 * compare two independent sources, such as a position's usage and the factory entry of its slot,
 * so a change in either table shows as a mismatch.
 */
#include "config/KeyLayout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <set>
#include <sstream>
#include <vector>

using namespace varkel;

TEST(KeyCodeTable, NamesAndUsages)
{
    struct Case {
        uint8_t virtualKey;
        uint8_t usage;
        std::u16string name;
    };
    // Letters run 4 to 29 and digits 1 to 9 run 30 to 38 with 0 after them at 39; the two Enter
    // codes give different usages, 40 and 88, under one name; codes 0 and 0xFF give usage 0 and no
    // name, while 240, 243 and 244 map to themselves.
    const Case cases[] = {
        {0x41, 4, u"A "},          {0x5A, 29, u"Z "},       {0x30, 39, u"0"},        {0x31, 30, u"1 "},
        {0x39, 38, u"9 "},         {0x70, 58, u"F1 "},      {0x7B, 69, u"F12 "},     {0x60, 98, u"0-num "},
        {0x61, 89, u"1-num "},     {0x69, 97, u"9-num "},   {0x0D, 40, u"Enter "},   {0x6C, 88, u"Enter "},
        {243, 243, u""},           {244, 244, u""},         {240, 240, u"MsLB"},     {0xB3, 0xCD, u"Play/Pause"},
        {0xDC, 0x31, u"\\ "},        {0xAE, 0xEA, u"Volume DOWN "}, {0x00, 0, u""},    {0xFF, 0, u""},
        {0x5B, 0xE3, u"LWin "},    {247, 247, u"Mouse pointer Down"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(UsageOf(c.virtualKey), c.usage) << int(c.virtualKey);
        EXPECT_EQ(NameOf(c.virtualKey), c.name) << int(c.virtualKey);
    }
}

TEST(KeyCodeTable, EveryEntryKnowsItsOwnCode)
{
    // The table holds one entry per byte value, indexed by the code itself, and no key name
    // reaches 100 characters.
    const auto table = BuildKeyCodeTable();
    for (int v = 0; v < 256; ++v)
        EXPECT_EQ(table[v].virtualKey, v);
    EXPECT_LT(std::ranges::max(table, {}, [](const KeyCode& c) { return c.keyName.size(); }).keyName.size(), 100u);
}

TEST(KeyLayout, EveryPositionHasANamedKeyWithAUsage)
{
    // Every layout position needs a non-empty name, a non-zero usage, a key map offset aligned to
    // a 4-byte entry, and a slot below 128.
    for (int k = 0; k < kKeyPositions; ++k) {
        EXPECT_FALSE(NameOf(keyVirtualKey(k)).empty()) << k;
        EXPECT_NE(UsageOf(keyVirtualKey(k)), 0) << k;
        EXPECT_EQ(keyMapOffset(k) % 4, 0) << k;
        EXPECT_LT(SlotOfKey(k), 128) << k;
    }
}

// The default key map and the key layout come from different tables: for every
// key position, the factory entry of its slot must be what its own usage gives.
TEST(KeyLayout, DefaultKeyMapAgreesWithEachPositionsUsage)
{
    for (int k = 0; k < kKeyPositions; ++k) {
        const uint8_t vk = keyVirtualKey(k);
        // The four media codes carry 0x03 in the first byte with the usage in the third; 0xB5 adds
        // 0x01 in the fourth, and every other key holds only its usage in the third byte.
        const bool media = vk == 0xAE || vk == 0xAF || vk == 0xB3 || vk == 0xB5;
        std::array<uint8_t, 4> expected {0x00, 0x00, UsageOf(vk), 0x00};
        if (media)
            expected = {0x03, 0x00, UsageOf(vk), static_cast<uint8_t>(vk == 0xB5 ? 0x01 : 0x00)};
        std::array<uint8_t, 4> actual;
        std::copy_n(defaultKeyMap.begin() + keyMapOffset(k), 4, actual.begin());
        EXPECT_EQ(actual, expected) << "key position " << k;
    }
}

// The factory key map, slot by slot (8 entries of 4 bytes a line).
TEST(KeyLayout, DefaultKeyMapHoldsTheFactoryEntries)
{
    // Sixteen lines of 32 bytes give the 512 bytes of 128 four-byte slots.
    const char* const lines[] = {
        "00 00 E0 00 00 00 E1 00 00 00 39 00 00 00 2B 00 00 00 35 00 00 00 29 00 00 00 E3 00 00 00 1D 00",
        "00 00 04 00 00 00 14 00 00 00 1E 00 00 00 32 00 00 00 E2 00 00 00 1B 00 00 00 16 00 00 00 1A 00",
        "00 00 1F 00 00 00 3A 00 00 00 91 00 00 00 06 00 00 00 07 00 00 00 08 00 00 00 20 00 00 00 3B 00",
        "00 00 00 00 00 00 19 00 00 00 09 00 00 00 15 00 00 00 21 00 00 00 3C 00 00 00 2C 00 00 00 05 00",
        "00 00 0A 00 00 00 17 00 00 00 22 00 00 00 3D 00 00 00 00 00 00 00 11 00 00 00 0B 00 00 00 1C 00",
        "00 00 23 00 00 00 3E 00 00 00 00 00 00 00 10 00 00 00 0D 00 00 00 18 00 00 00 24 00 00 00 3F 00",
        "00 00 90 00 00 00 36 00 00 00 0E 00 00 00 0C 00 00 00 25 00 00 00 40 00 00 00 E6 00 00 00 37 00",
        "00 00 0F 00 00 00 12 00 00 00 26 00 00 00 41 00 02 00 00 00 00 00 38 00 00 00 33 00 00 00 13 00",
        "00 00 27 00 00 00 42 00 00 00 65 00 00 00 00 00 00 00 34 00 00 00 2F 00 00 00 2D 00 00 00 43 00",
        "00 00 00 00 00 00 E5 00 00 00 00 00 00 00 30 00 00 00 2E 00 00 00 44 00 00 00 E4 00 00 00 28 00",
        "00 00 28 00 00 00 31 00 00 00 2A 00 00 00 45 00 00 00 50 00 00 00 00 00 00 00 00 00 00 00 4C 00",
        "00 00 49 00 00 00 46 00 00 00 51 00 00 00 52 00 00 00 00 00 00 00 4D 00 00 00 4A 00 00 00 47 00",
        "00 00 4F 00 00 00 00 00 00 00 00 00 00 00 4E 00 00 00 4B 00 00 00 48 00 00 00 62 00 00 00 59 00",
        "00 00 5C 00 00 00 5F 00 00 00 53 00 03 00 EA 00 00 00 00 00 00 00 5A 00 00 00 5D 00 00 00 60 00",
        "00 00 54 00 03 00 83 01 00 00 63 00 00 00 5B 00 00 00 5E 00 00 00 61 00 00 00 55 00 03 00 CD 00",
        "00 00 58 00 00 00 00 00 00 00 57 00 00 00 00 00 00 00 56 00 03 00 E9 00 00 E0 00 00 00 E1 00 00",
    };
    std::vector<uint8_t> expected;
    for (const char* line : lines) {
        std::istringstream in(line);
        // std::hex reads each pair into an unsigned that is then narrowed to a byte; the loop ends
        // when extraction fails at the end of the line.
        for (unsigned byte = 0; in >> std::hex >> byte;)
            expected.push_back(static_cast<uint8_t>(byte));
    }
    ASSERT_EQ(expected.size(), 512u);
    // Compared slot by slot so that a failure names the slot rather than one long vector.
    for (std::size_t slot = 0; slot < 128; ++slot) {
        const std::vector<uint8_t> want(expected.begin() + 4 * slot, expected.begin() + 4 * slot + 4);
        const std::vector<uint8_t> have(defaultKeyMap.begin() + 4 * slot, defaultKeyMap.begin() + 4 * slot + 4);
        EXPECT_EQ(have, want) << "slot " << slot;
    }
}

TEST(KeyLayout, SharedAndUnusedSlots)
{
    // Positions 100 and 101 share slot 66, and since 108 positions fill 107 slots it is the only
    // shared slot, leaving 21 of the 128 unused.
    EXPECT_EQ(SlotOfKey(100), 66);
    EXPECT_EQ(SlotOfKey(101), 66);

    std::set<int> used;
    for (int k = 0; k < kKeyPositions; ++k)
        used.insert(SlotOfKey(k));
    std::set<int> unused;
    for (int s = 0; s < 128; ++s)
        if (!used.contains(s))
            unused.insert(s);
    const std::set<int> expected {11, 18, 24, 36, 42, 48, 60, 67, 72, 74, 79, 85, 86, 92, 97, 98, 108, 121, 123, 126, 127};
    EXPECT_EQ(unused, expected);
    EXPECT_EQ(used.size(), 107u); // 108 positions, two of them on one slot
}

TEST(KeyLayout, KeyAt)
{
    struct Case {
        int x;
        int y;
        std::optional<int> key;
    };
    // Points are window pixels, which are the rectangles' coordinates offset by 325 and 90, and
    // right and bottom edges count as inside; points inside positions 96 and 100 give no key.
    const Case cases[] = {
        {360, 208, 0},                 // left edge of Esc
        {382, 231, 0},                 // bottom-right corner of Esc, inclusive
        {383, 231, std::nullopt},      // one pixel right of Esc
        {325 + 80, 90 + 260, std::nullopt}, // inside the left Windows key (96)
        {325 + 320, 90 + 255, std::nullopt}, // inside position 100
        {325 + 340, 90 + 255, 101},    // the other Apps position
        {325 + 392, 90 + 196, 74},     // Enter and Back share no edge, Enter's corner
        {325 + 57, 90 + 148, 20},      // Esc's right edge column, row of ` : the ` key
        {325 + 551, 90 + 219, 94},     // top of keypad Enter; + (61) ends at 217
        {325 + 573, 90 + 217, 61},     // bottom-right corner of +
        {0, 0, std::nullopt},
        {-5, 10000, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(KeyAt(c.x, c.y), c.key) << c.x << "," << c.y;
}

TEST(KeyLayout, KeyAtTakesTheFirstMatchOnASharedEdge)
{
    // Any two positions whose edges touch: the point on the shared edge
    // belongs to the lower position.
    for (int a = 0; a < kKeyPositions; ++a)
        for (int b = a + 1; b < kKeyPositions; ++b) {
            const auto& ra = keyRect(a);
            const auto& rb = keyRect(b);
            // Positions 96 and 100 are left out because KeyAt finds no key inside them, as the
            // previous test shows.
            if (ra.right == rb.left && ra.top == rb.top && a != 96 && a != 100) {
                // The top-right corner of a, shifted into window pixels, lies on b's left edge
                // too; KeyAt takes the first match, which is the lower index.
                EXPECT_EQ(KeyAt(ra.right + 325, ra.top + 90), a) << a << " and " << b;
            }
        }
}
