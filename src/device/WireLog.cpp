/*
 * Appends one text line per transfer to a log file or FIFO, and wraps command channels, event
 * channels and a device backend so that each outgoing frame or packet is logged before it is sent
 * and each successful incoming one after it arrives. The constructor refuses dangling links, the
 * program's own files, FIFOs nobody reads, folders and devices, leaving the reason in m_problem
 * and m_fd at -1. A line holds the milliseconds since the command channel opened, the kind's name
 * and the bytes in hex. A failed write closes the log, records the reason and calls the handler;
 * later writes do nothing.
 */
#include "device/WireLog.h"

#include "config/FileIo.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

namespace varkel {

namespace {

std::string Reason(int error) { return std::strerror(error); }

// Checked before open because open with O_CREAT through a dangling link would create the file it
// points to.
bool IsDanglingLink(const std::filesystem::path& path)
{
    std::error_code error;
    return std::filesystem::is_symlink(std::filesystem::symlink_status(path, error))
        && !std::filesystem::exists(path, error);
}

// How long a line may wait for a FIFO's reader to make room.
constexpr int kPipeWaitMs = 2000;

} // namespace

WireLog::WireLog(const std::filesystem::path& path, const std::vector<std::string>& ownFiles)
    : m_origin(std::chrono::steady_clock::now())
{
    const std::string name = path.string();
    if (IsDanglingLink(path)) {
        m_problem = "is a symbolic link to nothing";
        return;
    }
    for (const auto& own : ownFiles) {
        // Compared before opening, so the log can never append into one of the program's own
        // files.
        if (SameFile(name, own)) {
            m_problem = "is " + own + ", one of Varkel's own files";
            return;
        }
    }
    // O_NONBLOCK: a FIFO without a reader fails at once (ENXIO) instead of
    // waiting for one, and a device is not waited for either.
    const int fd = ::open(name.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
    if (fd < 0) {
        // ENXIO is what a write-only O_NONBLOCK open of a FIFO without a reader returns.
        m_problem = errno == ENXIO ? "is a FIFO that nobody reads" : Reason(errno);
        return;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !(S_ISREG(info.st_mode) || S_ISFIFO(info.st_mode))) {
        m_problem = S_ISDIR(info.st_mode) ? "is a folder" : "is a device, not a regular file or a FIFO";
        ::close(fd);
        return;
    }
    m_pipe = S_ISFIFO(info.st_mode);
    // A regular file goes back to blocking writes, so a slow disk waits rather than failing with
    // EAGAIN; only a FIFO keeps O_NONBLOCK and the poll in write().
    if (!m_pipe)
        ::fcntl(fd, F_SETFL, O_WRONLY | O_APPEND);
    m_fd = fd;
}

WireLog::~WireLog()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

void WireLog::setFailureHandler(std::function<void(const std::string&)> handler)
{
    std::lock_guard lock(m_lock);
    m_failureHandler = std::move(handler);
}

std::string WireLog::failure() const
{
    std::lock_guard lock(m_lock);
    return m_failure;
}

// Runs with m_lock held by write(), so the handler must not call failure() or setFailureHandler():
// std::mutex is not recursive and that would deadlock.
void WireLog::fail(const std::string& reason)
{
    ::close(m_fd);
    m_fd = -1;
    m_failure = reason;
    if (m_failureHandler)
        m_failureHandler(reason);
}

void WireLog::markLinkOpened()
{
    std::lock_guard lock(m_lock);
    // Called when a command channel opens, so timestamps count from that moment rather than from
    // the log's creation.
    m_origin = std::chrono::steady_clock::now();
}

std::string_view WireLog::KindName(Kind kind)
{
    switch (kind) {
    case Kind::FeatureOut:
        return "feature-out";
    case Kind::FeatureIn:
        return "feature-in";
    case Kind::ReportOut:
        return "report-out";
    case Kind::ReportIn:
        return "report-in";
    case Kind::EventIn:
        return "event-in";
    }
    return "unknown";
}

// Example: 12 ms, FeatureIn and bytes 00 1F give "12 feature-in 00 1f"; 0x1F >> 4 picks '1' and
// 0x1F & 0x0F picks 'f'.
std::string WireLog::FormatLine(std::chrono::milliseconds sinceOpen, Kind kind, std::span<const uint8_t> bytes)
{
    static constexpr char kHex[] = "0123456789abcdef";
    std::string line = std::to_string(sinceOpen.count());
    line += ' ';
    line += KindName(kind);
    line.reserve(line.size() + 3 * bytes.size());
    for (const uint8_t byte : bytes) {
        line += ' ';
        line += kHex[byte >> 4];
        line += kHex[byte & 0x0F];
    }
    return line;
}

void WireLog::write(Kind kind, std::span<const uint8_t> bytes)
{
    std::lock_guard lock(m_lock);
    if (m_fd < 0)
        return;
    const auto since = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - m_origin);
    const std::string line = FormatLine(std::max(since, std::chrono::milliseconds::zero()), kind, bytes) + '\n';
    // A FIFO whose reader left raises SIGPIPE on this thread: held back here
    // and taken away again, so that it shows as EPIPE and ends only the log.
    sigset_t pipeSignal;
    sigset_t previous;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipeSignal, &previous);
    std::size_t done = 0;
    std::string failure;
    bool pipeBroken = false;
    // One write per line, unbuffered, so that the log is complete up to a
    // crash or a hang and lines from both threads never mix.
    while (done < line.size()) {
        const ssize_t written = ::write(m_fd, line.data() + done, line.size() - done);
        if (written > 0) {
            done += static_cast<std::size_t>(written);
            continue;
        }
        if (written < 0 && errno == EINTR)
            continue;
        // A full FIFO gets up to kPipeWaitMs (2000 ms) for its reader to make room; a timeout,
        // POLLERR or POLLHUP ends the log.
        if (written < 0 && errno == EAGAIN && m_pipe) {
            pollfd room {m_fd, POLLOUT, 0};
            if (::poll(&room, 1, kPipeWaitMs) > 0 && !(room.revents & (POLLERR | POLLHUP)))
                continue;
            failure = "its reader stopped reading";
            break;
        }
        // Only EPIPE leaves a SIGPIPE pending; a zero-byte write or any other error just ends the
        // log with its reason.
        pipeBroken = written < 0 && errno == EPIPE;
        failure = written < 0 ? Reason(errno) : "nothing could be written";
        break;
    }
    if (pipeBroken) {
        const timespec none {0, 0};
        // A zero timeout takes the pending SIGPIPE without waiting, so it is not delivered when
        // the old mask comes back below.
        sigtimedwait(&pipeSignal, nullptr, &none);
    }
    // Restored on every path, so the caller's signal mask is unchanged after each line.
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    if (!failure.empty())
        fail(failure);
}

LoggedCommandChannel::LoggedCommandChannel(CommandChannel& inner, WireLog& log)
    : m_inner(inner)
    , m_log(log)
{
}

// What goes out is logged before it is handed to the device: the keyboard
// may answer before the call returns, and the reader logs that answer from
// its own thread.
bool LoggedCommandChannel::SetFeature(std::span<const uint8_t, kFrameSize> frame)
{
    // Logged even when the send then fails, so the log shows what was attempted.
    m_log.write(WireLog::Kind::FeatureOut, frame);
    return m_inner.SetFeature(frame);
}

bool LoggedCommandChannel::GetFeature(std::span<uint8_t, kFrameSize> reply)
{
    // Incoming data is logged only after a successful call; a failed fetch leaves no line.
    const bool ok = m_inner.GetFeature(reply);
    if (ok)
        m_log.write(WireLog::Kind::FeatureIn, reply);
    return ok;
}

bool LoggedCommandChannel::WriteReport(std::span<const uint8_t, kPacketSize> packet)
{
    m_log.write(WireLog::Kind::ReportOut, packet);
    return m_inner.WriteReport(packet);
}

ReadStatus LoggedCommandChannel::ReadReport(std::span<uint8_t, kPacketSize> packet, std::chrono::milliseconds timeout)
{
    const ReadStatus status = m_inner.ReadReport(packet, timeout);
    // Timeouts and failures write nothing; only a report actually received is logged.
    if (status == ReadStatus::Ok)
        m_log.write(WireLog::Kind::ReportIn, packet);
    return status;
}

LoggedEventChannel::LoggedEventChannel(EventChannel& inner, WireLog& log)
    : m_inner(inner)
    , m_log(log)
{
}

ReadStatus LoggedEventChannel::ReadEvent(std::span<uint8_t, kEventSize> report, std::chrono::milliseconds timeout)
{
    const ReadStatus status = m_inner.ReadEvent(report, timeout);
    if (status == ReadStatus::Ok)
        m_log.write(WireLog::Kind::EventIn, report);
    return status;
}

namespace {

// The decorators above own nothing; these keep the backend's channel alive
// for as long as its logging view.
class OwnedLoggedCommandChannel final : public CommandChannel {
public:
    OwnedLoggedCommandChannel(std::unique_ptr<CommandChannel> inner, WireLog& log)
        : m_inner(std::move(inner)), m_logged(*m_inner, log) { }

    bool SetFeature(std::span<const uint8_t, kFrameSize> frame) override { return m_logged.SetFeature(frame); }
    bool GetFeature(std::span<uint8_t, kFrameSize> reply) override { return m_logged.GetFeature(reply); }
    bool WriteReport(std::span<const uint8_t, kPacketSize> packet) override { return m_logged.WriteReport(packet); }
    ReadStatus ReadReport(std::span<uint8_t, kPacketSize> packet, std::chrono::milliseconds timeout) override
    {
        return m_logged.ReadReport(packet, timeout);
    }
    std::size_t DiscardQueuedReports() override { return m_logged.DiscardQueuedReports(); }

private:
    std::unique_ptr<CommandChannel> m_inner;
    LoggedCommandChannel m_logged;
};

class OwnedLoggedEventChannel final : public EventChannel {
public:
    OwnedLoggedEventChannel(std::unique_ptr<EventChannel> inner, WireLog& log)
        : m_inner(std::move(inner)), m_logged(*m_inner, log) { }

    ReadStatus ReadEvent(std::span<uint8_t, kEventSize> report, std::chrono::milliseconds timeout) override
    {
        return m_logged.ReadEvent(report, timeout);
    }
    void Interrupt() override { m_logged.Interrupt(); }

private:
    std::unique_ptr<EventChannel> m_inner;
    LoggedEventChannel m_logged;
};

} // namespace

LoggedDeviceBackend::LoggedDeviceBackend(DeviceBackend& inner, WireLog& log)
    : m_inner(inner)
    , m_log(log)
{
}

std::vector<HidInterfaceInfo> LoggedDeviceBackend::Enumerate() { return m_inner.Enumerate(); }

OpenResult<CommandChannel> LoggedDeviceBackend::OpenCommandChannel(const HidInterfaceInfo& info)
{
    auto opened = m_inner.OpenCommandChannel(info);
    // A failed open is returned as it is, without wrapping and without moving the log's time
    // origin.
    if (!opened)
        return opened;
    // Only opening the command channel restarts the clock; opening the event channel does not.
    m_log.markLinkOpened();
    return OpenResult<CommandChannel>::Opened(std::make_unique<OwnedLoggedCommandChannel>(std::move(opened.channel), m_log));
}

OpenResult<EventChannel> LoggedDeviceBackend::OpenEventChannel(const HidInterfaceInfo& info)
{
    auto opened = m_inner.OpenEventChannel(info);
    if (!opened)
        return opened;
    return OpenResult<EventChannel>::Opened(std::make_unique<OwnedLoggedEventChannel>(std::move(opened.channel), m_log));
}

} // namespace varkel
