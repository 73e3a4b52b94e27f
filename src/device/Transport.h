#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>

namespace varkel {

inline constexpr std::size_t kFrameSize = 9;   // CommandFrame: feature report, byte 0 = report id 0
inline constexpr std::size_t kPacketSize = 65; // DataPacket: output/input report, byte 0 = report id 0
inline constexpr std::size_t kEventSize = 4;   // EventReport: byte 0 = report id 4

enum class ReadStatus : uint8_t {
    Ok,
    Timeout, // nothing arrived within the bound; the channel is still usable
    Failed,  // the read failed, for instance because the keyboard was removed
};

// The keyboard's command interface (USB interface 3): frames and packets.
// One implementation talks to hidraw through hidapi, the other is the
// simulated keyboard. Every buffer holds the whole report with byte 0.
class CommandChannel {
public:
    virtual ~CommandChannel() = default;

    // Sends a 9-byte feature report; byte 0 is the report id 0.
    [[nodiscard]] virtual bool SetFeature(std::span<const uint8_t, kFrameSize> frame) = 0;
    // Fetches the 9-byte feature reply; byte 0 is set to 0 by the caller.
    [[nodiscard]] virtual bool GetFeature(std::span<uint8_t, kFrameSize> reply) = 0;
    // Writes one 65-byte output report; byte 0 is the report id 0.
    [[nodiscard]] virtual bool WriteReport(std::span<const uint8_t, kPacketSize> packet) = 0;
    // Waits at most `timeout` for one 65-byte input report (byte 0 = 0).
    [[nodiscard]] virtual ReadStatus ReadReport(std::span<uint8_t, kPacketSize> packet, std::chrono::milliseconds timeout) = 0;
    // Drops the input reports already waiting to be read, without waiting for
    // more: what is still queued belongs to an earlier read that gave up on it.
    // Returns how many were dropped.
    virtual std::size_t DiscardQueuedReports() = 0;
};

// The keyboard's event interface (the collection of report id 4).
class EventChannel {
public:
    virtual ~EventChannel() = default;

    // Waits at most `timeout` for one 4-byte event report.
    [[nodiscard]] virtual ReadStatus ReadEvent(std::span<uint8_t, kEventSize> report, std::chrono::milliseconds timeout) = 0;
    // Ends the ReadEvent that waits now with a timeout at once, or the next
    // one when none waits, so that a reader told to stop need not wait out
    // its bound. Any thread.
    virtual void Interrupt() = 0;
};

} // namespace varkel
