/*
 * Checks how command frames and data packets are built. A frame is nine bytes: byte 0 is zero,
 * byte 1 the command code, then the parameters, and byte 8 a checksum that makes bytes 1 to 8 add
 * up to 0xFF modulo 256; for 0x8E with 21 in its third parameter, 0x8E + 0x15 = 0xA3, so the
 * checksum is 0xFF - 0xA3 = 0x5C. Packets carry data in 64-byte pieces after a zero byte, and
 * CopyFromPackets reverses the cut.
 */
#include "device/CommandFrame.h"

#include "DeviceTestSupport.h"

#include <gtest/gtest.h>

#include <numeric>

using namespace varkel;
using namespace varkel::test;

namespace {

// One expected frame: its code, parameters (unset ones are zero) and the checksum byte 8 must
// hold.
struct FixedFrame {
    uint8_t code;
    std::array<uint8_t, kFrameParameters> parameters;
    uint8_t checksum;
};

// The frames with fixed content and their checksums.
const FixedFrame kFixedFrames[] = {
    {0x80, {}, 0x7F},
    {0x81, {}, 0x7E},
    {0x84, {}, 0x7B},
    {0x88, {}, 0x77},
    {0x89, {}, 0x76},
    {0x8D, {}, 0x72},
    {0x8E, {0, 0, 21}, 0x5C},
    {0x0D, {0, 0, 8}, 0xEA},
    {0x0E, {0, 0, 21}, 0xDC},
    {0x09, {1}, 0xF5},
    {0x13, {0xFF}, 0xED},
};

} // namespace

TEST(CommandFrame, FixedFramesCarryTheirChecksums)
{
    for (const auto& fixed : kFixedFrames) {
        const auto frame = BuildFrame(fixed.code, fixed.parameters);
        SCOPED_TRACE(testing::Message() << "command 0x" << std::hex << int(fixed.code));
        EXPECT_EQ(frame[0], 0);
        EXPECT_EQ(frame[1], fixed.code);
        EXPECT_EQ(frame[8], fixed.checksum);
    }
}

TEST(CommandFrame, ReadMacroSlotChecksumIs0x6EMinusTheSlot)
{
    // Slots run from 0 to 31, so the checksum runs from 0x6E down to 0x4F.
    for (int m = 0; m < 32; ++m)
        EXPECT_EQ(MacroSlotFrame(CommandCode::ReadMacroSlot, m)[8], 0x6E - m) << "slot " << m;
}

TEST(CommandFrame, BytesOneToEightAddUpTo0xFF)
{
    // The fixed seed makes the 200 random frames the same on every run.
    std::mt19937 random(7);
    for (int i = 0; i < 200; ++i) {
        std::array<uint8_t, kFrameParameters> parameters;
        for (auto& p : parameters)
            p = static_cast<uint8_t>(random());
        const auto frame = BuildFrame(static_cast<uint8_t>(random()), parameters);
        EXPECT_EQ(std::accumulate(frame.begin() + 1, frame.end(), 0u) % 256, 0xFFu);
        EXPECT_TRUE(ChecksumValid(frame));
        auto broken = frame;
        // Flipping one bit of a parameter changes the sum, so the frame must no longer pass.
        broken[3] ^= 0x10;
        EXPECT_FALSE(ChecksumValid(broken));
    }
}

TEST(CommandFrame, PacketsCutDataIntoPiecesAndPadTheLastWithZeros)
{
    std::vector<uint8_t> data(150);
    std::iota(data.begin(), data.end(), uint8_t {1});
    // 150 bytes make pieces of 64, 64 and 22, hence three packets.
    ASSERT_EQ(PacketCount(data.size()), 3u);

    const auto first = PacketOf(data, 0);
    EXPECT_EQ(first[0], 0);
    EXPECT_EQ(first[1], 1);
    EXPECT_EQ(first[64], 64);
    const auto last = PacketOf(data, 2);
    EXPECT_EQ(last[0], 0);
    // The third packet starts at data[128], which holds 129, and its byte 22 holds data[149], that
    // is 150; bytes 23 on are padding.
    EXPECT_EQ(last[1], 129);
    EXPECT_EQ(last[22], 150);
    EXPECT_TRUE(std::all_of(last.begin() + 23, last.end(), [](uint8_t b) { return b == 0; }));
    // A piece past the end is all zeros rather than a read past the data.
    const auto beyond = PacketOf(data, 5);
    EXPECT_TRUE(std::all_of(beyond.begin(), beyond.end(), [](uint8_t b) { return b == 0; }));

    std::vector<uint8_t> back(data.size());
    // Putting the three packets back together must give the original 150 bytes.
    const std::array packets {first, PacketOf(data, 1), last};
    CopyFromPackets(packets, back);
    EXPECT_EQ(back, data);
}

TEST(CommandFrame, ReceivedPacketsNeverWritePastTheirField)
{
    // 21 enable bytes come in one packet of 64 data bytes.
    DataPacket packet;
    packet.fill(0xAB);
    std::array<uint8_t, 23> field {};
    // Only the first 21 bytes of the field are offered, so bytes 21 and 22 must stay zero.
    CopyFromPackets(std::span(&packet, 1), std::span(field).first(21));
    EXPECT_EQ(field[20], 0xAB);
    EXPECT_EQ(field[21], 0);
    EXPECT_EQ(field[22], 0);
}
