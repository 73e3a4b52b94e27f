// The varkel program serves its keyboard on a private session bus: a client
// reads and sets through it, and a second start brings the first window to
// the front and ends.

#include "service/KeyboardService.h"

#include "PrivateBus.h"
#include "config/DeviceConfig.h"
#include "support/TempFolder.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QProcess>
#include <QThread>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>

using namespace varkel;
using namespace varkel::test;

namespace {

constexpr auto kStartBound = std::chrono::seconds(40);

class ServiceProgramTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // QProcess and QDBus need an application object; it is made once per process and never
        // deleted, so argc and argv are static to outlive it.
        if (!QCoreApplication::instance()) {
            static int argc = 1;
            static char name[] = "service_tests";
            static char* argv[] = {name, nullptr};
            new QCoreApplication(argc, argv);
        }
        // PrivateBus leaves the address empty when dbus-daemon is missing or did not start.
        if (m_bus.address().isEmpty())
            GTEST_SKIP() << "dbus-daemon is missing (package dbus-daemon): no private bus to serve on";
        std::filesystem::create_directories(m_folder.file("state"));
        std::filesystem::create_directories(m_folder.file("runtime"));
        // Sets the runtime folder to owner-only, as Qt expects of XDG_RUNTIME_DIR.
        std::filesystem::permissions(m_folder.file("runtime"), std::filesystem::perms::owner_all);
        // Under LeakSanitizer: fontconfig keeps its caches and libdbus its
        // connection data until exit; neither is ours.
        std::ofstream(m_folder.file("lsan.supp")) << "leak:libfontconfig.so\nleak:libdbus-1.so\n";
        // The named connection is closed by that same name in TearDown.
        m_client = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(m_bus.address(), QStringLiteral("program-client")));
        ASSERT_TRUE(m_client->isConnected());
    }
    void TearDown() override
    {
        // Ends any child still running, the second start first, before the bus and folder go away.
        for (QProcess* process : {&m_second, &m_first}) {
            if (process->state() != QProcess::NotRunning) {
                process->kill();
                process->waitForFinished();
            }
        }
        m_client.reset();
        // Removing the name matters because the next test's SetUp connects under the same name to
        // a new daemon, and an existing name would hand back the connection to this test's stopped
        // bus.
        QDBusConnection::disconnectFromBus(QStringLiteral("program-client"));
    }

    void Start(QProcess& process)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_bus.address());
        // The trailing slash is kept because the program receives the state folder as a prefix
        // string.
        environment.insert(QStringLiteral("VARKEL_STATE_DIR"), QString::fromStdString(m_folder.file("state") + "/"));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), QString::fromStdString(m_folder.file("runtime")));
        // Removed so a wire log set in the test runner's environment cannot change the child's
        // output.
        environment.remove(QStringLiteral("VARKEL_WIRE_LOG"));
        environment.insert(QStringLiteral("LSAN_OPTIONS"), QStringLiteral("suppressions=") + QString::fromStdString(m_folder.file("lsan.supp")));
        process.setProcessEnvironment(environment);
        // Merged channels let readAll give the child's stderr too, both in the failure message at
        // 226 and in the check at 249.
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(QStringLiteral(VARKEL_PROGRAM),
                      {QStringLiteral("--lang=zh"), QStringLiteral("--simulate=") + QString::fromStdString(KeyboardFile())});
        // A failed ASSERT only returns from this helper, so callers wrap it in
        // ASSERT_NO_FATAL_FAILURE.
        ASSERT_TRUE(process.waitForStarted());
    }

    std::string KeyboardFile() const { return m_folder.file("keyboard.bin"); }

    QDBusMessage Call(const QString& method, const QList<QVariant>& arguments = {})
    {
        QDBusMessage call = QDBusMessage::createMethodCall(QString::fromLatin1(KeyboardService::kServiceName),
                                                           QString::fromLatin1(KeyboardService::kObjectPath),
                                                           QString::fromLatin1(KeyboardService::kInterface), method);
        call.setArguments(arguments);
        // A blocking call needs no event loop here because the service runs in another process.
        return m_client->call(call);
    }

    // Polls until the program answers a read (it is busy while it reads the keyboard).
    bool WaitUntilServing()
    {
        const auto deadline = std::chrono::steady_clock::now() + kStartBound;
        while (std::chrono::steady_clock::now() < deadline) {
            // A program that already ended will never answer, so polling stops at once.
            if (m_first.state() == QProcess::NotRunning)
                return false;
            // Any error reply, such as the name not registered yet, counts as not serving yet;
            // polls come every 100 ms until kStartBound.
            if (Call(QStringLiteral("GetConfiguration")).type() == QDBusMessage::ReplyMessage)
                return true;
            QThread::msleep(100);
        }
        return false;
    }

    DeviceConfig KeyboardImage() const
    {
        DeviceConfig image;
        const std::vector<uint8_t> bytes = ReadBytes(KeyboardFile());
        EXPECT_EQ(bytes.size(), DeviceConfig::kSize);
        // On a wrong size the default image is returned, so the caller's value check fails instead
        // of copying out of bounds.
        if (bytes.size() == DeviceConfig::kSize)
            std::copy(bytes.begin(), bytes.end(), image.bytes().begin());
        return image;
    }

    PrivateBus m_bus;
    TempFolder m_folder;
    std::unique_ptr<QDBusConnection> m_client;
    QProcess m_first;
    QProcess m_second;
};

TEST_F(ServiceProgramTest, TheRunningToolServesItsKeyboardAndASecondStartActivatesIt)
{
    ASSERT_NO_FATAL_FAILURE(Start(m_first));
    ASSERT_TRUE(WaitUntilServing()) << m_first.readAll().toStdString();

    const QDBusMessage read = Call(QStringLiteral("GetConfiguration"));
    const QVariantMap configuration = qdbus_cast<QVariantMap>(read.arguments().value(0));
    EXPECT_TRUE(configuration.value(QStringLiteral("present")).toBool());
    EXPECT_EQ(configuration.value(QStringLiteral("brightness")).toInt(), 50);

    // The value goes as text, for the service to parse and range-check.
    const QDBusMessage set = Call(QStringLiteral("SetPanelField"), {QStringLiteral("brightness"), QStringLiteral("20")});
    ASSERT_EQ(set.type(), QDBusMessage::ReplyMessage) << set.errorMessage().toStdString();
    // Checks the file itself, so the change must have reached the simulated keyboard and not only
    // the reply.
    EXPECT_EQ(KeyboardImage().lightBrightness(), 20);
    EXPECT_EQ(qdbus_cast<QVariantMap>(Call(QStringLiteral("GetConfiguration")).arguments().value(0)).value(QStringLiteral("brightness")).toInt(), 20);

    const QDBusMessage bad = Call(QStringLiteral("SetPanelField"), {QStringLiteral("brightness"), QStringLiteral("99")});
    ASSERT_EQ(bad.type(), QDBusMessage::ErrorMessage);
    // 99 lies above the field's range of 0..50, so the call is refused and the file keeps the 20
    // set before.
    EXPECT_EQ(bad.errorMessage(), QStringLiteral("set brightness: '99' is out of range; allowed: 0..50"));
    EXPECT_EQ(KeyboardImage().lightBrightness(), 20);

    // The second start asks the first to show its window and ends at once,
    // without the message box of the instance lock (which would wait for a click).
    ASSERT_NO_FATAL_FAILURE(Start(m_second));
    // The second start must end by itself within 20 s.
    ASSERT_TRUE(m_second.waitForFinished(20000)) << "the second start did not end";
    EXPECT_EQ(m_second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(m_second.exitCode(), 0);
    EXPECT_TRUE(m_second.readAll().contains("brought to the front"));
    EXPECT_EQ(m_first.state(), QProcess::Running);
    // The first instance still answers after being brought to the front.
    EXPECT_EQ(Call(QStringLiteral("GetConfiguration")).type(), QDBusMessage::ReplyMessage);
}

} // namespace
