// The main window with its bus service, in process on a private session bus:
// a client's change reaches the keyboard and the window's display, the
// user's unsaved edit stays apart and the window's 保存 keeps both.

#include "app/VarkelApp.h"
#include "app/WindowTestSupport.h"
#include "PrivateBus.h"
#include "cli/CtlCommand.h"
#include "service/KeyboardService.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDialog>
#include <QTimer>

#include <unistd.h>

using namespace varkel;
using namespace varkel::test;

namespace {

constexpr QPoint kSaveButton {950, 620};

class ServiceWindowTest : public MainWindowTest {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        if (m_bus.address().isEmpty())
            GTEST_SKIP() << "dbus-daemon is missing (package dbus-daemon): no private bus to serve on";
        // The tool's session bus is this test's own (one test per process).
        qputenv("DBUS_SESSION_BUS_ADDRESS", m_bus.address().toUtf8());
        m_client = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(m_bus.address(), QStringLiteral("window-client")));
        ASSERT_TRUE(m_client->isConnected());
    }
    void TearDown() override
    {
        m_app.reset();
        m_client.reset();
        QDBusConnection::disconnectFromBus(QStringLiteral("window-client"));
        MainWindowTest::TearDown();
    }

    CVarkelDlg& StartTool()
    {
        CVarkelApp::Environment environment;
        environment.programFolder = m_programFolder;
        environment.stateFolder = m_stateFolder;
        environment.instanceName = "varkel-service-test-" + std::to_string(::getpid());
        environment.pauses = DeviceLink::Pauses {}.scaled(0);
        environment.trayAvailable = [] { return false; };
        StartOptions options;
        options.simulate = true;
        m_app = std::make_unique<CVarkelApp>(options, m_services, environment);
        EXPECT_EQ(m_app->InitInstance(), CVarkelApp::Start::Running);
        EXPECT_NE(m_app->service(), nullptr);
        EXPECT_TRUE(ProcessEventsUntil([&] { return !m_app->dialog()->startupReadPending(); }));
        return *m_app->dialog();
    }

    QDBusMessage Call(const QString& method, const QList<QVariant>& arguments = {})
    {
        QDBusMessage call = QDBusMessage::createMethodCall(QString::fromLatin1(KeyboardService::kServiceName),
                                                           QString::fromLatin1(KeyboardService::kObjectPath),
                                                           QString::fromLatin1(KeyboardService::kInterface), method);
        call.setArguments(arguments);
        QDBusPendingCallWatcher watcher(m_client->asyncCall(call));
        EXPECT_TRUE(ProcessEventsUntil([&] { return watcher.isFinished(); })) << method.toStdString();
        return watcher.reply();
    }

    // A command line as varkelctl sends it; its exit status, with the
    // output and messages on failure.
    int RunCommand(const QStringList& arguments)
    {
        const QDBusMessage reply = Call(QStringLiteral("RunCommand"), {arguments, QStringLiteral("/")});
        EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
        EXPECT_EQ(reply.arguments().size(), 3);
        if (reply.arguments().size() != 3)
            return -1;
        const int status = reply.arguments().at(0).toInt();
        EXPECT_EQ(status, 0) << reply.arguments().at(1).toString().toStdString() << reply.arguments().at(2).toString().toStdString();
        return status;
    }

    PrivateBus m_bus;
    std::unique_ptr<QDBusConnection> m_client;
    std::unique_ptr<CVarkelApp> m_app;
};

// The user picks 波浪 and has not saved; a client sets brightness 20. The
// keyboard gets brightness 20 with its old effect, the window shows 波浪 and
// brightness 20 (its slider too), and the window's 保存 gives both.
TEST_F(ServiceWindowTest, TheUsersUnsavedEffectStaysApartAndTheWindowsSaveKeepsTheClientsBrightness)
{
    CVarkelDlg& dialog = StartTool();
    const SimulatedKeyboard& keyboard = *m_app->simulatedKeyboard();
    ASSERT_EQ(keyboard.memory().lightEffect(), 1);
    ASSERT_TRUE(dialog.session().SetPanel(PanelField::Effect, 3)); // the panel's choice, not saved

    const QDBusMessage set = Call(QStringLiteral("SetPanelField"), {QStringLiteral("brightness"), QStringLiteral("20")});
    ASSERT_EQ(set.type(), QDBusMessage::ReplyMessage) << set.errorMessage().toStdString();
    EXPECT_EQ(keyboard.memory().lightBrightness(), 20);
    EXPECT_EQ(keyboard.memory().lightEffect(), 1);
    EXPECT_EQ(dialog.working().lightEffect(), 3);
    EXPECT_EQ(dialog.working().lightBrightness(), 20);
    // The window follows once the caller has its answer.
    EXPECT_TRUE(ProcessEventsUntil([&] { return dialog.slider(SliderControl::Brightness)->model().position() == 20; }));
    const QVariantMap read = qdbus_cast<QVariantMap>(Call(QStringLiteral("GetConfiguration")).arguments().value(0));
    EXPECT_EQ(read.value(QStringLiteral("effect")).toInt(), 1);
    EXPECT_EQ(read.value(QStringLiteral("brightness")).toInt(), 20);

    Click(dialog, kSaveButton);
    EXPECT_EQ(keyboard.memory().lightEffect(), 3);
    EXPECT_EQ(keyboard.memory().lightBrightness(), 20);
    EXPECT_TRUE(keyboard.violations().empty());
    EXPECT_TRUE(m_services.messages.empty());
}

// A client's change that arrives while the window shows a modal dialog (its
// event loop delivers the call) waits: what the dialog's user edits is not
// changed behind the dialog's back, and the client hears why, with the
// dialog's title. A read is answered. Once the dialog is closed the change
// goes through.
TEST_F(ServiceWindowTest, AClientsChangeWaitsWhileTheWindowShowsADialog)
{
    CVarkelDlg& dialog = StartTool();
    const SimulatedKeyboard& keyboard = *m_app->simulatedKeyboard();
    QDialog modal(&dialog);
    modal.setWindowTitle(QStringLiteral("宏管理"));
    QDBusMessage set;
    QDBusMessage command;
    QDBusMessage read;
    QTimer::singleShot(0, &modal, [&] {
        set = Call(QStringLiteral("SetPanelField"), {QStringLiteral("brightness"), QStringLiteral("20")});
        command = Call(QStringLiteral("RunCommand"), {QStringList {QStringLiteral("macro"), QStringLiteral("new"), QStringLiteral("Burst")},
                                                      QStringLiteral("/")});
        read = Call(QStringLiteral("GetConfiguration"));
        modal.reject();
    });
    modal.exec();
    for (const QDBusMessage& refused : {set, command}) {
        ASSERT_EQ(refused.type(), QDBusMessage::ErrorMessage);
        EXPECT_EQ(refused.errorName(), QStringLiteral("io.github.varkel.Varkel1.Error.Busy"));
        EXPECT_TRUE(refused.errorMessage().contains(QStringLiteral("\"宏管理\""))) << refused.errorMessage().toStdString();
    }
    EXPECT_EQ(keyboard.memory().lightBrightness(), 50);
    EXPECT_EQ(dialog.working().lightBrightness(), 50);
    EXPECT_TRUE(dialog.session().savedMacros()[0].name().empty());
    ASSERT_EQ(read.type(), QDBusMessage::ReplyMessage) << read.errorMessage().toStdString();

    const QDBusMessage after = Call(QStringLiteral("SetPanelField"), {QStringLiteral("brightness"), QStringLiteral("20")});
    ASSERT_EQ(after.type(), QDBusMessage::ReplyMessage) << after.errorMessage().toStdString();
    EXPECT_EQ(keyboard.memory().lightBrightness(), 20);
}

// The same through a varkelctl command line: `varkelctl set brightness 20`
// while the user's 波浪 is unsaved.
TEST_F(ServiceWindowTest, AClientsCommandKeepsTheUsersUnsavedEffectApart)
{
    CVarkelDlg& dialog = StartTool();
    const SimulatedKeyboard& keyboard = *m_app->simulatedKeyboard();
    ASSERT_EQ(keyboard.memory().lightEffect(), 1);
    ASSERT_TRUE(dialog.session().SetPanel(PanelField::Effect, 3)); // the panel's choice, not saved

    ASSERT_EQ(RunCommand({QStringLiteral("set"), QStringLiteral("brightness"), QStringLiteral("20")}), 0);
    EXPECT_EQ(keyboard.memory().lightBrightness(), 20);
    EXPECT_EQ(keyboard.memory().lightEffect(), 1);
    EXPECT_EQ(dialog.working().lightEffect(), 3);
    EXPECT_EQ(dialog.working().lightBrightness(), 20);

    Click(dialog, kSaveButton);
    EXPECT_EQ(keyboard.memory().lightEffect(), 3);
    EXPECT_EQ(keyboard.memory().lightBrightness(), 20);
    EXPECT_TRUE(keyboard.violations().empty());
    EXPECT_TRUE(m_services.messages.empty());
}

// Keys: the user's unsaved assignment of one key stays apart from a client's
// `key` commands; a key the user did not touch shows the client's entry, the
// key the user changed keeps the user's, and 保存 sends the user's over it.
TEST_F(ServiceWindowTest, AClientsKeyCommandKeepsTheUsersUnsavedKeyApart)
{
    CVarkelDlg& dialog = StartTool();
    const SimulatedKeyboard& keyboard = *m_app->simulatedKeyboard();
    const std::vector<std::string> userWords {"key", "A", "single", "B"};
    const cli::ParseResult user = cli::ParseCommandLine(userWords);
    ASSERT_TRUE(user) << user.error;
    const int a = SlotOfKey(user.invocation.key.result.keyPosition);
    const std::vector<std::string> otherWords {"key", "C", "single", "D"};
    const int c = SlotOfKey(cli::ParseCommandLine(otherWords).invocation.key.result.keyPosition);
    const auto entryA = [](const DeviceConfig& config, int slot) {
        const auto entry = config.keyMapEntry(slot);
        return std::vector<uint8_t>(entry.begin(), entry.end());
    };
    const std::vector<uint8_t> factoryA = entryA(keyboard.memory(), a);
    const std::vector<uint8_t> factoryC = entryA(keyboard.memory(), c);
    ASSERT_TRUE(dialog.session().AssignKey(user.invocation.key.result));
    const std::vector<uint8_t> usersA = entryA(dialog.working(), a);
    ASSERT_NE(usersA, factoryA);

    ASSERT_EQ(RunCommand({QStringLiteral("key"), QStringLiteral("C"), QStringLiteral("single"), QStringLiteral("D")}), 0);
    const std::vector<uint8_t> clientsC = entryA(keyboard.memory(), c);
    EXPECT_NE(clientsC, factoryC);
    EXPECT_EQ(entryA(keyboard.memory(), a), factoryA);
    EXPECT_EQ(entryA(dialog.working(), c), clientsC);
    EXPECT_EQ(entryA(dialog.working(), a), usersA);

    // The key the user changed keeps the user's entry in the window.
    ASSERT_EQ(RunCommand({QStringLiteral("key"), QStringLiteral("A"), QStringLiteral("single"), QStringLiteral("E")}), 0);
    EXPECT_NE(entryA(keyboard.memory(), a), factoryA);
    EXPECT_NE(entryA(keyboard.memory(), a), usersA);
    EXPECT_EQ(entryA(dialog.working(), a), usersA);

    Click(dialog, kSaveButton);
    EXPECT_EQ(entryA(keyboard.memory(), a), usersA);
    EXPECT_EQ(entryA(keyboard.memory(), c), clientsC);
    EXPECT_TRUE(keyboard.violations().empty());
    EXPECT_TRUE(m_services.messages.empty());
}

// Activate brings a hidden window back.
TEST_F(ServiceWindowTest, ActivateShowsTheWindow)
{
    CVarkelDlg& dialog = StartTool();
    dialog.hide();
    ASSERT_EQ(Call(QStringLiteral("Activate")).type(), QDBusMessage::ReplyMessage);
    EXPECT_TRUE(ProcessEventsUntil([&] { return dialog.isVisible(); }));
}

} // namespace
