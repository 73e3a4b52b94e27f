#pragma once

#include "config/DeviceConfig.h"
#include "device/CommandFrame.h"
#include "device/Transport.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <string_view>

namespace varkel {

enum class TransferError : uint8_t {
    None,
    InvalidSlot,       // a macro slot outside 0..31: nothing was sent
    FrameNotSent,      // set-feature of the command frame failed
    NoReply,           // the feature reply could not be fetched
    PacketNotSent,     // an output report could not be written
    PacketNotReceived, // an input report did not arrive within its bound, or the read failed
    NoAcknowledgement, // the keyboard did not acknowledge a write command in time
};

std::string_view Describe(TransferError error);

// Whether every transfer of a command or sequence succeeded, and if not, the
// first thing that went wrong and during which command (on success `command`
// is the last command sent).
struct [[nodiscard]] TransferResult {
    TransferError error = TransferError::None;
    uint8_t command = 0;

    bool ok() const { return error == TransferError::None; }
    explicit operator bool() const { return ok(); }

    // Keeps the first failure of a sequence that goes on after it.
    void merge(const TransferResult& next)
    {
        if (ok())
            *this = next;
    }

    static TransferResult Failure(TransferError error, uint8_t command) { return {error, command}; }
};

// How long one input report of a bulk read may take before it counts as lost.
inline constexpr std::chrono::milliseconds kPacketWait {1000};

// The 8 data bytes of the ReadVersion reply (reply bytes 1..8), as received.
struct VersionRecord {
    std::array<uint8_t, 8> bytes {};

    uint8_t firmwareMajor() const { return bytes[1]; } // reply byte 2
    uint8_t firmwareMinor() const { return bytes[2]; } // reply byte 3
    bool operator==(const VersionRecord&) const = default;
};

// The sixteen commands. Each sends its frame, fetches its reply or moves its
// packets and keeps the keyboard's pauses. Read commands store into the
// configuration only when every transfer of the command succeeded; otherwise
// the fields keep their previous values. None waits for an acknowledgement.
TransferResult ReadVersion(CommandChannel& channel, VersionRecord& version);
TransferResult ReadReportRate(CommandChannel& channel, DeviceConfig& config);
TransferResult WriteReportRate(CommandChannel& channel, const DeviceConfig& config);
TransferResult ReadResponseTime(CommandChannel& channel, DeviceConfig& config);
TransferResult WriteResponseTime(CommandChannel& channel, const DeviceConfig& config);
TransferResult ReadLighting(CommandChannel& channel, DeviceConfig& config);
TransferResult WriteLighting(CommandChannel& channel, const DeviceConfig& config, LightingPhase phase);
TransferResult ReadGameMode(CommandChannel& channel, DeviceConfig& config);
// Sends gameMode, then folds winLock into the enable bits.
TransferResult WriteGameMode(CommandChannel& channel, DeviceConfig& config);
// The game-mode frame with the fixed value 1 that opens every read and
// follows a factory reset; it touches no field.
TransferResult WriteFixedGameMode(CommandChannel& channel);
TransferResult ReadKeyMap(CommandChannel& channel, DeviceConfig& config);
TransferResult WriteKeyMap(CommandChannel& channel, const DeviceConfig& config);
// Also derives winLock from bit 0 of byte 1.
TransferResult ReadKeyEnableBits(CommandChannel& channel, DeviceConfig& config);
TransferResult WriteKeyEnableBits(CommandChannel& channel, const DeviceConfig& config);
TransferResult ReadMacroSlot(CommandChannel& channel, DeviceConfig& config, int slot);
// Sends a copy of record `slot` taken before the frame goes out.
TransferResult WriteMacroSlot(CommandChannel& channel, const DeviceConfig& config, int slot);
// The reset frame and its pauses, then twice the fixed game-mode frame.
TransferResult FactoryReset(CommandChannel& channel);

// The frames with their parameters, for the commands above and for whatever
// takes the keyboard's place.
CommandFrame LightingFrame(const DeviceConfig& config, LightingPhase phase);
CommandFrame MacroSlotFrame(CommandCode code, int slot);

} // namespace varkel
