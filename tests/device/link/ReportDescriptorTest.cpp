#include "Descriptors.h"

#include "device/ReportDescriptor.h"

#include <gtest/gtest.h>

#include <limits>
#include <ostream>
#include <span>

#include <vector>

namespace varkel {
namespace {

using test::kBootKeyboard;
using test::kCommandInterface;
using test::kMultiCollection;

TEST(ReportDescriptor, UnnumberedBootKeyboard)
{
    const auto summary = ParseReportDescriptor(kBootKeyboard);
    EXPECT_EQ(summary.fault, DescriptorFault::None);
    EXPECT_FALSE(summary.numbered());
    ASSERT_EQ(summary.collections.size(), 1u);
    EXPECT_EQ(summary.collections[0], (TopLevelCollection {0x01, 0x06}));
    EXPECT_EQ(summary.wireSize(0, ReportKind::Input), 8u);
    EXPECT_EQ(summary.wireSize(0, ReportKind::Output), 1u);
    EXPECT_EQ(summary.wireSize(0, ReportKind::Feature), 0u);
}

TEST(ReportDescriptor, CommandInterfaceCarriesFramesAndPackets)
{
    const auto summary = ParseReportDescriptor(kCommandInterface);
    EXPECT_EQ(summary.fault, DescriptorFault::None);
    EXPECT_FALSE(summary.numbered());
    // Without report ids the id byte 0 of the frames and packets is not on the wire.
    EXPECT_EQ(summary.wireSize(0, ReportKind::Feature), 8u);
    EXPECT_EQ(summary.wireSize(0, ReportKind::Input), 64u);
    EXPECT_EQ(summary.wireSize(0, ReportKind::Output), 64u);
    EXPECT_FALSE(summary.definesInput(4));
}

TEST(ReportDescriptor, NumberedCollectionsWithNestedEventCollection)
{
    const auto summary = ParseReportDescriptor(kMultiCollection);
    EXPECT_EQ(summary.fault, DescriptorFault::None);
    EXPECT_TRUE(summary.numbered());
    ASSERT_EQ(summary.collections.size(), 4u);
    EXPECT_EQ(summary.collections[1], (TopLevelCollection {0x0C, 0x01}));
    EXPECT_EQ(summary.collections[3], (TopLevelCollection {0xFF00, 0x01}));

    const std::vector<ReportInfo> expected = {
        {1, ReportKind::Input, 128, 0},
        {2, ReportKind::Input, 16, 1},
        {3, ReportKind::Input, 8, 2},
        {4, ReportKind::Input, 24, 3},
    };
    EXPECT_EQ(summary.reports, expected);
    // The event report: the id byte and three data bytes.
    EXPECT_EQ(summary.wireSize(4, ReportKind::Input), 4u);
}

// Report size and count are 32-bit each; fields of the largest sizes added up
// stop at the largest total instead of wrapping round to a small one, so a
// longer descriptor never gives a report fewer bits than a shorter one.
TEST(ReportDescriptor, HugeFieldsAddUpWithoutWrapping)
{
    const std::vector<uint8_t> field {0x77, 0xFF, 0xFF, 0xFF, 0xFF,  // Report Size 2^32 - 1
                                      0x97, 0xFF, 0xFF, 0xFF, 0xFF,  // Report Count 2^32 - 1
                                      0x81, 0x02};                   // Input
    std::vector<uint8_t> descriptor {0xA1, 0x01}; // Collection (Application)
    for (int i = 0; i < 3; ++i)
        descriptor.insert(descriptor.end(), field.begin(), field.end());
    descriptor.push_back(0xC0);
    const auto summary = ParseReportDescriptor(descriptor);
    const ReportInfo* input = summary.find(0, ReportKind::Input);
    ASSERT_NE(input, nullptr);
    EXPECT_EQ(input->bits, std::numeric_limits<uint64_t>::max());
    EXPECT_EQ(summary.wireSize(0, ReportKind::Input), std::numeric_limits<uint64_t>::max() / 8 + 1);

    const auto once = ParseReportDescriptor(std::span(descriptor).first(2 + field.size()));
    ASSERT_NE(once.find(0, ReportKind::Input), nullptr);
    EXPECT_LE(once.find(0, ReportKind::Input)->bits, input->bits);
}

TEST(ReportDescriptor, PopRestoresTheReportIdAndSizes)
{
    const uint8_t descriptor[] = {
        0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01,
        0x85, 0x04, 0x75, 0x08, 0x95, 0x03, // id 4, 3 x 8 bits
        0xA4,                               // Push
        0x85, 0x05, 0x95, 0x07, 0x09, 0x05, 0xB1, 0x02, // Feature id 5, 7 x 8 bits
        0xB4,                               // Pop
        0x09, 0x03, 0x81, 0x02,             // Input under the restored state
        0xC0,
    };
    const auto summary = ParseReportDescriptor(descriptor);
    EXPECT_EQ(summary.fault, DescriptorFault::None);
    ASSERT_NE(summary.find(4, ReportKind::Input), nullptr);
    EXPECT_EQ(summary.find(4, ReportKind::Input)->bits, 24u);
    ASSERT_NE(summary.find(5, ReportKind::Feature), nullptr);
    EXPECT_EQ(summary.find(5, ReportKind::Feature)->bits, 56u);
    EXPECT_EQ(summary.find(5, ReportKind::Input), nullptr);
}

TEST(ReportDescriptor, LongItemsAreSkippedAndFourByteItemsRead)
{
    const uint8_t descriptor[] = {
        0xFE, 0x03, 0x10, 0x85, 0x09, 0xC0, // long item whose data looks like items
        0x0B, 0x01, 0x00, 0x0C, 0x00,       // Usage, 4 bytes: page 0x000C, usage 0x0001
        0xA1, 0x01,
        0x85, 0x04, 0x27, 0xFF, 0xFF, 0x00, 0x00, // Logical Maximum, 4 bytes
        0x77, 0x08, 0x00, 0x00, 0x00,       // Report Size 8, 4 bytes
        0x95, 0x03, 0x81, 0x02,
        0xFE, 0x00, 0x20,                   // long item without data
        0xC0,
    };
    const auto summary = ParseReportDescriptor(descriptor);
    EXPECT_EQ(summary.fault, DescriptorFault::None);
    ASSERT_EQ(summary.collections.size(), 1u);
    EXPECT_EQ(summary.collections[0], (TopLevelCollection {0x0C, 0x01}));
    EXPECT_EQ(summary.reports, (std::vector<ReportInfo> {{4, ReportKind::Input, 24, 0}}));
    EXPECT_FALSE(summary.definesInput(9));
}

struct FaultCase {
    const char* name;
    std::vector<uint8_t> bytes;
    DescriptorFault fault;
};

void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }

class ReportDescriptorFaults : public testing::TestWithParam<FaultCase> { };

TEST_P(ReportDescriptorFaults, AreNotedAndParsingGoesOn)
{
    const auto summary = ParseReportDescriptor(GetParam().bytes);
    EXPECT_EQ(summary.fault, GetParam().fault);
}

INSTANTIATE_TEST_SUITE_P(Cases, ReportDescriptorFaults,
    testing::Values(
        FaultCase {"EndWithoutCollection", {0xC0, 0xA1, 0x01, 0xC0}, DescriptorFault::UnbalancedCollection},
        FaultCase {"CollectionLeftOpen", {0xA1, 0x01, 0xA1, 0x02, 0xC0}, DescriptorFault::UnbalancedCollection},
        FaultCase {"PopWithoutPush", {0xB4, 0x85, 0x04, 0x81, 0x02}, DescriptorFault::PopWithoutPush},
        FaultCase {"ReportIdZero", {0x85, 0x00, 0x81, 0x02}, DescriptorFault::BadReportId},
        FaultCase {"ReportIdTooWide", {0x86, 0x04, 0x01, 0x81, 0x02}, DescriptorFault::BadReportId},
        FaultCase {"ShortItemCut", {0xA1, 0x01, 0x26, 0xFF}, DescriptorFault::Truncated},
        FaultCase {"LongItemHeaderCut", {0xFE, 0x05}, DescriptorFault::Truncated},
        FaultCase {"LongItemDataCut", {0xFE, 0x05, 0x10, 0x01, 0x02}, DescriptorFault::Truncated},
        FaultCase {"Empty", {}, DescriptorFault::None}),
    [](const testing::TestParamInfo<FaultCase>& info) { return std::string(info.param.name); });

// Every cut of a real descriptor parses without reading past its end (the
// sanitizer builds check that) and finds no report the whole one lacks.
TEST(ReportDescriptor, EveryTruncationIsSafe)
{
    const auto whole = ParseReportDescriptor(kMultiCollection);
    for (std::size_t length = 0; length < std::size(kMultiCollection); ++length) {
        // A copy of exactly `length` bytes, so that reading past it is caught.
        const std::vector<uint8_t> cut(std::begin(kMultiCollection), std::begin(kMultiCollection) + length);
        const auto summary = ParseReportDescriptor(cut);
        for (const auto& report : summary.reports) {
            const ReportInfo* full = whole.find(report.id, report.kind);
            ASSERT_NE(full, nullptr) << "length " << length;
            EXPECT_LE(report.bits, full->bits) << "length " << length;
        }
    }
}

TEST(ReportDescriptor, EventReportIsFoundOnlyWhenItsInputIsComplete)
{
    // Cut just before the Input item of report 4: the id is set but no report uses it.
    const std::size_t beforeInput = std::size(kMultiCollection) - 4;
    const std::vector<uint8_t> cut(std::begin(kMultiCollection), std::begin(kMultiCollection) + beforeInput);
    EXPECT_FALSE(ParseReportDescriptor(cut).definesInput(4));
    EXPECT_TRUE(ParseReportDescriptor(kMultiCollection).definesInput(4));
}

} // namespace
} // namespace varkel
