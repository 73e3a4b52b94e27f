// A panel change from outside the window (a client of the bus service): the
// keyboard takes it at once, the window's unsaved edits stay apart, and the
// window's later save keeps it.

#include "session/EditSession.h"

#include "cli/CtlCommand.h"
#include "config/KeyLayout.h"
#include "config/SettingsFiles.h"
#include "device/EventReader.h"
#include "device/SimulatedKeyboard.h"
#include "session/PanelFields.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

using namespace varkel;
using namespace varkel::test;

namespace {

constexpr uint8_t kSteady = 1; // the factory effect
constexpr uint8_t kWave = 3;

class OutsideChangeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_session = std::make_unique<EditSession>(
            EditSession::Files {m_folder.file("keymap.bin"), m_folder.file("MacroDefine.bin")}, KeymapTiming::AtEachEdit);
        (void)m_session->Open();
        m_reader = std::make_unique<EventReader>(m_keyboard, m_session->ackFlag(), nullptr);
        m_reader->start();
        ASSERT_TRUE(m_session->StartupRead(m_keyboard));
        (void)m_session->AfterRead(nullptr);
    }
    void TearDown() override { m_reader->stop(); }

    DeviceConfig KeymapFile() const
    {
        DeviceConfig config;
        KeyAssignmentTable records {};
        EXPECT_EQ(LoadKeymapFile(m_folder.file("keymap.bin"), KeymapLoadMode::Full, config, records, WhenMissing::Leave),
                  LoadStatus::Read);
        return config;
    }

    TempFolder m_folder;
    SimulatedKeyboard m_keyboard;
    std::unique_ptr<EventReader> m_reader;
    std::unique_ptr<EditSession> m_session;
};

// The user picks 波浪 and has not saved; a client sets brightness 20: the
// keyboard gets brightness 20 with the effect it had, the window still shows
// 波浪 with brightness 20, and the window's save gives 波浪 with brightness 20.
TEST_F(OutsideChangeTest, TheWindowsUnsavedEffectStaysApartAndItsSaveKeepsTheClientsBrightness)
{
    ASSERT_EQ(m_keyboard.memory().lightEffect(), kSteady);
    ASSERT_TRUE(m_session->SetPanel(PanelField::Effect, kWave));

    const auto set = m_session->SetPanelOnKeyboard({&m_keyboard, false}, PanelField::Brightness, 20);
    ASSERT_TRUE(set.has_value());
    ASSERT_TRUE(*set);
    EXPECT_EQ(m_keyboard.memory().lightBrightness(), 20);
    EXPECT_EQ(m_keyboard.memory().lightEffect(), kSteady);
    EXPECT_EQ(m_session->shadow().lightBrightness(), 20);
    EXPECT_EQ(m_session->shadow().lightEffect(), kSteady);
    EXPECT_EQ(m_session->working().lightEffect(), kWave);
    EXPECT_EQ(m_session->working().lightBrightness(), 20);
    EXPECT_TRUE(m_session->HasUnsavedChanges());

    ASSERT_TRUE(m_session->Save({&m_keyboard, false}));
    EXPECT_EQ(m_keyboard.memory().lightEffect(), kWave);
    EXPECT_EQ(m_keyboard.memory().lightBrightness(), 20);
    EXPECT_TRUE(m_keyboard.violations().empty());
}

// A field the user changed keeps the user's value in the window; the keyboard
// has the client's until the window saves.
TEST_F(OutsideChangeTest, AFieldTheUserChangedKeepsTheUsersValue)
{
    ASSERT_TRUE(m_session->SetPanel(PanelField::Brightness, 30));
    ASSERT_TRUE(m_session->SetPanelOnKeyboard({&m_keyboard, false}, PanelField::Brightness, 20).value());
    EXPECT_EQ(m_keyboard.memory().lightBrightness(), 20);
    EXPECT_EQ(m_session->working().lightBrightness(), 30);

    ASSERT_TRUE(m_session->Save({&m_keyboard, false}));
    EXPECT_EQ(m_keyboard.memory().lightBrightness(), 30);
}

// Only the lighting section goes out, and keymap.bin is stored as a save stores it.
TEST_F(OutsideChangeTest, OnlyTheSectionThatDiffersIsSentAndKeymapBinFollows)
{
    const auto set = m_session->SetPanelOnKeyboard({&m_keyboard, false}, PanelField::Speed, 2);
    ASSERT_TRUE(set.has_value() && set->ok());
    ASSERT_EQ(set->sent.size(), 1u);
    EXPECT_EQ(set->sent[0].kind, SectionKind::Lighting);
    EXPECT_EQ(set->keymap, FileWrite::Written);
    EXPECT_EQ(KeymapFile().lightSpeed(), 2);
    EXPECT_FALSE(m_session->HasUnsavedChanges());

    // The same value again sends nothing.
    const auto again = m_session->SetPanelOnKeyboard({&m_keyboard, false}, PanelField::Speed, 2);
    ASSERT_TRUE(again.has_value() && again->ok());
    EXPECT_TRUE(again->sent.empty());
}

// The keyboard keeps Win lock in its enable bits: a client's Win lock leaves the
// window with nothing to save, and the keyboard with the left Windows key's bit cleared.
TEST_F(OutsideChangeTest, WinLockFromOutsideLeavesNothingUnsaved)
{
    ASSERT_EQ(m_keyboard.memory().keyEnableBits()[1] & 0x01, 0x01);
    ASSERT_TRUE(m_session->SetPanelOnKeyboard({&m_keyboard, false}, PanelField::WinLock, 1).value());
    EXPECT_EQ(m_keyboard.memory().keyEnableBits()[1] & 0x01, 0x00);
    EXPECT_EQ(m_session->working().winLock(), 1);
    EXPECT_FALSE(m_session->HasUnsavedChanges());
}

// A refused or failed change leaves the window's data, the shadow and keymap.bin as they were.
TEST_F(OutsideChangeTest, ARefusedOrFailedChangeChangesNothing)
{
    ASSERT_TRUE(m_session->SetPanel(PanelField::Effect, kWave));
    const DeviceConfig working = m_session->working();
    const DeviceConfig shadow = m_session->shadow();
    const DeviceConfig onFile = KeymapFile();

    EXPECT_FALSE(m_session->SetPanelOnKeyboard({&m_keyboard, false}, PanelField::Brightness, 51).has_value());
    EXPECT_EQ(m_session->SetPanelOnKeyboard({nullptr, false}, PanelField::Brightness, 20)->error, SessionError::NoKeyboard);
    EXPECT_EQ(m_session->SetPanelOnKeyboard({&m_keyboard, true}, PanelField::Brightness, 20)->error,
              SessionError::Reconnecting);
    Faults faults;
    faults.disappearAfterTransfers = 0;
    m_keyboard.setFaults(faults);
    EXPECT_EQ(m_session->SetPanelOnKeyboard({&m_keyboard, false}, PanelField::Brightness, 20)->error,
              SessionError::KeyboardStopped);

    EXPECT_EQ(m_session->working(), working);
    EXPECT_EQ(m_session->shadow(), shadow);
    EXPECT_EQ(KeymapFile(), onFile);
}

// The key assignment a `varkelctl key` command line makes.
KeyEditResult KeyCommand(std::vector<std::string> words)
{
    const cli::ParseResult parsed = cli::ParseCommandLine(words);
    EXPECT_TRUE(parsed) << parsed.error;
    KeyEditResult result = parsed.invocation.key.result;
    result.keyEnabled = true;
    return result;
}

std::vector<uint8_t> Entry(const DeviceConfig& config, int keyPosition)
{
    const auto entry = config.keyMapEntry(SlotOfKey(keyPosition));
    return {entry.begin(), entry.end()};
}

// Any change runs apart from the unsaved edits, merged by key: the key the
// user assigned keeps the user's entry and record, a key only the client
// changed shows the client's, and the window's save sends the user's on top.
TEST_F(OutsideChangeTest, AKeyTheUserAssignedKeepsItsEntryAndRecordAndOthersTakeTheClients)
{
    const KeyEditResult usersA = KeyCommand({"key", "A", "action", "program", "/usr/bin/true"});
    const KeyEditResult clientsA = KeyCommand({"key", "A", "single", "E"});
    const KeyEditResult clientsC = KeyCommand({"key", "C", "single", "D"});
    const int a = usersA.keyPosition;
    const int c = clientsC.keyPosition;
    const std::vector<uint8_t> factoryA = Entry(m_keyboard.memory(), a);
    ASSERT_TRUE(m_session->AssignKey(usersA));
    const std::vector<uint8_t> userEntryA = Entry(m_session->working(), a);
    const KeyAssignment userRecordA = m_session->records()[static_cast<std::size_t>(a)];
    ASSERT_NE(userEntryA, factoryA);

    SequenceResult sent;
    m_session->RunApartFromEdits([&] {
        ASSERT_TRUE(m_session->AssignKey(clientsA));
        ASSERT_TRUE(m_session->AssignKey(clientsC));
        sent = m_session->Save({&m_keyboard, false});
    });
    ASSERT_TRUE(sent);
    const std::vector<uint8_t> clientEntryA = Entry(m_keyboard.memory(), a);
    const std::vector<uint8_t> clientEntryC = Entry(m_keyboard.memory(), c);
    EXPECT_NE(clientEntryA, factoryA);
    EXPECT_NE(clientEntryA, userEntryA);
    EXPECT_EQ(Entry(m_session->shadow(), a), clientEntryA);
    EXPECT_EQ(Entry(m_session->working(), a), userEntryA);
    EXPECT_EQ(m_session->records()[static_cast<std::size_t>(a)], userRecordA);
    EXPECT_EQ(Entry(m_session->working(), c), clientEntryC);
    EXPECT_EQ(m_session->records()[static_cast<std::size_t>(c)], m_session->shadowRecords()[static_cast<std::size_t>(c)]);
    // keymap.bin holds what the keyboard holds, as a save stores it.
    DeviceConfig onFile = KeymapFile();
    EXPECT_EQ(Entry(onFile, a), clientEntryA);
    EXPECT_EQ(Entry(onFile, c), clientEntryC);

    ASSERT_TRUE(m_session->Save({&m_keyboard, false}));
    EXPECT_EQ(Entry(m_keyboard.memory(), a), userEntryA);
    EXPECT_EQ(Entry(m_keyboard.memory(), c), clientEntryC);
    EXPECT_FALSE(m_session->HasUnsavedChanges());
    EXPECT_TRUE(m_keyboard.violations().empty());
}

// A macro table change the keyboard did not take is not kept: the table and
// the image stay as they were, and the user's unsaved edit too.
TEST_F(OutsideChangeTest, AMacroChangeTheKeyboardDidNotTakeIsDropped)
{
    ASSERT_TRUE(m_session->SetPanel(PanelField::Effect, kWave));
    const DeviceConfig working = m_session->working();
    const MacroTable macros = m_session->savedMacros();
    Faults faults;
    faults.disappearAfterTransfers = 0;
    SequenceResult sent;
    m_session->RunApartFromEdits([&] {
        WorkingMacroTable table(m_session->savedMacros());
        ASSERT_EQ(AddMacro(table, u"m1", nullptr), MacroEdit::Done);
        (void)m_session->CommitMacros(ChangeOf(table));
        ASSERT_EQ(MacroNames(m_session->savedMacros()).size(), 1u);
        m_keyboard.setFaults(faults);
        sent = m_session->Save({&m_keyboard, false});
    });
    EXPECT_EQ(sent.error, SessionError::KeyboardStopped);
    EXPECT_EQ(m_session->savedMacros(), macros);
    EXPECT_TRUE(MacroNames(m_session->savedMacros()).empty());
    EXPECT_EQ(m_session->working(), working);
}

// The checked setting of `varkelctl set` and of the bus: codes and messages.
TEST(PanelSettingCheck, CodesAndMessages)
{
    struct Case {
        const char* word;
        const char* value;
        PanelField field;
        int code; // -1: refused with `error`
        const char* error;
    };
    const Case cases[] = {
        {"brightness", "20", PanelField::Brightness, 20, ""},
        {"effect", "wave", PanelField::Effect, 3, ""},
        {"effect", "波浪", PanelField::Effect, 3, ""},
        {"gamemode", "on", PanelField::GameMode, 1, ""},
        {"response", "6", PanelField::ResponseTime, 3, ""},
        {"brightness", "51", PanelField::Brightness, -1, "set brightness: '51' is out of range; allowed: 0..50"},
        {"direction", "up", PanelField::Direction, -1,
         "set direction: 'up' is not allowed; allowed: left | right | top | bottom"},
        {"response", "3", PanelField::ResponseTime, -1,
         "set response: '3' is not a response time; allowed (ms): 2 | 4 | 6 | 8 | 10 | 12 | 14 | 16 | 18 | 20"},
        {"colour", "1", PanelField::Effect, -1,
         "unknown field 'colour'; fields: effect, speed, brightness, direction, gamemode, winlock, response, rate"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.word) + " " + c.value);
        const PanelSettingCheck check = CheckPanelSetting(c.word, c.value);
        if (c.code < 0) {
            EXPECT_FALSE(check);
            EXPECT_EQ(check.error, c.error);
        } else {
            ASSERT_TRUE(check) << check.error;
            EXPECT_EQ(check.setting.field, c.field);
            EXPECT_EQ(check.setting.value, c.code);
        }
    }
}

} // namespace
