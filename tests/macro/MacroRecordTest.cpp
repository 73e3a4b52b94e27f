/*
 * Tests for one macro record's byte layout and for turning a table of records into device macro
 * slots. A record keeps its name in UTF-16 little-endian, its loop count, its flags and two
 * 190-byte event arrays at fixed offsets. BuildMacroSlots copies the loop count and device events
 * of each leading named record into a slot of the DeviceConfig, and MacroNames lists the same
 * records' names; both stop at the first free record or after 32.
 */
#include "macro/MacroRecord.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

using namespace varkel;

namespace {

// Each record gets its own loop count, 0x0100 + m, and device bytes 0x10 + m, so a slot's content
// shows which record it came from. The display bytes 0xEE must never reach a slot.
std::unique_ptr<MacroTable> TableWithMacros(int count)
{
    auto table = std::make_unique<MacroTable>();
    for (int m = 0; m < count; ++m) {
        auto& record = (*table)[static_cast<std::size_t>(m)];
        const std::string name = "macro " + std::to_string(m);
        record.setName(std::u16string(name.begin(), name.end()));
        record.setLoopCount(static_cast<uint16_t>(0x0100 + m));
        std::ranges::fill(record.deviceEvents(), static_cast<uint8_t>(0x10 + m));
        std::ranges::fill(record.displayEvents(), 0xEE);
    }
    return table;
}

} // namespace

TEST(MacroRecord, FieldsLieAtTheirOffsets)
{
    MacroRecord record;
    record.setName(u"宏指令_001");
    record.setLoopCount(999);
    record.setFlags(MacroRecord::kFlagRecordDelays);
    record.deviceEvents()[0] = 0xD0;
    record.deviceEvents()[189] = 0xD1;
    record.displayEvents()[0] = 0xE0;
    record.displayEvents()[189] = 0xE1;
    // The name starts at byte 0, the loop count is little-endian at 510 and the flags sit at 512.
    // Device events fill 513 to 702, display events fill 703 to 892, and byte 893 stays zero.
    const auto bytes = record.bytes();
    EXPECT_EQ(bytes[0], 0x8F); // 宏 = U+5B8F, little-endian
    EXPECT_EQ(bytes[1], 0x5B);
    EXPECT_EQ(bytes[12], 0x31); // '1', the seventh character
    EXPECT_EQ(bytes[14], 0x00); // terminator
    EXPECT_EQ(bytes[510], 0xE7); // 999 = 0x03E7
    EXPECT_EQ(bytes[511], 0x03);
    EXPECT_EQ(bytes[512], 0x01);
    EXPECT_EQ(bytes[513], 0xD0);
    EXPECT_EQ(bytes[702], 0xD1);
    EXPECT_EQ(bytes[703], 0xE0);
    EXPECT_EQ(bytes[892], 0xE1);
    EXPECT_EQ(bytes[893], 0x00);
    EXPECT_EQ(record.name(), u"宏指令_001");
    EXPECT_FALSE(record.isFree());
    EXPECT_TRUE(MacroRecord {}.isFree());
}

TEST(MacroRecord, NamesAreCutAt254Characters)
{
    struct Case {
        std::u16string given;
        std::u16string kept;
    };
    const std::u16string pair = u"\U0001F600"; // two UTF-16 units
    const Case cases[] = {
        {std::u16string(254, u'x'), std::u16string(254, u'x')},
        {std::u16string(255, u'x'), std::u16string(254, u'x')},
        {std::u16string(600, u'y'), std::u16string(254, u'y')},
        {std::u16string(253, u'x') + pair, std::u16string(253, u'x')}, // the pair is not split
        {std::u16string(252, u'x') + pair, std::u16string(252, u'x') + pair},
    };
    // 255 UTF-16 units fit in bytes 0 to 509, and the terminator needs one of them, which leaves
    // 254. 253 x's plus the two-unit pair would need 255, so the whole pair is dropped; with 252
    // x's it fits.
    for (const auto& c : cases) {
        MacroRecord record;
        record.setLoopCount(0xBEEF);
        record.setName(std::u16string(300, u'z')); // an older, longer name is wiped
        record.setName(c.given);
        EXPECT_EQ(record.name(), c.kept);
        EXPECT_EQ(record.bytes()[2 * c.kept.size()], 0);
        EXPECT_EQ(record.bytes()[508], 0); // the terminator always fits
        EXPECT_EQ(record.loopCount(), 0xBEEF);
    }
}

TEST(MacroRecord, NameWithoutTerminatorInTheFileReadsAs254Characters)
{
    MacroRecord record;
    // With no zero unit among the 255, reading stops at 254 units, the same cap as writing.
    std::fill_n(record.bytes().begin(), 510, 0x41); // 255 units of U+4141
    EXPECT_EQ(record.name(), std::u16string(254, u'\x4141'));
}

TEST(MacroSlots, ThreeMacrosFillSlotsZeroToTwoAndLeaveTheRest)
{
    auto table = TableWithMacros(3);
    (*table)[1].setLoopCount(0); // stored as it is
    DeviceConfig working;
    std::ranges::fill(working.field(layout::macroSlots), 0xAA);

    EXPECT_EQ(BuildMacroSlots(*table, working), 3u);

    for (int m = 0; m < 3; ++m) {
        const auto slot = working.macroSlot(m);
        const auto& record = (*table)[static_cast<std::size_t>(m)];
        // A slot holds the loop count high byte first, the reverse of the record, followed by the
        // device events.
        EXPECT_EQ(slot[0], record.loopCount() >> 8) << m;
        EXPECT_EQ(slot[1], record.loopCount() & 0xFF) << m;
        EXPECT_TRUE(std::equal(slot.begin() + 2, slot.end(), record.deviceEvents().begin())) << m;
    }
    EXPECT_EQ(working.macroSlot(0)[0], 0x01);
    EXPECT_EQ(working.macroSlot(0)[1], 0x00);
    EXPECT_EQ(working.macroSlot(1)[0], 0x00);
    EXPECT_EQ(working.macroSlot(1)[1], 0x00);
    EXPECT_EQ(working.macroSlot(2)[1], 0x02);
    // Slots past the three macros keep their 0xAA.
    for (int m = 3; m < 32; ++m) {
        const auto slot = working.macroSlot(m);
        EXPECT_TRUE(std::ranges::all_of(slot, [](uint8_t b) { return b == 0xAA; })) << m;
    }
    EXPECT_EQ(MacroNames(*table), (std::vector<std::u16string> {u"macro 0", u"macro 1", u"macro 2"}));
}

TEST(MacroSlots, OnlyTheFirst32NamedRecordsGetSlotsAndNames)
{
    auto table = TableWithMacros(40);
    DeviceConfig working;
    // Records 32 to 39 are named but get no slot.
    EXPECT_EQ(BuildMacroSlots(*table, working), 32u);
    EXPECT_EQ(working.macroSlot(31)[2], 0x10 + 31);
    const auto names = MacroNames(*table);
    ASSERT_EQ(names.size(), 32u);
    EXPECT_EQ(names.back(), u"macro 31");
}

TEST(MacroSlots, AFreeRecordEndsTheMacros)
{
    auto table = TableWithMacros(5);
    (*table)[2] = MacroRecord {};
    DeviceConfig working;
    // Records 3 and 4 still have names, yet the free record at 2 ends the scan.
    EXPECT_EQ(BuildMacroSlots(*table, working), 2u);
    EXPECT_EQ(working.macroSlot(2)[2], 0);
    EXPECT_EQ(MacroNames(*table).size(), 2u);
    EXPECT_EQ(BuildMacroSlots(MacroTable {}, working), 0u);
}
