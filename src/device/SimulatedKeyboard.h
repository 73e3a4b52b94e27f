#pragma once

#include "config/DeviceConfig.h"
#include "config/FileIo.h"
#include "device/CommandFrame.h"
#include "device/FirmwareVersion.h"
#include "device/Transport.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <limits>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace varkel {

// What the simulated keyboard holds against the host.
enum class ViolationKind : uint8_t {
    BadChecksum,
    UnknownCommand,
    BadParameter,     // a macro slot past 31, a lighting phase other than 1 or 2, a reset without 0xFF
    WrongPacketCount, // a count byte that is not the command's, or more or fewer replies and packets than it has
    ShortPause,       // the next transfer came sooner than the keyboard needs
    Interleaved,      // a transfer from another thread in the middle of a command or a write session
};

std::string_view Describe(ViolationKind kind);

struct Violation {
    ViolationKind kind;
    std::string detail;
};

// Faults to inject. Counts say how many of the next occurrences are hit;
// kAlways hits all of them.
struct Faults {
    static constexpr int kAlways = std::numeric_limits<int>::max();

    int dropAcknowledgements = 0; // write commands go unacknowledged
    int dropReplies = 0;          // reply fetches fail
    int garbleReplies = 0;        // replies arrive as noise
    int dropPackets = 0;          // input reports are lost on the way (the next one arrives in their place)
    int garblePackets = 0;        // input reports arrive as noise
    // Bulk answers arrive late: the read waiting for one runs out, and the
    // command's input reports stay queued on the host, where the next input
    // report read of any command finds them first.
    int latePackets = 0;
    // The keyboard vanishes after this many more transfers on the command
    // channel: every transfer fails until Reconnect().
    std::optional<int> disappearAfterTransfers;
};

// Faults written as a comma-separated list, for a test that runs a program
// against a persisted simulated keyboard (--sim-faults): "drop-acks",
// "drop-replies", "garble-replies", "drop-packets", "garble-packets",
// "late-packets", each optionally "=N" for the next N occurrences (all of them without), and
// "vanish-after=N" (N transfers, at least 1). None for anything else.
std::optional<Faults> ParseFaults(std::string_view text);

// What became of the persistence file.
enum class Persistence : uint8_t {
    InMemory,  // no file given
    Loaded,    // read from the file
    Created,   // the file was missing and has been written with the factory settings
    Refused,   // the file is not a 7480-byte image this process can replace: left
               // alone, the memory (the factory settings) lives in memory only
    WriteFailed, // the last change could not be written
    Busy,      // another process drives the keyboard of this file: it must not be used
};

// Our model of the keyboard's firmware behind the same transport interfaces as
// the real one. It answers the sixteen commands from its own 7480-byte memory
// in the DeviceConfig layout, acknowledges every write command on the event
// channel once its frame and packets have arrived, reports key presses of
// PC-action keys, and checks everything it receives against the protocol:
// checksums, known commands, packet counts, the pauses the keyboard needs and
// sequences that interleave. Thread-safe: a reader thread reads events while
// another thread sends commands.
//
// Input reports and replies are produced when the frame arrives, so a read
// for which nothing is left returns its timeout at once: nothing could arrive
// later.
class SimulatedKeyboard final : public CommandChannel, public EventChannel {
public:
    // A keyboard with the factory settings, in memory only.
    SimulatedKeyboard();
    // A keyboard whose memory persists in `file` (7480 bytes, created with the
    // factory settings when missing, rewritten atomically after every change).
    // The file is the keyboard: while this object lives it holds an exclusive
    // lock on it, and persistence() is Busy when another process holds it.
    explicit SimulatedKeyboard(std::filesystem::path file);

    // Key map = the default key map, every key enabled, effect 1, speed value
    // 5, brightness 50, direction 1, game mode 0, report rate 1, response time
    // 1, empty macro slots.
    static DeviceConfig FactorySettings();

    CommandChannel& commandChannel() { return *this; }
    EventChannel& eventChannel() { return *this; }

    [[nodiscard]] bool SetFeature(std::span<const uint8_t, kFrameSize> frame) override;
    [[nodiscard]] bool GetFeature(std::span<uint8_t, kFrameSize> reply) override;
    [[nodiscard]] bool WriteReport(std::span<const uint8_t, kPacketSize> packet) override;
    [[nodiscard]] ReadStatus ReadReport(std::span<uint8_t, kPacketSize> packet, std::chrono::milliseconds timeout) override;
    std::size_t DiscardQueuedReports() override;
    [[nodiscard]] ReadStatus ReadEvent(std::span<uint8_t, kEventSize> report, std::chrono::milliseconds timeout) override;
    void Interrupt() override;

    DeviceConfig memory() const;
    void setMemory(const DeviceConfig& memory);

    FirmwareVersion firmwareVersion() const;
    void setFirmwareVersion(FirmwareVersion version);

    // A key press on key-map slot `slot`. A working key whose entry has type
    // 0x0A (PC action) reports 04 01 id 00; returns whether it reported.
    bool PressKey(int slot);

    void setFaults(const Faults& faults);

    // Unplugged: every transfer fails and pending events are gone. Reconnect()
    // plugs it in again with its memory as it was.
    void Disconnect();
    void Reconnect();
    bool connected() const;

    // True between an opening and a closing lighting frame.
    bool inWriteSession() const;

    std::vector<Violation> violations() const;
    void clearViolations();

    Persistence persistence() const;
    // Why the file cannot hold the memory (Refused, or WriteFailed when it
    // could not be created), in words after the file's name; else empty.
    std::string fileProblem() const;

private:
    // The command whose reply and packets are still to come.
    struct Sequence {
        CommandFrame frame {};
        CommandShape shape {};
        std::thread::id owner;
        bool replyPending = false;
        CommandFrame reply {};
        std::deque<DataPacket> toHost;
        int readsOwed = 0;
        std::vector<DataPacket> fromHost;

        bool complete() const;
    };

    using Clock = std::chrono::steady_clock;

    [[nodiscard]] bool beginTransfer(const char* what);
    void endTransfer(int requiredPause, std::string after);
    void violation(ViolationKind kind, std::string detail);
    void startCommand(const CommandFrame& frame, const CommandShape& shape);
    [[nodiscard]] bool checkParameters(const CommandFrame& frame);
    void executeWrite(const Sequence& sequence);
    void acknowledge();
    void pushEvent(const EventReport& report);
    void noise(std::span<uint8_t> bytes);
    void disconnectLocked();
    void persist();

    mutable std::mutex m_lock;
    std::condition_variable m_eventArrived;

    DeviceConfig m_memory;
    FirmwareVersion m_firmware {1, 0};
    std::deque<EventReport> m_events;
    bool m_eventReadInterrupted = false;
    // Input reports that came too late for their read, queued on the host.
    std::deque<DataPacket> m_lateReports;
    bool m_connected = true;
    Faults m_faults;
    std::vector<Violation> m_violations;

    std::optional<Sequence> m_sequence;
    bool m_writeSession = false;
    std::thread::id m_sessionOwner;
    Clock::time_point m_lastTransfer {};
    int m_requiredPause = 0;
    std::string m_pauseReason;

    std::filesystem::path m_file;
    FileDescriptor m_fileLock;
    Persistence m_persistence = Persistence::InMemory;
    std::string m_fileProblem;
    std::minstd_rand m_noise {0x627};
};

} // namespace varkel
