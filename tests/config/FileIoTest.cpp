#include "config/FileIo.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

using namespace varkel;
using varkel::test::ReadBytes;
using varkel::test::RandomBytes;
using varkel::test::TempFolder;
using varkel::test::WriteBytes;

TEST(FileIo, ReadStopsAtTheLimitOrTheEndOfTheFile)
{
    TempFolder folder;
    const auto content = RandomBytes(5000, 1);
    WriteBytes(folder.file("f"), content);

    const auto whole = ReadFileUpTo(folder.file("f"), 9000);
    EXPECT_EQ(whole.status, LoadStatus::Read);
    EXPECT_EQ(whole.bytes, content);

    const auto head = ReadFileUpTo(folder.file("f"), 100);
    EXPECT_EQ(head.status, LoadStatus::Read);
    EXPECT_EQ(head.bytes, std::vector<uint8_t>(content.begin(), content.begin() + 100));
}

TEST(FileIo, MissingAndUnreadableAreTold)
{
    TempFolder folder;
    EXPECT_EQ(ReadFileUpTo(folder.file("none"), 10).status, LoadStatus::Missing);
    EXPECT_EQ(ReadFileUpTo(folder.path(), 10).status, LoadStatus::Unreadable);
}

TEST(FileIo, ReplaceKeepsTheOldFileUntilTheNewOneIsComplete)
{
    TempFolder folder;
    const auto path = folder.file("state.bin");
    const auto before = RandomBytes(3000, 2);
    WriteBytes(path, before);
    const auto after = RandomBytes(5000, 3);

    // 4096 bytes per file: the new content cannot be completed.
    const int result = test::RunWithFileSizeLimit(4096, [&] { return ReplaceFile(path, after) ? 1 : 0; });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(ReadBytes(path), before);
    EXPECT_EQ(folder.entries(), std::vector<std::string> {"state.bin"});

    ASSERT_TRUE(ReplaceFile(path, after));
    EXPECT_EQ(ReadBytes(path), after);
    EXPECT_EQ(folder.entries(), std::vector<std::string> {"state.bin"});
}

TEST(FileIo, ReplacementKeepsThePermissionsOfTheOldFile)
{
    TempFolder folder;
    const auto path = folder.file("state.bin");
    WriteBytes(path, std::vector<uint8_t> {1});
    std::filesystem::permissions(path, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    ASSERT_TRUE(ReplaceFile(path, std::vector<uint8_t> {2, 3}));
    EXPECT_EQ(std::filesystem::status(path).permissions(),
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    EXPECT_EQ(ReadBytes(path), (std::vector<uint8_t> {2, 3}));
}
