#include "Descriptors.h"

#include "device/DeviceBackend.h"
#include "device/DeviceDiscovery.h"

#include <gtest/gtest.h>

#include <ostream>

#include <cerrno>
#include <iterator>

namespace varkel {
namespace {

std::vector<uint8_t> Bytes(std::span<const uint8_t> bytes) { return {bytes.begin(), bytes.end()}; }

HidInterfaceInfo Entry(std::string path, uint16_t vendor, uint16_t product, int interfaceNumber, std::span<const uint8_t> descriptor)
{
    return {std::move(path), "instance-1", vendor, product, interfaceNumber, Bytes(descriptor)};
}

// The keyboard as hidapi lists it: one entry per top-level collection, so the
// four-collection interface 2 appears four times with the same path.
std::vector<HidInterfaceInfo> KeyboardEntries(const std::string& prefix)
{
    std::vector<HidInterfaceInfo> entries;
    entries.push_back(Entry(prefix + "0", kKeyboardVendorId, kKeyboardProductId, 0, test::kBootKeyboard));
    for (int collection = 0; collection < 4; ++collection)
        entries.push_back(Entry(prefix + "2", kKeyboardVendorId, kKeyboardProductId, 2, test::kMultiCollection));
    entries.push_back(Entry(prefix + "3", kKeyboardVendorId, kKeyboardProductId, 3, test::kCommandInterface));
    return entries;
}

struct SelectionCase {
    const char* name;
    std::vector<HidInterfaceInfo> interfaces;
    std::optional<std::string> command; // path expected for the command interface
    std::optional<std::string> event;
};

void PrintTo(const SelectionCase& c, std::ostream* os) { *os << c.name; }

class InterfaceSelection : public testing::TestWithParam<SelectionCase> { };

TEST_P(InterfaceSelection, PicksTheFirstMatchInEnumerationOrder)
{
    const auto& param = GetParam();
    const auto command = FindDevicePath(param.interfaces, KeyboardInterface::Command);
    const auto event = FindDevicePath(param.interfaces, KeyboardInterface::Event);
    EXPECT_EQ(command ? std::optional(command->path) : std::nullopt, param.command);
    EXPECT_EQ(event ? std::optional(event->path) : std::nullopt, param.event);
}

std::vector<SelectionCase> SelectionCases()
{
    std::vector<SelectionCase> cases;
    cases.push_back({"Empty", {}, std::nullopt, std::nullopt});
    cases.push_back({"KeyboardAlone", KeyboardEntries("/dev/hidraw"), "/dev/hidraw3", "/dev/hidraw2"});
    {
        // A mouse of another maker with an interface 3 and a report 4 comes first.
        std::vector<HidInterfaceInfo> list = {
            Entry("/dev/hidraw10", 0x046D, 0xC52B, 3, test::kMultiCollection),
            Entry("/dev/hidraw11", 0x046D, kKeyboardProductId, 3, test::kCommandInterface),
        };
        cases.push_back({"OtherVendorsOnly", list, std::nullopt, std::nullopt});
        auto withKeyboard = list;
        for (auto& entry : KeyboardEntries("/dev/hidraw"))
            withKeyboard.push_back(entry);
        cases.push_back({"OtherVendorsFirst", withKeyboard, "/dev/hidraw3", "/dev/hidraw2"});
    }
    {
        // Another product of the same maker: its interface 3 is not ours.
        std::vector<HidInterfaceInfo> list = {
            Entry("/dev/hidraw5", kKeyboardVendorId, 0xA0F8, 3, test::kCommandInterface),
            Entry("/dev/hidraw6", kKeyboardVendorId, 0xA0F8, 2, test::kMultiCollection),
        };
        cases.push_back({"InterfaceThreeOfAnotherDevice", list, std::nullopt, std::nullopt});
    }
    {
        // The event collection sits in the middle of the list, behind the
        // command interface, between collections of other nodes.
        std::vector<HidInterfaceInfo> list = {
            Entry("/dev/hidraw3", kKeyboardVendorId, kKeyboardProductId, 3, test::kCommandInterface),
            Entry("/dev/hidraw0", kKeyboardVendorId, kKeyboardProductId, 0, test::kBootKeyboard),
            Entry("/dev/hidraw2", kKeyboardVendorId, kKeyboardProductId, 2, test::kMultiCollection),
            Entry("/dev/hidraw2", kKeyboardVendorId, kKeyboardProductId, 2, test::kMultiCollection),
            Entry("/dev/hidraw1", kKeyboardVendorId, kKeyboardProductId, 1, test::kBootKeyboard),
        };
        cases.push_back({"EventCollectionInTheMiddle", list, "/dev/hidraw3", "/dev/hidraw2"});
    }
    {
        // Two keyboards, the second one's nodes listed after the first one's
        // interface 0: the first listed wins for each interface.
        const auto first = KeyboardEntries("/dev/hidraw");
        const auto second = KeyboardEntries("/dev/hidraw1");
        std::vector<HidInterfaceInfo> list = {first.front()};
        list.insert(list.end(), second.begin(), second.end());
        list.insert(list.end(), first.begin() + 1, first.end());
        cases.push_back({"TwoKeyboards", list, "/dev/hidraw13", "/dev/hidraw12"});
    }
    {
        // A cut descriptor that stops before report 4 is complete is not the event interface.
        const std::vector<uint8_t> cut(std::begin(test::kMultiCollection), std::end(test::kMultiCollection) - 4);
        std::vector<HidInterfaceInfo> list = {
            {"/dev/hidraw2", "instance", kKeyboardVendorId, kKeyboardProductId, 2, cut},
        };
        cases.push_back({"TruncatedEventDescriptor", list, std::nullopt, std::nullopt});
    }
    {
        // uhid's virtual bus gives no interface numbers: the command interface
        // is the node with the command reports, wherever it is listed.
        std::vector<HidInterfaceInfo> list = {
            Entry("/dev/hidraw0", kKeyboardVendorId, kKeyboardProductId, kNoInterfaceNumber, test::kBootKeyboard),
            Entry("/dev/hidraw1", kKeyboardVendorId, kKeyboardProductId, kNoInterfaceNumber, test::kCommandInterface),
            Entry("/dev/hidraw2", kKeyboardVendorId, kKeyboardProductId, kNoInterfaceNumber, test::kMultiCollection),
        };
        cases.push_back({"NoInterfaceNumbers", list, "/dev/hidraw1", "/dev/hidraw2"});
    }
    {
        // Where the bus numbers interfaces, the command reports on another
        // interface than 3 do not make it the command interface.
        std::vector<HidInterfaceInfo> list = {
            Entry("/dev/hidraw1", kKeyboardVendorId, kKeyboardProductId, 1, test::kCommandInterface),
            Entry("/dev/hidraw2", kKeyboardVendorId, kKeyboardProductId, 2, test::kMultiCollection),
        };
        cases.push_back({"CommandReportsOnInterfaceOne", list, std::nullopt, "/dev/hidraw2"});
    }
    {
        // Without numbers, a node whose reports are not the command reports is not taken.
        const std::vector<uint8_t> cut(std::begin(test::kCommandInterface), std::end(test::kCommandInterface) - 7);
        std::vector<HidInterfaceInfo> list = {
            Entry("/dev/hidraw0", kKeyboardVendorId, kKeyboardProductId, kNoInterfaceNumber, test::kBootKeyboard),
            {"/dev/hidraw1", "instance", kKeyboardVendorId, kKeyboardProductId, kNoInterfaceNumber, cut},
            Entry("/dev/hidraw3", 0x046D, 0xC52B, kNoInterfaceNumber, test::kCommandInterface),
        };
        cases.push_back({"NoInterfaceNumbersNoCommandReports", list, std::nullopt, std::nullopt});
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Enumerations, InterfaceSelection, testing::ValuesIn(SelectionCases()),
    [](const testing::TestParamInfo<SelectionCase>& info) { return std::string(info.param.name); });

TEST(InterfaceSelection, DuplicatesByPathKeepTheFirstEntryInOrder)
{
    auto list = KeyboardEntries("/dev/hidraw");
    list[2].interfaceNumber = 7; // a later entry of path 2 that differs
    const auto unique = UniqueByPath(list);
    std::vector<std::string> paths;
    for (const auto& entry : unique)
        paths.push_back(entry.path);
    EXPECT_EQ(paths, (std::vector<std::string> {"/dev/hidraw0", "/dev/hidraw2", "/dev/hidraw3"}));
    EXPECT_EQ(unique[1].interfaceNumber, 2);
}

TEST(InterfaceSelection, ANodeReusedByAnotherPlugInIsNotStillPresent)
{
    const auto list = KeyboardEntries("/dev/hidraw");
    const HidInterfaceInfo opened = list.back();
    EXPECT_TRUE(IsStillPresent(list, opened));

    auto replugged = list;
    for (auto& entry : replugged)
        entry.instance = "instance-2";
    EXPECT_FALSE(IsStillPresent(replugged, opened));
    EXPECT_FALSE(IsStillPresent({}, opened));
}

TEST(OpenErrors, PermissionProblemsAreToldApartFromAbsence)
{
    EXPECT_EQ(ClassifyOpenErrno(EACCES), OpenError::PermissionDenied);
    EXPECT_EQ(ClassifyOpenErrno(EPERM), OpenError::PermissionDenied);
    EXPECT_EQ(ClassifyOpenErrno(ENOENT), OpenError::NotFound);
    EXPECT_EQ(ClassifyOpenErrno(ENODEV), OpenError::NotFound);
    EXPECT_EQ(ClassifyOpenErrno(EBUSY), OpenError::Failed);
    EXPECT_NE(DescribeOpenError(OpenError::PermissionDenied).find("udev rule"), std::string_view::npos);
}

} // namespace
} // namespace varkel
