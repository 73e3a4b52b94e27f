/*
 * Splits bulk data into 64-byte packet payloads and puts it back together, and holds the table of
 * command shapes that ShapeOf searches by code byte. Byte 0 of each packet is the report id and
 * stays 0, so the payload starts at byte 1.
 */
#include "device/CommandFrame.h"

#include <algorithm>

namespace varkel {

DataPacket PacketOf(std::span<const uint8_t> data, std::size_t k)
{
    DataPacket packet {};
    // For 130 bytes of data and k = 2: begin is 128 and count is 2, so packet bytes 1..2 carry
    // data bytes 128..129 and the rest stay 0; k = 3 gives begin 192 and a packet of zeros.
    const std::size_t begin = k * kPacketPayload;
    if (begin < data.size()) {
        const std::size_t count = std::min(kPacketPayload, data.size() - begin);
        std::copy_n(data.begin() + static_cast<std::ptrdiff_t>(begin), count, packet.begin() + 1);
    }
    return packet;
}

void CopyFromPackets(std::span<const DataPacket> packets, std::span<uint8_t> data)
{
    // The loop stops once data is full, so extra packets are ignored, and too few packets leave
    // the tail of data untouched; 100 bytes of data, for example, take 64 from packet 0 and 36
    // from packet 1.
    for (std::size_t k = 0; k < packets.size(); ++k) {
        const std::size_t begin = k * kPacketPayload;
        if (begin >= data.size())
            break;
        const std::size_t count = std::min(kPacketPayload, data.size() - begin);
        std::copy_n(packets[k].begin() + 1, count, data.begin() + static_cast<std::ptrdiff_t>(begin));
    }
}

namespace {

using enum CommandCode;
using enum PacketDirection;

// Pauses in milliseconds. Bulk reads need none at all; the bulk writes need
// time before their first packet (and the key map after its last one).
constexpr CommandShape kShapes[] = {
    // code               reply  packets  count  frame     reply     between   after packets
    {ReadVersion,         true,  None,    0,     10,       10,       kNoPause, kNoPause},
    {ReadReportRate,      true,  None,    0,     10,       10,       kNoPause, kNoPause},
    {WriteReportRate,     false, None,    0,     10,       kNoPause, kNoPause, kNoPause},
    {ReadResponseTime,    true,  None,    0,     10,       10,       kNoPause, kNoPause},
    {WriteResponseTime,   false, None,    0,     10,       kNoPause, kNoPause, kNoPause},
    {ReadLighting,        true,  None,    0,     10,       kNoPause, kNoPause, kNoPause},
    {WriteLighting,       false, None,    0,     10,       kNoPause, kNoPause, kNoPause},
    {ReadGameMode,        true,  None,    0,     5,        kNoPause, kNoPause, kNoPause},
    {WriteGameMode,       false, None,    0,     20,       kNoPause, kNoPause, kNoPause},
    {ReadKeyMap,          true,  In,      8,     kNoPause, kNoPause, kNoPause, kNoPause},
    {WriteKeyMap,         false, Out,     8,     50,       kNoPause, kNoPause, 60},
    {ReadKeyEnableBits,   true,  In,      1,     kNoPause, kNoPause, kNoPause, kNoPause},
    {WriteKeyEnableBits,  false, Out,     1,     10,       kNoPause, kNoPause, kNoPause},
    {ReadMacroSlot,       true,  In,      3,     kNoPause, kNoPause, kNoPause, kNoPause},
    {WriteMacroSlot,      false, Out,     3,     1,        kNoPause, 0,        kNoPause},
    {FactoryReset,        false, None,    0,     300,      kNoPause, kNoPause, kNoPause},
};

// The count matches the sixteen CommandCode values, so a row added or dropped without the other
// breaks the build.
static_assert(std::size(kShapes) == 16);

} // namespace

std::optional<CommandShape> ShapeOf(uint8_t code)
{
    // A linear search in which the first row with the code wins; a byte that no row carries gives
    // nullopt.
    for (const auto& shape : kShapes) {
        if (ToByte(shape.code) == code)
            return shape;
    }
    return std::nullopt;
}

} // namespace varkel
