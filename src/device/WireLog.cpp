#include "device/WireLog.h"

#include <algorithm>

namespace varkel {

WireLog::WireLog(const std::filesystem::path& path)
    : m_file(path, std::ios::out | std::ios::app | std::ios::binary)
    , m_open(m_file.is_open())
    , m_origin(std::chrono::steady_clock::now())
{
}

void WireLog::markLinkOpened()
{
    std::lock_guard lock(m_lock);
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
    if (!m_open)
        return;
    std::lock_guard lock(m_lock);
    const auto since = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - m_origin);
    m_file << FormatLine(std::max(since, std::chrono::milliseconds::zero()), kind, bytes) << '\n';
    // Flushed per line, so that the log is complete up to a crash or a hang.
    m_file.flush();
}

LoggedCommandChannel::LoggedCommandChannel(CommandChannel& inner, WireLog& log)
    : m_inner(inner)
    , m_log(log)
{
}

bool LoggedCommandChannel::SetFeature(std::span<const uint8_t, kFrameSize> frame)
{
    const bool ok = m_inner.SetFeature(frame);
    if (ok)
        m_log.write(WireLog::Kind::FeatureOut, frame);
    return ok;
}

bool LoggedCommandChannel::GetFeature(std::span<uint8_t, kFrameSize> reply)
{
    const bool ok = m_inner.GetFeature(reply);
    if (ok)
        m_log.write(WireLog::Kind::FeatureIn, reply);
    return ok;
}

bool LoggedCommandChannel::WriteReport(std::span<const uint8_t, kPacketSize> packet)
{
    const bool ok = m_inner.WriteReport(packet);
    if (ok)
        m_log.write(WireLog::Kind::ReportOut, packet);
    return ok;
}

ReadStatus LoggedCommandChannel::ReadReport(std::span<uint8_t, kPacketSize> packet, std::chrono::milliseconds timeout)
{
    const ReadStatus status = m_inner.ReadReport(packet, timeout);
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
    if (!opened)
        return opened;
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
