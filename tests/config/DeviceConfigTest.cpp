/*
 * Checks DeviceConfig, a 7480-byte device image, and the Sections() table that splits it into
 * write-back units. Named setters, bulk views and enable-bit helpers must read and write fixed
 * offsets, and the tests pin these by writing distinct values and reading them back through
 * bytes(). They also trace how slots map to enable bits and how winLock folds into byte 1 of those
 * bits. Two configs compared with SectionDiffers show that reserved bytes and winLock never mark a
 * section as changed.
 */
#include "config/DeviceConfig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

using namespace varkel;

TEST(DeviceConfig, NamedFieldsLieAtTheirOffsets)
{
    // Distinct values 1 to 9 let each check below tell which setter landed where.
    DeviceConfig config;
    config.setReportRate(1);
    config.setResponseTime(2);
    config.setLightEffect(3);
    config.setLightSpeed(4);
    config.setLightBrightness(5);
    config.setLightReserved(6);
    config.setLightDirection(7);
    config.setGameMode(8);
    config.setWinLock(9);
    const auto bytes = config.bytes();
    EXPECT_EQ(bytes[0x000B], 1);
    EXPECT_EQ(bytes[0x1D19], 2);
    EXPECT_EQ(bytes[0x1D1A], 3);
    EXPECT_EQ(bytes[0x1D1B], 4);
    EXPECT_EQ(bytes[0x1D1C], 5);
    EXPECT_EQ(bytes[0x1D1D], 6);
    EXPECT_EQ(bytes[0x1D1E], 7);
    EXPECT_EQ(bytes[0x1D1F], 8);
    EXPECT_EQ(bytes[0x1D35], 9);
    // A fresh config is all zero, so 7480 minus the nine written bytes must still be zero, which
    // shows no setter spills past its one byte.
    EXPECT_EQ(std::count(bytes.begin(), bytes.end(), 0), 7480 - 9);
}

TEST(DeviceConfig, BulkFieldsAreViewsIntoTheImage)
{
    DeviceConfig config;
    // Key map entries are 4 bytes from 0x318 and macro slots 192 bytes from 0x518, so slot 31 byte
    // 191 is 0x1D17, the last macro byte before reserved 0x1D18.
    config.keyMapEntry(0)[0] = 0xA1;
    config.keyMapEntry(127)[3] = 0xA2;
    config.macroSlot(0)[0] = 0xB1;
    config.macroSlot(31)[191] = 0xB2;
    // Index 20 is the last of the 21 enable bytes starting at 0x1D20, hence 0x1D34.
    config.keyEnableBits()[20] = 0xC1;
    const auto bytes = config.bytes();
    EXPECT_EQ(bytes[0x318], 0xA1);
    EXPECT_EQ(bytes[0x318 + 4 * 127 + 3], 0xA2);
    EXPECT_EQ(bytes[0x518], 0xB1);
    EXPECT_EQ(bytes[0x518 + 192 * 31 + 191], 0xB2);
    EXPECT_EQ(bytes[0x1D34], 0xC1);
}

TEST(DeviceConfig, BitOfSlot)
{
    // The cases follow no single fixed offset: slot 6 is byte 1 bit 0, slot 13 is byte 2 bit 1,
    // and slot 125 is byte 20 bit 5.
    EXPECT_EQ(BitOfSlot(6), (EnableBit {1, 0x01}));
    EXPECT_EQ(BitOfSlot(13), (EnableBit {2, 0x02}));
    EXPECT_EQ(BitOfSlot(125), (EnableBit {20, 0x20}));
    EXPECT_EQ(BitOfSlot(0), (EnableBit {0, 0x01}));
}

TEST(DeviceConfig, EnableBitsTouchOnlyTheirOwnBit)
{
    DeviceConfig config;
    // Starting from all ones shows any stray cleared bit: clearing slot 125 must leave 0xDF in
    // byte 20, with only bit 5 gone.
    std::ranges::fill(config.keyEnableBits(), 0xFF);
    config.setSlotEnabled(125, false);
    EXPECT_EQ(config.keyEnableBits()[20], 0xDF);
    EXPECT_FALSE(config.slotEnabled(125));
    EXPECT_TRUE(config.slotEnabled(124));
    config.setSlotEnabled(125, true);
    EXPECT_EQ(config.keyEnableBits()[20], 0xFF);

    // Slots 126 and 127 have no bit: nothing changes and they count as enabled.
    const auto before = config;
    config.setSlotEnabled(126, false);
    config.setSlotEnabled(127, false);
    // Whole-image equality proves the two calls wrote nothing.
    EXPECT_EQ(config, before);
    EXPECT_TRUE(config.slotEnabled(127));
}

TEST(DeviceConfig, KeyPositionEnableBitGoesThroughItsSlot)
{
    DeviceConfig config;
    std::ranges::fill(config.keyEnableBits(), 0xFF);
    config.setKeyEnabled(96, false); // left Windows key, slot 6
    // Key position 96 reaches byte 1 bit 0 through its slot, the same bit the winLock fold drives.
    EXPECT_EQ(config.keyEnableBits()[1], 0xFE);
    config.setKeyEnabled(1, false); // F1, slot 17: byte 2, bit 5
    EXPECT_EQ(config.keyEnableBits()[2], 0xDF);
    EXPECT_FALSE(config.keyEnabled(1));
    EXPECT_TRUE(config.keyEnabled(0));
}

TEST(DeviceConfig, WinLockFoldsIntoByteOne)
{
    struct Case {
        uint8_t byte1;
        uint8_t winLock;
        uint8_t sent;
    };
    // With winLock 1, byte 1 becomes 0x3E from both 0xFF and 0x3F, so bit 0 and the top two bits
    // are cleared. With winLock 0, bit 0 is set and the other bits are kept, so 0x00 becomes 0x01.
    for (auto c : {Case {0xFF, 1, 0x3E}, Case {0xFF, 0, 0xFF}, Case {0x00, 0, 0x01}, Case {0x3F, 1, 0x3E}}) {
        DeviceConfig config;
        config.keyEnableBits()[1] = c.byte1;
        config.setWinLock(c.winLock);
        config.foldWinLockIntoEnableBits();
        EXPECT_EQ(config.keyEnableBits()[1], c.sent) << int(c.byte1) << " winLock " << int(c.winLock);
    }
}

TEST(DeviceConfig, ReceivedEnableBitsSetWinLock)
{
    DeviceConfig config;
    std::array<uint8_t, 21> bits {};
    bits.fill(0xFF);
    bits[1] = 0xFE;
    // Byte 1 bit 0 clear (0xFE) reads back as winLock 1, and the array is stored as given. With
    // that bit set (0x01), winLock becomes 0.
    config.storeReceivedEnableBits(bits);
    EXPECT_EQ(config.winLock(), 1);
    EXPECT_TRUE(std::ranges::equal(config.keyEnableBits(), bits));
    bits[1] = 0x01;
    config.storeReceivedEnableBits(bits);
    EXPECT_EQ(config.winLock(), 0);
}

TEST(DeviceConfig, SpeedConversion)
{
    // The slider runs opposite to the keyboard value, and the checked pairs all fit keyboard = 10
    // - slider.
    EXPECT_EQ(KeyboardSpeedFromSlider(0), 10);
    EXPECT_EQ(KeyboardSpeedFromSlider(9), 1);
    EXPECT_EQ(SliderSpeedFromKeyboard(5), 5);
    EXPECT_EQ(SliderSpeedFromKeyboard(KeyboardSpeedFromSlider(3)), 3);
}

TEST(DeviceConfig, SectionsCoverTheirBytesWithTheirCommands)
{
    const auto& sections = Sections();
    // Six single-field sections come first, then one per macro slot, so index 6 + m is macro slot
    // m.
    ASSERT_EQ(sections.size(), 38u);
    EXPECT_EQ(sections[0].kind, SectionKind::Lighting);
    EXPECT_EQ(sections[0].field.offset, 0x1D1Au);
    EXPECT_EQ(sections[0].field.size, 5u);
    EXPECT_EQ(sections[4].command, 0x0D);
    EXPECT_EQ(sections[5].field.offset, 0x1D20u);
    EXPECT_EQ(sections[6 + 5].index, 5);
    EXPECT_EQ(sections[6 + 5].field.offset, 0x518u + 5 * 192);
    EXPECT_EQ(sections[6 + 5].command, 0x11);

    // Every byte of the image belongs to at most one section, and the reserved
    // bytes and winLock to none.
    std::array<int, 7480> owners {};
    // Counting owners per byte catches overlapping sections. The reserved offsets below, including
    // winLock at 0x1D35, must have no owner.
    for (const auto& s : sections)
        for (std::size_t i = s.field.offset; i < s.field.end(); ++i)
            ++owners[i];
    EXPECT_EQ(*std::ranges::max_element(owners), 1);
    for (std::size_t reserved : {0x0000u, 0x000Au, 0x000Cu, 0x0317u, 0x1D18u, 0x1D35u, 0x1D36u, 0x1D37u})
        EXPECT_EQ(owners[reserved], 0) << reserved;
}

// Every section with its bytes and write command, in write-back order,
// written out from the layout: the device tests' helpers that tell reserved
// bytes from section bytes read this table.
TEST(DeviceConfig, EverySectionsBytesAndCommand)
{
    struct Expected {
        SectionKind kind;
        std::size_t first;
        std::size_t last;
        uint8_t command;
    };
    std::vector<Expected> expected {
        {SectionKind::Lighting, 0x1D1A, 0x1D1E, 0x08},     {SectionKind::GameMode, 0x1D1F, 0x1D1F, 0x09},
        {SectionKind::ReportRate, 0x000B, 0x000B, 0x01},   {SectionKind::ResponseTime, 0x1D19, 0x1D19, 0x04},
        {SectionKind::KeyMap, 0x0318, 0x0517, 0x0D},       {SectionKind::KeyEnableBits, 0x1D20, 0x1D34, 0x0E},
    };
    // Each of the 32 macro slots is its own section, with command 0x11 and an index equal to its
    // slot number.
    for (std::size_t m = 0; m < 32; ++m)
        expected.push_back({SectionKind::MacroRecord, 0x518 + 192 * m, 0x518 + 192 * m + 191, 0x11});
    const auto& sections = Sections();
    ASSERT_EQ(sections.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(sections[i].kind, expected[i].kind);
        EXPECT_EQ(sections[i].field.offset, expected[i].first);
        // end() is one past the last byte, hence last + 1.
        EXPECT_EQ(sections[i].field.end(), expected[i].last + 1);
        EXPECT_EQ(sections[i].command, expected[i].command);
        EXPECT_EQ(sections[i].index, i < 6 ? 0 : static_cast<int>(i - 6));
    }
}

TEST(DeviceConfig, ReservedBytesAndWinLockNeverMakeASectionDiffer)
{
    DeviceConfig working;
    DeviceConfig shadow;
    // These offsets are reserved, so changing them and winLock must leave every section equal to
    // the shadow.
    working.bytes()[0x0000] = 1;
    working.bytes()[0x1D18] = 1;
    working.bytes()[0x1D37] = 1;
    working.setWinLock(1);
    for (const auto& s : Sections())
        EXPECT_FALSE(SectionDiffers(working, shadow, s));
    // One byte in macro slot 5 must flag exactly that slot's section, index 6 + 5, and no other.
    working.macroSlot(5)[100] = 7;
    int differing = 0;
    for (const auto& s : Sections())
        differing += SectionDiffers(working, shadow, s);
    EXPECT_EQ(differing, 1);
    EXPECT_TRUE(SectionDiffers(working, shadow, Sections()[6 + 5]));
}

TEST(DeviceConfig, CopyIsAWholeImageCopy)
{
    DeviceConfig working;
    working.bytes()[0] = 0x11;
    working.bytes()[7479] = 0x22;
    // The copy is by value: setting both end bytes shows the whole image is taken, and a later
    // change to working makes the two unequal.
    DeviceConfig shadow = working;
    EXPECT_EQ(shadow, working);
    working.bytes()[3000] = 1;
    EXPECT_NE(shadow, working);
}
