#pragma once

#include "device/DeviceBackend.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace varkel {

// A uevent that counts as a device arriving or leaving: a whole USB device
// ("usb", "usb_device") added or removed, or a hidraw node added or removed
// that belongs to no USB device (uhid's virtual devices, Bluetooth, I2C),
// which make no USB uevent of their own. A USB keyboard's hidraw nodes are
// left to its "usb_device" uevent, so that one plug-in is one arrival.
// Anything else (interfaces, binds, other subsystems) is none. `devpath` is
// the device's path below /sys.
[[nodiscard]] std::optional<DeviceChange> ClassifyUevent(std::string_view action, std::string_view subsystem, std::string_view devtype,
                                                         std::string_view devpath);

// Whether the hidraw node at `devpath` (…/<parent>/<HID device>/hidraw/hidrawN)
// hangs below a USB interface ("1-2:1.3"); judged from the path alone, since
// after a removal nothing of it is left in sysfs.
[[nodiscard]] bool HidrawBelongsToUsb(std::string_view devpath);

// The USB devices present at one moment, by sysfs name ("1-2", "usb1").
using UsbSnapshot = std::vector<std::string>;

struct SnapshotChanges {
    bool removed = false; // a device of `before` is missing from `after`
    bool arrived = false; // `after` holds a device `before` did not
    bool operator==(const SnapshotChanges&) const = default;
};
[[nodiscard]] SnapshotChanges CompareSnapshots(const UsbSnapshot& before, const UsbSnapshot& after);

// Keeps the whole USB devices of a listing of /sys/bus/usb/devices (their
// interfaces carry a ':' in the name), sorted.
[[nodiscard]] UsbSnapshot UsbDevicesOf(std::vector<std::string> entryNames);

// The hidraw nodes of a listing of /sys/class/hidraw, given as the paths their
// links resolve to, that belong to no USB device: "hidrawN@<HID device>", so
// that a node made again for a re-created device counts as a change. Sorted.
[[nodiscard]] UsbSnapshot HidrawNodesOutsideUsb(const std::vector<std::string>& devpaths);

// A backend that knows of its own plug and unplug (the simulated keyboard,
// test fakes) reports them through this. The handler may be called on any
// thread; setting an empty handler stops the reports, and once it returns no
// call of the old handler is running or will start.
class DeviceChangeSource {
public:
    using Handler = std::function<void(DeviceChange)>;
    virtual ~DeviceChangeSource() = default;
    virtual void SetChangeHandler(Handler handler) = 0;
};

} // namespace varkel
