#include "device/HidrawTransport.h"

#include <QLoggingCategory>
#include <QString>

#include <hidapi/hidapi.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstring>
#include <string>

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcHidraw, "varkel.hidraw", QtWarningMsg)

namespace varkel {

namespace {

int TimeoutArgument(std::chrono::milliseconds timeout)
{
    // hidapi takes an int, and -1 would mean "wait for ever".
    return static_cast<int>(std::clamp<std::chrono::milliseconds::rep>(timeout.count(), 0, INT_MAX));
}

} // namespace

void HidDeviceCloser::operator()(hid_device_* device) const
{
    hid_close(device);
}

std::string HidErrorText(hid_device_* device)
{
    const wchar_t* text = hid_error(device);
    if (!text)
        return {};
    return QString::fromWCharArray(text).toStdString();
}

int HidReadTimeout(hid_device_* device, std::span<uint8_t> buffer, int timeoutMs)
{
    return hid_read_timeout(device, buffer.data(), buffer.size(), timeoutMs);
}

HidCommandChannel::HidCommandChannel(HidDeviceHandle device, ReportNumbering numbering, HidReadFunction read)
    : m_device(std::move(device))
    , m_numbering(numbering)
    , m_read(std::move(read))
{
}

void HidCommandChannel::noteFailure(const char* operation)
{
    m_lastError = HidErrorText(m_device.get());
    qCDebug(lcHidraw, "%s failed: %s", operation, m_lastError.c_str());
}

bool HidCommandChannel::SetFeature(std::span<const uint8_t, kFrameSize> frame)
{
    // Byte 0 is the report id; 0 tells hidraw the interface does not number its reports.
    if (hid_send_feature_report(m_device.get(), frame.data(), frame.size()) < 0) {
        noteFailure("set-feature");
        return false;
    }
    return true;
}

bool HidCommandChannel::GetFeature(std::span<uint8_t, kFrameSize> reply)
{
    reply[0] = 0;
    const int received = hid_get_feature_report(m_device.get(), reply.data(), reply.size());
    if (received < 0) {
        noteFailure("get-feature");
        return false;
    }
    // The count includes byte 0. A short reply leaves no stale bytes behind.
    std::fill(reply.begin() + std::min<std::size_t>(static_cast<std::size_t>(received), reply.size()), reply.end(), uint8_t {0});
    return received > 1;
}

bool HidCommandChannel::WriteReport(std::span<const uint8_t, kPacketSize> packet)
{
    if (hid_write(m_device.get(), packet.data(), packet.size()) < 0) {
        noteFailure("write");
        return false;
    }
    return true;
}

ReadStatus HidCommandChannel::ReadReport(std::span<uint8_t, kPacketSize> packet, std::chrono::milliseconds timeout)
{
    std::array<uint8_t, kPacketSize> buffer {};
    const int received = m_read(m_device.get(), buffer, TimeoutArgument(timeout));
    if (received < 0) {
        noteFailure("read");
        return ReadStatus::Failed;
    }
    if (received == 0)
        return ReadStatus::Timeout;
    // A packet is whole or it is not one: the missing bytes of a short report
    // must not be taken for the keyboard's zeros. hidraw hands over an
    // unnumbered report without its id byte.
    const std::size_t whole = m_numbering == ReportNumbering::Unnumbered ? kPacketSize - 1 : kPacketSize;
    if (static_cast<std::size_t>(received) < whole) {
        m_lastError = "a report of " + std::to_string(received) + " bytes, not " + std::to_string(whole);
        qCDebug(lcHidraw, "read failed: %s", m_lastError.c_str());
        return ReadStatus::Failed;
    }
    RestorePacket(std::span(buffer).first(static_cast<std::size_t>(received)), m_numbering, packet);
    return ReadStatus::Ok;
}

std::size_t HidCommandChannel::DiscardQueuedReports()
{
    // hidraw keeps what arrived unread; a zero timeout takes it without
    // waiting. The bound keeps a keyboard that never stops sending from
    // holding the caller here.
    constexpr std::size_t kMostToDrop = 64;
    std::size_t dropped = 0;
    std::array<uint8_t, kPacketSize> buffer {};
    while (dropped < kMostToDrop && m_read(m_device.get(), buffer, 0) > 0)
        ++dropped;
    if (dropped > 0)
        qCDebug(lcHidraw, "dropped %zu input reports of an earlier read", dropped);
    return dropped;
}

HidEventChannel::HidEventChannel(int node)
    : m_node(node)
    , m_wake(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
{
}

HidEventChannel::~HidEventChannel()
{
    if (m_wake >= 0)
        ::close(m_wake);
    if (m_node >= 0)
        ::close(m_node);
}

void HidEventChannel::Interrupt()
{
    if (m_wake < 0)
        return;
    const uint64_t one = 1;
    [[maybe_unused]] const auto written = ::write(m_wake, &one, sizeof one);
}

ReadStatus HidEventChannel::ReadEvent(std::span<uint8_t, kEventSize> report, std::chrono::milliseconds timeout)
{
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        const auto remaining = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        pollfd watched[2] = {{m_node, POLLIN, 0}, {m_wake, POLLIN, 0}};
        const int ready = ::poll(watched, m_wake >= 0 ? 2 : 1, TimeoutArgument(remaining));
        if (ready < 0) {
            if (errno == EINTR)
                continue;
            m_lastError = std::strerror(errno);
            return ReadStatus::Failed;
        }
        if (ready == 0)
            return ReadStatus::Timeout;
        if (m_wake >= 0 && (watched[1].revents & POLLIN)) {
            uint64_t count = 0;
            [[maybe_unused]] const auto taken = ::read(m_wake, &count, sizeof count);
            return ReadStatus::Timeout;
        }
        // The node reports its removal as an error or a hang-up.
        if (watched[0].revents & (POLLERR | POLLHUP | POLLNVAL)) {
            m_lastError = "the device is gone";
            qCDebug(lcHidraw, "event read failed: %s", m_lastError.c_str());
            return ReadStatus::Failed;
        }
        // Large enough for every report of the node; longer ones are cut, which
        // does no harm since only the short event reports are kept.
        std::array<uint8_t, kPacketSize> buffer {};
        const ssize_t received = ::read(m_node, buffer.data(), buffer.size());
        if (received < 0) {
            if (errno == EINTR || errno == EAGAIN)
                continue;
            m_lastError = std::strerror(errno);
            qCDebug(lcHidraw, "event read failed: %s", m_lastError.c_str());
            return ReadStatus::Failed;
        }
        if (TakeEventReport(std::span(buffer).first(static_cast<std::size_t>(received)), report))
            return ReadStatus::Ok;
        if (Clock::now() >= deadline)
            return ReadStatus::Timeout;
    }
}

} // namespace varkel
