/*
 * Tests the pure functions that turn kernel device facts into changes. ClassifyUevent decides
 * which uevents count as an arrival or a removal. HidrawNodesOutsideUsb and UsbDevicesOf build
 * snapshots from sysfs paths and names. CompareSnapshots gives a pair of flags, removed and then
 * added, as the Removal case's {true, false} shows. The Same case shows that entry order does not
 * matter.
 */
#include "device/Hotplug.h"

#include <gtest/gtest.h>

#include <ostream>

namespace varkel {
namespace {

// Paths below /sys as the kernel gives them in DEVPATH.
constexpr const char* kUsbDevice = "/devices/pci0000:00/0000:00:14.0/usb1/1-2";
// This node lies below kUsbDevice, so the USB device's own uevent already covers it.
constexpr const char* kUsbHidraw = "/devices/pci0000:00/0000:00:14.0/usb1/1-2/1-2:1.3/0003:04D9:A12B.0003/hidraw/hidraw2";
// Behind a hub at 1-2.4 the node is still under the USB tree.
constexpr const char* kHubHidraw = "/devices/pci0000:00/0000:00:14.0/usb1/1-2/1-2.4/1-2.4:1.0/0003:04D9:A12B.0005/hidraw/hidraw4";
constexpr const char* kUhidHidraw = "/devices/virtual/misc/uhid/0003:04D9:A12B.0001/hidraw/hidraw0";
constexpr const char* kBluetoothHidraw =
    "/devices/pci0000:00/0000:00:14.0/usb1/1-7/1-7:1.0/bluetooth/hci0/hci0:256/0005:046D:B342.0006/hidraw/hidraw5";

// One uevent's fields and the change expected from it; nullopt means the uevent is ignored.
struct UeventCase {
    const char* action;
    const char* subsystem;
    const char* devtype;
    const char* devpath;
    std::optional<DeviceChange> change;
};

TEST(Uevents, WholeUsbDevicesAndHidrawNodesOutsideUsbCount)
{
    const UeventCase cases[] = {
        {"add", "usb", "usb_device", kUsbDevice, DeviceChange::Arrival},
        {"remove", "usb", "usb_device", kUsbDevice, DeviceChange::Removal},
        {"add", "usb", "usb_interface", kUsbDevice, std::nullopt},
        {"bind", "usb", "usb_device", kUsbDevice, std::nullopt},
        {"change", "usb", "usb_device", kUsbDevice, std::nullopt},
        // A USB keyboard's nodes: its usb_device uevent tells already.
        {"add", "hidraw", "", kUsbHidraw, std::nullopt},
        {"remove", "hidraw", "", kHubHidraw, std::nullopt},
        // uhid and Bluetooth make no USB uevent: their nodes are the change.
        {"add", "hidraw", "", kUhidHidraw, DeviceChange::Arrival},
        {"remove", "hidraw", "", kUhidHidraw, DeviceChange::Removal},
        {"add", "hidraw", "", kBluetoothHidraw, DeviceChange::Arrival},
        {"change", "hidraw", "", kUhidHidraw, std::nullopt},
        {"add", "hid", "", "/devices/virtual/misc/uhid/0003:04D9:A12B.0001", std::nullopt},
        {"", "", "", "", std::nullopt},
    };
    // Only add and remove count: bind and change, USB interfaces, the hid subsystem and all-empty
    // fields give nothing.
    for (const auto& c : cases)
        EXPECT_EQ(ClassifyUevent(c.action, c.subsystem, c.devtype, c.devpath), c.change) << c.action << " " << c.subsystem << " " << c.devpath;
}

TEST(HidrawSnapshots, NodesOutsideUsbAreKeptWithTheirHidDevice)
{
    const std::string sys = "/sys";
    // Each kept entry is the node name, then "@", then its HID device folder. The USB node, a path
    // with no hidraw part, and the empty string are dropped.
    EXPECT_EQ(HidrawNodesOutsideUsb({sys + kUsbHidraw, sys + kUhidHidraw, sys + kBluetoothHidraw,
                                     "/sys/devices/virtual/misc/uhid/0003:04D9:A12B.0002", ""}),
              (UsbSnapshot {"hidraw0@0003:04D9:A12B.0001", "hidraw5@0005:046D:B342.0006"}));
    // The node made again for a re-created device is another entry.
    const std::string recreated = "/sys/devices/virtual/misc/uhid/0003:04D9:A12B.0004/hidraw/hidraw0";
    // Same node name under a new HID device folder: the entries differ, so both flags are set.
    EXPECT_EQ(CompareSnapshots(HidrawNodesOutsideUsb({sys + kUhidHidraw}), HidrawNodesOutsideUsb({recreated})),
              (SnapshotChanges {true, true}));
}

TEST(UsbSnapshots, InterfacesAreLeftOut)
{
    // Interface names such as 1-1:1.0 and the empty name are dropped. Root hubs and devices are
    // kept, and the result comes back sorted: "1-1" < "1-1.4" < "usb1" < "usb2".
    EXPECT_EQ(UsbDevicesOf({"usb2", "1-1:1.0", "1-1", "usb1", "1-1.4", "1-1.4:1.3", ""}),
              (UsbSnapshot {"1-1", "1-1.4", "usb1", "usb2"}));
}

struct SnapshotCase {
    const char* name;
    UsbSnapshot before;
    UsbSnapshot after;
    SnapshotChanges changes;
};

// Gives gtest the case name to print for a failing parameter.
void PrintTo(const SnapshotCase& c, std::ostream* os) { *os << c.name; }

class UsbSnapshotChanges : public testing::TestWithParam<SnapshotCase> { };

TEST_P(UsbSnapshotChanges, AreFound)
{
    EXPECT_EQ(CompareSnapshots(GetParam().before, GetParam().after), GetParam().changes);
}

// The case name becomes the test's suffix, so a failure names its case.
INSTANTIATE_TEST_SUITE_P(Cases, UsbSnapshotChanges,
    testing::Values(
        SnapshotCase {"Same", {"usb1@1", "1-2@5"}, {"1-2@5", "usb1@1"}, {false, false}},
        SnapshotCase {"Arrival", {"usb1@1"}, {"usb1@1", "1-2@5"}, {false, true}},
        SnapshotCase {"Removal", {"usb1@1", "1-2@5"}, {"usb1@1"}, {true, false}},
        // Re-plugged into the same port between two scans: a new device number.
        SnapshotCase {"Replugged", {"usb1@1", "1-2@5"}, {"usb1@1", "1-2@6"}, {true, true}},
        SnapshotCase {"FromNothing", {}, {"usb1@1"}, {false, true}}),
    [](const testing::TestParamInfo<SnapshotCase>& info) { return std::string(info.param.name); });

} // namespace
} // namespace varkel
