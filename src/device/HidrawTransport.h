#pragma once

#include "device/HidReports.h"
#include "device/Transport.h"

#include <functional>
#include <memory>
#include <span>
#include <string>

struct hid_device_;

namespace varkel {

struct HidDeviceCloser {
    void operator()(hid_device_* device) const;
};
using HidDeviceHandle = std::unique_ptr<hid_device_, HidDeviceCloser>;

// Reads one input report into `buffer`, waiting at most `timeoutMs`, with
// hid_read_timeout's contract: the number of bytes read, 0 when nothing came
// in time, -1 on failure.
using HidReadFunction = std::function<int(hid_device_* device, std::span<uint8_t> buffer, int timeoutMs)>;

// hid_read_timeout itself.
int HidReadTimeout(hid_device_* device, std::span<uint8_t> buffer, int timeoutMs);

// The command interface over hidapi's hidraw backend. Every buffer is the
// whole report with byte 0 = report id 0, as the protocol writes it; reads
// of an unnumbered interface get that byte back in front of the data.
// A channel is used by one thread at a time. Tests hand in their own read.
class HidCommandChannel final : public CommandChannel {
public:
    HidCommandChannel(HidDeviceHandle device, ReportNumbering numbering, HidReadFunction read = HidReadTimeout);

    [[nodiscard]] bool SetFeature(std::span<const uint8_t, kFrameSize> frame) override;
    [[nodiscard]] bool GetFeature(std::span<uint8_t, kFrameSize> reply) override;
    [[nodiscard]] bool WriteReport(std::span<const uint8_t, kPacketSize> packet) override;
    [[nodiscard]] ReadStatus ReadReport(std::span<uint8_t, kPacketSize> packet, std::chrono::milliseconds timeout) override;
    std::size_t DiscardQueuedReports() override;

    // The operating system's message of the last failure on this channel.
    const std::string& lastError() const { return m_lastError; }

private:
    void noteFailure(const char* operation);

    HidDeviceHandle m_device;
    ReportNumbering m_numbering;
    HidReadFunction m_read;
    std::string m_lastError;
};

// The event interface: the hidraw node that carries report id 4. The node
// delivers the other reports of its interface too (key reports and the
// like); they are passed over, only report id 4 is an EventReport.
// The node is read directly (hidapi's hidraw backend does no more than read
// it) so that the wait can also watch a wake-up counter: Interrupt() ends a
// waiting read at once, which hid_read_timeout cannot.
class HidEventChannel final : public EventChannel {
public:
    // Takes an open hidraw node; the wake-up counter is made here.
    explicit HidEventChannel(int node);
    ~HidEventChannel() override;

    HidEventChannel(const HidEventChannel&) = delete;
    HidEventChannel& operator=(const HidEventChannel&) = delete;

    [[nodiscard]] ReadStatus ReadEvent(std::span<uint8_t, kEventSize> report, std::chrono::milliseconds timeout) override;
    void Interrupt() override;

    const std::string& lastError() const { return m_lastError; }

private:
    int m_node = -1;
    int m_wake = -1; // eventfd: non-zero while an interrupt is pending
    std::string m_lastError;
};

// hid_error() of a device, or of the library when `device` is null, as UTF-8.
std::string HidErrorText(hid_device_* device);

} // namespace varkel
