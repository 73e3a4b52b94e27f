#pragma once

#include "device/DeviceBackend.h"
#include "device/Transport.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <vector>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>

namespace varkel {

// The user's record of the traffic with the keyboard: one line per transfer,
// appended to a file in the order of the wire,
//   <ms since the link opened> <kind> <bytes>
// with the whole buffer including byte 0 as lowercase two-digit hex separated
// by single spaces. An outgoing frame or packet is written as it goes out,
// before the device has it, so that no answer to it can be written first
// (also when the device then refuses it); an incoming one once it has
// arrived. Reads that failed or ran out are not written.
// Both the command and the event channel log into one WireLog from their own
// threads; every line is written whole.
class WireLog {
public:
    enum class Kind : uint8_t { FeatureOut, FeatureIn, ReportOut, ReportIn, EventIn };

    // Opens `path` for appending, without waiting for anything; check
    // isOpen(). The log may be a regular file (created when missing) or a FIFO
    // that has a reader. Anything else is refused, with problem() saying why:
    // a FIFO without a reader, a device, a folder, a link to nothing, a file
    // that may not be written, and any of `ownFiles` (the tool's state files,
    // which a line of text would damage).
    explicit WireLog(const std::filesystem::path& path, const std::vector<std::string>& ownFiles = {});
    ~WireLog();
    WireLog(const WireLog&) = delete;
    WireLog& operator=(const WireLog&) = delete;

    bool isOpen() const { return m_fd >= 0; }
    const std::string& problem() const { return m_problem; }

    // Called once, from the writing thread, when a line could not be written
    // (a full disk, a reader that went away or stopped reading); the log
    // writes nothing more after that.
    void setFailureHandler(std::function<void(const std::string& reason)> handler);
    // The reason of that first failure; empty while every line was written.
    std::string failure() const;

    // The time origin of the lines: the link (re)opened now.
    void markLinkOpened();

    void write(Kind kind, std::span<const uint8_t> bytes);

    // One line without its end, for a given time; the format in one place.
    static std::string FormatLine(std::chrono::milliseconds sinceOpen, Kind kind, std::span<const uint8_t> bytes);
    static std::string_view KindName(Kind kind);

private:
    void fail(const std::string& reason);

    mutable std::mutex m_lock;
    int m_fd = -1;
    bool m_pipe = false;
    std::string m_problem;
    std::string m_failure;
    std::function<void(const std::string&)> m_failureHandler;
    std::chrono::steady_clock::time_point m_origin;
};

// Decorators that write every transfer of a channel into a WireLog.
class LoggedCommandChannel final : public CommandChannel {
public:
    LoggedCommandChannel(CommandChannel& inner, WireLog& log);

    [[nodiscard]] bool SetFeature(std::span<const uint8_t, kFrameSize> frame) override;
    [[nodiscard]] bool GetFeature(std::span<uint8_t, kFrameSize> reply) override;
    [[nodiscard]] bool WriteReport(std::span<const uint8_t, kPacketSize> packet) override;
    [[nodiscard]] ReadStatus ReadReport(std::span<uint8_t, kPacketSize> packet, std::chrono::milliseconds timeout) override;
    std::size_t DiscardQueuedReports() override { return m_inner.DiscardQueuedReports(); }

private:
    CommandChannel& m_inner;
    WireLog& m_log;
};

class LoggedEventChannel final : public EventChannel {
public:
    LoggedEventChannel(EventChannel& inner, WireLog& log);

    [[nodiscard]] ReadStatus ReadEvent(std::span<uint8_t, kEventSize> report, std::chrono::milliseconds timeout) override;
    void Interrupt() override { m_inner.Interrupt(); }

private:
    EventChannel& m_inner;
    WireLog& m_log;
};

// A backend whose channels write every transfer into a WireLog:
// what --wire-log and VARKEL_WIRE_LOG put between the device link and the
// keyboard. Opening the command interface starts the log's clock again.
class LoggedDeviceBackend final : public DeviceBackend {
public:
    LoggedDeviceBackend(DeviceBackend& inner, WireLog& log);

    [[nodiscard]] std::vector<HidInterfaceInfo> Enumerate() override;
    [[nodiscard]] OpenResult<CommandChannel> OpenCommandChannel(const HidInterfaceInfo& info) override;
    [[nodiscard]] OpenResult<EventChannel> OpenEventChannel(const HidInterfaceInfo& info) override;

private:
    DeviceBackend& m_inner;
    WireLog& m_log;
};

} // namespace varkel
