#include "device/HidrawTransport.h"

#include <QLoggingCategory>
#include <QString>

#include <hidapi/hidapi.h>

#include <algorithm>
#include <array>
#include <climits>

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

HidCommandChannel::HidCommandChannel(HidDeviceHandle device, ReportNumbering numbering)
    : m_device(std::move(device))
    , m_numbering(numbering)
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
    const int received = hid_read_timeout(m_device.get(), buffer.data(), buffer.size(), TimeoutArgument(timeout));
    if (received < 0) {
        noteFailure("read");
        return ReadStatus::Failed;
    }
    if (received == 0)
        return ReadStatus::Timeout;
    RestorePacket(std::span(buffer).first(static_cast<std::size_t>(received)), m_numbering, packet);
    return ReadStatus::Ok;
}

HidEventChannel::HidEventChannel(HidDeviceHandle device)
    : m_device(std::move(device))
{
}

ReadStatus HidEventChannel::ReadEvent(std::span<uint8_t, kEventSize> report, std::chrono::milliseconds timeout)
{
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        const auto remaining = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        // Large enough for every report of the node; longer ones are cut, which
        // does no harm since only the short event reports are kept.
        std::array<uint8_t, kPacketSize> buffer {};
        const int received = hid_read_timeout(m_device.get(), buffer.data(), buffer.size(), TimeoutArgument(remaining));
        if (received < 0) {
            m_lastError = HidErrorText(m_device.get());
            qCDebug(lcHidraw, "event read failed: %s", m_lastError.c_str());
            return ReadStatus::Failed;
        }
        if (received == 0)
            return ReadStatus::Timeout;
        if (TakeEventReport(std::span(buffer).first(static_cast<std::size_t>(received)), report))
            return ReadStatus::Ok;
        if (Clock::now() >= deadline)
            return ReadStatus::Timeout;
    }
}

} // namespace varkel
