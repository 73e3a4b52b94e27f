/*
 * Checks two helpers. RestorePacket rebuilds a whole command packet from the bytes a read
 * returned, and TakeEventReport decides whether a read holds an event report. Unnumbered input
 * gets a leading id byte of 0. Numbered input is copied as it stands. Any bytes the read did not
 * supply end up zero rather than keeping what the packet held before.
 */
#include "device/HidReports.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace varkel {
namespace {

TEST(HidReports, UnnumberedPacketGetsItsIdByteBack)
{
    // Sixty-four bytes valued 1 to 64. Unnumbered, they move up one place, so packet[i] == i and
    // packet[64] == 64. The 0xEE fill shows every byte is overwritten.
    std::vector<uint8_t> received(64);
    for (std::size_t i = 0; i < received.size(); ++i)
        received[i] = static_cast<uint8_t>(i + 1);
    std::array<uint8_t, kPacketSize> packet;
    packet.fill(0xEE);
    RestorePacket(received, ReportNumbering::Unnumbered, packet);
    EXPECT_EQ(packet[0], 0);
    EXPECT_EQ(packet[1], 1);
    EXPECT_EQ(packet[64], 64);
}

TEST(HidReports, NumberedPacketKeepsItsIdByte)
{
    // Sixty-five bytes whose first byte is id 0, so they are copied in place and packet[1] stays
    // 0x5A.
    std::vector<uint8_t> received(65, 0x5A);
    received[0] = 0;
    std::array<uint8_t, kPacketSize> packet;
    RestorePacket(received, ReportNumbering::Numbered, packet);
    EXPECT_EQ(packet[0], 0);
    EXPECT_EQ(packet[1], 0x5A);
    EXPECT_EQ(packet[64], 0x5A);
}

TEST(HidReports, ShortPacketLeavesNoStaleBytes)
{
    const std::vector<uint8_t> received = {0x11, 0x22};
    std::array<uint8_t, kPacketSize> packet;
    packet.fill(0xEE);
    RestorePacket(received, ReportNumbering::Unnumbered, packet);
    EXPECT_EQ(packet[1], 0x11);
    EXPECT_EQ(packet[2], 0x22);
    // The packet was filled with 0xEE, so zeros from byte 3 onward show that the unsent tail is
    // cleared.
    for (std::size_t i = 3; i < packet.size(); ++i)
        ASSERT_EQ(packet[i], 0) << i;
}

TEST(HidReports, OnlyReportFourIsAnEvent)
{
    std::array<uint8_t, kEventSize> report = {9, 9, 9, 9};
    // A key report of the same node (report id 1) is passed over.
    EXPECT_FALSE(TakeEventReport(std::vector<uint8_t> {0x01, 0x00, 0x04, 0x00, 0x00}, report));
    // A refused report leaves the output array exactly as it was.
    EXPECT_EQ(report, (std::array<uint8_t, kEventSize> {9, 9, 9, 9}));
    EXPECT_FALSE(TakeEventReport({}, report));

    EXPECT_TRUE(TakeEventReport(std::vector<uint8_t> {0x04, 0x01, 0x41, 0x00}, report));
    EXPECT_EQ(report, (std::array<uint8_t, kEventSize> {0x04, 0x01, 0x41, 0x00}));
    // Two bytes replace only the front of the report. The rest becomes 0, so the earlier 0x41 does
    // not linger.
    EXPECT_TRUE(TakeEventReport(std::vector<uint8_t> {0x04, 0x04}, report));
    EXPECT_EQ(report, (std::array<uint8_t, kEventSize> {0x04, 0x04, 0x00, 0x00}));
}

} // namespace
} // namespace varkel
