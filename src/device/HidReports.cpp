/*
 * Converts reports as hidraw hands them over into the fixed-size buffers the protocol code uses,
 * filling with zeros what did not arrive.
 */
#include "device/HidReports.h"

#include "device/DeviceDiscovery.h"

#include <algorithm>

namespace varkel {

void RestorePacket(std::span<const uint8_t> received, ReportNumbering numbering, std::span<uint8_t, kPacketSize> packet)
{
    std::fill(packet.begin(), packet.end(), uint8_t {0});
    // For unnumbered reports the data shifts by one byte, so byte 0 stays the 0 id. For example,
    // 64 received bytes fill bytes 1 to 64 of 65.
    const std::size_t offset = numbering == ReportNumbering::Unnumbered ? 1 : 0;
    const std::size_t length = std::min(received.size(), packet.size() - offset);
    std::copy_n(received.begin(), length, packet.begin() + static_cast<std::ptrdiff_t>(offset));
}

bool TakeEventReport(std::span<const uint8_t> received, std::span<uint8_t, kEventSize> report)
{
    if (received.empty() || received[0] != kEventReportId)
        return false;
    std::fill(report.begin(), report.end(), uint8_t {0});
    // Longer input is cut to kEventSize.
    std::copy_n(received.begin(), std::min(received.size(), report.size()), report.begin());
    return true;
}

} // namespace varkel
