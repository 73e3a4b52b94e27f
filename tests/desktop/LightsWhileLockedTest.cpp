// The keyboard dark while the screen is locked, and whole again after a
// suspend: logind (python3-dbusmock's template) on a private bus given as the
// system bus, the screensavers on a private session bus, an editing session
// against the simulated keyboard. Each signal comes from the mocks as the
// desktop sends it.

#include "desktop/DarkRecord.h"
#include "desktop/LightsWhileLocked.h"
#include "desktop/ScreenLockWatch.h"

#include "DbusMock.h"
#include "PrivateBus.h"
#include "config/FileIo.h"
#include "device/EventReader.h"
#include "device/SimulatedKeyboard.h"
#include "device/link/QtSupport.h"
#include "session/PanelFields.h"
#include "support/TempFolder.h"

#include <QDBusConnection>
#include <QDBusMessage>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <unistd.h>

using namespace varkel;
using namespace varkel::test;

namespace {

// The session path ends in c1, the id AddSession creates in SetUp and the one XDG_SESSION_ID
// names.
const QString kLogind = QStringLiteral("org.freedesktop.login1");
const QString kLogindPath = QStringLiteral("/org/freedesktop/login1");
const QString kSessionPath = QStringLiteral("/org/freedesktop/login1/session/c1");
const QString kSessionInterface = QStringLiteral("org.freedesktop.login1.Session");
const QString kMockInterface = QStringLiteral("org.freedesktop.DBus.Mock");
const QString kFdoSaver = QStringLiteral("org.freedesktop.ScreenSaver");
const QString kGnomeSaver = QStringLiteral("org.gnome.ScreenSaver");

// Stored in the keyboard's memory in SetUp and expected back after every unlock; being nonzero, it
// can never be mistaken for the dark value 0.
constexpr uint8_t kLitBrightness = 37;

// Reads the whole file as bytes; a file that cannot be opened gives an empty string.
std::string ReadText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

class LightsWhileLockedTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        EnsureApplication();
        if (!DbusMockAvailable())
            GTEST_SKIP() << "python3-dbusmock is missing (package python3-dbusmock): no logind or screensaver to mock";
        m_systemBus = std::make_unique<PrivateBus>();
        m_sessionBus = std::make_unique<PrivateBus>();
        // An empty address means no dbus-daemon could start, so the test is skipped instead of
        // failing.
        if (m_systemBus->address().isEmpty() || m_sessionBus->address().isEmpty())
            GTEST_SKIP() << "dbus-daemon is missing (package dbus-daemon): no private bus";
        // Qt hands back an existing connection when a name is reused, so each test numbers its
        // pair of names from this counter; the session name reuses the system one's number.
        static int serial = 0;
        m_systemName = QStringLiteral("lock-system-%1").arg(++serial);
        m_sessionName = QStringLiteral("lock-session-%1").arg(serial);
        m_system = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(m_systemBus->address(), m_systemName));
        m_session = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(m_sessionBus->address(), m_sessionName));
        ASSERT_TRUE(m_system->isConnected());
        ASSERT_TRUE(m_session->isConnected());

        // logind with this process's session, c1.
        m_logind = std::make_unique<DbusMock>(m_systemBus->address(), true, QStringList {"--template", "logind"});
        // The mock's name must be up before AddSession is called on it.
        ASSERT_TRUE(DbusMock::WaitForName(*m_system, kLogind));
        // Adds session c1 on seat0 for this process's uid, marked active, so the session the watch
        // looks up is one the mock knows.
        const QDBusMessage added = CallMock(*m_system, kLogind, kLogindPath, kMockInterface, QStringLiteral("AddSession"),
                                            {QStringLiteral("c1"), QStringLiteral("seat0"), static_cast<uint>(::getuid()),
                                             QStringLiteral("tester"), true});
        ASSERT_EQ(added.type(), QDBusMessage::ReplyMessage) << added.errorMessage().toStdString();
        // The watch takes its session from here; the first test checks that it resolves to
        // kSessionPath.
        qputenv("XDG_SESSION_ID", "c1");

        // Factory settings with brightness 37 go into the simulated keyboard, so every test starts
        // lit at kLitBrightness.
        DeviceConfig lit = SimulatedKeyboard::FactorySettings();
        StorePanelValue(lit, PanelField::Brightness, kLitBrightness);
        m_keyboard.setMemory(lit);
    }
    // Teardown runs in reverse: the lights and the watch go first, then the reader stops, then the
    // mocks exit while their buses still run, then the connection objects are dropped before their
    // names are, and the daemons stop last.
    void TearDown() override
    {
        m_lights.reset();
        m_watch.reset();
        if (m_reader)
            m_reader->stop();
        m_logind.reset();
        m_savers.clear();
        m_system.reset();
        m_session.reset();
        QDBusConnection::disconnectFromBus(m_systemName);
        QDBusConnection::disconnectFromBus(m_sessionName);
        m_systemBus.reset();
        m_sessionBus.reset();
    }

    // Both screensavers: GNOME's template and the freedesktop interface.
    void StartScreenSavers()
    {
        // GNOME's screensaver comes from a template; the freedesktop one is a bare mock named by
        // bus name, path and interface, so its GetActive has to be added by hand.
        m_savers.push_back(std::make_unique<DbusMock>(m_sessionBus->address(), false, QStringList {"--template", "gnome_screensaver"}));
        m_savers.push_back(std::make_unique<DbusMock>(m_sessionBus->address(), false,
                                                      QStringList {kFdoSaver, QStringLiteral("/org/freedesktop/ScreenSaver"), kFdoSaver}));
        ASSERT_TRUE(DbusMock::WaitForName(*m_session, kGnomeSaver));
        ASSERT_TRUE(DbusMock::WaitForName(*m_session, kFdoSaver));
        // GetActive takes nothing and returns "b" with False, so the watch's first question finds
        // the screen unlocked.
        const QDBusMessage added =
            CallMock(*m_session, kFdoSaver, QStringLiteral("/org/freedesktop/ScreenSaver"), kMockInterface, QStringLiteral("AddMethod"),
                     {kFdoSaver, QStringLiteral("GetActive"), QString(), QStringLiteral("b"), QStringLiteral("ret = False")});
        ASSERT_EQ(added.type(), QDBusMessage::ReplyMessage) << added.errorMessage().toStdString();
    }

    // The tool's start: the session reads the keyboard, the watch asks the
    // desktop, and the lights deal with a record left behind.
    void StartTool()
    {
        // The keymap and macro files live in the temp folder, so a leftover dark record there
        // belongs to this test alone.
        m_editing = std::make_unique<EditSession>(
            EditSession::Files {m_folder.file("keymap.bin"), m_folder.file("MacroDefine.bin")}, KeymapTiming::AtEachEdit);
        (void)m_editing->Open();
        // The reader runs against the simulated keyboard before StartupRead reads the keyboard's
        // state into the session.
        m_reader = std::make_unique<EventReader>(m_keyboard, m_editing->ackFlag(), nullptr);
        m_reader->start();
        ASSERT_TRUE(m_editing->StartupRead(m_keyboard));
        (void)m_editing->AfterRead(nullptr);

        LightsWhileLocked::Owner owner;
        // The keyboard callback always hands out the simulated command channel, busy always
        // reports false, and each change the lights report adds one to m_shown.
        owner.keyboard = [this] { return KeyboardAccess {&m_keyboard.commandChannel(), false}; };
        owner.busy = [] { return false; };
        owner.changed = [this] { ++m_shown; };
        m_lights = std::make_unique<LightsWhileLocked>(*m_editing, std::move(owner), m_folder.path());
        // The lambda reads m_followLock when called, so a test that sets m_followLock before
        // StartTool decides whether locks are followed.
        m_lights->SetEnabled([this] { return m_followLock; });
        QObject::connect(m_lights.get(), &LightsWhileLocked::problem, [this](const QString& text) { m_problems << text; });
        QObject::connect(m_lights.get(), &LightsWhileLocked::followingDue, [this] { ++m_followingDue; });
        m_watch = std::make_unique<ScreenLockWatch>(*m_system, *m_session);
        // The lights are attached before Start, so the watch's first state already reaches them.
        m_lights->Watch(*m_watch);
        m_watch->Start();
        // KeyboardReady waits until the watch knows the lock state; the leftover-record tests rely
        // on that state being settled when the record is dealt with.
        ASSERT_TRUE(ProcessEventsUntil([this] { return m_watch->known(); }));
        m_lights->KeyboardReady();
    }

    uint8_t KeyboardBrightness() const { return m_keyboard.memory().lightBrightness(); }
    std::string RecordPath() const { return m_folder.file(kDarkRecordFileName); }
    bool RecordThere() const { return std::filesystem::exists(RecordPath()); }
    // All waits give up after 10 s, and a false result fails the ASSERT wrapped around it.
    bool Wait(const std::function<bool()>& done) { return ProcessEventsUntil(done, std::chrono::seconds(10)); }

    // Lock, Unlock and SetLockedHint go to session c1 on the mock, which then signals what logind
    // would for that call.
    void CallSession(const char* method, const QList<QVariant>& arguments = {})
    {
        const QDBusMessage reply = CallMock(*m_system, kLogind, kSessionPath, kSessionInterface, QString::fromLatin1(method), arguments);
        ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << method << ": " << reply.errorMessage().toStdString();
    }
    // EmitSignal takes the interface, the signal name, the signature "b" and the arguments packed
    // in a list, and sends ActiveChanged as the screensaver would.
    void EmitFdoActive(bool active)
    {
        const QDBusMessage reply =
            CallMock(*m_session, kFdoSaver, QStringLiteral("/org/freedesktop/ScreenSaver"), kMockInterface, QStringLiteral("EmitSignal"),
                     {kFdoSaver, QStringLiteral("ActiveChanged"), QStringLiteral("b"), QVariant::fromValue(QVariantList {active})});
        ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
    }
    // The GNOME template keeps its own state, so SetActive is called on the real interface and the
    // template emits the change itself.
    void SetGnomeActive(bool active)
    {
        const QDBusMessage reply = CallMock(*m_session, kGnomeSaver, QStringLiteral("/org/gnome/ScreenSaver"), kGnomeSaver,
                                            QStringLiteral("SetActive"), {active});
        ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
    }
    // PrepareForSleep with false is what logind sends once the machine wakes from a suspend.
    void EmitResume()
    {
        const QDBusMessage reply =
            CallMock(*m_system, kLogind, kLogindPath, kMockInterface, QStringLiteral("EmitSignal"),
                     {QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("PrepareForSleep"), QStringLiteral("b"),
                      QVariant::fromValue(QVariantList {false})});
        ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
    }

    // Replaces any record on disk with the given text, so a test can set up what a killed run left
    // behind.
    void WriteRecord(const std::string& text) { std::ofstream(RecordPath(), std::ios::binary) << text; }

    std::unique_ptr<PrivateBus> m_systemBus;
    std::unique_ptr<PrivateBus> m_sessionBus;
    QString m_systemName;
    QString m_sessionName;
    std::unique_ptr<QDBusConnection> m_system;
    std::unique_ptr<QDBusConnection> m_session;
    std::unique_ptr<DbusMock> m_logind;
    std::vector<std::unique_ptr<DbusMock>> m_savers;
    TempFolder m_folder;
    SimulatedKeyboard m_keyboard;
    std::unique_ptr<EditSession> m_editing;
    std::unique_ptr<EventReader> m_reader;
    std::unique_ptr<ScreenLockWatch> m_watch;
    std::unique_ptr<LightsWhileLocked> m_lights;
    // On by default; only the test that checks the switch turns it off.
    bool m_followLock = true;
    // Counts calls of the owner's changed callback; it must stay 0 while locks are not followed.
    int m_shown = 0;
    // Counts followingDue signals; a resume must raise it to exactly 1.
    int m_followingDue = 0;
    QStringList m_problems;
};

TEST_F(LightsWhileLockedTest, EachLockSignalDarkensTheKeyboardAndItsUnlockBringsTheBrightnessBack)
{
    ASSERT_NO_FATAL_FAILURE(StartScreenSavers());
    ASSERT_NO_FATAL_FAILURE(StartTool());
    ASSERT_FALSE(m_watch->locked());
    ASSERT_EQ(m_watch->sessionPath(), kSessionPath);

    struct Source {
        const char* name;
        std::function<void(bool locked)> tell;
    };
    // Four ways the desktop tells of a lock; each must darken the keyboard and restore it on its
    // own.
    const Source sources[] = {
        {"logind Lock/Unlock", [this](bool locked) { CallSession(locked ? "Lock" : "Unlock"); }},
        {"logind LockedHint", [this](bool locked) { CallSession("SetLockedHint", {locked}); }},
        {"org.freedesktop.ScreenSaver", [this](bool locked) { EmitFdoActive(locked); }},
        {"org.gnome.ScreenSaver", [this](bool locked) { SetGnomeActive(locked); }},
    };
    // The sources run one after another on the same tool, so each lock starts from the lit,
    // record-free state the previous unlock left.
    for (const Source& source : sources) {
        // Names the source in any failure inside this round.
        SCOPED_TRACE(source.name);
        source.tell(true);
        ASSERT_TRUE(Wait([this] { return KeyboardBrightness() == 0; }));
        // The brightness to put back was on disk before the keyboard went dark.
        EXPECT_EQ(ParseDarkRecord(ReadText(RecordPath())), kLitBrightness);
        // While dark, the shadow holds brightness 0, matching what the keyboard now has.
        EXPECT_EQ(PanelValue(m_editing->shadow(), PanelField::Brightness), 0);

        source.tell(false);
        ASSERT_TRUE(Wait([this] { return KeyboardBrightness() == kLitBrightness; }));
        // Putting the brightness back removes the record, so a later start finds nothing to
        // restore.
        EXPECT_FALSE(RecordThere());
        EXPECT_EQ(PanelValue(m_editing->working(), PanelField::Brightness), kLitBrightness);
    }
    EXPECT_TRUE(m_problems.isEmpty()) << m_problems.join(QLatin1Char('\n')).toStdString();
    // The simulated keyboard logs commands that break its protocol; none may occur across the four
    // rounds.
    EXPECT_TRUE(m_keyboard.violations().empty());
}

TEST_F(LightsWhileLockedTest, WithFollowLockOffALockChangesNothing)
{
    m_followLock = false;
    ASSERT_NO_FATAL_FAILURE(StartTool());
    CallSession("Lock");
    // The watch still sees the lock; only the keyboard and the record must stay untouched.
    ASSERT_TRUE(Wait([this] { return m_watch->locked(); }));
    // Lets any queued reaction to the lock run before the brightness is checked.
    QCoreApplication::processEvents();
    EXPECT_EQ(KeyboardBrightness(), kLitBrightness);
    EXPECT_FALSE(RecordThere());
    CallSession("Unlock");
    ASSERT_TRUE(Wait([this] { return !m_watch->locked(); }));
    EXPECT_EQ(KeyboardBrightness(), kLitBrightness);
    // The owner's changed callback never fired, so neither the lock nor the unlock was acted on.
    EXPECT_EQ(m_shown, 0);
}

// A run killed while dark: the keyboard holds 0 and the record the brightness
// of before. The next start puts it back, once the screen is unlocked.
class LeftOverRecordTest : public LightsWhileLockedTest, public ::testing::WithParamInterface<bool> { };

// The keyboard starts at 0 with a record of 24; with the parameter true, the locked hint is set
// before the tool starts, so the watch's first answer is locked.
TEST_P(LeftOverRecordTest, IsPutBackOnceTheScreenIsUnlocked)
{
    const bool lockedAtStart = GetParam();
    DeviceConfig dark = m_keyboard.memory();
    StorePanelValue(dark, PanelField::Brightness, 0);
    m_keyboard.setMemory(dark);
    WriteRecord(DarkRecordText(24));
    if (lockedAtStart)
        CallSession("SetLockedHint", {true});

    ASSERT_NO_FATAL_FAILURE(StartTool());
    QCoreApplication::processEvents();
    if (lockedAtStart) {
        // Still locked: it stays dark, and the record waits for the unlock.
        EXPECT_TRUE(m_watch->locked());
        EXPECT_EQ(KeyboardBrightness(), 0);
        // While locked, the record still holds 24 and the keyboard stays at 0.
        EXPECT_EQ(ParseDarkRecord(ReadText(RecordPath())), 24);
        CallSession("SetLockedHint", {false});
    }
    // In both cases the keyboard ends at 24 from the record, not at the 37 of SetUp.
    ASSERT_TRUE(Wait([this] { return KeyboardBrightness() == 24; }));
    EXPECT_FALSE(RecordThere());
    EXPECT_TRUE(m_problems.isEmpty());
}

// Each run is named Locked or Unlocked after its parameter.
INSTANTIATE_TEST_SUITE_P(AtStart, LeftOverRecordTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Locked" : "Unlocked"; });

TEST_F(LightsWhileLockedTest, AGarbledRecordIsToldOfAndRemovedAndNothingElseChanges)
{
    // "lots" is no number, so the record cannot be read.
    WriteRecord("version 1\nbrightness lots\n");
    ASSERT_NO_FATAL_FAILURE(StartTool());
    EXPECT_FALSE(RecordThere());
    // Exactly one problem is reported, it names the record's path, the file is deleted and the
    // brightness stays at 37.
    ASSERT_EQ(m_problems.size(), 1);
    EXPECT_TRUE(m_problems.front().contains(QString::fromStdString(RecordPath())));
    EXPECT_EQ(KeyboardBrightness(), kLitBrightness);
}

TEST_F(LightsWhileLockedTest, AfterResumeTheKeyboardGetsBackWhatItForgotAndFollowingIsDue)
{
    ASSERT_NO_FATAL_FAILURE(StartTool());
    const DeviceConfig saved = m_editing->shadow();
    // The keyboard lost power during the suspend: its lighting is back at the factory's.
    DeviceConfig forgot = saved;
    const DeviceConfig factory = SimulatedKeyboard::FactorySettings();
    // Only lighting sections take the factory values; every other section keeps what the session
    // saved.
    for (const Section& section : Sections()) {
        if (section.kind == SectionKind::Lighting)
            CopySection(factory, forgot, section);
    }
    // Guards the test: had the factory lighting matched the saved one, the resume would have
    // nothing to put back.
    ASSERT_NE(forgot, saved);
    m_keyboard.setMemory(forgot);

    EmitResume();
    // A single resume leads to one followingDue, and by then the keyboard and the shadow both
    // match what the session held before.
    ASSERT_TRUE(Wait([this] { return m_followingDue == 1; }));
    EXPECT_EQ(m_keyboard.memory(), saved);
    EXPECT_EQ(m_editing->shadow(), saved);
    EXPECT_TRUE(m_keyboard.violations().empty());
}

// What a resume sends: the sections the keyboard forgot, nothing more.
TEST_F(LightsWhileLockedTest, PutBackAfterPowerLossSendsOnlyTheSectionsThatDiffer)
{
    ASSERT_NO_FATAL_FAILURE(StartTool());
    const DeviceConfig saved = m_editing->shadow();
    // With the keyboard already matching the shadow, nothing is sent.
    SequenceResult same = m_editing->PutBackAfterPowerLoss({&m_keyboard.commandChannel(), false});
    ASSERT_TRUE(same.ok());
    EXPECT_TRUE(same.sent.empty());

    DeviceConfig forgot = saved;
    // Flipping 0 to 1 and anything else to 0 always makes game mode differ, whatever the saved
    // value.
    forgot.setGameMode(saved.gameMode() == 0 ? 1 : 0);
    forgot.setLightBrightness(5);
    m_keyboard.setMemory(forgot);
    SequenceResult put = m_editing->PutBackAfterPowerLoss({&m_keyboard.commandChannel(), false});
    ASSERT_TRUE(put.ok());
    std::vector<SectionKind> kinds;
    for (const Section& section : put.sent)
        kinds.push_back(section.kind);
    // Only the two changed sections are sent, lighting first and game mode second, and the
    // keyboard ends equal to the saved state.
    EXPECT_EQ(kinds, (std::vector<SectionKind> {SectionKind::Lighting, SectionKind::GameMode}));
    EXPECT_EQ(m_keyboard.memory(), saved);

    // Without the keyboard nothing is read and nothing changes.
    const SequenceResult none = m_editing->PutBackAfterPowerLoss({});
    // An empty access has no keyboard, so the call fails with NoKeyboard.
    EXPECT_EQ(none.error, SessionError::NoKeyboard);
}

TEST_F(LightsWhileLockedTest, TheWindowsUnsavedEditStaysApartWhileDarkAndAfter)
{
    ASSERT_NO_FATAL_FAILURE(StartTool());
    const uint8_t effectOnKeyboard = m_keyboard.memory().lightEffect();
    // The wave effect goes into the working copy only; the keyboard keeps its own effect.
    ASSERT_TRUE(m_editing->SetPanel(PanelField::Effect, panel::kWaveEffect));
    ASSERT_NE(effectOnKeyboard, panel::kWaveEffect);

    CallSession("Lock");
    ASSERT_TRUE(Wait([this] { return KeyboardBrightness() == 0; }));
    // Going dark changes the keyboard's brightness alone and does not write the unsaved effect.
    EXPECT_EQ(m_keyboard.memory().lightEffect(), effectOnKeyboard);
    EXPECT_EQ(PanelValue(m_editing->working(), PanelField::Effect), panel::kWaveEffect);

    CallSession("Unlock");
    ASSERT_TRUE(Wait([this] { return KeyboardBrightness() == kLitBrightness; }));
    EXPECT_EQ(m_keyboard.memory().lightEffect(), effectOnKeyboard);
    // After the unlock the working copy still holds the wave effect, with brightness back at 37.
    EXPECT_EQ(PanelValue(m_editing->working(), PanelField::Effect), panel::kWaveEffect);
    EXPECT_EQ(PanelValue(m_editing->working(), PanelField::Brightness), kLitBrightness);
    // The edit is still unsaved, so the lock and unlock neither saved it nor threw it away.
    EXPECT_TRUE(m_editing->HasUnsavedChanges());
}

} // namespace
