// The editing session against the simulated keyboard: the one save, cancel,
// reset and key-commit path, and the state files it must never replace.

#include "session/EditSession.h"

#include "config/KeyLayout.h"
#include "config/SettingsFiles.h"
#include "device/EventReader.h"
#include "device/SimulatedKeyboard.h"
#include "macro/MacroFile.h"
#include "session/ImageCheck.h"
#include "session/PanelFields.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace varkel;
using namespace varkel::test;

namespace {

KeyEditResult SingleKey(int keyPosition, uint8_t virtualKey)
{
    KeyEditResult result;
    result.keyPosition = static_cast<uint8_t>(keyPosition);
    result.category = KeyCategory::SingleKey;
    result.keyList[0] = virtualKey;
    result.keyCount = 1;
    return result;
}

class EditSessionTest : public ::testing::Test {
protected:
    EditSession::Files Files() const { return {m_folder.file("keymap.bin"), m_folder.file("MacroDefine.bin")}; }

    // A session opened on the folder and read from the keyboard, its reader running.
    std::unique_ptr<EditSession> Started(KeymapTiming timing)
    {
        auto session = std::make_unique<EditSession>(Files(), timing);
        (void)session->Open();
        m_reader = std::make_unique<EventReader>(m_keyboard, session->ackFlag(), nullptr);
        m_reader->start();
        EXPECT_TRUE(session->StartupRead(m_keyboard));
        (void)session->AfterRead(nullptr);
        return session;
    }
    void TearDown() override
    {
        if (m_reader)
            m_reader->stop();
    }

    TempFolder m_folder;
    SimulatedKeyboard m_keyboard;
    std::unique_ptr<EventReader> m_reader;
};

// The window keeps keymap.bin current at every edit; varkelctl writes it only
// once the keyboard took the change. Both go through AssignKey and Save.
TEST_F(EditSessionTest, KeymapTimingDecidesWhenAnAssignedKeyReachesTheFile)
{
    for (const KeymapTiming timing : {KeymapTiming::AtEachEdit, KeymapTiming::AfterKeyboardTook}) {
        SCOPED_TRACE(timing == KeymapTiming::AtEachEdit ? "at each edit" : "after the keyboard took it");
        std::filesystem::remove(Files().keymapPath);
        m_keyboard.setMemory(SimulatedKeyboard::FactorySettings());
        auto session = Started(timing);
        const auto before = ReadBytes(Files().keymapPath);

        const KeyCommitResult commit = session->AssignKey(SingleKey(20, keyVirtualKey(21)));
        ASSERT_TRUE(commit);
        EXPECT_EQ(commit.keymap, timing == KeymapTiming::AtEachEdit ? FileWrite::Written : FileWrite::NotDue);
        EXPECT_EQ(ReadBytes(Files().keymapPath) == before, timing == KeymapTiming::AfterKeyboardTook);
        EXPECT_EQ(session->keyChanged()[20], 1);
        EXPECT_TRUE(session->HasUnsavedChanges());

        const SequenceResult saved = session->Save({&m_keyboard, false});
        ASSERT_TRUE(saved);
        ASSERT_EQ(saved.sent.size(), 1u);
        EXPECT_EQ(saved.sent[0].kind, SectionKind::KeyMap);
        EXPECT_EQ(saved.keymap, FileWrite::Written);
        EXPECT_FALSE(session->HasUnsavedChanges());
        EXPECT_TRUE(std::ranges::equal(m_keyboard.memory().keyMap(), session->working().keyMap()));
        DeviceConfig onFile;
        KeyAssignmentTable records {};
        ASSERT_EQ(LoadKeymapFile(Files().keymapPath, KeymapLoadMode::Full, onFile, records, WhenMissing::Leave),
                  LoadStatus::Read);
        EXPECT_EQ(onFile, session->working());
        EXPECT_EQ(records, session->records());
        m_reader->stop();
        m_reader.reset();
    }
}

// Mend: a key window confirmed without a choice keeps the key's entry, and
// the key's mark with it; only the check box may change the mark.
TEST_F(EditSessionTest, AResultWithoutAChoiceKeepsTheKeysMark)
{
    auto started = Started(KeymapTiming::AtEachEdit); // the factory key map
    EditSession& session = *started;
    ASSERT_EQ(session.keyChanged()[22], 0);
    ASSERT_TRUE(session.AssignKey(SingleKey(20, keyVirtualKey(21))));
    ASSERT_EQ(session.keyChanged()[20], 1);
    const auto records = session.records();

    struct Step {
        int key;
        bool enabled;
        uint8_t mark;
    };
    const Step steps[] = {
        {20, true, 1},  // the single key stays, and its mark
        {20, false, 1}, // disabled
        {20, true, 1},  // enabled again: still the single key
        {22, false, 1}, // a key with its own entry, disabled
        {22, true, 0},  // and enabled again
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(std::to_string(step.key) + (step.enabled ? " enabled" : " disabled"));
        KeyEditResult nothing;
        nothing.keyPosition = static_cast<uint8_t>(step.key);
        nothing.category = KeyCategory::NoneChosen;
        nothing.keyEnabled = step.enabled;
        ASSERT_TRUE(session.AssignKey(nothing));
        EXPECT_EQ(session.keyChanged()[step.key], step.mark);
        EXPECT_EQ(session.working().keyEnabled(step.key), step.enabled);
        EXPECT_EQ(session.records(), records);
    }
}

TEST_F(EditSessionTest, CancelPutsTheShadowsBackAndTheFileFollows)
{
    auto session = Started(KeymapTiming::AtEachEdit);
    const DeviceConfig shadow = session->shadow();
    ASSERT_TRUE(session->SetPanel(PanelField::Brightness, 40));
    ASSERT_TRUE(session->AssignKey(SingleKey(20, keyVirtualKey(21))));
    session->Cancel();
    EXPECT_EQ(session->working(), shadow);
    EXPECT_EQ(session->records(), session->shadowRecords());
    EXPECT_EQ(session->keyChanged()[20], 0);
    EXPECT_FALSE(session->HasUnsavedChanges());
    DeviceConfig onFile;
    KeyAssignmentTable records {};
    ASSERT_EQ(LoadKeymapFile(Files().keymapPath, KeymapLoadMode::Full, onFile, records, WhenMissing::Leave), LoadStatus::Read);
    EXPECT_EQ(onFile, shadow);
}

// A refresh that keeps keymap.bin current writes it only when it would
// change: the bytes this session wrote last, in the file as that write left
// it, are not written again. Another program's file takes ours back.
TEST_F(EditSessionTest, KeymapBinIsNotRewrittenWithTheBytesItHolds)
{
    auto session = Started(KeymapTiming::AtEachEdit);
    const std::string keymap = Files().keymapPath;
    // Each write replaces the file, so a new inode tells of a write.
    const auto inode = [&] {
        struct stat status {};
        EXPECT_EQ(::stat(keymap.c_str(), &status), 0);
        return status.st_ino;
    };
    ASSERT_TRUE(session->SetPanel(PanelField::Brightness, 40));
    (void)session->AfterRead(nullptr);
    const auto written = inode();
    (void)session->AfterRead(nullptr); // the window's refresh after a change
    EXPECT_EQ(inode(), written);

    ASSERT_TRUE(session->SetPanel(PanelField::Brightness, 30));
    (void)session->AfterRead(nullptr);
    const auto rewritten = inode();
    EXPECT_NE(rewritten, written);

    // Another program put its own file there, with other bytes: ours goes back.
    const std::vector<uint8_t> ours = ReadBytes(keymap);
    std::vector<uint8_t> theirs = ours;
    theirs[100] ^= 0xFF;
    WriteBytes(keymap + ".new", theirs);
    ASSERT_EQ(std::rename((keymap + ".new").c_str(), keymap.c_str()), 0);
    (void)session->AfterRead(nullptr);
    EXPECT_EQ(ReadBytes(keymap), ours);
}

// Open keeps why a state file could not be read, as it found it then: the
// message that names the file later never lacks the reason.
TEST_F(EditSessionTest, OpenKeepsWhyAStateFileCouldNotBeRead)
{
    const EditSession::Files files = Files();
    ASSERT_EQ(::mkfifo(files.keymapPath.c_str(), 0600), 0);
    std::filesystem::create_directory(files.macroPath);
    EditSession session(files, KeymapTiming::AtEachEdit);
    (void)session.Open();
    ASSERT_TRUE(session.keymapUnreadable());
    ASSERT_TRUE(session.macrosUnreadable());
    ::unlink(files.keymapPath.c_str()); // gone since: the cause stays what Open met
    EXPECT_EQ(session.keymapCause().kind, FileCauseKind::Fifo);
    EXPECT_EQ(session.macrosCause().kind, FileCauseKind::Folder);
}

TEST_F(EditSessionTest, SetPanelRefusesValuesOutsideTheFieldsRange)
{
    EditSession session(Files(), KeymapTiming::AtEachEdit);
    (void)session.Open();
    const DeviceConfig before = session.working();
    EXPECT_FALSE(session.SetPanel(PanelField::Speed, 10));
    EXPECT_FALSE(session.SetPanel(PanelField::Effect, 0));
    EXPECT_FALSE(session.SetPanel(PanelField::Direction, 5));
    EXPECT_EQ(session.working(), before) << "a refused value must leave the image as it was";
    EXPECT_TRUE(session.SetPanel(PanelField::Direction, 3));
    EXPECT_EQ(session.working().lightDirection(), 3);
}

TEST_F(EditSessionTest, SaveWithoutTheKeyboardSucceedsOnlyWithNothingToSend)
{
    ASSERT_TRUE(SaveKeymapFile(Files().keymapPath, SimulatedKeyboard::FactorySettings(), KeyAssignmentTable {}));
    EditSession session(Files(), KeymapTiming::AtEachEdit);
    (void)session.Open();
    EXPECT_TRUE(session.Save({}));
    ASSERT_TRUE(session.SetPanel(PanelField::GameMode, 1 - session.working().gameMode()));
    const SequenceResult refused = session.Save({});
    EXPECT_EQ(refused.error, SessionError::NoKeyboard);
    EXPECT_TRUE(session.HasUnsavedChanges());
    const SequenceResult reconnecting = session.Save({&m_keyboard, true});
    EXPECT_EQ(reconnecting.error, SessionError::Reconnecting);
    EXPECT_TRUE(m_keyboard.violations().empty());
    EXPECT_TRUE(session.HasUnsavedChanges());
}

// The panel's words and codes, as the main window's texts give them.
TEST(PanelFields, WordsCodesAndRanges)
{
    struct Named {
        PanelField field;
        const char* text;
        uint8_t code;
    };
    const Named cases[] = {
        {PanelField::Effect, "全亮", 1},   {PanelField::Effect, "呼吸", 2}, {PanelField::Effect, "波浪", 3},
        {PanelField::Effect, "随按渐灭", 4}, {PanelField::Effect, "跑马", 5}, {PanelField::Effect, "涟漪", 6},
        {PanelField::ResponseTime, "2ms", 1}, {PanelField::ResponseTime, "4ms", 2}, {PanelField::ResponseTime, "6ms", 3},
        {PanelField::ResponseTime, "8ms", 4}, {PanelField::ResponseTime, "10ms", 5}, {PanelField::ResponseTime, "12ms", 6},
        {PanelField::ResponseTime, "14ms", 7}, {PanelField::ResponseTime, "16ms", 8}, {PanelField::ResponseTime, "18ms", 9},
        {PanelField::ResponseTime, "20ms", 10}, {PanelField::Direction, "left", 1}, {PanelField::Direction, "right", 2},
        {PanelField::Direction, "top", 3},     {PanelField::Direction, "bottom", 4}, {PanelField::GameMode, "on", 1},
        {PanelField::GameMode, "off", 0},      {PanelField::WinLock, "on", 1},      {PanelField::WinLock, "off", 0},
    };
    for (const Named& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ParsePanelValue(c.field, c.text), c.code);
    }
    struct Range {
        PanelField field;
        int lowest;
        int highest;
    };
    const Range ranges[] = {
        {PanelField::Speed, 0, 9}, {PanelField::Brightness, 0, 50}, {PanelField::ReportRate, 0, 3},
        {PanelField::Effect, 1, 6}, {PanelField::ResponseTime, 1, 10}, {PanelField::Direction, 1, 4},
        {PanelField::GameMode, 0, 1}, {PanelField::WinLock, 0, 1},
    };
    DeviceConfig config;
    for (const Range& r : ranges) {
        SCOPED_TRACE(FieldInfo(r.field).word);
        EXPECT_EQ(FieldInfo(r.field).lowest, r.lowest);
        EXPECT_EQ(FieldInfo(r.field).highest, r.highest);
        EXPECT_TRUE(InRange(r.field, r.lowest));
        EXPECT_TRUE(InRange(r.field, r.highest));
        EXPECT_FALSE(InRange(r.field, r.lowest - 1));
        EXPECT_FALSE(InRange(r.field, r.highest + 1));
        StorePanelValue(config, r.field, static_cast<uint8_t>(r.highest));
        EXPECT_EQ(PanelValue(config, r.field), r.highest);
    }
    EXPECT_EQ(config.lightSpeed(), 9);
    EXPECT_EQ(config.lightBrightness(), 50);
    EXPECT_EQ(config.reportRate(), 3);
    EXPECT_EQ(config.lightEffect(), 6);
    EXPECT_EQ(config.responseTime(), 10);
    EXPECT_EQ(config.lightDirection(), 4);
    EXPECT_EQ(config.gameMode(), 1);
    EXPECT_EQ(config.winLock(), 1);
}

// keymap.bin and MacroDefine.bin that exist but cannot be read (owned by
// root, mode 0600, in a folder anyone may write) are never replaced: not by
// a save, a cancel, a key commit, a macro commit or the close. The session
// runs in a child that has dropped to an unprivileged user.
TEST_F(EditSessionTest, FilesThatCannotBeReadAreNeverReplaced)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to hand the folder to an unprivileged user";
    const EditSession::Files files = Files();
    const std::vector<uint8_t> keymap = RandomBytes(keymapfile::kSize, 1);
    const std::vector<uint8_t> macros = RandomBytes(1000, 2);
    WriteBytes(files.keymapPath, keymap);
    WriteBytes(files.macroPath, macros);
    ASSERT_EQ(::chmod(files.keymapPath.c_str(), 0600), 0);
    ASSERT_EQ(::chmod(files.macroPath.c_str(), 0600), 0);
    ASSERT_EQ(::chmod(m_folder.path().c_str(), 0777), 0);

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        constexpr uid_t kNobody = 65534;
        if (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)
            ::_exit(10);
        EditSession session(files, KeymapTiming::AtEachEdit);
        const EditSession::OpenResult opened = session.Open();
        if (opened.keymap != LoadStatus::Unreadable || opened.macros != LoadStatus::Unreadable)
            ::_exit(11);
        if (!session.keymapUnreadable() || !session.macrosUnreadable())
            ::_exit(12);
        // Why, as the unprivileged user met it, for the messages that name the files.
        if (session.keymapCause() != SystemCause(EACCES) || session.macrosCause() != SystemCause(EACCES))
            ::_exit(13);
        const KeyCommitResult key = session.AssignKey(SingleKey(20, keyVirtualKey(21)));
        if (!key || key.keymap != FileWrite::KeptUnreadable)
            ::_exit(14);
        const MacroCommitResult committed = session.CommitMacros(MacroTable {});
        if (committed.keymap != FileWrite::KeptUnreadable || committed.macros != FileWrite::KeptUnreadable)
            ::_exit(15);
        session.Cancel();
        (void)session.AfterRead(nullptr);
        if (session.KeepShadowOnClose() != FileWrite::KeptUnreadable)
            ::_exit(16);
        if (session.ReloadRecords() != LoadStatus::Unreadable)
            ::_exit(17);
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(ReadBytes(files.keymapPath), keymap);
    EXPECT_EQ(ReadBytes(files.macroPath), macros);
    struct stat info {};
    ASSERT_EQ(::stat(files.keymapPath.c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, 0u); // the same file, not a replacement
    EXPECT_EQ(m_folder.entries().size(), 2u);
}

} // namespace

namespace {

std::vector<uint8_t> KeymapImage(const DeviceConfig& config, const KeyAssignmentTable& records)
{
    std::vector<uint8_t> bytes(config.bytes().begin(), config.bytes().end());
    for (const KeyAssignment& record : records)
        bytes.insert(bytes.end(), record.bytes().begin(), record.bytes().end());
    return bytes;
}

} // namespace

// What this tool writes into keymap.bin is taken: the file of a first start
// (zeros), one written before the keyboard was ever read in full, the
// keyboard's configuration with the records of every kind of assignment, and
// an image alone. Anything else is not.
TEST(KeymapImageProblem, TakesWhatThisToolWritesAndNothingElse)
{
    KeyAssignmentTable records {};
    DeviceConfig zeros;
    DeviceConfig partlyRead;
    partlyRead.setLightEffect(3);
    partlyRead.setLightBrightness(20);
    DeviceConfig configured = SimulatedKeyboard::FactorySettings();
    configured.keyMapEntry(SlotOfKey(63))[1] = 0xE0; // LCtrl+A on A
    configured.setKeyEnabled(5, false);
    KeyAssignmentTable chosen {};
    for (int k = 0; k < kKeyPositions; ++k)
        chosen[static_cast<std::size_t>(k)].setDefaultKey(keyVirtualKey(k));
    for (uint8_t category : {0, 1, 2, 3, 4, 5, 6, 7, 8, 255})
        chosen[static_cast<std::size_t>(category % 100)].setCategory(category);
    ASSERT_TRUE(chosen[6].setActionPath(u"/home/user/notes.txt"));

    EXPECT_EQ(KeymapImageProblem(KeymapImage(zeros, records)), "");
    EXPECT_EQ(KeymapImageProblem(KeymapImage(partlyRead, records)), "");
    EXPECT_EQ(KeymapImageProblem(KeymapImage(configured, chosen)), "");
    EXPECT_EQ(KeymapImageProblem(std::vector<uint8_t>(configured.bytes().begin(), configured.bytes().end())), "");
    // A consumer usage that no list of this tool offers (0x0030, power), as
    // another tool or the firmware may leave on the keyboard: kept, not refused.
    DeviceConfig foreign = configured;
    const uint8_t power[] = {0x03, 0x00, 0x30, 0x00};
    std::ranges::copy(power, foreign.keyMapEntry(SlotOfKey(85)).begin());
    EXPECT_EQ(KeymapImageProblem(KeymapImage(foreign, chosen)), "");
    // A consumer entry without a usage is no entry at all.
    const uint8_t noUsage[] = {0x03, 0x00, 0x00, 0x00};
    std::ranges::copy(noUsage, foreign.keyMapEntry(SlotOfKey(85)).begin());
    EXPECT_NE(KeymapImageProblem(KeymapImage(foreign, chosen)), "");

    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* words;
    } refused[] = {
        {"empty", {}, "is 0 bytes long"},
        {"one byte", {1}, "is 1 bytes long"},
        {"one byte short", std::vector<uint8_t>(keymapfile::kSize - 1, 0), "bytes long"},
        {"one byte long", std::vector<uint8_t>(keymapfile::kSize + 1, 0), "bytes long"},
        {"random", RandomBytes(keymapfile::kSize, 4), "never writes"},
        {"random image alone", RandomBytes(DeviceConfig::kSize, 4), "never writes"},
    };
    for (const auto& c : refused)
        EXPECT_NE(KeymapImageProblem(c.bytes).find(c.words), std::string::npos) << c.name;

    // Sound image, records of no assignment: a category no choice makes, or a
    // record past the key positions that is not empty.
    KeyAssignmentTable odd = chosen;
    odd[40].setCategory(9);
    EXPECT_NE(KeymapImageProblem(KeymapImage(configured, odd)).find("record 40"), std::string::npos);
    odd = chosen;
    odd[200].setDefaultKey(0x41);
    EXPECT_NE(KeymapImageProblem(KeymapImage(configured, odd)).find("record 200"), std::string::npos);
}
