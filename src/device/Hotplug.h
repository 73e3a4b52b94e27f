#pragma once

#include "device/DeviceBackend.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace varkel {

// A uevent of a whole USB device ("usb", "usb_device") that was added or
// removed; anything else (interfaces, binds, other subsystems) is none.
[[nodiscard]] std::optional<DeviceChange> ClassifyUevent(std::string_view action, std::string_view subsystem, std::string_view devtype);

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
