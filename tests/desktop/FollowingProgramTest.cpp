// The running varkel program follows the desktop: under openbox on the test's
// own X server and on a private session bus, two windows of different classes
// get two profiles that differ in brightness, set up with varkelctl through
// the program; xdotool activates them and the simulated keyboard's file takes
// each one's profile. A burst of activations, as Alt+Tab gives, is one switch.
#include "DesktopHarness.h"

#include "config/DeviceConfig.h"
#include "service/KeyboardService.h"
#include "service/PrivateBus.h"
#include "support/TempFolder.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>

namespace varkel {
namespace {

using test::Children;
using test::Installed;
using test::WaitUntil;

// The limit on how long StartProgram waits for the program to answer on the bus.
constexpr auto kStartBound = std::chrono::seconds(40);

// A run that did not finish in time comes back with status -1 and empty output, so it fails every
// status check.
struct CtlRun {
    int status = -1;
    QString out;
    QString err;
};

class FollowingProgram : public testing::Test {
protected:
    void SetUp() override
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "no X server of the test's own: Xvfb is not installed (package xvfb)";
        for (const char* tool : {"openbox", "xdotool"})
            if (!Installed(QString::fromLatin1(tool)))
                GTEST_SKIP() << tool << " is not installed (scripts/deps.sh installs openbox and xdotool)";
        // An empty address means the private bus could not be started.
        if (m_bus.address().isEmpty())
            GTEST_SKIP() << "dbus-daemon is missing (package dbus-daemon): no private bus to serve on";

        // State, home and runtime folders all live in the temporary folder, so the program and its
        // tools never touch the user's own files.
        std::filesystem::create_directories(m_folder.file("state"));
        std::filesystem::create_directories(m_folder.file("home"));
        std::filesystem::create_directories(m_folder.file("runtime"));
        // The runtime folder is limited to its owner, as the XDG base directory rules require of
        // XDG_RUNTIME_DIR.
        std::filesystem::permissions(m_folder.file("runtime"), std::filesystem::perms::owner_all);
        // Under LeakSanitizer: fontconfig keeps its caches and libdbus its
        // connection data until exit; neither is ours.
        std::ofstream(m_folder.file("lsan.supp")) << "leak:libfontconfig.so\nleak:libdbus-1.so\n";

        // One environment is shared by openbox, the program and varkelctl, so all of them see the
        // same X display, bus and state folder.
        m_environment = QProcessEnvironment::systemEnvironment();
        m_environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        m_environment.insert(QStringLiteral("HOME"), Path("home"));
        m_environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), Path("runtime"));
        m_environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_bus.address());
        m_environment.insert(QStringLiteral("VARKEL_STATE_DIR"), Path("state") + QLatin1Char('/'));
        m_environment.insert(QStringLiteral("LSAN_OPTIONS"), QStringLiteral("suppressions=") + Path("lsan.supp"));
        // Removed so that a setting inherited from the caller does not reach the children.
        m_environment.remove(QStringLiteral("VARKEL_WIRE_LOG"));
        m_environment.remove(QStringLiteral("WAYLAND_DISPLAY")); // the X11 session alone

        // The window manager is started first, so that window activation and the active-window
        // query have a window manager to act through.
        m_children.Start(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")}, m_environment, Path("openbox.log"));
        // The connection is named so that TearDown can drop it from Qt's registry by that name.
        m_client = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(m_bus.address(), QStringLiteral("following-client")));
        ASSERT_TRUE(m_client->isConnected());
    }

    void TearDown() override
    {
        // The object holding the connection is released before the named connection is
        // disconnected.
        m_client.reset();
        QDBusConnection::disconnectFromBus(QStringLiteral("following-client"));
    }

    QString Path(const char* name) const { return QString::fromStdString(m_folder.file(name)); }

    // The program on the test's keyboard file, once it answers on the bus.
    void StartProgram()
    {
        m_program = m_children.Start(QStringLiteral(VARKEL_PROGRAM),
                                     {QStringLiteral("--simulate=") + Path("keyboard.bin")}, m_environment,
                                     Path("varkel.log"));
        // The wait also ends as soon as the program stops running, so a program that exits early
        // does not cost the full 40 seconds. The assertion below then tells the two outcomes apart
        // by the process state.
        const bool serving = WaitUntil(
            [&] {
                if (m_program->state() != QProcess::Running)
                    return true;
                QDBusMessage call = QDBusMessage::createMethodCall(QString::fromLatin1(KeyboardService::kServiceName),
                                                                   QString::fromLatin1(KeyboardService::kObjectPath),
                                                                   QString::fromLatin1(KeyboardService::kInterface),
                                                                   QStringLiteral("GetConfiguration"));
                // Any reply that is not an error shows the service is registered and answering.
                return m_client->call(call).type() == QDBusMessage::ReplyMessage;
            },
            kStartBound);
        ASSERT_TRUE(serving && m_program->state() == QProcess::Running) << "the program did not serve: " << Log();
    }

    std::string Log() const
    {
        QFile log(Path("varkel.log"));
        return log.open(QIODevice::ReadOnly) ? log.readAll().toStdString() : std::string();
    }

    // varkelctl through the program's service: a keyboard command names the
    // program's keyboard file, a follow command none.
    CtlRun Ctl(const QStringList& words) const
    {
        QStringList arguments = words;
        // Commands containing the word "follow" get no keyboard file; all others are pointed at
        // the program's simulated keyboard.
        if (!words.contains(QStringLiteral("follow")))
            arguments.prepend(QStringLiteral("--simulate=") + Path("keyboard.bin"));
        QProcess ctl;
        ctl.setProcessEnvironment(m_environment);
        ctl.start(QStringLiteral(VARKELCTL_PROGRAM), arguments);
        // After 20 s, varkelctl is killed and reaped, and the default CtlRun with status -1 is
        // returned.
        if (!ctl.waitForFinished(20000)) {
            ctl.kill();
            ctl.waitForFinished();
            return {};
        }
        return {ctl.exitCode(), QString::fromUtf8(ctl.readAllStandardOutput()), QString::fromUtf8(ctl.readAllStandardError())};
    }

    void CtlOk(const QStringList& words) const
    {
        const CtlRun run = Ctl(words);
        ASSERT_EQ(run.status, 0) << "varkelctl " << words.join(QLatin1Char(' ')).toStdString() << ": "
                                 << run.err.toStdString();
    }

    QJsonObject FollowStatus() const
    {
        const CtlRun run = Ctl({QStringLiteral("--json"), QStringLiteral("follow"), QStringLiteral("status")});
        EXPECT_EQ(run.status, 0) << run.err.toStdString();
        // Output that is not a JSON object gives an empty object, so every later field check fails
        // instead of crashing.
        return QJsonDocument::fromJson(run.out.toUtf8()).object();
    }

    int KeyboardBrightness() const
    {
        const std::vector<uint8_t> bytes = test::ReadBytes(m_folder.file("keyboard.bin"));
        // A missing file or one of the wrong size gives -1, which never equals a brightness the
        // test waits for.
        if (bytes.size() != DeviceConfig::kSize)
            return -1;
        DeviceConfig image;
        std::copy(bytes.begin(), bytes.end(), image.bytes().begin());
        return image.lightBrightness();
    }

    // What xdotool printed; nothing when it failed.
    static std::optional<QString> Xdotool(const QStringList& arguments)
    {
        QProcess xdotool;
        xdotool.start(QStringLiteral("xdotool"), arguments);
        // Both a timeout and a nonzero exit give nullopt, so callers cannot mistake a failure for
        // empty output.
        if (!xdotool.waitForFinished(5000) || xdotool.exitCode() != 0)
            return std::nullopt;
        return QString::fromUtf8(xdotool.readAllStandardOutput()).trimmed();
    }

    // The test client's window for `app`, once it is up.
    QString StartWindow(const QString& app)
    {
        test::StartClient(m_children, app, m_environment);
        QString window;
        // The name is anchored as ^app$, so only the window titled exactly `app` matches, and the
        // first match is taken. If the window never appears, the empty string is returned and the
        // caller's assertion fails.
        WaitUntil([&] {
            window = Xdotool({QStringLiteral("search"), QStringLiteral("--name"), QStringLiteral("^%1$").arg(app)})
                         .value_or(QString())
                         .section(QLatin1Char('\n'), 0, 0);
            return !window.isEmpty();
        });
        return window;
    }

    // Activates `window` as a person's click would, asking again until the
    // window manager has made it the active one (it may not be mapped yet).
    static bool Activate(const QString& window)
    {
        // Activation is repeated until the window manager reports this window as active, because a
        // single request can be lost while the window is not yet mapped.
        return WaitUntil([&] {
            Xdotool({QStringLiteral("windowactivate"), window});
            return Xdotool({QStringLiteral("getactivewindow")}).value_or(QString()) == window;
        });
    }

    bool BrightnessBecomes(int brightness) const
    {
        // The keyboard file is polled, because the switch reaches it only after the program
        // settles on the focus and writes.
        return WaitUntil([&] { return KeyboardBrightness() == brightness; });
    }

    // Members are destroyed in reverse order, so m_children goes before m_folder and m_bus, while
    // the folder and bus still exist.
    test::PrivateBus m_bus;
    test::TempFolder m_folder;
    Children m_children;
    QProcessEnvironment m_environment;
    std::unique_ptr<QDBusConnection> m_client;
    // Null until StartProgram runs.
    QProcess* m_program = nullptr;
};

TEST_F(FollowingProgram, TheFocusedWindowsProfileReachesTheKeyboardAndABurstSwitchesOnce)
{
    constexpr int kDim = 10;
    constexpr int kBright = 40;
    ASSERT_NO_FATAL_FAILURE(StartProgram());

    // Two profiles made by the program's own saving.
    ASSERT_NO_FATAL_FAILURE(CtlOk({QStringLiteral("set"), QStringLiteral("brightness"), QString::number(kDim)}));
    // Saving stores the keyboard's current state under that name, which the checks below find as
    // state/Configure/dim.bin.
    ASSERT_NO_FATAL_FAILURE(CtlOk({QStringLiteral("profile"), QStringLiteral("save"), QStringLiteral("dim")}));
    ASSERT_NO_FATAL_FAILURE(CtlOk({QStringLiteral("set"), QStringLiteral("brightness"), QString::number(kBright)}));
    ASSERT_NO_FATAL_FAILURE(CtlOk({QStringLiteral("profile"), QStringLiteral("save"), QStringLiteral("bright")}));
    ASSERT_TRUE(QFile::exists(Path("state") + QStringLiteral("/Configure/dim.bin")));
    ASSERT_TRUE(QFile::exists(Path("state") + QStringLiteral("/Configure/bright.bin")));
    // The second brightness setting was the last one sent, so the keyboard holds 40.
    ASSERT_EQ(KeyboardBrightness(), kBright);

    // The rules key on the test windows' names, which are also what the status reports as
    // "focused".
    ASSERT_NO_FATAL_FAILURE(CtlOk({QStringLiteral("follow"), QStringLiteral("add"), QStringLiteral("VarkelDim"), QStringLiteral("dim")}));
    ASSERT_NO_FATAL_FAILURE(CtlOk({QStringLiteral("follow"), QStringLiteral("add"), QStringLiteral("VarkelBright"), QStringLiteral("bright")}));
    ASSERT_NO_FATAL_FAILURE(CtlOk({QStringLiteral("follow"), QStringLiteral("on")}));

    const QString dim = StartWindow(QStringLiteral("VarkelDim"));
    const QString bright = StartWindow(QStringLiteral("VarkelBright"));
    ASSERT_FALSE(dim.isEmpty());
    ASSERT_FALSE(bright.isEmpty());

    // Each activation must change the keyboard file's brightness: dim gives 10, then bright gives
    // 40.
    ASSERT_TRUE(Activate(dim));
    ASSERT_TRUE(BrightnessBecomes(kDim)) << "brightness " << KeyboardBrightness() << "\n" << Log();
    ASSERT_TRUE(Activate(bright));
    ASSERT_TRUE(BrightnessBecomes(kBright)) << "brightness " << KeyboardBrightness() << "\n" << Log();

    QJsonObject status;
    // The status is polled until it names the bright window, since the status can lag behind the
    // keyboard file.
    ASSERT_TRUE(WaitUntil([&] {
        status = FollowStatus();
        return status.value(QStringLiteral("appliedFor")).toString() == QStringLiteral("VarkelBright");
    })) << QJsonDocument(status).toJson().toStdString();
    EXPECT_EQ(status.value(QStringLiteral("following")).toBool(), true);
    EXPECT_EQ(status.value(QStringLiteral("source")).toString(), QStringLiteral("x11"));
    EXPECT_TRUE(status.value(QStringLiteral("sourceWorking")).toBool());
    EXPECT_EQ(status.value(QStringLiteral("focused")).toString(), QStringLiteral("VarkelBright"));
    EXPECT_EQ(status.value(QStringLiteral("applied")).toString(), QStringLiteral("bright"));
    EXPECT_TRUE(status.value(QStringLiteral("held")).isNull());
    const int writesBefore = status.value(QStringLiteral("writesLastHour")).toInt();
    // The two switches above each wrote at least once.
    EXPECT_GE(writesBefore, 2);

    // Alt+Tab: five activations 60 ms apart (each gap well within the settling
    // time, each long enough for the program to see every window in turn),
    // ending on the dim window. Only the last one is switched to.
    QStringList burst;
    // One xdotool call does all of it: five activations with four 60 ms sleeps between them, about
    // 240 ms in all, ending on the dim window.
    for (const QString& window : {dim, bright, dim, bright, dim}) {
        if (!burst.isEmpty())
            burst << QStringLiteral("sleep") << QStringLiteral("0.06");
        burst << QStringLiteral("windowactivate") << window;
    }
    ASSERT_TRUE(Xdotool(burst));
    ASSERT_TRUE(BrightnessBecomes(kDim)) << "brightness " << KeyboardBrightness() << "\n" << Log();
    ASSERT_TRUE(WaitUntil([&] {
        status = FollowStatus();
        return status.value(QStringLiteral("appliedFor")).toString() == QStringLiteral("VarkelDim");
    })) << QJsonDocument(status).toJson().toStdString();
    // A quiet spell longer than the settling time: a late switch would show here.
    WaitUntil([] { return false; }, std::chrono::milliseconds(700));
    status = FollowStatus();
    // Exactly one more write than before the burst: the settled switch from bright to dim. The
    // intermediate activations add nothing.
    EXPECT_EQ(status.value(QStringLiteral("writesLastHour")).toInt(), writesBefore + 1)
        << QJsonDocument(status).toJson().toStdString();
    EXPECT_EQ(status.value(QStringLiteral("applied")).toString(), QStringLiteral("dim"));
    EXPECT_EQ(KeyboardBrightness(), kDim);
    // The program must still be running after the burst.
    EXPECT_EQ(m_program->state(), QProcess::Running) << Log();
}

} // namespace
} // namespace varkel
