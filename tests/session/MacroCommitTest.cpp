/*
 * Drives an EditSession over a temporary folder to check what committing an edited macro table
 * does to key assignments, to the working image's macro slots, and to keymap.bin and
 * MacroDefine.bin. The fixture opens a session with a chosen KeymapTiming and can seed two macros
 * plus two keys that play them. Each test copies savedMacros() into a WorkingMacroTable, edits the
 * copy, and passes ChangeOf(...) to CommitMacros. AtEachEdit sessions write both files at commit
 * time, while AfterKeyboardTook sessions hold the write back and leave a note of unsent slots that
 * a later session reads and puts back.
 */
#include "config/KeyLayout.h"
#include "config/SettingsFiles.h"
#include "keyassign/KeyEditResult.h"
#include "keyassign/KeyMapEntry.h"
#include "macro/MacroFile.h"
#include "macro/MacroTableEdit.h"
#include "session/EditSession.h"
#include "support/SessionImage.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

using namespace varkel;

namespace {

constexpr int kKeyA = 63;
constexpr int kKeyB = 83;

class MacroCommit : public ::testing::Test {
protected:
    // Each call builds a fresh session on the same two paths, so a second call in one test sees
    // whatever the first session left on disk; Open's result is ignored.
    std::unique_ptr<EditSession> OpenSession(KeymapTiming timing)
    {
        auto session = std::make_unique<EditSession>(
            EditSession::Files {m_folder.file("keymap.bin"), m_folder.file("MacroDefine.bin")}, timing);
        (void)session->Open();
        return session;
    }

    // Two macros "a" and "b"; key A plays b (1), key B plays a (0).
    void Prepare(EditSession& session)
    {
        // Table indexes are the macro numbers used by the key assignments below, so 0 plays a and
        // 1 plays b. The table is committed before any key is assigned, so both assignments name
        // macros already in the saved table.
        auto table = std::make_unique<MacroTable>();
        (*table)[0].setName(u"a");
        (*table)[0].setLoopCount(1);
        (*table)[1].setName(u"b");
        (*table)[1].setLoopCount(2);
        (void)session.CommitMacros(*table);
        for (const auto& [key, macro] : {std::pair {kKeyA, 1}, std::pair {kKeyB, 0}}) {
            KeyEditResult result;
            result.keyPosition = static_cast<uint8_t>(key);
            result.category = KeyCategory::Macro;
            result.macroNumber = macro;
            result.keyCount = 1;
            result.keyEnabled = true;
            ASSERT_TRUE(session.AssignKey(result));
        }
    }

    test::TempFolder m_folder;
};

} // namespace

TEST_F(MacroCommit, TheWindowsCommitMovesKeysWithTheirMacrosAndWritesBothFiles)
{
    auto session = OpenSession(KeymapTiming::AtEachEdit);
    Prepare(*session);
    // AssignKey marks key B as changed, and the commit below must undo that mark.
    ASSERT_EQ(session->keyChanged()[kKeyB], 1);

    // "a" is deleted: b becomes macro 0.
    WorkingMacroTable working(session->savedMacros());
    ASSERT_EQ(DeleteMacro(working, u"a"), MacroEdit::Done);
    // Deleting a shifts b from 1 to 0, so the commit repoints key A from 1 to 0 and resets key B,
    // whose macro is gone. keysReset counts only that reset, giving 1.
    const MacroCommitResult commit = session->CommitMacros(ChangeOf(working));
    EXPECT_EQ(commit.keysReset, 1);
    EXPECT_EQ(commit.keymap, FileWrite::Written);
    EXPECT_EQ(commit.macros, FileWrite::Written);

    // {0x04, 0x01, 0x00, 0x00} is the macro-0 entry, so key A still plays b under its new number,
    // while key B gets an ordinary entry instead of a macro.
    EXPECT_EQ(EntryOfSlot(session->working(), SlotOfKey(kKeyA)), (KeyMapEntry {0x04, 0x01, 0x00, 0x00}));
    EXPECT_EQ(EntryOfSlot(session->working(), SlotOfKey(kKeyB)), (KeyMapEntry {0x00, 0x00, 0x05, 0x00}));
    // The reset clears B's changed flag, while A, which was only renumbered, stays marked.
    EXPECT_EQ(session->keyChanged()[kKeyB], 0);
    EXPECT_EQ(session->keyChanged()[kKeyA], 1);
    // Slot 0 holds b (loop count 2); slot 1 is cleared.
    EXPECT_EQ(session->working().macroSlot(0)[1], 0x02);
    EXPECT_TRUE(std::ranges::all_of(session->working().macroSlot(1), [](uint8_t b) { return b == 0; }));

    // Both files hold it.
    auto table = std::make_unique<MacroTable>();
    // Reading both files back shows that the commit wrote them, not just the in-memory image.
    ASSERT_EQ(LoadMacroTable(m_folder.file("MacroDefine.bin"), *table, WhenMissing::Leave), LoadStatus::Read);
    EXPECT_EQ((*table)[0].name(), u"b");
    EXPECT_TRUE((*table)[1].isFree());
    DeviceConfig config;
    auto records = std::make_unique<KeyAssignmentTable>();
    ASSERT_EQ(LoadKeymapFile(m_folder.file("keymap.bin"), KeymapLoadMode::Full, config, *records), LoadStatus::Read);
    EXPECT_EQ(EntryOfSlot(config, SlotOfKey(kKeyA)), (KeyMapEntry {0x04, 0x01, 0x00, 0x00}));
}

TEST_F(MacroCommit, VarkelctlsCommitWritesNoFileUntilTheKeyboardTookIt)
{
    auto session = OpenSession(KeymapTiming::AfterKeyboardTook);
    auto before = std::make_unique<MacroTable>();
    // MacroDefine.bin already reads back right after Open, so this snapshot is what the session
    // left before any edit.
    ASSERT_EQ(LoadMacroTable(m_folder.file("MacroDefine.bin"), *before, WhenMissing::Leave), LoadStatus::Read);

    WorkingMacroTable working(session->savedMacros());
    ASSERT_EQ(AddMacro(working, u"m"), MacroEdit::Done);
    const MacroCommitResult commit = session->CommitMacros(ChangeOf(working));
    // Under AfterKeyboardTook the commit changes only the session, and NotDue says the file write
    // waits for the keyboard.
    EXPECT_EQ(commit.macros, FileWrite::NotDue);
    // Without a keyboard the save fails: MacroDefine.bin stays as it was.
    const SequenceResult saved = session->Save({});
    EXPECT_FALSE(saved);
    auto after = std::make_unique<MacroTable>();
    ASSERT_EQ(LoadMacroTable(m_folder.file("MacroDefine.bin"), *after, WhenMissing::Leave), LoadStatus::Read);
    // Whole-table equality shows the added macro m never reached disk.
    EXPECT_TRUE(*after == *before);
}

TEST_F(MacroCommit, ConfirmingKeepsEverySlotItDidNotChangeAndClearsOnlyADeletedMacrosSlot)
{
    auto session = OpenSession(KeymapTiming::AtEachEdit);
    Prepare(*session);
    // Slot 9 holds a macro another program stored; slot 1 holds what a
    // profile brought, not what the table would encode.
    DeviceConfig outside = session->working();
    std::ranges::fill(outside.macroSlot(9), uint8_t {0x5A});
    std::ranges::fill(outside.macroSlot(1), uint8_t {0x3C});
    test::TakeImage(*session, outside);
    // before is taken after the image is in place, so later comparisons measure only what
    // CommitMacros changes.
    const DeviceConfig before = session->working();

    // Opened to look and confirmed: nothing changes.
    (void)session->CommitMacros(ChangeOf(WorkingMacroTable(session->savedMacros())));
    // Committing an unedited copy must leave every byte as it was, including slot 1's 0x3C fill,
    // which the table itself would not encode.
    EXPECT_TRUE(session->working() == before);

    // "a" is deleted: b moves to slot 0, slot 1 is free; slot 9 stays.
    WorkingMacroTable working(session->savedMacros());
    ASSERT_EQ(DeleteMacro(working, u"a"), MacroEdit::Done);
    (void)session->CommitMacros(ChangeOf(working));
    EXPECT_EQ(session->working().macroSlot(0)[1], 0x02);
    EXPECT_TRUE(std::ranges::all_of(session->working().macroSlot(1), [](uint8_t b) { return b == 0; }));
    EXPECT_TRUE(std::ranges::all_of(session->working().macroSlot(9), [](uint8_t b) { return b == 0x5A; }));
    // Slots 2 to 31, apart from 9, must match before byte for byte; 32 is also the slot count the
    // spoilt note reports below.
    for (int m = 2; m < 32; ++m) {
        if (m != 9) {
            EXPECT_TRUE(std::ranges::equal(session->working().macroSlot(m), before.macroSlot(m))) << m;
        }
    }
}

TEST_F(MacroCommit, VarkelctlsNoteNamesWhatIsOnItsWayAndTheNextRunPutsItBack)
{
    {
        // This session is destroyed at the closing brace, so the next one opens the same files as
        // a new run would.
        auto session = OpenSession(KeymapTiming::AfterKeyboardTook);
        EXPECT_FALSE(session->UnsentMacroChangeLeft());
        WorkingMacroTable working(session->savedMacros());
        ASSERT_EQ(AddMacro(working, u"m"), MacroEdit::Done);
        (void)session->CommitMacros(ChangeOf(working));
        ASSERT_TRUE(session->NoteUnsentMacroChange());
        const auto noted = session->UnsentMacroChangeLeft();
        ASSERT_TRUE(noted);
        // The note lists slot 0, where m was added, and false for keys, since no key assignment
        // moved.
        EXPECT_EQ(*noted, (EditSession::UnsentMacroChange {{0}, false}));
        // The save stops (no keyboard): the note stays for the next run.
        EXPECT_FALSE(session->Save({}));
        EXPECT_TRUE(session->UnsentMacroChangeLeft());
    }
    // The next run: MacroDefine.bin has no macro, so slot 0 goes back to
    // what keymap.bin holds for it.
    auto next = OpenSession(KeymapTiming::AfterKeyboardTook);
    DeviceConfig took = next->working();
    // Filling slot 0 with 0x77 makes the taken image differ, so putting the change back is
    // visible.
    std::ranges::fill(took.macroSlot(0), uint8_t {0x77}); // what the keyboard took
    test::TakeImage(*next, took);
    const auto left = next->UnsentMacroChangeLeft();
    ASSERT_TRUE(left);
    // PutBack makes the working slot 0 equal the shadow's slot 0.
    next->PutBackUnsentMacroChange(*left);
    EXPECT_TRUE(std::ranges::equal(next->working().macroSlot(0), next->shadow().macroSlot(0)));

    // A note cut short names everything it could have named.
    test::WriteBytes(next->unsentNotePath(), std::vector<uint8_t> {'s', 'l', 'o', 't', 's', ' ', '3', 'x'});
    const auto spoilt = next->UnsentMacroChangeLeft();
    ASSERT_TRUE(spoilt);
    // An unreadable note widens to all 32 slots plus keys, so the next run puts back more rather
    // than less.
    EXPECT_EQ(spoilt->macroSlots.size(), 32u);
    EXPECT_TRUE(spoilt->keys);
}
