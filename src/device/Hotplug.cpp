/*
 * Sorts uevents and sysfs listings into device arrivals and removals, judging only from the text
 * of names and paths, since a removed device has nothing left in sysfs to read. ClassifyUevent and
 * HidrawNodesOutsideUsb both rely on HidrawBelongsToUsb, which tests the fourth-last path
 * component against the shape of a USB interface name. The snapshot helpers produce sorted name
 * lists that CompareSnapshots checks against each other in both directions.
 */
#include "device/Hotplug.h"

#include <algorithm>

namespace varkel {

namespace {

// The last `n`-th component of a '/'-separated path (0 = the last one); empty when there is none.
std::string_view Component(std::string_view path, std::size_t n)
{
    // Trailing slashes are dropped first, so "a/b/" and "a/b" give the same components.
    while (!path.empty() && path.back() == '/')
        path.remove_suffix(1);
    for (std::size_t i = 0; i < n; ++i) {
        // Each pass cuts one component. For "x/p/h/hidraw/hidraw0" with n = 3 the passes leave
        // "x/p/h/hidraw", "x/p/h" and "x/p", and the result is "p".
        const auto slash = path.rfind('/');
        if (slash == std::string_view::npos)
            return {};
        path = path.substr(0, slash);
    }
    const auto slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// A USB interface's name: "<bus>-<ports>:<configuration>.<interface>", e.g. "1-2.4:1.3".
bool IsUsbInterfaceName(std::string_view name)
{
    const auto dash = name.find('-');
    const auto colon = name.find(':');
    // "1-2.4:1.3" passes because a '.' follows the colon. "usb1" fails on its first character, and
    // a bare device name such as "1-2.4" fails because it has no colon.
    return !name.empty() && IsDigit(name.front()) && dash != std::string_view::npos && colon != std::string_view::npos &&
           dash < colon && name.find('.', colon) != std::string_view::npos;
}

} // namespace

bool HidrawBelongsToUsb(std::string_view devpath)
{
    // …/<parent>/<HID device>/hidraw/hidrawN
    return IsUsbInterfaceName(Component(devpath, 3));
}

std::optional<DeviceChange> ClassifyUevent(std::string_view action, std::string_view subsystem, std::string_view devtype,
                                           std::string_view devpath)
{
    const bool usbDevice = subsystem == "usb" && devtype == "usb_device";
    const bool hidrawOutsideUsb = subsystem == "hidraw" && !HidrawBelongsToUsb(devpath);
    if (!usbDevice && !hidrawOutsideUsb)
        return std::nullopt;
    if (action == "add")
        return DeviceChange::Arrival;
    if (action == "remove")
        return DeviceChange::Removal;
    // Other actions, such as "change" or "bind", are not counted even for a device that matches.
    return std::nullopt;
}

SnapshotChanges CompareSnapshots(const UsbSnapshot& before, const UsbSnapshot& after)
{
    // binary_search needs sorted input, so sorted copies are made and the caller's snapshots are
    // left as they were.
    auto sortedBefore = before;
    auto sortedAfter = after;
    std::sort(sortedBefore.begin(), sortedBefore.end());
    std::sort(sortedAfter.begin(), sortedAfter.end());
    const auto missingFrom = [](const UsbSnapshot& from, const UsbSnapshot& in) {
        return std::any_of(from.begin(), from.end(), [&](const std::string& name) { return !std::binary_search(in.begin(), in.end(), name); });
    };
    // Before {"1-2@5"} and after {"1-2@6"} give removed = true and arrived = true.
    return {missingFrom(sortedBefore, sortedAfter), missingFrom(sortedAfter, sortedBefore)};
}

UsbSnapshot UsbDevicesOf(std::vector<std::string> entryNames)
{
    // Names containing ':' are interfaces ("1-2:1.0"). Names starting with '.' are directory
    // entries rather than devices.
    std::erase_if(entryNames, [](const std::string& name) { return name.empty() || name.find(':') != std::string::npos || name.front() == '.'; });
    std::sort(entryNames.begin(), entryNames.end());
    return entryNames;
}

UsbSnapshot HidrawNodesOutsideUsb(const std::vector<std::string>& devpaths)
{
    UsbSnapshot nodes;
    for (const auto& devpath : devpaths) {
        const std::string_view node = Component(devpath, 0);
        // The node must be named hidraw… and must sit in a "hidraw" folder, so other links in the
        // listing are skipped.
        if (node.substr(0, 6) != "hidraw" || Component(devpath, 1) != "hidraw" || HidrawBelongsToUsb(devpath))
            continue;
        // The result looks like "hidraw3@<HID device>".
        nodes.push_back(std::string(node) + '@' + std::string(Component(devpath, 2)));
    }
    std::sort(nodes.begin(), nodes.end());
    return nodes;
}

} // namespace varkel
