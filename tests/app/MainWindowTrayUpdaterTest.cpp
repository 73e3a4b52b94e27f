// The notification icon as status notifier hosts deliver it, and the firmware
// updater running beside a window that stays alive.

#include "WindowTestSupport.h"

#include <QMenu>
#include <QSystemTrayIcon>

using namespace varkel;
using namespace varkel::test;

namespace {

constexpr QPoint kHelpButton {944, 12};
constexpr QPoint kUpdateLine {900, 55};
constexpr QPoint kRestoreButton {828, 620};
constexpr QPoint kSaveButton {950, 620};

QSystemTrayIcon* IconOf(CVarkelDlg& dialog) { return dialog.findChild<QSystemTrayIcon*>(); }

} // namespace

// KDE and other status notifier hosts send a single activation (Trigger)
// where the icon would be double-clicked; the menu leads to the window too.
TEST_F(MainWindowTest, TraySingleClickAndTheMenuShowTheWindow)
{
    m_trayHost = true;
    struct Case {
        const char* name;
        std::function<void(CVarkelDlg&)> activate;
    };
    const Case cases[] = {
        {"single click", [](CVarkelDlg& d) { emit IconOf(d)->activated(QSystemTrayIcon::Trigger); }},
        {"double click", [](CVarkelDlg& d) { emit IconOf(d)->activated(QSystemTrayIcon::DoubleClick); }},
        {"menu item", [](CVarkelDlg& d) { d.findChild<QMenu*>()->actions().at(0)->trigger(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CVarkelDlg& dialog = Start();
        ASSERT_NE(IconOf(dialog), nullptr);
        dialog.hide();
        c.activate(dialog);
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_TRUE(m_services.messages.empty());
    }
}

// Without the keyboard a single click warns, as the double-click does.
TEST_F(MainWindowTest, TraySingleClickWithoutTheKeyboardWarns)
{
    m_presence = KeyboardPresence::Unplugged;
    CVarkelDlg& dialog = Start();
    dialog.hide();
    SendWindowMessage(&dialog, WM_TRAY_NOTIFY, 0, kTrayLeftButtonUp);
    EXPECT_FALSE(dialog.isVisible());
    ASSERT_EQ(m_services.messages.size(), 1u);
    EXPECT_EQ(m_services.messages[0].text, QStringLiteral("系统没有检测到游戏键盘！"));
}

// The updater runs while the window goes on: nothing reads or writes the
// keyboard until it has ended, and the window can be closed meanwhile.
TEST_F(MainWindowTest, UpdaterRunsBesideTheWindowWhichLeavesTheKeyboardAlone)
{
    m_wireLogOn = true;
    m_services.holdPrograms = true;
    CVarkelDlg& dialog = Start();
    Click(dialog, kHelpButton);
    Click(dialog, kUpdateLine);
    ASSERT_EQ(m_services.launched.size(), 1u);
    ASSERT_EQ(m_services.running.size(), 1u);
    EXPECT_TRUE(dialog.updaterRunning());
    EXPECT_TRUE(dialog.link().suspended());
    EXPECT_FALSE(dialog.link().readerRunning());

    // The window repaints and takes clicks; what would talk to the keyboard is refused.
    EXPECT_FALSE(dialog.grab().isNull());
    ASSERT_TRUE(dialog.session().SetPanel(PanelField::Direction, dialog.working().lightDirection() == 1 ? 2 : 1));
    const std::size_t mark = FrameCount();
    Click(dialog, kSaveButton);
    m_services.answer = Answer::Ok;
    Click(dialog, kRestoreButton);
    EXPECT_EQ(FramesSince(mark).size(), 0u);
    EXPECT_NE(dialog.shadow(), dialog.working());
    EXPECT_EQ(m_services.messages.size(), 2u);
    // A second start is not made while the first runs.
    Click(dialog, kHelpButton);
    Click(dialog, kUpdateLine);
    EXPECT_EQ(m_services.launched.size(), 1u);

    // Once it has ended the keyboard is the window's again.
    m_services.EndPrograms();
    EXPECT_FALSE(dialog.updaterRunning());
    EXPECT_FALSE(dialog.link().suspended());
    EXPECT_TRUE(dialog.link().readerRunning());
    m_services.messages.clear();
    Click(dialog, kSaveButton);
    EXPECT_EQ(FramesSince(mark).size(), 2u); // the two lighting frames
    EXPECT_EQ(dialog.shadow(), dialog.working());
    EXPECT_TRUE(m_services.messages.empty());
}

TEST_F(MainWindowTest, ExitWorksWhileTheUpdaterRuns)
{
    m_services.holdPrograms = true;
    CVarkelDlg& dialog = Start();
    Click(dialog, kHelpButton);
    Click(dialog, kUpdateLine);
    ASSERT_TRUE(dialog.updaterRunning());
    bool ended = false;
    QObject::connect(&dialog, &CVarkelDlg::ended, [&] { ended = true; });
    dialog.ExitCommand();
    EXPECT_TRUE(ProcessEventsUntil([&] { return ended; }));
    // The updater's end, after the window's, changes nothing.
    m_services.EndPrograms();
    EXPECT_EQ(dialog.link().state(), DeviceLink::State::Absent);
}
