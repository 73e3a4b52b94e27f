// The X11 source against openbox on the test's own X server (the wrapper
// starts Xvfb), with two windows of different classes that xdotool activates.
#include "DesktopHarness.h"

#include "desktop/FocusSources.h"
#include "desktop/X11FocusSource.h"

#include <QGuiApplication>

#include <gtest/gtest.h>

namespace varkel {
namespace {

using test::Children;
using test::Installed;
using test::WaitUntil;

// Runs openbox on the X server already in place, with HOME set to a temporary folder so openbox's
// files land there, and restarts it when a test needs a new window manager.
class X11Focus : public testing::Test {
protected:
    void SetUp() override
    {
        for (const char* tool : {"openbox", "xdotool"})
            if (!Installed(QString::fromLatin1(tool)))
                GTEST_SKIP() << tool << " is not installed (scripts/deps.sh installs openbox and xdotool)";
        // The X11 source needs Qt itself on the xcb platform, so any other platform fails the test
        // outright.
        ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
        m_environment = QProcessEnvironment::systemEnvironment();
        m_environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        m_environment.insert(QStringLiteral("HOME"), m_home.path());
        StartWindowManager();
    }

    // Kept separate so a test can start a second window manager after stopping the first.
    void StartWindowManager()
    {
        // --sm-disable keeps openbox from contacting a session manager.
        m_openbox = m_children.Start(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")}, m_environment,
                                     m_home.path() + QStringLiteral("/openbox.log"));
    }

    // The window whose title is `app`, activated as a person's click would.
    bool Activate(const QString& app)
    {
        QProcess xdotool;
        // The pattern ^app$ matches the title exactly, so VarkelFirst never matches a longer
        // title, and windowactivate acts on the found window.
        xdotool.start(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--name"),
                                                  QStringLiteral("^%1$").arg(app), QStringLiteral("windowactivate")});
        return xdotool.waitForFinished(5000) && xdotool.exitCode() == 0;
    }

    test::RuntimeFolder m_home;
    Children m_children;
    QProcessEnvironment m_environment;
    QProcess* m_openbox = nullptr;
};

TEST_F(X11Focus, FollowsTheActiveWindowsClass)
{
    X11FocusSource source;
    // The source may not be working right away, so the test waits for it instead of asserting at
    // once.
    ASSERT_TRUE(WaitUntil([&] { return source.working(); })) << source.hint().toStdString();
    EXPECT_EQ(source.name(), QStringLiteral("x11"));
    const test::Changes changes(source);

    test::StartClient(m_children, QStringLiteral("VarkelFirst"), m_environment);
    test::StartClient(m_children, QStringLiteral("VarkelSecond"), m_environment);
    for (const char* app : {"VarkelFirst", "VarkelSecond", "VarkelFirst"}) {
        // The window may not be mapped yet the first time: ask again until it is.
        ASSERT_TRUE(WaitUntil([&] { return source.focusedApp() == QLatin1String(app) || (Activate(QLatin1String(app)), false); }));
        ASSERT_TRUE(WaitUntil([&] { return source.focusedApp() == QLatin1String(app); })) << app;
    }
    // The class part of WM_CLASS, never the instance part ("VarkelFirst-instance").
    EXPECT_TRUE(changes.apps.contains(QStringLiteral("VarkelSecond")));
    // The whole list is joined so no change at all may contain the instance part.
    EXPECT_FALSE(changes.apps.join(QLatin1Char(' ')).contains(QStringLiteral("instance")));
    // The last activation in the loop was VarkelFirst.
    EXPECT_EQ(changes.apps.last(), QStringLiteral("VarkelFirst"));
}

TEST_F(X11Focus, CostsNothingWhileTheFocusStaysPut)
{
    X11FocusSource source;
    ASSERT_TRUE(WaitUntil([&] { return source.working(); })) << source.hint().toStdString();
    test::StartClient(m_children, QStringLiteral("VarkelStill"), m_environment);
    ASSERT_TRUE(WaitUntil([&] { return source.focusedApp() == QStringLiteral("VarkelStill") || (Activate(QStringLiteral("VarkelStill")), false); }));
    WaitUntil([] { return false; }, std::chrono::milliseconds(300));
    // Changes starts after the focus settled, so with no activity its list must stay empty.
    const test::Changes changes(source);
    EXPECT_EQ(test::IdleWatch::EventsDuring(&source, std::chrono::milliseconds(1500)), 0);
    EXPECT_TRUE(changes.apps.isEmpty());
}

TEST_F(X11Focus, StopsWorkingWhenTheWindowManagerGoesAndResumesWithTheNext)
{
    X11FocusSource source;
    ASSERT_TRUE(WaitUntil([&] { return source.working(); })) << source.hint().toStdString();
    const test::Changes changes(source);

    // Once openbox is gone the source must stop working and give a hint that explains why.
    Children::Stop(m_openbox);
    ASSERT_TRUE(WaitUntil([&] { return !source.working(); }));
    EXPECT_FALSE(source.hint().isEmpty());

    StartWindowManager();
    ASSERT_TRUE(WaitUntil([&] { return source.working(); }));
    // The source reports exactly one loss and one recovery, in that order.
    EXPECT_EQ(changes.working, (std::vector<bool> {false, true}));
}

TEST_F(X11Focus, IsPickedOnAnX11Session)
{
    const std::unique_ptr<FocusSource> picked = PickFocusSource();
    EXPECT_EQ(picked->name(), QStringLiteral("x11"));
}

TEST(X11FocusClass, ReadsTheClassPartOfWmClass)
{
    const struct {
        QByteArray wmClass;
        QString app;
    } cases[] = {
        {QByteArray("navigator\0Firefox\0", 18), QStringLiteral("Firefox")},
        {QByteArray("xterm\0XTerm", 11), QStringLiteral("XTerm")}, // no closing NUL
        {QByteArray("only-instance\0", 14), QString()},
        {QByteArray("no-separator"), QString()},
        {QByteArray(), QString()},
    };
    for (const auto& each : cases)
        EXPECT_EQ(X11FocusSource::ClassPart(each.wmClass), each.app) << each.wmClass.toStdString();
}

} // namespace
} // namespace varkel
