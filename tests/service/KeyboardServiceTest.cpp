// The bus service in process, on a private session bus, over an editing
// session against the simulated keyboard: what a client reads and sets, the
// messages of bad calls, the window's unsaved edits kept apart, the signals,
// the caller check and the activation of the running tool.

#include "service/KeyboardService.h"

#include "PrivateBus.h"
#include "cli/CtlCommand.h"
#include "config/KeyLayout.h"
#include "config/ProfileFolder.h"
#include "config/SettingsFiles.h"
#include "device/EventReader.h"
#include "device/SimulatedKeyboard.h"
#include "device/link/QtSupport.h"
#include "macro/MacroFile.h"
#include "macro/MacroRecord.h"
#include "session/KeyNames.h"
#include "session/PanelFields.h"
#include "support/TempFolder.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <tuple>
#include <unistd.h>

using namespace varkel;
using namespace varkel::test;

namespace {

// Creates the one QCoreApplication that Qt D-Bus needs before any connection is made. The argument
// count and array are static because QCoreApplication keeps references to them for its whole
// lifetime, so they must outlive every test.
void EnsureApplication()
{
    static int argc = 1;
    static char name[] = "service_tests";
    static char* argv[] = {name, nullptr};
    // Only the first SetUp creates the application. Later tests reuse it, and it is never deleted.
    if (!QCoreApplication::instance())
        new QCoreApplication(argc, argv);
}

using test::ProcessEventsUntil;

// Counts the service's signals as a client receives them.
class SignalRecorder final : public QObject {
    Q_OBJECT
public:
    // Incremented once for each ConfigurationChanged signal that reaches the client, so a test can
    // wait until the count reaches a given number.
    int changes = 0;
    // The values in the order they arrived, so a test checks both how many signals came and their
    // sequence.
    std::vector<bool> presence;
public slots:
    void ConfigurationChanged() { ++changes; }
    void KeyboardPresenceChanged(bool present) { presence.push_back(present); }
};

// Each test gets a fresh private bus, temp folder and simulated keyboard. There is an edit session
// read from that keyboard, plus two separate bus connections. The service itself is created only
// when a test calls Serve, so a test can prepare profiles or macros first.
class KeyboardServiceTest : public ::testing::Test {
protected:
    // The order matters. The application comes first, then the session is opened and read from the
    // keyboard, and only then are the connections made. A test that calls Serve therefore always
    // finds a session already holding the keyboard's state.
    void SetUp() override
    {
        EnsureApplication();
        // An empty address means no dbus-daemon could be started. The test is skipped rather than
        // failed.
        if (m_bus.address().isEmpty())
            GTEST_SKIP() << "dbus-daemon is missing (package dbus-daemon): no private bus to serve on";
        // The session works on keymap.bin and MacroDefine.bin inside the temp folder, so no test
        // touches the user's files. Open's result is deliberately discarded.
        m_session = std::make_unique<EditSession>(
            EditSession::Files {m_folder.file("keymap.bin"), m_folder.file("MacroDefine.bin")}, KeymapTiming::AtEachEdit);
        (void)m_session->Open();
        // The reader gets the keyboard and the session's ack flag, and is running before the
        // startup read. TearDown stops it.
        m_reader = std::make_unique<EventReader>(m_keyboard, m_session->ackFlag(), nullptr);
        m_reader->start();
        // After this read, the session's copies hold the simulated keyboard's factory settings.
        // The tests rely on these, for example brightness 50 and effect 1.
        ASSERT_TRUE(m_session->StartupRead(m_keyboard));
        (void)m_session->AfterRead(nullptr);

        // The service and the client use two distinct connections. Every call therefore goes
        // through the daemon, and the caller check sees a real unique name and uid.
        m_serviceBus = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(m_bus.address(), QStringLiteral("service")));
        m_clientBus = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(m_bus.address(), QStringLiteral("client")));
        ASSERT_TRUE(m_serviceBus->isConnected());
        ASSERT_TRUE(m_clientBus->isConnected());
    }
    // The service is destroyed first, while its connection still exists. The connections are then
    // dropped by name. connectToBus returns an existing connection when the name is already
    // registered, so without disconnectFromBus the next test would get a connection to the
    // previous test's bus.
    void TearDown() override
    {
        m_service.reset();
        // The reader is null when SetUp skipped or failed before creating it.
        if (m_reader)
            m_reader->stop();
        m_serviceBus.reset();
        m_clientBus.reset();
        QDBusConnection::disconnectFromBus(QStringLiteral("service"));
        QDBusConnection::disconnectFromBus(QStringLiteral("client"));
    }

    // The service as the window sets it up, serving the user running the test
    // unless another uid is given as the owner's.
    void Serve(std::optional<uint32_t> ownerUid = std::nullopt)
    {
        // Each callback reads the fixture's fields when it is called, not when Serve runs. A test
        // can therefore change m_keyboardAccess, m_busy or m_editing after Serve, and the service
        // sees the new value on its next call.
        KeyboardService::Owner owner;
        owner.keyboard = [this] { return m_keyboardAccess; };
        owner.busy = [this] { return m_busy; };
        owner.editing = [this] { return m_editing; };
        owner.changed = [this] { ++m_shown; };
        owner.activate = [this] { ++m_activated; };
        // Profiles live in the temp folder under the same folder name the tool uses.
        owner.profileFolder = m_folder.file(kProfileFolderName);
        // The bus's real answer about the caller, against the owner's uid.
        CallerCheck callers(ownerUid.value_or(static_cast<uint32_t>(::getuid())), KeyboardService::UidOnBus(*m_serviceBus));
        // The service holds the session by reference. m_service is declared after m_session and
        // reset first in TearDown, so the session always outlives it.
        m_service = std::make_unique<KeyboardService>(*m_session, std::move(owner), std::move(callers));
        // Any result other than Registered aborts the test, because every later call would have
        // nothing to reach.
        ASSERT_EQ(m_service->Register(*m_serviceBus), KeyboardService::Registration::Registered);
    }

    // A call from the client, answered while the event loop runs.
    QDBusMessage Call(const QString& method, const QList<QVariant>& arguments = {})
    {
        // Every call targets the service's well-known name, object path and interface, so it
        // exercises the same routing an outside client would use.
        QDBusMessage call = QDBusMessage::createMethodCall(QString::fromLatin1(KeyboardService::kServiceName),
                                                           QString::fromLatin1(KeyboardService::kObjectPath),
                                                           QString::fromLatin1(KeyboardService::kInterface), method);
        call.setArguments(arguments);
        // The service runs in this process and thread, so its reply can only be produced while
        // events are processed here. A blocking call would stall the service. Instead the call is
        // asynchronous, and ProcessEventsUntil runs the loop until the watcher finishes.
        QDBusPendingCallWatcher watcher(m_clientBus->asyncCall(call));
        // EXPECT, not ASSERT, so a timed-out call is reported with its method name and the test
        // still gets a reply to inspect.
        EXPECT_TRUE(ProcessEventsUntil([&] { return watcher.isFinished(); })) << method.toStdString();
        return watcher.reply();
    }
    // The field and the value are passed as the same words varkelctl takes, for example "effect"
    // with "wave" or "5".
    QDBusMessage Set(const char* field, const char* value)
    {
        return Call(QStringLiteral("SetPanelField"), {QString::fromUtf8(field), QString::fromUtf8(value)});
    }
    // An error reply is reported here with its message. The map is then empty, so the caller's
    // checks fail on missing keys rather than crash.
    QVariantMap Configuration()
    {
        const QDBusMessage reply = Call(QStringLiteral("GetConfiguration"));
        EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
        // The map arrives wrapped as a QDBusArgument, so qdbus_cast is needed to turn it into a
        // QVariantMap.
        return qdbus_cast<QVariantMap>(reply.arguments().value(0));
    }
    // Both signals are connected by name with the old-style SLOT macro, so the slot signatures
    // must match the recorder's exactly. Signals are only delivered while events run, so tests
    // wait with ProcessEventsUntil.
    void Listen(SignalRecorder& recorder)
    {
        const QString service = QString::fromLatin1(KeyboardService::kServiceName);
        const QString path = QString::fromLatin1(KeyboardService::kObjectPath);
        const QString interface = QString::fromLatin1(KeyboardService::kInterface);
        ASSERT_TRUE(m_clientBus->connect(service, path, interface, QStringLiteral("ConfigurationChanged"), &recorder,
                                         SLOT(ConfigurationChanged())));
        ASSERT_TRUE(m_clientBus->connect(service, path, interface, QStringLiteral("KeyboardPresenceChanged"), &recorder,
                                         SLOT(KeyboardPresenceChanged(bool))));
    }

    // The private daemon's address is empty when dbus-daemon is not installed.
    PrivateBus m_bus;
    TempFolder m_folder;
    // Its memory, violations and injected faults are what the tests inspect after each call.
    SimulatedKeyboard m_keyboard;
    std::unique_ptr<EventReader> m_reader;
    std::unique_ptr<EditSession> m_session;
    std::unique_ptr<QDBusConnection> m_serviceBus;
    std::unique_ptr<QDBusConnection> m_clientBus;
    std::unique_ptr<KeyboardService> m_service;
    // The cases below show what these two parts mean to the service. A null keyboard gives
    // NoKeyboard, and a keyboard with the flag set gives Busy.
    KeyboardAccess m_keyboardAccess {&m_keyboard, false};
    // When non-empty, every call gets the Busy error, including a RunCommand of "status".
    QString m_busy;
    // When non-empty, only changes are refused, with Busy and this exact text as the message.
    // Reads are still answered.
    QString m_editing;
    // Counts the owner's changed callback, which is made only after a change has succeeded.
    int m_shown = 0;
    int m_activated = 0;
};

// Checks that the exported XML names the interface and a sample of its methods and signals. The
// whole XML is printed on failure.
TEST_F(KeyboardServiceTest, TheInterfaceIsIntrospectableUnderItsName)
{
    Serve();
    QDBusMessage introspect = QDBusMessage::createMethodCall(
        QString::fromLatin1(KeyboardService::kServiceName), QString::fromLatin1(KeyboardService::kObjectPath),
        QStringLiteral("org.freedesktop.DBus.Introspectable"), QStringLiteral("Introspect"));
    QDBusPendingCallWatcher watcher(m_clientBus->asyncCall(introspect));
    ASSERT_TRUE(ProcessEventsUntil([&] { return watcher.isFinished(); }));
    // Introspect answers with the XML as its single string argument.
    const QString xml = watcher.reply().arguments().value(0).toString();
    for (const char* part : {"interface name=\"io.github.varkel.Varkel1\"", "method name=\"GetConfiguration\"",
                             "method name=\"SetPanelField\"", "method name=\"Activate\"", "signal name=\"ConfigurationChanged\"",
                             "signal name=\"KeyboardPresenceChanged\""})
        EXPECT_TRUE(xml.contains(QString::fromLatin1(part))) << part << "\n" << xml.toStdString();
}

TEST_F(KeyboardServiceTest, ReadsWhatTheKeyboardHolds)
{
    // The profile is stored before the service starts, so the configuration's profile list already
    // includes it.
    ASSERT_TRUE(ProfileFolder(m_folder.file(kProfileFolderName)).EnsureExists());
    ASSERT_TRUE(ProfileFolder(m_folder.file(kProfileFolderName)).New(m_session->working(), m_session->records(), "Game"));
    Serve();
    const QVariantMap configuration = Configuration();
    EXPECT_TRUE(configuration.value(QStringLiteral("present")).toBool());
    EXPECT_EQ(configuration.value(QStringLiteral("firmware")).toString(), QStringLiteral("1.0"));
    // The simulated keyboard's factory settings.
    EXPECT_EQ(configuration.value(QStringLiteral("effect")).toInt(), 1);
    EXPECT_EQ(configuration.value(QStringLiteral("brightness")).toInt(), 50);
    EXPECT_EQ(configuration.value(QStringLiteral("direction")).toInt(), 1);
    EXPECT_EQ(configuration.value(QStringLiteral("gamemode")).toInt(), 0);
    EXPECT_EQ(configuration.value(QStringLiteral("rate")).toInt(), 1);
    EXPECT_EQ(configuration.value(QStringLiteral("response")).toInt(), 1);
    EXPECT_EQ(configuration.value(QStringLiteral("profiles")).toStringList(), QStringList {QStringLiteral("Game")});
    EXPECT_TRUE(configuration.value(QStringLiteral("macros")).toStringList().isEmpty());

    // Each key is a map of its own, and nested maps need qdbus_cast at each level.
    const QVariantList keys = qdbus_cast<QVariantList>(configuration.value(QStringLiteral("keys")));
    ASSERT_FALSE(keys.isEmpty());
    bool sawKey20 = false;
    for (const QVariant& key : keys) {
        const QVariantMap entry = qdbus_cast<QVariantMap>(key);
        if (entry.value(QStringLiteral("position")).toInt() != 20)
            continue;
        sawKey20 = true;
        const DeviceConfig memory = m_keyboard.memory();
        // The expected bytes come from the keyboard's memory at the slot SlotOfKey gives for
        // position 20. The service must report the raw entry from that same slot, not from the
        // session's copy.
        const auto expected = memory.keyMapEntry(SlotOfKey(20));
        EXPECT_EQ(entry.value(QStringLiteral("entry")).toByteArray(),
                  QByteArray(reinterpret_cast<const char*>(expected.data()), static_cast<qsizetype>(expected.size())));
        EXPECT_TRUE(entry.value(QStringLiteral("enabled")).toBool());
        EXPECT_FALSE(entry.value(QStringLiteral("name")).toString().isEmpty());
    }
    // Guards against the loop finding no key at position 20 and passing with no check made.
    EXPECT_TRUE(sawKey20);
}

// The configuration comes in the words varkelctl prints: the panel's names of
// the codes, each key's entry described and a macro's events as list rows.
TEST_F(KeyboardServiceTest, ReadsTheConfigurationInWords)
{
    // One saved macro: A pressed, 50 ms, A released (display array: the key's
    // code 0x41; device array: its usage 0x04).
    auto table = std::make_unique<MacroTable>();
    (*table)[0].setName(u"Burst");
    (*table)[0].setLoopCount(3);
    // Only the first four bytes of each event array are written. The rest keep what a new
    // MacroTable holds. The two arrays differ only in the key's code.
    const uint8_t display[] = {0x01, 0x41, 0xb2, 0x41};
    const uint8_t device[] = {0x01, 0x04, 0xb2, 0x04};
    std::ranges::copy(display, (*table)[0].displayEvents().begin());
    std::ranges::copy(device, (*table)[0].deviceEvents().begin());
    (void)m_session->CommitMacros(*table);
    Serve();
    // One set gives a number and the other a name, so both ways of giving a value are accepted.
    ASSERT_EQ(Set("effect", "5").type(), QDBusMessage::ReplyMessage);
    ASSERT_EQ(Set("direction", "bottom").type(), QDBusMessage::ReplyMessage);

    const QVariantMap configuration = Configuration();
    EXPECT_EQ(configuration.value(QStringLiteral("effect")).toInt(), 5);
    EXPECT_EQ(configuration.value(QStringLiteral("effectName")).toString(), QStringLiteral("跑马"));
    // "bottom" goes in as a name and comes back as code 4 together with its name, so the service
    // maps names to codes and back.
    EXPECT_EQ(configuration.value(QStringLiteral("direction")).toInt(), 4);
    EXPECT_EQ(configuration.value(QStringLiteral("directionName")).toString(), QStringLiteral("bottom"));
    // Response was not set, so the factory response 1 is reported as 2 ms.
    EXPECT_EQ(configuration.value(QStringLiteral("responseTimeMs")).toInt(), 2);

    // The factory key map: the A key sends A.
    bool sawA = false;
    // The key is found by its code rather than its position.
    for (const QVariant& key : qdbus_cast<QVariantList>(configuration.value(QStringLiteral("keys")))) {
        const QVariantMap entry = qdbus_cast<QVariantMap>(key);
        if (entry.value(QStringLiteral("virtualKey")).toInt() != 0x41)
            continue;
        sawA = true;
        EXPECT_EQ(entry.value(QStringLiteral("name")).toString(), QStringLiteral("A"));
        EXPECT_EQ(entry.value(QStringLiteral("function")).toString(), QStringLiteral("A"));
        // Not changed, because the key map is still the factory one.
        EXPECT_FALSE(entry.value(QStringLiteral("changed")).toBool());
    }
    EXPECT_TRUE(sawA);

    EXPECT_EQ(configuration.value(QStringLiteral("macros")).toStringList(), QStringList {QStringLiteral("Burst")});
    const QVariantList macros = qdbus_cast<QVariantList>(configuration.value(QStringLiteral("macroDetails")));
    ASSERT_EQ(macros.size(), 1);
    const QVariantMap macro = qdbus_cast<QVariantMap>(macros.front());
    EXPECT_EQ(macro.value(QStringLiteral("name")).toString(), QStringLiteral("Burst"));
    EXPECT_EQ(macro.value(QStringLiteral("loopCount")).toInt(), 3);
    EXPECT_EQ(macro.value(QStringLiteral("slot")).toInt(), 0);
    // A row's key and direction are separated by two spaces, and the delay is shown as "50 ms".
    EXPECT_EQ(macro.value(QStringLiteral("events")).toStringList(),
              (QStringList {QStringLiteral("A  dn"), QStringLiteral("50 ms"), QStringLiteral("A  up")}));
}

// A set must reach three places: the keyboard's memory, keymap.bin, and a ConfigurationChanged
// signal to clients. The owner must also be told, once.
TEST_F(KeyboardServiceTest, ASetReachesTheKeyboardAndKeymapBinAndIsSignalled)
{
    Serve();
    SignalRecorder recorder;
    ASSERT_NO_FATAL_FAILURE(Listen(recorder));
    const QDBusMessage reply = Set("brightness", "20");
    ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
    EXPECT_EQ(m_keyboard.memory().lightBrightness(), 20);
    // The set's transfers left nothing in the simulated keyboard's violations list.
    EXPECT_TRUE(m_keyboard.violations().empty());
    EXPECT_TRUE(ProcessEventsUntil([&] { return m_shown == 1; })); // told once the caller has its answer
    EXPECT_EQ(Configuration().value(QStringLiteral("brightness")).toInt(), 20);
    DeviceConfig onFile;
    KeyAssignmentTable records {};
    // Read means the file exists and was parsed. The file is read back directly, so the check does
    // not depend on the service's own report.
    ASSERT_EQ(LoadKeymapFile(m_folder.file("keymap.bin"), KeymapLoadMode::Full, onFile, records, WhenMissing::Leave),
              LoadStatus::Read);
    EXPECT_EQ(onFile.lightBrightness(), 20);
    // The signal is asynchronous, so the test waits for it instead of checking at once.
    EXPECT_TRUE(ProcessEventsUntil([&] { return recorder.changes == 1; }));

    // The words of varkelctl are taken too.
    ASSERT_EQ(Set("effect", "wave").type(), QDBusMessage::ReplyMessage);
    // "wave" is accepted as effect 3, the same code the next test sets directly.
    EXPECT_EQ(m_keyboard.memory().lightEffect(), 3);
    EXPECT_TRUE(ProcessEventsUntil([&] { return recorder.changes == 2; }));
}

// The example: the user picked 波浪 and has not saved; a client sets
// brightness 20. The keyboard gets brightness 20 with its old effect; the
// window keeps 波浪 and shows brightness 20; the window's save gives both.
TEST_F(KeyboardServiceTest, TheWindowsUnsavedEditStaysApart)
{
    Serve();
    // Changes only the session's working copy, the window's unsaved edit. The keyboard is not
    // touched.
    ASSERT_TRUE(m_session->SetPanel(PanelField::Effect, 3));
    ASSERT_EQ(Set("brightness", "20").type(), QDBusMessage::ReplyMessage);
    EXPECT_EQ(m_keyboard.memory().lightBrightness(), 20);
    // The keyboard keeps its old effect 1, so the client's set carried none of the window's edit.
    EXPECT_EQ(m_keyboard.memory().lightEffect(), 1);
    // GetConfiguration reports the keyboard's state, not the window's edit.
    EXPECT_EQ(Configuration().value(QStringLiteral("effect")).toInt(), 1);
    EXPECT_EQ(m_session->working().lightEffect(), 3);
    // The working copy now has both values: its own effect 3 and the client's brightness 20.
    EXPECT_EQ(m_session->working().lightBrightness(), 20);

    // Only the window's own save sends the edited effect to the keyboard.
    ASSERT_TRUE(m_session->Save({&m_keyboard, false}));
    EXPECT_EQ(m_keyboard.memory().lightEffect(), 3);
    EXPECT_EQ(m_keyboard.memory().lightBrightness(), 20);
}

// Bad calls get InvalidArgs with varkelctl's own message, and nothing changes.
TEST_F(KeyboardServiceTest, BadSetsGetTheCommandLinesMessageAndChangeNothing)
{
    Serve();
    const DeviceConfig keyboard = m_keyboard.memory();
    const std::vector<uint8_t> keymap = ReadBytes(m_folder.file("keymap.bin"));
    // Each pair is out of range or an unknown word or field for varkelctl as well. The parse below
    // proves this for each case.
    const std::pair<const char*, const char*> cases[] = {
        {"brightness", "51"}, {"speed", "-1"}, {"colour", "1"}, {"effect", "sparkle"}, {"direction", "up"}, {"response", "3"},
    };
    for (const auto& [field, value] : cases) {
        SCOPED_TRACE(std::string(field) + " " + value);
        const std::vector<std::string> words {"set", field, value};
        // The same words are parsed as a varkelctl command line. The parse must fail, and its
        // error text becomes the message the bus reply must carry exactly.
        const cli::ParseResult parsed = cli::ParseCommandLine(words);
        ASSERT_FALSE(parsed);
        const QDBusMessage reply = Set(field, value);
        ASSERT_EQ(reply.type(), QDBusMessage::ErrorMessage);
        EXPECT_EQ(reply.errorName(), QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs"));
        EXPECT_EQ(reply.errorMessage().toStdString(), parsed.error);
    }
    // After all the refused sets, neither the keyboard nor keymap.bin differs by a byte, and the
    // owner was never told of a change.
    EXPECT_EQ(m_keyboard.memory(), keyboard);
    EXPECT_EQ(ReadBytes(m_folder.file("keymap.bin")), keymap);
    EXPECT_EQ(m_shown, 0);
}

// Without the keyboard, while it reconnects and while the owner is busy, a
// set is refused with its own error and nothing changes.
TEST_F(KeyboardServiceTest, ASetTheKeyboardCannotTakeNowIsRefused)
{
    Serve();
    const DeviceConfig keyboard = m_keyboard.memory();
    // Each case sets the owner's answers before the same valid set of brightness 20.
    struct Case {
        KeyboardAccess access;
        QString busy;
        const char* error;
    };
    const Case cases[] = {
        {{nullptr, false}, {}, "io.github.varkel.Varkel1.Error.NoKeyboard"},
        {{&m_keyboard, true}, {}, "io.github.varkel.Varkel1.Error.Busy"},
        {{&m_keyboard, false}, QStringLiteral("Varkel is reading the keyboard."), "io.github.varkel.Varkel1.Error.Busy"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        m_keyboardAccess = c.access;
        m_busy = c.busy;
        const QDBusMessage reply = Set("brightness", "20");
        ASSERT_EQ(reply.type(), QDBusMessage::ErrorMessage);
        EXPECT_EQ(reply.errorName(), QString::fromLatin1(c.error));
        // Only the error name is fixed by the test, but each refusal must explain itself with some
        // text.
        EXPECT_FALSE(reply.errorMessage().isEmpty());
    }
    EXPECT_EQ(m_keyboard.memory(), keyboard);
    // The shadow, the session's copy of the keyboard, still holds the factory brightness 50. No
    // refused set was recorded as done.
    EXPECT_EQ(m_session->shadow().lightBrightness(), 50);
}

TEST_F(KeyboardServiceTest, TheKeyboardStoppingDuringASetLeavesKeymapBinAlone)
{
    Serve();
    const std::vector<uint8_t> keymap = ReadBytes(m_folder.file("keymap.bin"));
    Faults faults;
    // The simulated keyboard vanishes after its first transfer, in the middle of the set.
    faults.disappearAfterTransfers = 1;
    m_keyboard.setFaults(faults);
    const QDBusMessage reply = Set("brightness", "20");
    ASSERT_EQ(reply.type(), QDBusMessage::ErrorMessage);
    EXPECT_EQ(reply.errorName(), QStringLiteral("io.github.varkel.Varkel1.Error.KeyboardStopped"));
    // A set the keyboard stopped during leaves keymap.bin and the shadow as they were.
    EXPECT_EQ(ReadBytes(m_folder.file("keymap.bin")), keymap);
    EXPECT_EQ(m_session->shadow().lightBrightness(), 50);
}

// A caller of another user is refused, whatever it asks.
TEST_F(KeyboardServiceTest, ACallerOfAnotherUserIsRefused)
{
    // The owner's uid is one more than this process's uid, so the uid the bus reports for the
    // client never matches.
    Serve(static_cast<uint32_t>(::getuid()) + 1); // the tool runs as someone else than this caller
    const DeviceConfig keyboard = m_keyboard.memory();
    const QStringList command {QStringLiteral("set"), QStringLiteral("brightness"), QStringLiteral("20")};
    // Reads, Activate, RunCommand and ServedKeyboard are all refused the same way, so the check
    // runs before any method does its work.
    for (const QDBusMessage& reply : {Set("brightness", "20"), Call(QStringLiteral("GetConfiguration")), Call(QStringLiteral("Activate")),
                                      Call(QStringLiteral("RunCommand"), {command, QStringLiteral("/")}),
                                      Call(QStringLiteral("ServedKeyboard"))}) {
        ASSERT_EQ(reply.type(), QDBusMessage::ErrorMessage);
        EXPECT_EQ(reply.errorName(), QStringLiteral("org.freedesktop.DBus.Error.AccessDenied"));
    }
    EXPECT_EQ(m_keyboard.memory(), keyboard);
    // The refused Activate never reached the owner.
    EXPECT_EQ(m_activated, 0);
}

// A command line run by the service answers as varkelctl: its exit status,
// output and messages; a refused one changes nothing; one the owner cannot
// take now gets the Busy error.
TEST_F(KeyboardServiceTest, RunCommandAnswersAsVarkelctl)
{
    Serve();
    // A command line's answer is three arguments: exit status, standard output and standard error.
    const auto run = [&](const QStringList& words) {
        const QDBusMessage reply = Call(QStringLiteral("RunCommand"), {words, QStringLiteral("/")});
        EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
        const QList<QVariant> answer = reply.arguments();
        return std::tuple(answer.value(0).toInt(), answer.value(1).toString(), answer.value(2).toString());
    };
    const auto [done, doneOut, doneErr] = run({QStringLiteral("set"), QStringLiteral("brightness"), QStringLiteral("20")});
    EXPECT_EQ(done, 0);
    EXPECT_EQ(doneOut, QStringLiteral("set brightness 20: sent lighting\n"));
    EXPECT_EQ(doneErr, QString());
    EXPECT_EQ(m_keyboard.memory().lightBrightness(), 20);
    EXPECT_TRUE(ProcessEventsUntil([&] { return m_shown == 1; })); // told once the caller has its answer

    const DeviceConfig keyboard = m_keyboard.memory();
    const auto [refused, refusedOut, refusedErr] = run({QStringLiteral("set"), QStringLiteral("brightness"), QStringLiteral("99")});
    // A refused command line answers with exit 2 and varkelctl's message on standard error, as a
    // normal reply, not a bus error.
    EXPECT_EQ(refused, 2);
    EXPECT_EQ(refusedOut, QString());
    EXPECT_EQ(refusedErr, QStringLiteral("varkelctl: set brightness: '99' is out of range; allowed: 0..50\n"));

    // Without the keyboard, RunCommand answers with exit 1 and varkelctl's message. SetPanelField
    // instead gets the NoKeyboard bus error.
    m_keyboardAccess = {nullptr, false};
    const auto [absent, absentOut, absentErr] = run({QStringLiteral("set"), QStringLiteral("brightness"), QStringLiteral("30")});
    EXPECT_EQ(absent, 1);
    EXPECT_EQ(absentErr, QStringLiteral("varkelctl: no QD627 keyboard (04d9:a12b) was found\n"));
    EXPECT_EQ(m_keyboard.memory(), keyboard);
    // Neither failed command told the owner, so the count is still the single notice from the
    // successful set.
    EXPECT_EQ(m_shown, 1);

    // A busy owner turns even "status" into the Busy bus error. The read-only m_editing state lets
    // "status" through.
    m_busy = QStringLiteral("Varkel is reading the keyboard; please try again in a moment.");
    const QDBusMessage busy = Call(QStringLiteral("RunCommand"), {QStringList {QStringLiteral("status")}, QStringLiteral("/")});
    ASSERT_EQ(busy.type(), QDBusMessage::ErrorMessage);
    EXPECT_EQ(busy.errorName(), QStringLiteral("io.github.varkel.Varkel1.Error.Busy"));
}

// Builds a QString from UTF-8, kept short because the tables below use it many times.
QString Q(const char* text) { return QString::fromUtf8(text); }
QStringList Words(std::initializer_list<const char*> words)
{
    QStringList list;
    for (const char* word : words)
        list << Q(word);
    return list;
}

// The typed calls of key entries, macros and profile load: each does what its
// varkelctl command does, to the keyboard and its files, apart from the
// window's unsaved edit, and is signalled.
TEST_F(KeyboardServiceTest, TypedCallsChangeTheKeyboardAsVarkelctlWould)
{
    // The profile is a copy of the keyboard's state with only brightness changed to 10. Loading it
    // later changes exactly that value.
    const ProfileFolder profiles(m_folder.file(kProfileFolderName));
    ASSERT_TRUE(profiles.EnsureExists());
    DeviceConfig game = m_session->shadow();
    game.setLightBrightness(10);
    ASSERT_TRUE(profiles.New(game, m_session->shadowRecords(), "Game"));
    Serve();
    SignalRecorder recorder;
    ASSERT_NO_FATAL_FAILURE(Listen(recorder));
    // This unsaved edit must survive every typed call. The loop checks it after each one.
    ASSERT_TRUE(m_session->SetPanel(PanelField::Effect, 3)); // the window's edit, not saved
    // A negative position would mean the name "A" was not found.
    const int positionA = ResolveKeyPosition("A").position;
    ASSERT_GE(positionA, 0);
    // Asks with the lower-case name "a", so GetKey accepts key names in either case.
    const auto keyA = [&] { return qdbus_cast<QVariantMap>(Call(Q("GetKey"), {Q("a")}).arguments().value(0)); };
    // Each macro is rendered as "name: event, event", so the listing can be compared as plain
    // strings.
    const auto macros = [&] {
        QStringList described;
        for (const QVariant& macro : qdbus_cast<QVariantList>(Call(Q("ListMacros")).arguments().value(0))) {
            const QVariantMap fields = qdbus_cast<QVariantMap>(macro);
            described << fields.value(Q("name")).toString() + Q(": ") + fields.value(Q("events")).toStringList().join(Q(", "));
        }
        return described;
    };
    ASSERT_EQ(keyA().value(Q("function")).toString(), Q("A"));
    // The keyboard's factory memory is the reference for whether a key entry or macro slot
    // changed.
    const DeviceConfig factory = SimulatedKeyboard::FactorySettings();

    struct Case {
        const char* method;
        QList<QVariant> arguments;
        std::function<void()> check;
    };
    // The cases run in order and depend on each other. "restore" undoes the assignment and the
    // disable, SetMacro needs the macro NewMacro made, and DeleteMacro removes it again.
    const Case cases[] = {
        {"AssignKey", {Q("A"), Words({"single", "B"})}, [&] {
             EXPECT_EQ(keyA().value(Q("function")).toString(), Q("B"));
             const DeviceConfig memory = m_keyboard.memory();
             // The keyboard's entry for A is no longer the factory one.
             EXPECT_FALSE(std::ranges::equal(memory.keyMapEntry(SlotOfKey(positionA)), factory.keyMapEntry(SlotOfKey(positionA))));
         }},
        {"DisableKey", {Q("A")}, [&] {
             EXPECT_FALSE(keyA().value(Q("enabled")).toBool());
             EXPECT_FALSE(m_keyboard.memory().keyEnabled(positionA));
         }},
        {"AssignKey", {Q("A"), Words({"restore"})}, [&] {
             EXPECT_EQ(keyA().value(Q("function")).toString(), Q("A"));
             EXPECT_TRUE(m_keyboard.memory().keyEnabled(positionA));
         }},
        {"NewMacro", {Q("Burst")}, [&] { EXPECT_EQ(macros(), QStringList {Q("Burst: ")}); }},
        {"SetMacro", {Q("Burst"), Words({"A dn", "50 ms", "A up"})}, [&] {
             // "A dn" is accepted as input and listed back in the display form with two spaces.
             EXPECT_EQ(macros(), QStringList {Q("Burst: A  dn, 50 ms, A  up")});
             const DeviceConfig memory = m_keyboard.memory();
             // The macro reached both the keyboard's slot 0 and MacroDefine.bin.
             EXPECT_FALSE(std::ranges::equal(memory.macroSlot(0), factory.macroSlot(0)));
             auto onFile = std::make_unique<MacroTable>();
             ASSERT_EQ(LoadMacroTable(m_folder.file("MacroDefine.bin"), *onFile, WhenMissing::Leave), LoadStatus::Read);
             EXPECT_EQ((*onFile)[0].name(), u"Burst");
         }},
        {"DeleteMacro", {Q("Burst")}, [&] {
             EXPECT_TRUE(macros().isEmpty());
             const DeviceConfig memory = m_keyboard.memory();
             // Deleting the macro puts slot 0 back to its factory bytes.
             EXPECT_TRUE(std::ranges::equal(memory.macroSlot(0), factory.macroSlot(0)));
         }},
        {"LoadProfile", {Q("Game")}, [&] { EXPECT_EQ(m_keyboard.memory().lightBrightness(), 10); }},
    };
    // Holds the signal count before each call, so each call must add exactly one
    // ConfigurationChanged signal.
    int changes = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.method);
        const QDBusMessage reply = Call(Q(c.method), c.arguments);
        ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
        c.check();
        EXPECT_TRUE(m_keyboard.violations().empty());
        EXPECT_TRUE(ProcessEventsUntil([&] { return recorder.changes == changes + 1; }));
        changes = recorder.changes;
        // The file follows what the keyboard holds; the window keeps its edit.
        DeviceConfig onFile;
        KeyAssignmentTable records {};
        ASSERT_EQ(LoadKeymapFile(m_folder.file("keymap.bin"), KeymapLoadMode::Full, onFile, records, WhenMissing::Leave),
                  LoadStatus::Read);
        const DeviceConfig memory = m_keyboard.memory();
        // After every call, keymap.bin's key map equals what the keyboard holds.
        EXPECT_TRUE(std::ranges::equal(onFile.keyMap(), memory.keyMap()));
        EXPECT_EQ(m_session->working().lightEffect(), 3);
        // Even after LoadProfile the keyboard's effect stays 1. The profile was made from the
        // shadow before the window's edit.
        EXPECT_EQ(m_keyboard.memory().lightEffect(), 1);
    }
    // The loaded profile's brightness 10 also reached the window's working copy, which still keeps
    // its own effect edit.
    EXPECT_EQ(m_session->working().lightBrightness(), 10);
}

// A bad typed call answers InvalidArgs with the message varkelctl gives for
// the same command line, and changes nothing.
TEST_F(KeyboardServiceTest, BadTypedCallsGetVarkelctlsMessageAndChangeNothing)
{
    ASSERT_TRUE(ProfileFolder(m_folder.file(kProfileFolderName)).EnsureExists());
    Serve();
    // Creating Burst first lets the cases reach other errors. A second NewMacro of Burst is a
    // duplicate, and a SetMacro of Burst fails on its bad event rather than a missing name.
    ASSERT_EQ(Call(Q("NewMacro"), {Q("Burst")}).type(), QDBusMessage::ReplyMessage);
    // The change notice is awaited before the snapshot, so the later count compares against a
    // settled value.
    ASSERT_TRUE(ProcessEventsUntil([&] { return m_shown == 1; }));
    const DeviceConfig keyboard = m_keyboard.memory();
    const std::vector<uint8_t> keymap = ReadBytes(m_folder.file("keymap.bin"));
    const std::vector<uint8_t> macroFile = ReadBytes(m_folder.file("MacroDefine.bin"));
    const int shown = m_shown;
    struct Case {
        const char* method;
        QList<QVariant> arguments;
        QStringList command; // the same varkelctl command line
    };
    // Each bus call is paired with the varkelctl command line that must fail with the same
    // message.
    const Case cases[] = {
        {"GetKey", {Q("Nokey")}, Words({"key", "Nokey", "disable"})},
        {"AssignKey", {Q("Nokey"), Words({"single", "B"})}, Words({"key", "Nokey", "single", "B"})},
        {"AssignKey", {Q("A"), Words({"single", "Nokey"})}, Words({"key", "A", "single", "Nokey"})},
        {"AssignKey", {Q("A"), Words({"sideways"})}, Words({"key", "A", "sideways"})},
        {"AssignKey", {Q("A"), Words({"macro", "7"})}, Words({"key", "A", "macro", "7"})},
        {"AssignKey", {Q("A"), Words({"action", "program", "/no/such/program"})}, Words({"key", "A", "action", "program", "/no/such/program"})},
        {"DisableKey", {Q("Nokey")}, Words({"key", "Nokey", "disable"})},
        {"NewMacro", {Q("Burst")}, Words({"macro", "new", "Burst"})},
        {"SetMacro", {Q("Missing"), Words({"A dn"})}, Words({"macro", "set", "Missing", "A dn"})},
        {"SetMacro", {Q("Burst"), Words({"A sideways"})}, Words({"macro", "set", "Burst", "A sideways"})},
        {"DeleteMacro", {Q("Missing")}, Words({"macro", "delete", "Missing"})},
        {"LoadProfile", {Q("Missing")}, Words({"profile", "load", "Missing"})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command.join(Q(" ")).toStdString());
        const QDBusMessage reply = Call(Q(c.method), c.arguments);
        ASSERT_EQ(reply.type(), QDBusMessage::ErrorMessage);
        EXPECT_EQ(reply.errorName(), Q("org.freedesktop.DBus.Error.InvalidArgs"));
        // The same command line run through RunCommand must exit 2, and its standard error must be
        // the bus message with "varkelctl: " before it and a newline after.
        const QDBusMessage direct = Call(Q("RunCommand"), {c.command, Q("/")});
        ASSERT_EQ(direct.arguments().size(), 3);
        EXPECT_EQ(direct.arguments().at(0).toInt(), 2);
        EXPECT_EQ(direct.arguments().at(2).toString(), Q("varkelctl: ") + reply.errorMessage() + Q("\n"));
    }
    // What only a bus call can get wrong: a path with no folder to start
    // from, and a file where a profile's name belongs.
    for (const QDBusMessage& reply : {Call(Q("AssignKey"), {Q("A"), Words({"action", "program", "bin/gimp"})}),
                                      Call(Q("LoadProfile"), {Q("../elsewhere.bin")})}) {
        ASSERT_EQ(reply.type(), QDBusMessage::ErrorMessage);
        EXPECT_EQ(reply.errorName(), Q("org.freedesktop.DBus.Error.InvalidArgs"));
        EXPECT_FALSE(reply.errorMessage().isEmpty());
    }
    EXPECT_EQ(m_keyboard.memory(), keyboard);
    EXPECT_EQ(ReadBytes(m_folder.file("keymap.bin")), keymap);
    EXPECT_EQ(ReadBytes(m_folder.file("MacroDefine.bin")), macroFile);
    // The predicate is never true, so this simply runs the loop for 50 ms. Any late change notice
    // would arrive before m_shown is checked.
    ProcessEventsUntil([] { return false; }, std::chrono::milliseconds(50));
    EXPECT_EQ(m_shown, shown);
}

// While the owner takes reads only (the window shows a dialog), every change
// waits with the Busy error and the owner's reason, and changes nothing;
// reads are answered.
TEST_F(KeyboardServiceTest, ChangesWaitWhileTheOwnerTakesReadsOnly)
{
    ASSERT_TRUE(ProfileFolder(m_folder.file(kProfileFolderName)).EnsureExists());
    Serve();
    // The owner's reason must come back to the client word for word.
    m_editing = Q("Varkel's window has a dialog open; nothing was changed. Close it, then try again.");
    const DeviceConfig keyboard = m_keyboard.memory();
    const std::vector<uint8_t> keymap = ReadBytes(m_folder.file("keymap.bin"));
    // Direct calls and command lines alike are held, including those that would only write to the
    // profile folder.
    const std::pair<const char*, QList<QVariant>> changes[] = {
        {"SetPanelField", {Q("brightness"), Q("20")}},
        {"AssignKey", {Q("A"), Words({"single", "B"})}},
        {"DisableKey", {Q("A")}},
        {"NewMacro", {Q("Burst")}},
        {"LoadProfile", {Q("Game")}},
        {"SaveProfile", {Q("Game")}},
        {"RunCommand", {Words({"set", "brightness", "20"}), Q("/")}},
        {"RunCommand", {Words({"profile", "new", "Work"}), Q("/")}},
    };
    for (const auto& [method, arguments] : changes) {
        SCOPED_TRACE(method);
        const QDBusMessage reply = Call(Q(method), arguments);
        ASSERT_EQ(reply.type(), QDBusMessage::ErrorMessage);
        EXPECT_EQ(reply.errorName(), Q("io.github.varkel.Varkel1.Error.Busy"));
        EXPECT_EQ(reply.errorMessage(), m_editing);
    }
    EXPECT_EQ(m_keyboard.memory(), keyboard);
    EXPECT_EQ(ReadBytes(m_folder.file("keymap.bin")), keymap);
    // The profile folder is still empty, so neither SaveProfile nor "profile new Work" created
    // anything while held.
    EXPECT_TRUE(ProfileFolder(m_folder.file(kProfileFolderName)).List().empty());

    // Reads are answered while changes wait, including a RunCommand of "status".
    for (const auto& [method, arguments] : std::initializer_list<std::pair<const char*, QList<QVariant>>> {
             {"GetConfiguration", {}}, {"GetKey", {Q("A")}}, {"ListMacros", {}}, {"ListProfiles", {}},
             {"RunCommand", {Words({"status"}), Q("/")}}}) {
        SCOPED_TRACE(method);
        EXPECT_EQ(Call(Q(method), arguments).type(), QDBusMessage::ReplyMessage);
    }
    // Once the owner stops taking reads only, the same set goes through.
    m_editing.clear();
    EXPECT_EQ(Set("brightness", "20").type(), QDBusMessage::ReplyMessage);
    EXPECT_EQ(m_keyboard.memory().lightBrightness(), 20);
}

// The check itself, against the bus's answer.
TEST(CallerCheck, ServesOnlyTheOwnUid)
{
    struct Case {
        std::optional<uint32_t> busAnswer;
        bool served;
    };
    // Owner uid 1000. Only a bus answer of exactly 1000 is served. Root's 0, another uid, and no
    // answer from the bus are all refused.
    const Case cases[] = {{1000, true}, {0, false}, {1001, false}, {std::nullopt, false}};
    for (const Case& c : cases) {
        // The lookup also checks that the caller's unique name reaches the bus query unchanged.
        const CallerCheck check(1000, [&](const QString& caller) {
            EXPECT_EQ(caller, QStringLiteral(":1.7"));
            return c.busAnswer;
        });
        // An empty refusal text means the caller is served.
        EXPECT_EQ(check.Refusal(QStringLiteral(":1.7")).isEmpty(), c.served) << (c.busAnswer ? *c.busAnswer : -1);
    }
    // A check with no lookup function has no way to learn the caller's uid, so it refuses.
    EXPECT_FALSE(CallerCheck(1000, {}).Refusal(QStringLiteral(":1.7")).isEmpty());
}

// The bus is asked once about a caller that is served (until another is),
// and every time about a caller that is refused.
TEST(CallerCheck, AsksTheBusOnceAboutAServedCaller)
{
    std::vector<QString> asked;
    const CallerCheck check(1000, [&](const QString& caller) -> std::optional<uint32_t> {
        asked.push_back(caller);
        // Only ":1.9" belongs to another uid.
        return caller == QStringLiteral(":1.9") ? 1001 : 1000;
    });
    // Trace: ":1.7" is asked once and remembered, so its second call is not asked. ":1.8" is asked
    // and replaces it. ":1.9" is refused and asked both times without replacing ":1.8". So the
    // final ":1.8" is not asked again, leaving four lookups.
    for (const char* caller : {":1.7", ":1.7", ":1.8", ":1.9", ":1.9", ":1.8"})
        EXPECT_EQ(check.Refusal(QString::fromLatin1(caller)).isEmpty(), std::string(caller) != ":1.9") << caller;
    EXPECT_EQ(asked, (std::vector<QString> {QStringLiteral(":1.7"), QStringLiteral(":1.8"), QStringLiteral(":1.9"),
                                            QStringLiteral(":1.9")}));
}

TEST_F(KeyboardServiceTest, PresenceChangesAreSignalledOnce)
{
    Serve();
    SignalRecorder recorder;
    ASSERT_NO_FATAL_FAILURE(Listen(recorder));
    // The service starts with the keyboard present, so this repeat sends nothing.
    m_service->NotePresence(true); // as it was: no signal
    m_service->NotePresence(false);
    // A second false is a repeat and sends nothing, so false then true gives two signals.
    m_service->NotePresence(false);
    m_service->NotePresence(true);
    // The signals are asynchronous. The wait ends once both have arrived.
    ASSERT_TRUE(ProcessEventsUntil([&] { return recorder.presence.size() == 2; }));
    EXPECT_EQ(recorder.presence, (std::vector<bool> {false, true}));
}

// A second tool on the same bus finds the name taken and activates the first.
TEST_F(KeyboardServiceTest, ASecondOwnerFindsTheNameTakenAndActivatesTheFirst)
{
    Serve();
    // A second service on the client's connection, with an empty Owner and the own-user check.
    KeyboardService second(*m_session, {}, KeyboardService::OwnUserOnly(*m_clientBus));
    EXPECT_EQ(second.Register(*m_clientBus), KeyboardService::Registration::NameTaken);
    // A connection name that was never connected yields a disconnected connection, which Register
    // reports as NoBus.
    EXPECT_EQ(second.Register(QDBusConnection(QStringLiteral("no such connection"))), KeyboardService::Registration::NoBus);

    // The call reaches the first service, which passes it to its owner's activate callback.
    ASSERT_EQ(Call(QStringLiteral("Activate")).type(), QDBusMessage::ReplyMessage);
    EXPECT_TRUE(ProcessEventsUntil([&] { return m_activated == 1; }));
}

// The profile folder over the bus: save what the keyboard holds, list,
// rename, delete; refusals carry the profile folder's own messages and change nothing.
TEST_F(KeyboardServiceTest, ProfilesAreSavedListedRenamedAndDeleted)
{
    Serve();
    const ProfileFolder folder(m_folder.file(kProfileFolderName));
    // The edit must not reach the saved profile. SaveProfile saves what the keyboard holds.
    ASSERT_TRUE(m_session->SetPanel(PanelField::Effect, 3)); // the window's unsaved edit is not the keyboard's
    ASSERT_EQ(Call(QStringLiteral("SaveProfile"), {QStringLiteral("Game")}).type(), QDBusMessage::ReplyMessage);
    ASSERT_TRUE(folder.Find("Game").has_value());
    DeviceConfig saved;
    KeyAssignmentTable records {};
    ASSERT_EQ(LoadKeymapFile(folder.PathOf("Game"), KeymapLoadMode::Full, saved, records, WhenMissing::Leave), LoadStatus::Read);
    // The file holds the keyboard's effect 1, not the window's 3.
    EXPECT_EQ(saved.lightEffect(), 1);
    EXPECT_EQ(saved.keyMap()[0], m_keyboard.memory().keyMap()[0]);
    ASSERT_EQ(Call(QStringLiteral("SaveProfile"), {QStringLiteral("Work")}).type(), QDBusMessage::ReplyMessage);

    const QDBusMessage listed = Call(QStringLiteral("ListProfiles"));
    EXPECT_EQ(listed.arguments().value(0).toStringList(), (QStringList {QStringLiteral("Game"), QStringLiteral("Work")}));

    ASSERT_EQ(Call(QStringLiteral("RenameProfile"), {QStringLiteral("Game"), QStringLiteral("Play")}).type(),
              QDBusMessage::ReplyMessage);
    EXPECT_TRUE(folder.Find("Play").has_value());
    EXPECT_FALSE(folder.Find("Game").has_value());
    ASSERT_EQ(Call(QStringLiteral("DeleteProfile"), {QStringLiteral("Work")}).type(), QDBusMessage::ReplyMessage);
    EXPECT_FALSE(folder.Find("Work").has_value());

    // Each refusal holds the profile folder's own result for the same request and the text that
    // goes before its description in the bus message.
    struct Refusal {
        const char* method;
        QList<QVariant> arguments;
        ProfileFolderResult (*expected)(const ProfileFolder&);
        const char* prefix;
    };
    // Only SaveProfile's message carries the "profile save: " prefix.
    const Refusal refusals[] = {
        {"DeleteProfile", {QStringLiteral("Play")}, [](const ProfileFolder& f) { int retries = 0; return f.Remove("Play", retries); }, ""},
        {"DeleteProfile", {QStringLiteral("Nowhere")}, [](const ProfileFolder& f) { int retries = 0; return f.Remove("Nowhere", retries); }, ""},
        {"RenameProfile", {QStringLiteral("Play"), QStringLiteral("a/b")}, [](const ProfileFolder& f) { return f.Rename("Play", "a/b"); }, ""},
        {"SaveProfile", {QStringLiteral("../outside")}, [](const ProfileFolder& f) { return f.Store("../outside", DeviceConfig {}, KeyAssignmentTable {}); }, "profile save: "},
    };
    const auto before = folder.List();
    for (const Refusal& refusal : refusals) {
        SCOPED_TRACE(refusal.method);
        // The direct call is made first and must fail, so it leaves the folder as it was for the
        // bus call that follows.
        const ProfileFolderResult expected = refusal.expected(folder);
        ASSERT_FALSE(expected);
        const QDBusMessage reply = Call(QString::fromLatin1(refusal.method), refusal.arguments);
        ASSERT_EQ(reply.type(), QDBusMessage::ErrorMessage);
        EXPECT_EQ(reply.errorName(), QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs"));
        // The bus message is the prefix followed by the profile folder's own description of the
        // same failure.
        EXPECT_EQ(reply.errorMessage().toStdString(), refusal.prefix + DescribeProfileFailure(expected));
    }
    // No refused call added, removed or renamed a profile.
    EXPECT_EQ(folder.List(), before);
}

} // namespace

#include "KeyboardServiceTest.moc"
