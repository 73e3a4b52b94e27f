// The GNOME source against a headless GNOME Shell that the test starts on
// private buses (the system bus's logind and upower from python3-dbusmock),
// with the extension the program installs placed in the test's home. Two
// windows of different app ids; the focus moves as the shell hands it on.
#include "DesktopOnBus.h"

#include "desktop/GnomeFocusSource.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>

#include <gtest/gtest.h>

namespace varkel {
namespace {

using test::Children;
using test::WaitUntil;

// Source-tree folder of the extension; SetUp copies its metadata.json and extension.js into the
// test's home, so the shell loads the copy rather than this folder.
const QString kExtension = QStringLiteral(VARKEL_SOURCE_DIR "/resources/gnome-shell/varkel-focus@varkel.github.io");
// The same name goes to gnome-shell as --wayland-display and to StartDesktop as .display, so the
// two always agree.
const QString kDisplay = QStringLiteral("varkel-gnome-test");

// Runs python3 -c "import dbusmock" and counts the module as present only if the run ends within
// 10 s, exits normally and returns 0; a missing interpreter or a timeout reads as not installed.
bool DbusmockInstalled()
{
    QProcess python;
    python.start(QStringLiteral("python3"), {QStringLiteral("-c"), QStringLiteral("import dbusmock")});
    return python.waitForFinished(10000) && python.exitStatus() == QProcess::NormalExit && python.exitCode() == 0;
}

// Builds one call on the shell's Extensions interface; ListExtensions serves as the probe that the
// shell is up, and EnableExtension switches the copied extension on.
QDBusMessage ShellExtensions(const QString& method)
{
    return QDBusMessage::createMethodCall(QStringLiteral("org.gnome.Shell"), QStringLiteral("/org/gnome/Shell"),
                                          QStringLiteral("org.gnome.Shell.Extensions"), method);
}

class GnomeFocus : public test::DesktopOnBus {
protected:
    void SetUp() override
    {
        // When a tool is missing the helper marks the test skipped, and SetUp must return at once,
        // since nothing below can run without those programs.
        SkipUnlessInstalled({"gnome-shell", "dbus-daemon", "python3"}, "scripts/deps.sh installs gnome-shell and dbus-daemon");
        if (IsSkipped())
            return;
        // Checked only after python3 is known to exist, so a missing interpreter gets the clearer
        // skip message above.
        if (!DbusmockInstalled())
            GTEST_SKIP() << "python3-dbusmock is not installed (scripts/deps.sh installs it)";

        // With HOME on the runtime folder, the extension and session mode placed below are read
        // from the test's own home and not the user's.
        m_environment.insert(QStringLiteral("HOME"), m_runtime.path());

        // GNOME Shell stops without logind: a second private bus stands in for the system bus.
        const QString system = test::StartBus(m_children, m_environment);
        ASSERT_FALSE(system.isEmpty()) << "dbus-daemon did not start";
        // Set before the mocks and the shell start, so both they and gnome-shell inherit this bus
        // as the system bus.
        m_environment.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), system);
        for (const char* mock : {"logind", "upower"})
            m_children.Start(QStringLiteral("python3"),
                             {QStringLiteral("-m"), QStringLiteral("dbusmock"), QStringLiteral("--system"), QStringLiteral("--template"),
                              QString::fromLatin1(mock)},
                             m_environment);
        // Qt hands back an existing connection when a name is reused, so each test takes a fresh
        // name from the static counter instead of reaching a bus an earlier test tore down.
        const QString systemName = QStringLiteral("gnome-system-%1").arg(++s_systemCount);
        {
            QDBusConnection systemBus = QDBusConnection::connectToBus(system, systemName);
            // Polls until both mocks have claimed their names; the shell would otherwise start
            // before logind and upower answer.
            ASSERT_TRUE(WaitUntil([&] {
                return systemBus.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.login1")).value() &&
                       systemBus.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.UPower")).value();
            })) << "the logind and upower stand-ins did not start";
        }
        // Runs after the block so the local connection object is gone before its name is dropped.
        QDBusConnection::disconnectFromBus(systemName);

        ASSERT_NO_FATAL_FAILURE(StartSessionBus());

        // Where the shell looks for a user's extensions.
        const QString installed = m_runtime.path() + QStringLiteral("/.local/share/gnome-shell/extensions/") +
                                  QString::fromLatin1(GnomeFocusSource::kExtensionUuid);
        // mkpath creates every missing folder on the way, from .local down to the folder named
        // after the extension's UUID.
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
        // The mode inherits everything from "user" and turns the overview off, so the shell starts
        // with a window able to take the focus.
        mode.write(R"({"parentMode": "user", "hasOverview": false})");
        mode.close();
        // The runtime's share folder is put first so the shell finds modes/varkel-test.json; when
        // XDG_DATA_DIRS is unset, the usual /usr/local/share:/usr/share is kept after it so the
        // system's own data stays reachable.
        m_environment.insert(QStringLiteral("XDG_DATA_DIRS"),
                             m_runtime.path() + QStringLiteral("/share:") +
                                 m_environment.value(QStringLiteral("XDG_DATA_DIRS"), QStringLiteral("/usr/local/share:/usr/share")));

        // The shell counts as ready only once ListExtensions on org.gnome.Shell gets an answer;
        // "Extensions object" is the name used when it never does.
        ASSERT_NO_FATAL_FAILURE(StartDesktop({
            .name = QStringLiteral("GNOME Shell"),
            .program = QStringLiteral("gnome-shell"),
            .arguments = {QStringLiteral("--headless"), QStringLiteral("--wayland"), QStringLiteral("--no-x11"),
                          QStringLiteral("--wayland-display=") + kDisplay, QStringLiteral("--virtual-monitor"),
                          QStringLiteral("1024x768"), QStringLiteral("--mode=varkel-test")},
            .display = kDisplay,
            .service = QStringLiteral("org.gnome.Shell"),
            .readyObject = QStringLiteral("Extensions object"),
            .readyCall = ShellExtensions(QStringLiteral("ListExtensions")),
        }));
    }

    // Blocks for up to 10 s and returns true only on a reply; an error reply or a timeout gives
    // false.
    bool EnableExtension()
    {
        QDBusMessage enable = ShellExtensions(QStringLiteral("EnableExtension"));
        enable.setArguments({QString::fromLatin1(GnomeFocusSource::kExtensionUuid)});
        return m_bus->call(enable, QDBus::Block, 10000).type() == QDBusMessage::ReplyMessage;
    }

    // A static inline member, so it is shared by every test in the process and keeps counting
    // across them.
    static inline int s_systemCount = 0;
};

TEST_F(GnomeFocus, SaysHowToEnableTheExtensionThenFollowsTheFocus)
{
    // Before the extension is enabled, the source must not work and its hint must carry the
    // command that enables it.
    GnomeFocusSource source(*m_bus);
    ASSERT_TRUE(WaitUntil([&] { return source.hint().contains(QStringLiteral("gnome-extensions enable varkel-focus@varkel.github.io")); }))
        << source.hint().toStdString();
    EXPECT_FALSE(source.working());

    ASSERT_TRUE(EnableExtension());
    // Once the shell runs the extension, the source must switch to working without being created
    // again.
    ASSERT_TRUE(WaitUntil([&] { return source.working(); })) << source.hint().toStdString() << "\n" << Log();
    const test::Changes changes(source);
    FollowsTwoWindows(source, changes);
}

TEST_F(GnomeFocus, StopsWorkingWhenTheShellGoes)
{
    ASSERT_TRUE(EnableExtension());
    GnomeFocusSource source(*m_bus);
    ASSERT_TRUE(WaitUntil([&] { return source.working(); })) << source.hint().toStdString() << "\n" << Log();
    // Stopping the shell leaves the source on the session bus with nobody to answer; it must turn
    // to not working and give a hint again.
    Children::Stop(m_desktop);
    ASSERT_TRUE(WaitUntil([&] { return !source.working(); }));
    EXPECT_FALSE(source.hint().isEmpty());
}

} // namespace
} // namespace varkel
