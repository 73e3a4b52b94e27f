/*
 * Picks the keyboard's command and event interfaces out of an interface list the platform already
 * enumerated, and checks whether an opened interface is still listed. IsKeyboardInterface first
 * requires the keyboard's vendor and product ids. It then takes the command interface by interface
 * number, or by descriptor shape through CarriesCommandReports where the bus gives no number, and
 * the event interface by whether its descriptor defines input reports with the event report id.
 * UniqueByPath collapses entries that share a node so each path is seen once.
 */
#include "device/DeviceDiscovery.h"

#include "device/ReportDescriptor.h"
#include "device/Transport.h"

#include <algorithm>

namespace varkel {

bool IsKeyboardInterface(const HidInterfaceInfo& info, KeyboardInterface which)
{
    if (info.vendorId != kKeyboardVendorId || info.productId != kKeyboardProductId)
        return false;
    switch (which) {
    case KeyboardInterface::Command:
        if (info.interfaceNumber == kNoInterfaceNumber)
            return CarriesCommandReports(info.reportDescriptor);
        return info.interfaceNumber == kCommandInterfaceNumber;
    case KeyboardInterface::Event:
        return ParseReportDescriptor(info.reportDescriptor).definesInput(kEventReportId);
    }
    // Reached only if `which` holds a value other than the two listed.
    return false;
}

bool CarriesCommandReports(std::span<const uint8_t> reportDescriptor)
{
    // Unnumbered reports travel without an id byte; the protocol's byte 0 is not on the wire.
    const DescriptorSummary summary = ParseReportDescriptor(reportDescriptor);
    // Any parse fault or report id rejects. The 9-byte frame, without its id byte on the wire,
    // must be an 8-byte feature report, and the 65-byte packets must be 64-byte input and output
    // reports.
    return summary.fault == DescriptorFault::None && !summary.numbered() &&
           summary.wireSize(0, ReportKind::Feature) == kFrameSize - 1 &&
           summary.wireSize(0, ReportKind::Input) == kPacketSize - 1 &&
           summary.wireSize(0, ReportKind::Output) == kPacketSize - 1;
}

std::optional<HidInterfaceInfo> FindDevicePath(std::span<const HidInterfaceInfo> interfaces, KeyboardInterface which)
{
    auto it = std::find_if(interfaces.begin(), interfaces.end(), [which](const HidInterfaceInfo& info) { return IsKeyboardInterface(info, which); });
    if (it == interfaces.end())
        return std::nullopt;
    return *it;
}

bool IsStillPresent(std::span<const HidInterfaceInfo> interfaces, const HidInterfaceInfo& opened)
{
    return std::any_of(interfaces.begin(), interfaces.end(), [&](const HidInterfaceInfo& info) {
        // A re-plugged device may get the same path back, but with a new instance, so it does not
        // count.
        return info.path == opened.path && info.instance == opened.instance;
    });
}

std::vector<HidInterfaceInfo> UniqueByPath(std::vector<HidInterfaceInfo> interfaces)
{
    std::vector<HidInterfaceInfo> unique;
    unique.reserve(interfaces.size());
    for (auto& info : interfaces) {
        // Linear scan per entry. The first entry of a path wins and order is kept: [A, B, A']
        // gives [A, B].
        const bool seen = std::any_of(unique.begin(), unique.end(), [&](const HidInterfaceInfo& u) { return u.path == info.path; });
        if (!seen)
            unique.push_back(std::move(info));
    }
    return unique;
}

} // namespace varkel
