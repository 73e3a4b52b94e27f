/*
 * Tests ReadHidrawSysfs against a small sysfs tree built in a temporary folder. Each node's device
 * link points at a HID device folder that holds a report_descriptor file. The tests check which
 * /dev paths it accepts, the instance it gives for a node (the canonical device folder), and the
 * descriptor bytes it returns.
 */
#include "Descriptors.h"

#include "device/HidapiBackend.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>

namespace varkel {
namespace {

namespace fs = std::filesystem;

// A small copy of /sys/class/hidraw: hidrawN/device is a link to the HID
// device's folder, which holds the report descriptor.
class HidrawSysfs : public testing::Test {
protected:
    void SetUp() override
    {
        // The random suffix keeps separate runs from sharing a tree. Only class/ is made here;
        // each device folder is made by AddNode.
        m_root = fs::temp_directory_path() / ("varkel-sysfs-" + std::to_string(std::random_device {}()));
        fs::create_directories(m_root / "class");
    }
    void TearDown() override { fs::remove_all(m_root); }

    fs::path AddNode(const std::string& node, const std::string& hidDevice, std::span<const uint8_t> descriptor)
    {
        const fs::path device = m_root / "devices" / hidDevice;
        fs::create_directories(device);
        // The descriptor is written byte for byte in binary mode, so an empty span leaves an empty
        // file.
        std::ofstream(device / "report_descriptor", std::ios::binary)
            .write(reinterpret_cast<const char*>(descriptor.data()), static_cast<std::streamsize>(descriptor.size()));
        fs::create_directories(m_root / "class" / node);
        // The device folder is returned so that tests can compare its canonical path with the
        // reported instance.
        fs::create_directory_symlink(device, m_root / "class" / node / "device");
        return device;
    }

    fs::path m_root;
};

TEST_F(HidrawSysfs, ReadsDescriptorAndTheDeviceItBelongsTo)
{
    const fs::path device = AddNode("hidraw2", "0003:04D9:A12B.0007", test::kMultiCollection);
    const auto facts = ReadHidrawSysfs(m_root / "class", "/dev/hidraw2");
    ASSERT_TRUE(facts);
    // The instance is the resolved folder behind the link, not the node's name.
    EXPECT_EQ(facts->instance, fs::canonical(device).string());
    EXPECT_EQ(facts->reportDescriptor, std::vector<uint8_t>(std::begin(test::kMultiCollection), std::end(test::kMultiCollection)));
}

TEST_F(HidrawSysfs, ARepluggedKeyboardIsAnotherInstance)
{
    AddNode("hidraw2", "0003:04D9:A12B.0007", test::kMultiCollection);
    const auto before = ReadHidrawSysfs(m_root / "class", "/dev/hidraw2");
    fs::remove_all(m_root / "class" / "hidraw2");
    // Same node name, new device folder: the instance changes, so a replug is told apart even
    // though the /dev path is unchanged.
    AddNode("hidraw2", "0003:04D9:A12B.0009", test::kMultiCollection);
    const auto after = ReadHidrawSysfs(m_root / "class", "/dev/hidraw2");
    ASSERT_TRUE(before && after);
    EXPECT_NE(before->instance, after->instance);
}

TEST_F(HidrawSysfs, OnlyHidrawNodeNamesAreLookedUp)
{
    AddNode("hidraw2", "0003:04D9:A12B.0007", test::kMultiCollection);
    // Malformed names, paths that climb out with "..", the empty path, and a well-formed node that
    // is absent from the tree all give no result.
    for (const char* path : {"/dev/hidraw", "/dev/hidrawX", "/dev/../hidraw2x", "../../class/hidraw2/..", "", "/dev/hidraw3"})
        EXPECT_FALSE(ReadHidrawSysfs(m_root / "class", path)) << path;
}

TEST_F(HidrawSysfs, MissingDescriptorGivesAnEmptyOne)
{
    const fs::path device = AddNode("hidraw4", "0003:04D9:A12B.0008", {});
    // With the file gone there is still a result, just with an empty descriptor.
    fs::remove(device / "report_descriptor");
    const auto facts = ReadHidrawSysfs(m_root / "class", "/dev/hidraw4");
    ASSERT_TRUE(facts);
    EXPECT_TRUE(facts->reportDescriptor.empty());
}

} // namespace
} // namespace varkel
