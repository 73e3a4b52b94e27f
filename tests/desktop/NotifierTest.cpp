// Notifications of following, shown by python3-dbusmock's notification daemon
// on a private session bus: a switch is quiet unless asked for, a failed
// write always tells.

#include "FollowerFixture.h"
#include "desktop/Notifier.h"

#include "../service/PrivateBus.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

using namespace varkel;
using namespace varkel::test;

namespace {

constexpr Follower::Timing kQuick {std::chrono::milliseconds(30), std::chrono::milliseconds(20)};
const std::vector<std::string> kListed {"Same", "Dim", "Bright"};
const QString kNotifications = QStringLiteral("org.freedesktop.Notifications");

class NotifierTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // An empty address means PrivateBus could not bring up its own dbus-daemon, so the test is
        // skipped rather than failed.
        if (m_bus.address().isEmpty())
            GTEST_SKIP() << "dbus-daemon is missing (package dbus-daemon): no private bus";
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // The mock daemon gets the private bus's address so it registers its name there and never
        // on the user's real session bus.
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_bus.address());
        m_daemon.setProcessEnvironment(environment);
        // Merged channels let the skip message below show what python printed on stderr, such as a
        // failed module import.
        m_daemon.setProcessChannelMode(QProcess::MergedChannels);
        // Debian's python3, which python3-dbusmock is installed for (another
        // python3 may come first on PATH).
        const QString python = QFile::exists(QStringLiteral("/usr/bin/python3")) ? QStringLiteral("/usr/bin/python3")
                                                                                  : QStringLiteral("python3");
        // The -l option makes dbusmock log every call it receives to calls.log in the fixture's
        // folder, which Shown reads back.
        m_daemon.start(python, {QStringLiteral("-m"), QStringLiteral("dbusmock"), QStringLiteral("--template"),
                                                   QStringLiteral("notification_daemon"), QStringLiteral("-l"),
                                                   QString::fromStdString(m.folder.file("calls.log"))});
        if (!m_daemon.waitForStarted())
            GTEST_SKIP() << "python3 is missing: no notification daemon";
        // The connection is registered under the name "notifier", which TearDown removes again
        // with disconnectFromBus.
        m_client = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(m_bus.address(), QStringLiteral("notifier")));
        ASSERT_TRUE(m_client->isConnected());
        // The wait ends either when the daemon exits, as it does when the module cannot load, or
        // when the notification name is owned; up stays false only on a timeout with the daemon
        // still running.
        const bool up = ProcessEventsUntil(
            [this] {
                return m_daemon.state() != QProcess::Running ||
                       m_client->interface()->isServiceRegistered(kNotifications).value();
            },
            std::chrono::seconds(15));
        // A daemon that has already exited is treated as a missing package, and the first 300
        // bytes of its output are reported.
        if (m_daemon.state() != QProcess::Running)
            GTEST_SKIP() << "python3-dbusmock is missing (package python3-dbusmock): "
                         << m_daemon.readAll().left(300).toStdString();
        ASSERT_TRUE(up);
        ASSERT_TRUE(m.ready);
        // Both rules get the same listed profiles, and following is switched on before the
        // Notifier starts watching.
        ASSERT_TRUE(m.rules.Add("dim.app", "Dim", kListed));
        ASSERT_TRUE(m.rules.Add("bright.app", "Bright", kListed));
        ASSERT_TRUE(m.rules.SetFollowing(true));
        m_notifier = std::make_unique<Notifier>(*m_client);
        // Watch ties the Notifier to the fixture's follower and rules, so later focus changes
        // reach it.
        m_notifier->Watch(*m.follower, m.rules);
    }
    void TearDown() override
    {
        // The Notifier is destroyed first, while the connection it was built from still exists.
        m_notifier.reset();
        if (m_daemon.state() != QProcess::NotRunning) {
            // terminate asks politely; kill follows only if the daemon is still running after 5
            // seconds, and the last wait reaps the process.
            m_daemon.terminate();
            if (!m_daemon.waitForFinished(5000))
                m_daemon.kill();
            m_daemon.waitForFinished();
        }
        m_client.reset();
        // Without this, Qt would hand the next test's connectToBus the same named connection
        // instead of a new one.
        QDBusConnection::disconnectFromBus(QStringLiteral("notifier"));
    }

    // The Notify calls the daemon logged, one line each.
    QStringList Shown()
    {
        // A log that cannot be opened, as before the daemon's first call, counts as no
        // notifications shown.
        QFile log(QString::fromStdString(m.folder.file("calls.log")));
        if (!log.open(QIODevice::ReadOnly))
            return {};
        QStringList calls;
        for (const QString& line : QString::fromUtf8(log.readAll()).split(QLatin1Char('\n'))) {
            // The log also holds other method calls, so only lines containing "Notify " are kept.
            if (line.contains(QStringLiteral("Notify ")))
                calls << line;
        }
        return calls;
    }
    void SwitchTo(const char* app)
    {
        m.source.Focus(QString::fromLatin1(app));
        // A switch is over once the follower's timer is no longer active.
        ASSERT_TRUE(ProcessEventsUntil([this] { return !m.follower->timerActive(); }));
    }

    PrivateBus m_bus;
    FollowerFixture m {kQuick};
    QProcess m_daemon;
    std::unique_ptr<QDBusConnection> m_client;
    std::unique_ptr<Notifier> m_notifier;
};

TEST_F(NotifierTest, SwitchesAreQuietUnlessAskedFor)
{
    SwitchTo("dim.app");
    ASSERT_EQ(m.keyboard.memory().lightBrightness(), FollowerFixture::kDim);
    // Give a notification that should not come the time to arrive.
    (void)ProcessEventsUntil([] { return false; }, std::chrono::milliseconds(300));
    EXPECT_TRUE(Shown().isEmpty()) << Shown().join(QLatin1Char('\n')).toStdString();

    // Only after notifying switches is turned on does the next switch show a notification.
    ASSERT_TRUE(m.rules.SetNotifySwitches(true));
    SwitchTo("bright.app");
    ASSERT_TRUE(ProcessEventsUntil([this] { return !Shown().isEmpty(); }, std::chrono::seconds(5)));
    // The first logged Notify must name both the app and the profile it switched to.
    const QString shown = Shown().constFirst();
    EXPECT_TRUE(shown.contains(QStringLiteral("bright.app"))) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("Bright"))) << shown.toStdString();
}

TEST_F(NotifierTest, AFailedWriteAlwaysTells)
{
    Faults faults;
    // Every write now goes without acknowledgement, so loading fails, and a notification must
    // appear even though notifying switches was never turned on.
    faults.dropAcknowledgements = Faults::kAlways;
    m.keyboard.setFaults(faults);
    SwitchTo("dim.app");
    ASSERT_TRUE(ProcessEventsUntil([this] { return !Shown().isEmpty(); }, std::chrono::seconds(5)));
    const QString shown = Shown().constFirst();
    EXPECT_TRUE(shown.contains(QStringLiteral("Loading the profile Dim for dim.app failed"))) << shown.toStdString();
    m.keyboard.setFaults({});
}

} // namespace
