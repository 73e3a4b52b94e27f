#include "session/EditSession.h"

#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace varkel;

namespace {

constexpr int kKeyA = 63; // key A, virtual key 0x41

KeyEditResult StartProgramOnA(std::u16string path)
{
    KeyEditResult result;
    result.keyPosition = kKeyA;
    result.category = KeyCategory::StartProgram;
    result.actionPath = std::move(path);
    return result;
}

class ReloadRecordsTest : public ::testing::Test {
protected:
    EditSession::Files Files() const { return {folder.file("keymap.bin"), folder.file("MacroDefine.bin")}; }
    test::TempFolder folder;
};

// The key window opens on what keymap.bin holds: a change made to the file
// since is picked up, and a change left in memory without the file is not.
TEST_F(ReloadRecordsTest, RecordsComeFromTheFile)
{
    EditSession writer(Files(), KeymapTiming::AtEachEdit);
    (void)writer.Open();
    EditSession session(Files(), KeymapTiming::AtEachEdit);
    (void)session.Open();
    ASSERT_TRUE(writer.AssignKey(StartProgramOnA(u"/usr/bin/gimp")));
    EXPECT_EQ(session.ReloadRecords(), LoadStatus::Read);
    EXPECT_EQ(session.records()[kKeyA].category(), 5);
    EXPECT_EQ(session.records()[kKeyA].actionPath(), u"/usr/bin/gimp");
}

// Mend: when keymap.bin has vanished, the records in memory (with their PC
// actions) stay and the file is written again from them.
TEST_F(ReloadRecordsTest, AVanishedFileIsWrittenAgainFromMemory)
{
    EditSession session(Files(), KeymapTiming::AtEachEdit);
    (void)session.Open();
    ASSERT_TRUE(session.AssignKey(StartProgramOnA(u"/usr/bin/gimp")));
    std::filesystem::remove(folder.file("keymap.bin"));

    EXPECT_EQ(session.ReloadRecords(), LoadStatus::Created);
    EXPECT_EQ(session.records()[kKeyA].category(), 5);
    EXPECT_EQ(session.records()[kKeyA].actionPath(), u"/usr/bin/gimp");
    EXPECT_EQ(session.keyChanged()[kKeyA], 1);

    EditSession reader(Files(), KeymapTiming::AtEachEdit);
    (void)reader.Open();
    EXPECT_EQ(reader.records()[kKeyA].actionPath(), u"/usr/bin/gimp");
}

} // namespace
