#include "device/Hotplug.h"

#include <gtest/gtest.h>

#include <ostream>

namespace varkel {
namespace {

TEST(Uevents, OnlyWholeUsbDevicesAddedOrRemovedCount)
{
    EXPECT_EQ(ClassifyUevent("add", "usb", "usb_device"), DeviceChange::Arrival);
    EXPECT_EQ(ClassifyUevent("remove", "usb", "usb_device"), DeviceChange::Removal);
    EXPECT_EQ(ClassifyUevent("add", "usb", "usb_interface"), std::nullopt);
    EXPECT_EQ(ClassifyUevent("remove", "hidraw", ""), std::nullopt);
    EXPECT_EQ(ClassifyUevent("bind", "usb", "usb_device"), std::nullopt);
    EXPECT_EQ(ClassifyUevent("change", "usb", "usb_device"), std::nullopt);
    EXPECT_EQ(ClassifyUevent("", "", ""), std::nullopt);
}

TEST(UsbSnapshots, InterfacesAreLeftOut)
{
    EXPECT_EQ(UsbDevicesOf({"usb2", "1-1:1.0", "1-1", "usb1", "1-1.4", "1-1.4:1.3", ""}),
              (UsbSnapshot {"1-1", "1-1.4", "usb1", "usb2"}));
}

struct SnapshotCase {
    const char* name;
    UsbSnapshot before;
    UsbSnapshot after;
    SnapshotChanges changes;
};

void PrintTo(const SnapshotCase& c, std::ostream* os) { *os << c.name; }

class UsbSnapshotChanges : public testing::TestWithParam<SnapshotCase> { };

TEST_P(UsbSnapshotChanges, AreFound)
{
    EXPECT_EQ(CompareSnapshots(GetParam().before, GetParam().after), GetParam().changes);
}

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
