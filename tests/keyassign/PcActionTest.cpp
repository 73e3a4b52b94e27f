/*
 * Tests RunPcAction, which takes an identifier byte from the keyboard, finds the first record with
 * that default key that still holds a PC action, and passes its stored path to a Shell that
 * FakeShell records. Keys are assigned through CommitKeyAssignment in the PcActions fixture, so
 * records look as a real commit leaves them. SplitActionPath and ActionPathFits are checked on
 * their own.
 */
#include "KeymapFixture.h"

#include "keyassign/PcAction.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace varkel;
using namespace varkel::test;

namespace {

constexpr int kKeyA = 63;  // vk 0x41
constexpr int kKeyF1 = 1;  // vk 0x70
constexpr int kKeyEsc = 0; // vk 0x1B

// Records what would have been opened or started.
class FakeShell final : public Shell {
public:
    struct Call {
        std::u16string what; // "open" or "start"
        std::u16string path;
        std::u16string workingFolder;
        bool operator==(const Call&) const = default;
    };
    void Open(std::u16string_view path) override { calls.push_back({u"open", std::u16string(path), {}}); }
    void Start(std::u16string_view program, std::u16string_view workingFolder) override
    {
        calls.push_back({u"start", std::u16string(program), std::u16string(workingFolder)});
    }
    std::vector<Call> calls;
};

class PcActions : public testing::Test {
protected:
    // keyList always holds one key with count 1, so a SingleKey call replaces an earlier action
    // with a plain key; every commit must be Applied.
    void Assign(int key, KeyCategory category, std::u16string path = {})
    {
        KeyEditResult result;
        result.keyPosition = static_cast<uint8_t>(key);
        result.category = category;
        result.actionPath = std::move(path);
        result.keyList[0] = 0x42;
        result.keyCount = 1;
        ASSERT_EQ(CommitKeyAssignment(result, state.working(), macros, saver), ApplyStatus::Applied);
    }

    KeymapState state;
    FakeMacros macros {0};
    RecordingSaver saver;
    FakeShell shell;
};

TEST_F(PcActions, EachKeyRunsItsOwnPath)
{
    Assign(kKeyA, KeyCategory::PlaySound, u"/home/u/Music/bell.mp3");
    Assign(kKeyF1, KeyCategory::StartProgram, u"/opt/game tools/launch");
    Assign(kKeyEsc, KeyCategory::OpenFolder, u"/home/u/Music");

    // Calls run in this order, so the expected list starts with F1's program, started in its own
    // folder; sounds and folders are opened with no working folder.
    RunPcAction(0x70, state.records, shell);
    RunPcAction(0x41, state.records, shell);
    RunPcAction(0x1B, state.records, shell);

    const std::vector<FakeShell::Call> expected {
        {u"start", u"/opt/game tools/launch", u"/opt/game tools"},
        {u"open", u"/home/u/Music/bell.mp3", u""},
        {u"open", u"/home/u/Music", u""},
    };
    EXPECT_EQ(shell.calls, expected);
}

// The identifier comes from the keyboard: one that no PC action carries, or
// a key whose action was replaced by another assignment, runs nothing.
TEST_F(PcActions, OnlyKeysThatStillCarryAnActionRunAnything)
{
    Assign(kKeyA, KeyCategory::OpenFile, u"/home/u/notes.txt");
    // Reassigning key A drops its action; 0x70 has no action yet at this point.
    Assign(kKeyA, KeyCategory::SingleKey);
    RunPcAction(0x41, state.records, shell);
    RunPcAction(0x70, state.records, shell);
    RunPcAction(0x00, state.records, shell);
    EXPECT_TRUE(shell.calls.empty());

    Assign(kKeyF1, KeyCategory::OpenFile, u"/home/u/notes.txt");
    // Reset also removes a PC action from the record.
    Assign(kKeyF1, KeyCategory::Reset);
    RunPcAction(0x70, state.records, shell);
    EXPECT_TRUE(shell.calls.empty());
}

// A path that names no file, or is not absolute, is not handed to the shell:
// the folder alone would open something the user never chose.
TEST_F(PcActions, PathsWithoutAFileNameOpenNothing)
{
    // A trailing slash, the root alone, relative names and the empty path give no call, whether
    // played or started.
    for (std::u16string path : {u"/home/u/Music/", u"/", u"bell.mp3", u"", u"Music/bell.mp3"}) {
        SCOPED_TRACE(std::string(path.begin(), path.end()));
        Assign(kKeyA, KeyCategory::PlaySound, path);
        RunPcAction(0x41, state.records, shell);
        Assign(kKeyA, KeyCategory::StartProgram, path);
        RunPcAction(0x41, state.records, shell);
        EXPECT_TRUE(shell.calls.empty());
    }
}

TEST_F(PcActions, ProgramAtTheRootStartsInTheRoot)
{
    // SplitActionPath gives an empty folder for "/launch", yet Start must receive "/" as the
    // working folder.
    Assign(kKeyA, KeyCategory::StartProgram, u"/launch");
    RunPcAction(0x41, state.records, shell);
    const std::vector<FakeShell::Call> expected {{u"start", u"/launch", u"/"}};
    EXPECT_EQ(shell.calls, expected);
}

// Positions 100 and 101 share the Apps key; the first record in order wins.
TEST_F(PcActions, FirstMatchingRecordWins)
{
    for (int k : {100, 101})
        ASSERT_EQ(keyVirtualKey(k), 0x5D);
    // Record 101 gets its path first, so the winner is decided by record order, not by which was
    // written last.
    state.records[101].setCategory(static_cast<uint8_t>(KeyCategory::OpenFile));
    ASSERT_TRUE(state.records[101].setActionPath(u"/b.txt"));
    state.records[100].setCategory(static_cast<uint8_t>(KeyCategory::OpenFile));
    ASSERT_TRUE(state.records[100].setActionPath(u"/a.txt"));

    RunPcAction(0x5D, state.records, shell);
    ASSERT_EQ(shell.calls.size(), 1u);
    EXPECT_EQ(shell.calls[0].path, u"/a.txt");
}

TEST(SplitActionPath, AtTheLastSlash)
{
    struct Case {
        std::u16string_view path;
        ActionPathParts parts;
    };
    // Without a slash, the whole text comes back as the folder with an empty name.
    const Case cases[] = {
        {u"/home/u/a.mp3", {u"/home/u", u"a.mp3"}},
        {u"/a.mp3", {u"", u"a.mp3"}},
        {u"/home/u/Music/", {u"/home/u/Music", u""}},
        {u"a.mp3", {u"a.mp3", u""}},
        {u"", {u"", u""}},
        {u"/音乐/铃声.mp3", {u"/音乐", u"铃声.mp3"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SplitActionPath(c.path), c.parts);
}

TEST(ActionPathFits, LengthAndNul)
{
    // 255 units is the limit, and a NUL anywhere is refused, whatever the length.
    EXPECT_TRUE(ActionPathFits(u""));
    EXPECT_TRUE(ActionPathFits(std::u16string(255, u'a')));
    EXPECT_FALSE(ActionPathFits(std::u16string(256, u'a')));
    EXPECT_FALSE(ActionPathFits(std::u16string(u"/a\0b", 4)));
}

} // namespace
