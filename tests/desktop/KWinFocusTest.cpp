// The KWin source against a virtual KWin that the test starts on a private
// session bus, with the script the program installs; two windows of
// different app ids, the focus moving as KWin activates one after the other.
#include "DesktopHarness.h"

#include "desktop/KWinFocusSource.h"
#include "service/KeyboardService.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace varkel {
namespace {

using test::Children;
using test::Installed;
using test::WaitUntil;

const QString kScript = QStringLiteral(VARKEL_SOURCE_DIR "/resources/kwin/varkel-focus.js");
const QString kSocket = QStringLiteral("varkel-kwin-test");

class KWinFocus : public testing::Test {
protected:
    void SetUp() override
    {
        for (const char* tool : {"kwin_wayland", "dbus-daemon"})
            if (!Installed(QString::fromLatin1(tool)))
                GTEST_SKIP() << tool << " is not installed (scripts/deps.sh installs kwin-wayland and dbus-daemon)";
        m_environment = QProcessEnvironment::systemEnvironment();
        m_environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime.path());
        m_environment.insert(QStringLiteral("KWIN_COMPOSE"), QStringLiteral("Q"));
        m_environment.remove(QStringLiteral("DISPLAY"));
        m_environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
        m_environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
        const QString address = test::StartBus(m_children, m_environment);
        ASSERT_FALSE(address.isEmpty()) << "dbus-daemon did not start";
        m_environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address);

        // Debian's binary carries a file capability that a container cannot
        // grant, and exec fails on it; a copy carries none.
        const QString kwin = m_runtime.path() + QStringLiteral("/kwin_wayland");
        ASSERT_TRUE(QFile::copy(QFileInfo(QStandardPaths::findExecutable(QStringLiteral("kwin_wayland"))).canonicalFilePath(), kwin));
        QFile::setPermissions(kwin, QFile::ReadOwner | QFile::ExeOwner);
        m_log = m_runtime.path() + QStringLiteral("/kwin.log");
        m_kwin = m_children.Start(kwin,
                                  {QStringLiteral("--virtual"), QStringLiteral("--no-lockscreen"), QStringLiteral("--socket"), kSocket,
                                   QStringLiteral("--width"), QStringLiteral("1024"), QStringLiteral("--height"), QStringLiteral("768")},
                                  m_environment, m_log);

        m_busName = QStringLiteral("kwin-focus-test-%1").arg(++s_count);
        m_bus.emplace(QDBusConnection::connectToBus(address, m_busName));
        ASSERT_TRUE(m_bus->isConnected());
        ASSERT_TRUE(WaitUntil([&] { return m_bus->interface()->isServiceRegistered(QStringLiteral("org.kde.KWin")).value(); },
                              std::chrono::seconds(30)))
            << "KWin did not appear on the bus:\n" << Log();
        // Its name comes a moment before its scripting object.
        ASSERT_TRUE(WaitUntil([&] { return ScriptingAnswers(); }, std::chrono::seconds(30)))
            << "KWin's scripting object did not appear:\n" << Log();
        // The test stands in for the program, under the program's bus name.
        ASSERT_TRUE(m_bus->registerService(QString::fromLatin1(KeyboardService::kServiceName)));

        m_clients = m_environment;
        m_clients.insert(QStringLiteral("WAYLAND_DISPLAY"), kSocket);
        m_clients.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("wayland"));
    }

    void TearDown() override
    {
        if (m_bus)
            QDBusConnection::disconnectFromBus(m_busName);
    }

    std::string Log() const
    {
        QFile log(m_log);
        return log.open(QIODevice::ReadOnly) ? log.readAll().right(4000).toStdString() : std::string();
    }

    bool ScriptingAnswers()
    {
        QDBusMessage ask = QDBusMessage::createMethodCall(QStringLiteral("org.kde.KWin"), QStringLiteral("/Scripting"),
                                                          QStringLiteral("org.kde.kwin.Scripting"), QStringLiteral("isScriptLoaded"));
        ask.setArguments({QStringLiteral("none")});
        return m_bus->call(ask).type() == QDBusMessage::ReplyMessage;
    }

    bool ScriptLoaded()
    {
        QDBusMessage ask = QDBusMessage::createMethodCall(QStringLiteral("org.kde.KWin"), QStringLiteral("/Scripting"),
                                                          QStringLiteral("org.kde.kwin.Scripting"), QStringLiteral("isScriptLoaded"));
        ask.setArguments({QString::fromLatin1(KWinFocusSource::kPluginName)});
        return m_bus->call(ask).arguments().value(0).toBool();
    }

    static inline int s_count = 0;
    test::RuntimeFolder m_runtime;
    Children m_children;
    QProcessEnvironment m_environment, m_clients;
    QString m_log, m_busName;
    std::optional<QDBusConnection> m_bus;
    QProcess* m_kwin = nullptr;
};

TEST_F(KWinFocus, FollowsActivationThroughTheScriptAndUnloadsIt)
{
    {
        KWinFocusSource source(*m_bus, kScript);
        ASSERT_TRUE(source.working()) << source.hint().toStdString() << "\n" << Log();
        EXPECT_TRUE(ScriptLoaded());

        test::StartClient(m_children, QStringLiteral("varkel.test.First"), m_clients);
        ASSERT_TRUE(WaitUntil([&] { return source.focusedApp() == QStringLiteral("varkel.test.First"); })) << Log();
        QProcess* second = test::StartClient(m_children, QStringLiteral("varkel.test.Second"), m_clients);
        ASSERT_TRUE(WaitUntil([&] { return source.focusedApp() == QStringLiteral("varkel.test.Second"); })) << Log();
        // Closing the active window hands the focus back to the first.
        Children::Stop(second);
        ASSERT_TRUE(WaitUntil([&] { return source.focusedApp() == QStringLiteral("varkel.test.First"); })) << Log();

        WaitUntil([] { return false; }, std::chrono::milliseconds(300));
        EXPECT_EQ(test::IdleWatch::EventsDuring(&source, std::chrono::milliseconds(1500)), 0);
    }
    EXPECT_FALSE(ScriptLoaded()); // taken out of KWin when the source goes
}

TEST_F(KWinFocus, StopsWorkingWhenKWinGoes)
{
    KWinFocusSource source(*m_bus, kScript);
    ASSERT_TRUE(source.working()) << source.hint().toStdString() << "\n" << Log();
    Children::Stop(m_kwin);
    ASSERT_TRUE(WaitUntil([&] { return !source.working(); }));
    EXPECT_FALSE(source.hint().isEmpty());
}

} // namespace
} // namespace varkel
