/*
 * Turns each keyboard command into one exchange on the command channel: a frame built by
 * BuildFrame, an optional feature reply, and a fixed number of data packets in one direction.
 * Exchange drives all of these from the shape that ShapeOf gives for the frame's code. The Read
 * functions parse the reply or the packets into a DeviceConfig or VersionRecord only after the
 * whole exchange succeeded. The Write functions split configuration fields into packets with
 * PacketsOf. Where one function chains several exchanges, as FactoryReset does,
 * TransferResult.merge keeps the first failure.
 */
#include "device/Commands.h"

#include "device/Pause.h"

#include <algorithm>
#include <cassert>

namespace varkel {

// Packet count times payload must equal each field's size exactly, so that PacketsOf and
// CopyFromPackets cover a field with no byte left over or missing.
static_assert(frame::kKeyMapPackets * kPacketPayload == layout::keyMap.size);
static_assert(frame::kMacroSlotPackets * kPacketPayload == layout::kMacroSlotSize);
static_assert(frame::kEnableBitsByteCount == layout::keyEnableBits.size);
// The enable bits fit into one packet, which is why their read and write use a single DataPacket.
static_assert(layout::keyEnableBits.size <= kPacketPayload);

std::string_view Describe(TransferError error)
{
    switch (error) {
    case TransferError::None:
        return "ok";
    case TransferError::InvalidSlot:
        return "macro slot out of range";
    case TransferError::FrameNotSent:
        return "command frame not sent";
    case TransferError::NoReply:
        return "no reply to the command";
    case TransferError::PacketNotSent:
        return "data packet not sent";
    case TransferError::PacketNotReceived:
        return "data packet not received";
    case TransferError::NoAcknowledgement:
        return "no acknowledgement from the keyboard";
    }
    // Reached only for a value outside the enumerators, such as one cast from a stray byte.
    return "unknown";
}

namespace {

void PauseFor(int milliseconds)
{
    // kNoPause marks a step that has no pause in the command's shape; any other value, zero
    // included, goes to Pause.
    if (milliseconds != kNoPause)
        Pause(std::chrono::milliseconds(milliseconds));
}

// Runs one command on the wire as its shape says: frame, reply, packets and
// the pauses between them. A frame that could not be sent ends the command at
// once (nothing will answer it); a failed reply is noted and the command goes
// on; a packet that could not be moved ends it.
TransferResult Exchange(CommandChannel& channel, const CommandFrame& frame, CommandFrame* reply,
                        std::span<const DataPacket> out, std::span<DataPacket> in)
{
    // Byte 1 of the frame holds the command code. The shape looked up from it decides whether a
    // reply is fetched, which way packets go and how long each pause is. An unknown code is
    // reported as FrameNotSent without anything going on the wire.
    const uint8_t code = frame[1];
    const auto shape = ShapeOf(code);
    if (!shape)
        return TransferResult::Failure(TransferError::FrameNotSent, code);
    // The caller's spans must match the shape: packets only in the shape's direction, and exactly
    // packetCount of them.
    assert(out.size() == (shape->direction == PacketDirection::Out ? shape->packetCount : 0u));
    assert(in.size() == (shape->direction == PacketDirection::In ? shape->packetCount : 0u));

    // Reports an earlier read gave up on may still be queued; read now, they
    // would be taken for this command's data.
    if (!in.empty())
        (void)channel.DiscardQueuedReports();
    if (!channel.SetFeature(frame))
        return TransferResult::Failure(TransferError::FrameNotSent, code);
    PauseFor(shape->pauseAfterFrame);

    // Starts as success carrying the code, so that merge replaces it with the first failure that
    // follows.
    TransferResult result {TransferError::None, code};
    if (shape->hasReply) {
        CommandFrame ignored {};
        // When the shape has a reply it is fetched even if the caller does not want it, into a
        // local frame.
        CommandFrame& buffer = reply ? *reply : ignored;
        // Zeroed first so that a failed get-feature leaves no bytes of an earlier reply behind.
        buffer.fill(0);
        if (!channel.GetFeature(buffer))
            result.merge(TransferResult::Failure(TransferError::NoReply, code));
        PauseFor(shape->pauseAfterReply);
    }

    for (std::size_t k = 0; k < out.size(); ++k) {
        // Pauses fall only between packets: three packets get two pauses, one packet gets none.
        if (k > 0)
            PauseFor(shape->pauseBetweenPackets);
        if (!channel.WriteReport(out[k])) {
            result.merge(TransferResult::Failure(TransferError::PacketNotSent, code));
            // Returning here skips the remaining packets and the pause after the packets.
            return result;
        }
    }
    for (std::size_t k = 0; k < in.size(); ++k) {
        if (k > 0)
            PauseFor(shape->pauseBetweenPackets);
        // Cleared so that a failed read leaves zeros, rather than old data, in the caller's
        // packet.
        in[k].fill(0);
        // A lost packet lets the next one take its place; a read that ran out
        // or failed means nothing more is coming, so the rest is not waited for.
        if (channel.ReadReport(in[k], kPacketWait) != ReadStatus::Ok) {
            result.merge(TransferResult::Failure(TransferError::PacketNotReceived, code));
            return result;
        }
    }
    // A command without packets already had its last pause after the frame or the reply.
    if (shape->direction != PacketDirection::None)
        PauseFor(shape->pauseAfterPackets);
    return result;
}

// For commands whose reply, if they have one, nobody reads.
TransferResult SendFrame(CommandChannel& channel, const CommandFrame& frame)
{
    return Exchange(channel, frame, nullptr, {}, {});
}

// Keeps the reply; its bytes mean something only when the result is ok.
TransferResult Ask(CommandChannel& channel, const CommandFrame& frame, CommandFrame& reply)
{
    return Exchange(channel, frame, &reply, {}, {});
}

// Packet k is built by PacketOf from data and k; the static_asserts above tie N times the payload
// to the fields passed here.
template<std::size_t N>
std::array<DataPacket, N> PacketsOf(std::span<const uint8_t> data)
{
    std::array<DataPacket, N> packets;
    for (std::size_t k = 0; k < N; ++k)
        packets[k] = PacketOf(data, k);
    return packets;
}

// Slots run from 0 to kMacroSlotCount - 1. A negative slot, or one equal to the count, is rejected
// before any frame is built.
bool ValidSlot(int slot) { return slot >= 0 && slot < static_cast<int>(layout::kMacroSlotCount); }

} // namespace

CommandFrame LightingFrame(const DeviceConfig& config, LightingPhase phase)
{
    // Only the closing frame carries the configured brightness; the opening frame sends 0 in its
    // place. KeyboardSpeedFromSlider converts the speed to the keyboard's scale, and ReadLighting
    // converts it back.
    const uint8_t brightness = phase == LightingPhase::Closing ? config.lightBrightness() : 0;
    return BuildFrame(CommandCode::WriteLighting,
                      {static_cast<uint8_t>(phase), config.lightEffect(), KeyboardSpeedFromSlider(config.lightSpeed()),
                       brightness, config.lightReserved(), config.lightDirection()});
}

CommandFrame MacroSlotFrame(CommandCode code, int slot)
{
    // Only the write frame announces its packet count; the read frame sends 0 there. The slot goes
    // in as one byte, with no range check here.
    const uint8_t count = code == CommandCode::WriteMacroSlot ? frame::kMacroSlotPackets : 0;
    return BuildFrame(code, {0, static_cast<uint8_t>(slot), count});
}

TransferResult ReadVersion(CommandChannel& channel, VersionRecord& version)
{
    CommandFrame reply;
    const auto result = Ask(channel, BuildFrame(CommandCode::ReadVersion), reply);
    // On failure the caller's record stays as it was; on success every reply byte from index 1 on
    // is copied.
    if (result)
        std::copy(reply.begin() + 1, reply.end(), version.bytes.begin());
    return result;
}

TransferResult ReadReportRate(CommandChannel& channel, DeviceConfig& config)
{
    CommandFrame reply;
    const auto result = Ask(channel, BuildFrame(CommandCode::ReadReportRate), reply);
    // The single value of this reply sits in byte 2, as it does for response time and game mode.
    if (result)
        config.setReportRate(reply[2]);
    return result;
}

TransferResult WriteReportRate(CommandChannel& channel, const DeviceConfig& config)
{
    return SendFrame(channel, BuildFrame(CommandCode::WriteReportRate, {config.reportRate()}));
}

TransferResult ReadResponseTime(CommandChannel& channel, DeviceConfig& config)
{
    CommandFrame reply;
    const auto result = Ask(channel, BuildFrame(CommandCode::ReadResponseTime), reply);
    if (result)
        config.setResponseTime(reply[2]);
    return result;
}

TransferResult WriteResponseTime(CommandChannel& channel, const DeviceConfig& config)
{
    return SendFrame(channel, BuildFrame(CommandCode::WriteResponseTime, {config.responseTime()}));
}

TransferResult ReadLighting(CommandChannel& channel, DeviceConfig& config)
{
    CommandFrame reply;
    const auto result = Ask(channel, BuildFrame(CommandCode::ReadLighting), reply);
    if (result) {
        // The lighting reply carries its fields from byte 3 on, in the order effect, speed,
        // brightness, reserved, direction.
        config.setLightEffect(reply[3]);
        config.setLightSpeed(SliderSpeedFromKeyboard(reply[4]));
        config.setLightBrightness(reply[5]);
        config.setLightReserved(reply[6]);
        config.setLightDirection(reply[7]);
    }
    return result;
}

TransferResult WriteLighting(CommandChannel& channel, const DeviceConfig& config, LightingPhase phase)
{
    return SendFrame(channel, LightingFrame(config, phase));
}

TransferResult ReadGameMode(CommandChannel& channel, DeviceConfig& config)
{
    CommandFrame reply;
    const auto result = Ask(channel, BuildFrame(CommandCode::ReadGameMode), reply);
    if (result)
        config.setGameMode(reply[2]);
    return result;
}

TransferResult WriteGameMode(CommandChannel& channel, DeviceConfig& config)
{
    const auto result = SendFrame(channel, BuildFrame(CommandCode::WriteGameMode, {config.gameMode()}));
    // The fold runs whether or not the frame was sent, so the enable bits change even after a
    // failed send.
    config.foldWinLockIntoEnableBits();
    return result;
}

TransferResult WriteFixedGameMode(CommandChannel& channel)
{
    // Sends the constant kFixedGameMode, not the game mode held in the configuration.
    return SendFrame(channel, BuildFrame(CommandCode::WriteGameMode, {frame::kFixedGameMode}));
}

TransferResult ReadKeyMap(CommandChannel& channel, DeviceConfig& config)
{
    std::array<DataPacket, frame::kKeyMapPackets> packets;
    const auto result = Exchange(channel, BuildFrame(CommandCode::ReadKeyMap), nullptr, {}, packets);
    // On any failure nothing is copied, so a partial read never reaches the key map.
    if (result)
        CopyFromPackets(packets, config.keyMap());
    return result;
}

TransferResult WriteKeyMap(CommandChannel& channel, const DeviceConfig& config)
{
    const auto packets = PacketsOf<frame::kKeyMapPackets>(config.keyMap());
    return Exchange(channel, BuildFrame(CommandCode::WriteKeyMap, {0, 0, frame::kKeyMapPackets}), nullptr, packets,
                    {});
}

TransferResult ReadKeyEnableBits(CommandChannel& channel, DeviceConfig& config)
{
    std::array<DataPacket, 1> packets;
    const auto result = Exchange(channel, BuildFrame(CommandCode::ReadKeyEnableBits, {0, 0, frame::kEnableBitsByteCount}),
                                 nullptr, {}, packets);
    if (result) {
        std::array<uint8_t, layout::keyEnableBits.size> bits;
        // Copied out of the single packet into a buffer of exactly the field's size before
        // storeReceivedEnableBits takes it.
        CopyFromPackets(packets, bits);
        config.storeReceivedEnableBits(bits);
    }
    return result;
}

TransferResult WriteKeyEnableBits(CommandChannel& channel, const DeviceConfig& config)
{
    const auto packets = PacketsOf<1>(config.keyEnableBits());
    return Exchange(channel, BuildFrame(CommandCode::WriteKeyEnableBits, {0, 0, frame::kEnableBitsByteCount}), nullptr,
                    packets, {});
}

TransferResult ReadMacroSlot(CommandChannel& channel, DeviceConfig& config, int slot)
{
    // An out-of-range slot fails before anything is sent, and the failure names the read command's
    // code.
    if (!ValidSlot(slot))
        return TransferResult::Failure(TransferError::InvalidSlot, ToByte(CommandCode::ReadMacroSlot));
    std::array<DataPacket, frame::kMacroSlotPackets> packets;
    const auto result = Exchange(channel, MacroSlotFrame(CommandCode::ReadMacroSlot, slot), nullptr, {}, packets);
    if (result)
        CopyFromPackets(packets, config.macroSlot(slot));
    return result;
}

TransferResult WriteMacroSlot(CommandChannel& channel, const DeviceConfig& config, int slot)
{
    if (!ValidSlot(slot))
        return TransferResult::Failure(TransferError::InvalidSlot, ToByte(CommandCode::WriteMacroSlot));
    std::array<uint8_t, layout::kMacroSlotSize> copy;
    std::ranges::copy(config.macroSlot(slot), copy.begin());
    const auto packets = PacketsOf<frame::kMacroSlotPackets>(copy);
    return Exchange(channel, MacroSlotFrame(CommandCode::WriteMacroSlot, slot), nullptr, packets, {});
}

TransferResult FactoryReset(CommandChannel& channel)
{
    constexpr std::chrono::milliseconds kSettle {300};
    auto result = SendFrame(channel, BuildFrame(CommandCode::FactoryReset, {frame::kFactoryResetMagic}));
    // When the reset frame failed, the game-mode frames are not sent.
    if (!result)
        return result;
    // Each fixed game-mode frame is followed by a settle pause. A failure of the first does not
    // stop the second, and merge keeps the first error.
    for (int i = 0; i < 2; ++i) {
        result.merge(WriteFixedGameMode(channel));
        Pause(kSettle);
    }
    return result;
}

} // namespace varkel
