// The wlroots source against a headless sway that the test starts, with two
// windows of different app ids; sway moves the focus on swaymsg's word.
#include "DesktopHarness.h"

#include "desktop/FocusSources.h"
#include "desktop/WlrFocusSource.h"

#include <gtest/gtest.h>

namespace varkel {
namespace {

using test::Children;
using test::Installed;
using test::WaitUntil;

// Starts a headless sway in a private runtime folder, waits for its sockets, and points this
// process's WAYLAND_DISPLAY at it so a WlrFocusSource built in a test connects to this sway.
class SwayFocus : public testing::Test {
protected:
    void SetUp() override
    {
        for (const char* tool : {"sway", "swaymsg"})
            if (!Installed(QString::fromLatin1(tool)))
                GTEST_SKIP() << tool << " is not installed (scripts/deps.sh installs sway)";
        QFile config(m_runtime.path() + QStringLiteral("/config"));
        ASSERT_TRUE(config.open(QIODevice::WriteOnly));
        // One headless output, and focus_follows_mouse off, so the focus moves only when a window
        // opens or swaymsg asks for it.
        config.write("output HEADLESS-1 resolution 1280x800\nfocus_follows_mouse no\n");
        config.close();

        m_environment = QProcessEnvironment::systemEnvironment();
        m_environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime.path());
        m_environment.insert(QStringLiteral("WLR_BACKENDS"), QStringLiteral("headless"));
        // The headless backend with the pixman software renderer and no input devices lets sway
        // run without a GPU, screen or keyboard.
        m_environment.insert(QStringLiteral("WLR_RENDERER"), QStringLiteral("pixman"));
        m_environment.insert(QStringLiteral("WLR_LIBINPUT_NO_DEVICES"), QStringLiteral("1"));
        // DISPLAY is removed so neither sway nor the clients started with this environment reach
        // an X server.
        m_environment.remove(QStringLiteral("DISPLAY"));
        m_sway = m_children.Start(QStringLiteral("sway"), {QStringLiteral("-c"), config.fileName()}, m_environment,
                                  m_runtime.path() + QStringLiteral("/sway.log"));
        QString display, ipc;
        ASSERT_TRUE(WaitUntil([&] {
            const QDir folder(m_runtime.path());
            // QDir::System is needed because sockets are not regular files; the pattern matches a
            // single-character display name such as wayland-1.
            const QStringList sockets = folder.entryList({QStringLiteral("wayland-?")}, QDir::System);
            const QStringList ipcs = folder.entryList({QStringLiteral("sway-ipc.*.sock")}, QDir::System);
            // value(0) gives an empty string while no socket exists, which keeps the wait going.
            display = sockets.value(0);
            ipc = ipcs.isEmpty() ? QString() : folder.filePath(ipcs.first());
            return !display.isEmpty() && !ipc.isEmpty();
        })) << "sway did not open its sockets";
        // Later children, swaymsg and the test clients, reach this sway through these variables
        // and run Qt on Wayland.
        m_environment.insert(QStringLiteral("WAYLAND_DISPLAY"), display);
        m_environment.insert(QStringLiteral("SWAYSOCK"), ipc);
        m_environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("wayland"));
        // The source connects where the session's WAYLAND_DISPLAY points.
        qputenv("XDG_RUNTIME_DIR", m_runtime.path().toLocal8Bit());
        qputenv("WAYLAND_DISPLAY", display.toLocal8Bit());
    }

    void TearDown() override { qunsetenv("WAYLAND_DISPLAY"); }

    bool Focus(const QString& app)
    {
        QProcess swaymsg;
        swaymsg.setProcessEnvironment(m_environment);
        // The criteria [app_id="..."] pick the window by its app id; the call counts as done only
        // if swaymsg exits with 0 within 5 seconds.
        swaymsg.start(QStringLiteral("swaymsg"), {QStringLiteral("[app_id=\"%1\"] focus").arg(app)});
        return swaymsg.waitForFinished(5000) && swaymsg.exitCode() == 0;
    }

    // Members are destroyed in reverse order, so m_children goes before m_runtime, the folder
    // holding sway's sockets and log.
    test::RuntimeFolder m_runtime;
    Children m_children;
    QProcessEnvironment m_environment;
    // Kept so a test can stop sway alone while the clients stay.
    QProcess* m_sway = nullptr;
};

TEST_F(SwayFocus, FollowsTheActivatedToplevelsAppId)
{
    WlrFocusSource source;
    ASSERT_TRUE(source.working()) << source.hint().toStdString();
    EXPECT_EQ(source.name(), QStringLiteral("wlroots"));
    const test::Changes changes(source);

    // Each newly started client takes the focus, so the source must report its app id without any
    // swaymsg call.
    test::StartClient(m_children, QStringLiteral("varkel.test.First"), m_environment);
    ASSERT_TRUE(WaitUntil([&] { return source.focusedApp() == QStringLiteral("varkel.test.First"); }));
    test::StartClient(m_children, QStringLiteral("varkel.test.Second"), m_environment);
    ASSERT_TRUE(WaitUntil([&] { return source.focusedApp() == QStringLiteral("varkel.test.Second"); }));

    ASSERT_TRUE(Focus(QStringLiteral("varkel.test.First")));
    ASSERT_TRUE(WaitUntil([&] { return source.focusedApp() == QStringLiteral("varkel.test.First"); }));
    ASSERT_TRUE(Focus(QStringLiteral("varkel.test.Second")));
    ASSERT_TRUE(WaitUntil([&] { return source.focusedApp() == QStringLiteral("varkel.test.Second"); }));

    // Each move is one change: the moment between two toplevels' states is not reported.
    EXPECT_EQ(changes.apps, (QStringList {QStringLiteral("varkel.test.First"), QStringLiteral("varkel.test.Second"),
                                  QStringLiteral("varkel.test.First"), QStringLiteral("varkel.test.Second")}));
}

TEST_F(SwayFocus, CostsNothingWhileTheFocusStaysPut)
{
    WlrFocusSource source;
    ASSERT_TRUE(source.working()) << source.hint().toStdString();
    test::StartClient(m_children, QStringLiteral("varkel.test.Still"), m_environment);
    ASSERT_TRUE(WaitUntil([&] { return source.focusedApp() == QStringLiteral("varkel.test.Still"); }));
    // Waiting on false just runs the event loop for 300 ms before counting starts.
    WaitUntil([] { return false; }, std::chrono::milliseconds(300)); // the window's first frames settle
    // IdleWatch counts the events the source handles during 1.5 s; with the focus still, none may
    // occur.
    EXPECT_EQ(test::IdleWatch::EventsDuring(&source, std::chrono::milliseconds(1500)), 0);
}

TEST_F(SwayFocus, StopsWorkingWhenTheCompositorGoes)
{
    WlrFocusSource source;
    ASSERT_TRUE(source.working()) << source.hint().toStdString();
    test::StartClient(m_children, QStringLiteral("varkel.test.Gone"), m_environment);
    ASSERT_TRUE(WaitUntil([&] { return source.focusedApp() == QStringLiteral("varkel.test.Gone"); }));
    // Changes is created after the focus settled, so it records only what follows sway's exit.
    const test::Changes changes(source);

    Children::Stop(m_sway);
    ASSERT_TRUE(WaitUntil([&] { return !source.working(); }));
    // Exactly one change of working, to false, and no flapping.
    EXPECT_EQ(changes.working, (std::vector<bool> {false}));
    EXPECT_TRUE(source.focusedApp().isEmpty());
    EXPECT_FALSE(source.hint().isEmpty());
}

TEST_F(SwayFocus, IsPickedWhereTheCompositorListsItsToplevels)
{
    // With WAYLAND_DISPLAY pointing at sway, PickFocusSource must choose the wlroots source, and
    // it must already be working.
    const std::unique_ptr<FocusSource> picked = PickFocusSource();
    EXPECT_EQ(picked->name(), QStringLiteral("wlroots"));
    EXPECT_TRUE(picked->working());
}

} // namespace
} // namespace varkel
