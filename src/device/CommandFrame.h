#pragma once

#include "device/Transport.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace varkel {

// A 9-byte feature report: byte 0 report id 0, byte 1 command code, bytes
// 2..7 parameters, byte 8 checksum. Replies of read commands have the same form.
using CommandFrame = std::array<uint8_t, kFrameSize>;
// A 65-byte output or input report: byte 0 report id 0, bytes 1..64 data.
using DataPacket = std::array<uint8_t, kPacketSize>;
// A 4-byte report of the event interface: byte 0 report id 4, byte 1 kind,
// byte 2 key identifier of a key event.
using EventReport = std::array<uint8_t, kEventSize>;

inline constexpr std::size_t kPacketPayload = kPacketSize - 1;
inline constexpr std::size_t kFrameParameters = 6; // bytes 2..7
inline constexpr std::size_t kChecksumByte = 8;

enum class CommandCode : uint8_t {
    WriteReportRate = 0x01,
    WriteResponseTime = 0x04,
    WriteLighting = 0x08,
    WriteGameMode = 0x09,
    WriteKeyMap = 0x0D,
    WriteKeyEnableBits = 0x0E,
    WriteMacroSlot = 0x11,
    FactoryReset = 0x13,
    ReadVersion = 0x80,
    ReadReportRate = 0x81,
    ReadResponseTime = 0x84,
    ReadLighting = 0x88,
    ReadGameMode = 0x89,
    ReadKeyMap = 0x8D,
    ReadKeyEnableBits = 0x8E,
    ReadMacroSlot = 0x91,
};

inline constexpr uint8_t ToByte(CommandCode code) { return static_cast<uint8_t>(code); }

// Byte 2 of WriteLighting: the opening frame starts a write-back, the closing
// frame ends it and carries the real brightness.
enum class LightingPhase : uint8_t { Opening = 1, Closing = 2 };

// Values the frames carry in their parameter bytes.
namespace frame {
inline constexpr uint8_t kKeyMapPackets = 8;          // byte 4 of 0x0D
inline constexpr uint8_t kEnableBitsByteCount = 0x15; // byte 4 of 0x0E and 0x8E
inline constexpr uint8_t kMacroSlotPackets = 3;       // byte 4 of 0x11
inline constexpr uint8_t kFactoryResetMagic = 0xFF;   // byte 2 of 0x13
inline constexpr uint8_t kFixedGameMode = 1;          // byte 2 of the fixed 0x09
} // namespace frame

// The keyboard's acknowledgement of a write command on the event interface.
inline constexpr uint8_t kEventReportId = 4;
inline constexpr uint8_t kAcknowledgementKind = 4;
inline constexpr uint8_t kKeyEventKind = 1;

// 0xFF minus the sum of bytes 1..7, modulo 256: bytes 1..8 then add up to 0xFF.
constexpr uint8_t FrameChecksum(std::span<const uint8_t, kFrameSize> frame)
{
    unsigned sum = 0;
    for (std::size_t i = 1; i < kChecksumByte; ++i)
        sum += frame[i];
    return static_cast<uint8_t>(0xFF - (sum & 0xFF));
}

constexpr bool ChecksumValid(std::span<const uint8_t, kFrameSize> frame)
{
    return frame[kChecksumByte] == FrameChecksum(frame);
}

// A frame with the command in byte 1, `parameters` in bytes 2..7 and its checksum.
constexpr CommandFrame BuildFrame(uint8_t code, const std::array<uint8_t, kFrameParameters>& parameters = {})
{
    CommandFrame frame {};
    frame[1] = code;
    for (std::size_t i = 0; i < kFrameParameters; ++i)
        frame[2 + i] = parameters[i];
    frame[kChecksumByte] = FrameChecksum(frame);
    return frame;
}

constexpr CommandFrame BuildFrame(CommandCode code, const std::array<uint8_t, kFrameParameters>& parameters = {})
{
    return BuildFrame(ToByte(code), parameters);
}

static_assert(BuildFrame(CommandCode::ReadVersion)[kChecksumByte] == 0x7F);
static_assert(BuildFrame(CommandCode::FactoryReset, {0xFF})[kChecksumByte] == 0xED);

// How many 64-byte packets carry `byteCount` bytes.
constexpr std::size_t PacketCount(std::size_t byteCount) { return (byteCount + kPacketPayload - 1) / kPacketPayload; }

// Packet k of bulk data: bytes 64k..64k+63 after the report id; bytes past
// the end of the data are 0.
DataPacket PacketOf(std::span<const uint8_t> data, std::size_t k);

// Copies the data bytes of received packets, in order, into `data`.
void CopyFromPackets(std::span<const DataPacket> packets, std::span<uint8_t> data);

// What follows a frame on the wire, and the pauses (in milliseconds) the
// keyboard needs between the steps. A pause of 0 only yields; kNoPause means the next transfer may
// follow at once.
enum class PacketDirection : uint8_t { None, In, Out };

inline constexpr int kNoPause = -1;

struct CommandShape {
    CommandCode code;
    bool hasReply;
    PacketDirection direction;
    uint8_t packetCount;
    int pauseAfterFrame;
    int pauseAfterReply;
    int pauseBetweenPackets;
    int pauseAfterPackets;
};

// The shape of every command the keyboard knows, or nothing for an unknown code.
std::optional<CommandShape> ShapeOf(uint8_t code);

constexpr bool IsWriteCommand(uint8_t code) { return (code & 0x80) == 0; }

} // namespace varkel
