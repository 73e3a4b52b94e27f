// The GNOME source against a headless GNOME Shell that the test starts on
// private buses (the system bus's logind and upower from python3-dbusmock),
// with the extension the program installs placed in the test's home. Two
// windows of different app ids; the focus moves as the shell hands it on.
#include "DesktopHarness.h"

#include "desktop/GnomeFocusSource.h"
#include "service/KeyboardService.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>

#include <gtest/gtest.h>

namespace varkel {
namespace {

using test::Children;
using test::Installed;
using test::WaitUntil;

const QString kExtension = QStringLiteral(VARKEL_SOURCE_DIR "/resources/gnome-shell/varkel-focus@varkel.github.io");
const QString kDisplay = QStringLiteral("varkel-gnome-test");

bool DbusmockInstalled()
{
    QProcess python;
    python.start(QStringLiteral("python3"), {QStringLiteral("-c"), QStringLiteral("import dbusmock")});
    return python.waitForFinished(10000) && python.exitStatus() == QProcess::NormalExit && python.exitCode() == 0;
}

class GnomeFocus : public testing::Test {
protected:
    void SetUp() override
    {
        for (const char* tool : {"gnome-shell", "dbus-daemon", "python3"})
            if (!Installed(QString::fromLatin1(tool)))
                GTEST_SKIP() << tool << " is not installed (scripts/deps.sh installs gnome-shell and dbus-daemon)";
        if (!DbusmockInstalled())
            GTEST_SKIP() << "python3-dbusmock is not installed (scripts/deps.sh installs it)";

        m_environment = QProcessEnvironment::systemEnvironment();
        m_environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime.path());
        m_environment.insert(QStringLiteral("HOME"), m_runtime.path());
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            m_environment.remove(QString::fromLatin1(name));

        // GNOME Shell stops without logind: a second private bus stands in for the system bus.
        const QString system = test::StartBus(m_children, m_environment);
        ASSERT_FALSE(system.isEmpty()) << "dbus-daemon did not start";
        m_environment.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), system);
        for (const char* mock : {"logind", "upower"})
            m_children.Start(QStringLiteral("python3"),
                             {QStringLiteral("-m"), QStringLiteral("dbusmock"), QStringLiteral("--system"), QStringLiteral("--template"),
                              QString::fromLatin1(mock)},
                             m_environment);
        const QString systemName = QStringLiteral("gnome-system-%1").arg(++s_count);
        {
            QDBusConnection systemBus = QDBusConnection::connectToBus(system, systemName);
            ASSERT_TRUE(WaitUntil([&] {
                return systemBus.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.login1")).value() &&
                       systemBus.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.UPower")).value();
            })) << "the logind and upower stand-ins did not start";
        }
        QDBusConnection::disconnectFromBus(systemName);

        const QString session = test::StartBus(m_children, m_environment);
        ASSERT_FALSE(session.isEmpty());
        m_environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), session);

        // Where the shell looks for a user's extensions.
        const QString installed = m_runtime.path() + QStringLiteral("/.local/share/gnome-shell/extensions/") +
                                  QString::fromLatin1(GnomeFocusSource::kExtensionUuid);
        ASSERT_TRUE(QDir().mkpath(installed));
        for (const char* file : {"metadata.json", "extension.js"})
            ASSERT_TRUE(QFile::copy(kExtension + QLatin1Char('/') + QLatin1String(file), installed + QLatin1Char('/') + QLatin1String(file)));

        // GNOME Shell opens in its overview, where no window has the focus;
        // a session mode of the test's own (the user's, without the overview)
        // starts on the desktop, as a session restored on login does.
        const QString modes = m_runtime.path() + QStringLiteral("/share/gnome-shell/modes");
        ASSERT_TRUE(QDir().mkpath(modes));
        QFile mode(modes + QStringLiteral("/varkel-test.json"));
        ASSERT_TRUE(mode.open(QIODevice::WriteOnly));
        mode.write(R"({"parentMode": "user", "hasOverview": false})");
        mode.close();
        m_environment.insert(QStringLiteral("XDG_DATA_DIRS"),
                             m_runtime.path() + QStringLiteral("/share:") +
                                 m_environment.value(QStringLiteral("XDG_DATA_DIRS"), QStringLiteral("/usr/local/share:/usr/share")));

        m_log = m_runtime.path() + QStringLiteral("/gnome-shell.log");
        m_shell = m_children.Start(QStringLiteral("gnome-shell"),
                                   {QStringLiteral("--headless"), QStringLiteral("--wayland"), QStringLiteral("--no-x11"),
                                    QStringLiteral("--wayland-display=") + kDisplay, QStringLiteral("--virtual-monitor"),
                                    QStringLiteral("1024x768"), QStringLiteral("--mode=varkel-test")},
                                   m_environment, m_log);
        m_busName = QStringLiteral("gnome-focus-test-%1").arg(s_count);
        m_bus.emplace(QDBusConnection::connectToBus(session, m_busName));
        ASSERT_TRUE(m_bus->isConnected());
        ASSERT_TRUE(WaitUntil([&] { return m_bus->interface()->isServiceRegistered(QStringLiteral("org.gnome.Shell")).value(); },
                              std::chrono::seconds(30)))
            << "GNOME Shell did not appear on the bus:\n" << Log();
        // Its name comes a moment before its Extensions object.
        ASSERT_TRUE(WaitUntil([&] { return ExtensionsAnswer(); }, std::chrono::seconds(30)))
            << "GNOME Shell's Extensions object did not appear:\n" << Log();
        // The test stands in for the program, under the program's bus name.
        ASSERT_TRUE(m_bus->registerService(QString::fromLatin1(KeyboardService::kServiceName)));

        m_clients = m_environment;
        m_clients.insert(QStringLiteral("WAYLAND_DISPLAY"), kDisplay);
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

    bool ExtensionsAnswer()
    {
        const QDBusMessage ask = QDBusMessage::createMethodCall(QStringLiteral("org.gnome.Shell"), QStringLiteral("/org/gnome/Shell"),
                                                                QStringLiteral("org.gnome.Shell.Extensions"), QStringLiteral("ListExtensions"));
        return m_bus->call(ask).type() == QDBusMessage::ReplyMessage;
    }

    bool EnableExtension()
    {
        QDBusMessage enable = QDBusMessage::createMethodCall(QStringLiteral("org.gnome.Shell"), QStringLiteral("/org/gnome/Shell"),
                                                             QStringLiteral("org.gnome.Shell.Extensions"), QStringLiteral("EnableExtension"));
        enable.setArguments({QString::fromLatin1(GnomeFocusSource::kExtensionUuid)});
        return m_bus->call(enable, QDBus::Block, 10000).type() == QDBusMessage::ReplyMessage;
    }

    static inline int s_count = 0;
    test::RuntimeFolder m_runtime;
    Children m_children;
    QProcessEnvironment m_environment, m_clients;
    QString m_log, m_busName;
    std::optional<QDBusConnection> m_bus;
    QProcess* m_shell = nullptr;
};

TEST_F(GnomeFocus, SaysHowToEnableTheExtensionThenFollowsTheFocus)
{
    GnomeFocusSource source(*m_bus);
    ASSERT_TRUE(WaitUntil([&] { return source.hint().contains(QStringLiteral("gnome-extensions enable varkel-focus@varkel.github.io")); }))
        << source.hint().toStdString();
    EXPECT_FALSE(source.working());

    ASSERT_TRUE(EnableExtension());
    ASSERT_TRUE(WaitUntil([&] { return source.working(); })) << source.hint().toStdString() << "\n" << Log();
    const test::Changes changes(source);

    test::StartClient(m_children, QStringLiteral("varkel.test.First"), m_clients);
    ASSERT_TRUE(WaitUntil([&] { return source.focusedApp() == QStringLiteral("varkel.test.First"); }))
        << changes.apps.join(QLatin1Char(',')).toStdString();
    QProcess* second = test::StartClient(m_children, QStringLiteral("varkel.test.Second"), m_clients);
    ASSERT_TRUE(WaitUntil([&] { return source.focusedApp() == QStringLiteral("varkel.test.Second"); })) << Log();
    // Closing the focused window hands the focus back to the first.
    Children::Stop(second);
    ASSERT_TRUE(WaitUntil([&] { return source.focusedApp() == QStringLiteral("varkel.test.First"); })) << Log();

    WaitUntil([] { return false; }, std::chrono::milliseconds(300));
    EXPECT_EQ(test::IdleWatch::EventsDuring(&source, std::chrono::milliseconds(1500)), 0);
}

TEST_F(GnomeFocus, StopsWorkingWhenTheShellGoes)
{
    ASSERT_TRUE(EnableExtension());
    GnomeFocusSource source(*m_bus);
    ASSERT_TRUE(WaitUntil([&] { return source.working(); })) << source.hint().toStdString() << "\n" << Log();
    Children::Stop(m_shell);
    ASSERT_TRUE(WaitUntil([&] { return !source.working(); }));
    EXPECT_FALSE(source.hint().isEmpty());
}

} // namespace
} // namespace varkel
