#include "device/Hotplug.h"

#include <algorithm>

namespace varkel {

std::optional<DeviceChange> ClassifyUevent(std::string_view action, std::string_view subsystem, std::string_view devtype)
{
    if (subsystem != "usb" || devtype != "usb_device")
        return std::nullopt;
    if (action == "add")
        return DeviceChange::Arrival;
    if (action == "remove")
        return DeviceChange::Removal;
    return std::nullopt;
}

SnapshotChanges CompareSnapshots(const UsbSnapshot& before, const UsbSnapshot& after)
{
    auto sortedBefore = before;
    auto sortedAfter = after;
    std::sort(sortedBefore.begin(), sortedBefore.end());
    std::sort(sortedAfter.begin(), sortedAfter.end());
    const auto missingFrom = [](const UsbSnapshot& from, const UsbSnapshot& in) {
        return std::any_of(from.begin(), from.end(), [&](const std::string& name) { return !std::binary_search(in.begin(), in.end(), name); });
    };
    return {missingFrom(sortedBefore, sortedAfter), missingFrom(sortedAfter, sortedBefore)};
}

UsbSnapshot UsbDevicesOf(std::vector<std::string> entryNames)
{
    std::erase_if(entryNames, [](const std::string& name) { return name.empty() || name.find(':') != std::string::npos || name.front() == '.'; });
    std::sort(entryNames.begin(), entryNames.end());
    return entryNames;
}

} // namespace varkel
