// The notification icon's menu: the profiles with the keyboard's one checked,
// loading one from there, the item for following, and the menu following
// profile changes made elsewhere.

#include "WindowTestSupport.h"

#include "app/TrayIcon.h"
#include "app/profiles/ConfigureRules.h"
#include "config/ProfileFolder.h"
#include "config/SettingsFiles.h"
#include "session/PanelFields.h"

#include <QAction>
#include <QActionGroup>
#include <QMenu>

using namespace varkel;
using namespace varkel::test;

namespace {

class TrayMenuTest : public MainWindowTest {
protected:
    // Each call builds a new ProfileFolder on the state folder plus kProfileFolderName, the same
    // path ManagerRows opens, so the tray and the profile manager read one folder.
    ProfileFolder Profiles() const { return ProfileFolder(m_stateFolder + kProfileFolderName); }

    // Three profiles: "Keyboard" holds what the keyboard holds, "Dim" a
    // lower brightness, "Wave" another effect.
    void MakeProfiles()
    {
        // ASSERT_* in a void helper returns only from the helper, which is why every caller wraps
        // MakeProfiles in ASSERT_NO_FATAL_FAILURE.
        ASSERT_TRUE(Profiles().EnsureExists());
        // "Keyboard" is stored from this copy, so it equals the keyboard's memory and is the
        // profile expected to be checked at the start; "Dim" and "Wave" each differ in one panel
        // field.
        const DeviceConfig held = keyboard().memory();
        DeviceConfig dim = held;
        StorePanelValue(dim, PanelField::Brightness, 10);
        DeviceConfig wave = held;
        StorePanelValue(wave, PanelField::Effect, panel::kWaveEffect);
        ASSERT_TRUE(Profiles().Store("Dim", dim, KeyAssignmentTable {}));
        ASSERT_TRUE(Profiles().Store("Keyboard", held, KeyAssignmentTable {}));
        ASSERT_TRUE(Profiles().Store("Wave", wave, KeyAssignmentTable {}));
    }

    static QStringList Names(const TrayIcon& tray)
    {
        QStringList names;
        // Menu order is kept, so Names can be compared as a whole list with ManagerRows.
        for (const QAction* action : tray.profileActions())
            names << action->text();
        return names;
    }
    // Returns the text of the first checked action, or an empty QString when none is checked.
    static QString Checked(const TrayIcon& tray)
    {
        for (const QAction* action : tray.profileActions()) {
            if (action->isChecked())
                return action->text();
        }
        return {};
    }
    // Returns nullptr when no profile action has exactly this text.
    static QAction* Named(const TrayIcon& tray, const QString& name)
    {
        for (QAction* action : tray.profileActions()) {
            if (action->text() == name)
                return action;
        }
        return nullptr;
    }
    // The profile manager's rows, as it lists them.
    QStringList ManagerRows() const
    {
        // A separate ConfigureRules on the same folder gives the reference order and names the
        // tray must match.
        ConfigureRules rules(m_stateFolder + kProfileFolderName);
        rules.Open();
        QStringList rows;
        for (const ProfileEntry& row : rules.rows())
            rows << QString::fromStdString(row.name);
        return rows;
    }
};

TEST_F(TrayMenuTest, ListsTheProfilesAsTheProfileManagerDoesWithTheKeyboardsOneChecked)
{
    ASSERT_NO_FATAL_FAILURE(MakeProfiles());
    m_trayHost = true;
    CVarkelDlg& dialog = Start();
    TrayIcon& tray = dialog.trayIcon();
    ASSERT_NE(tray.menu(), nullptr);
    EXPECT_EQ(Names(tray), ManagerRows());
    // Three, one for each profile MakeProfiles stored.
    EXPECT_EQ(Names(tray).size(), 3);
    for (const QAction* action : tray.profileActions()) {
        EXPECT_TRUE(action->isCheckable());
        ASSERT_NE(action->actionGroup(), nullptr);
        // An exclusive group lets only one profile be checked at a time, so Checked has a single
        // answer.
        EXPECT_TRUE(action->actionGroup()->isExclusive());
        EXPECT_TRUE(tray.menu()->actions().contains(action));
    }
    EXPECT_EQ(Checked(tray), QStringLiteral("Keyboard"));
}

TEST_F(TrayMenuTest, ChoosingAProfileLoadsItOntoTheKeyboardAndKeepsTheWindowsUnsavedEdit)
{
    ASSERT_NO_FATAL_FAILURE(MakeProfiles());
    m_trayHost = true;
    CVarkelDlg& dialog = Start();
    TrayIcon& tray = dialog.trayIcon();
    // The window's user has picked another speed and not saved it.
    const uint8_t speedOnKeyboard = PanelValue(keyboard().memory(), PanelField::Speed);
    // The edit always differs from the keyboard: a keyboard speed of 2 gives 3, any other speed,
    // such as 5, gives 2.
    const uint8_t editedSpeed = speedOnKeyboard == 2 ? 3 : 2;
    ASSERT_TRUE(dialog.session().SetPanel(PanelField::Speed, editedSpeed));
    int told = 0;
    QObject::connect(&dialog, &CVarkelDlg::keyboardConfigurationChanged, [&] { ++told; });

    QAction* dim = Named(tray, QStringLiteral("Dim"));
    ASSERT_NE(dim, nullptr);
    dim->trigger();
    EXPECT_EQ(keyboard().memory().lightBrightness(), 10);
    // Dim was stored with the keyboard's own speed, so the keyboard's speed must not take the
    // window's unsaved value.
    EXPECT_EQ(PanelValue(keyboard().memory(), PanelField::Speed), speedOnKeyboard);
    EXPECT_EQ(PanelValue(dialog.working(), PanelField::Brightness), 10);
    // The load sets the profile's brightness in the working copy yet keeps the speed the user
    // edited there.
    EXPECT_EQ(PanelValue(dialog.working(), PanelField::Speed), editedSpeed);
    // One load gives exactly one keyboardConfigurationChanged.
    EXPECT_EQ(told, 1);
    EXPECT_EQ(Checked(tray), QStringLiteral("Dim"));
    EXPECT_TRUE(keyboard().violations().empty());

    Named(tray, QStringLiteral("Wave"))->trigger();
    EXPECT_EQ(keyboard().memory().lightEffect(), panel::kWaveEffect);
    EXPECT_EQ(Checked(tray), QStringLiteral("Wave"));
}

TEST_F(TrayMenuTest, AProfileThatCannotBeLoadedIsToldAndChangesNothing)
{
    ASSERT_NO_FATAL_FAILURE(MakeProfiles());
    m_trayHost = true;
    CVarkelDlg& dialog = Start();
    const DeviceConfig before = keyboard().memory();
    // Cut short behind the menu's back: no profile any more.
    std::filesystem::resize_file(Profiles().PathOf("Dim"), 100);
    const std::size_t messages = m_services.messages.size();
    // LoadProfile is called with the path itself; the keyboard's memory must equal the copy taken
    // before, and exactly one message must be added.
    dialog.trayIcon().LoadProfile(Profiles().PathOf("Dim"));
    EXPECT_EQ(keyboard().memory(), before);
    EXPECT_EQ(m_services.messages.size(), messages + 1);
}

TEST_F(TrayMenuTest, TheFollowItemsAreOfferedOnceFollowingIsThereAndSwitchIt)
{
    m_trayHost = true;
    CVarkelDlg& dialog = Start();
    TrayIcon& tray = dialog.trayIcon();
    using Item = TrayIcon::FollowItem;
    const struct {
        Item item;
        const char* text;
    } items[] = {
        {Item::Following, "按应用自动切换配置"},
        {Item::DarkWhenLocked, "锁屏时关闭键盘灯光"},
        {Item::NotifySwitches, "切换配置时通知"},
    };
    for (const auto& [item, text] : items) {
        // Labels any failure in this round with the item's text.
        SCOPED_TRACE(text);
        QAction* action = tray.followAction(item);
        ASSERT_NE(action, nullptr);
        EXPECT_EQ(action->text(), QString::fromUtf8(text));
        // Each item stays hidden until SetFollowItem gives it a getter and setter.
        EXPECT_FALSE(action->isVisible());

        bool on = true;
        std::vector<bool> asked;
        // The getter reads `on`; the setter logs each value it gets in `asked` and stores it in
        // `on`.
        tray.SetFollowItem(item, {[&] { return on; }, [&](bool value) {
                                      asked.push_back(value);
                                      on = value;
                                  }});
        EXPECT_TRUE(action->isVisible());
        EXPECT_TRUE(action->isCheckable());
        EXPECT_TRUE(action->isChecked());
        action->trigger();
        // Triggering a checked item calls the setter once, with false.
        EXPECT_EQ(asked, std::vector<bool> {false});
        EXPECT_FALSE(action->isChecked());

        // Switched elsewhere (varkelctl follow ...): the menu shows it when it opens.
        on = true;
        // Opening the menu re-reads the getter; `asked` staying at one entry shows the refresh
        // does not call the setter.
        emit tray.menu()->aboutToShow();
        EXPECT_TRUE(action->isChecked());
        EXPECT_EQ(asked.size(), 1u);
        // The item switches its own setting only.
        tray.SetFollowItem(item, {});
        EXPECT_FALSE(action->isVisible());
    }
}

TEST_F(TrayMenuTest, TheMenuFollowsProfilesRenamedDeletedAndSavedElsewhere)
{
    ASSERT_NO_FATAL_FAILURE(MakeProfiles());
    m_trayHost = true;
    CVarkelDlg& dialog = Start();
    TrayIcon& tray = dialog.trayIcon();

    // As varkelctl or a client of the bus service changes them.
    ASSERT_TRUE(Profiles().Rename("Keyboard", "Home"));
    // The tray learns of folder changes through the event loop, so the test waits for them instead
    // of checking at once.
    ASSERT_TRUE(ProcessEventsUntil([&] { return Names(tray) == ManagerRows() && Names(tray).contains(QStringLiteral("Home")); }));
    // The renamed profile still holds the keyboard's memory, so the check moves with it.
    EXPECT_EQ(Checked(tray), QStringLiteral("Home"));

    int retries = 0;
    // `retries` is filled in by Remove and not checked here.
    ASSERT_TRUE(Profiles().Remove("Wave", retries));
    ASSERT_TRUE(ProcessEventsUntil([&] { return !Names(tray).contains(QStringLiteral("Wave")); }));

    ASSERT_TRUE(Profiles().Store("Night", keyboard().memory(), KeyAssignmentTable {}));
    ASSERT_TRUE(ProcessEventsUntil([&] { return Names(tray).contains(QStringLiteral("Night")); }));
    EXPECT_EQ(Names(tray), ManagerRows());
}

// The session's record of the profile last loaded or stored picks the
// checked one among profiles that hold the same.
TEST_F(TrayMenuTest, OfEqualProfilesTheOneLastChosenIsChecked)
{
    ASSERT_NO_FATAL_FAILURE(MakeProfiles());
    // "Copy" holds the same as "Keyboard", so two profiles match the keyboard.
    ASSERT_TRUE(Profiles().Store("Copy", keyboard().memory(), KeyAssignmentTable {}));
    m_trayHost = true;
    CVarkelDlg& dialog = Start();
    TrayIcon& tray = dialog.trayIcon();
    const QString first = Checked(tray);
    ASSERT_FALSE(first.isEmpty());
    // Picks the equal profile that is not checked: if "Copy" is checked, "Keyboard"; otherwise
    // "Copy".
    const QString other = first == QStringLiteral("Copy") ? QStringLiteral("Keyboard") : QStringLiteral("Copy");
    Named(tray, other)->trigger();
    EXPECT_EQ(Checked(tray), other);
}

} // namespace

namespace {

TEST_F(TrayMenuTest, AProfileFolderMadeAfterTheStartShowsItsProfiles)
{
    m_trayHost = true;
    CVarkelDlg& dialog = Start();
    TrayIcon& tray = dialog.trayIcon();
    // With no profile folder at the start, the menu has no profile actions.
    EXPECT_TRUE(tray.profileActions().empty());
    ASSERT_TRUE(Profiles().EnsureExists());
    ASSERT_TRUE(Profiles().Store("First", keyboard().memory(), KeyAssignmentTable {}));
    // A folder made after the start is still followed, and its new profile shows up.
    ASSERT_TRUE(ProcessEventsUntil([&] { return Names(tray) == QStringList {QStringLiteral("First")}; }));
    // "First" was stored from the keyboard's memory, so it is the checked one.
    EXPECT_EQ(Checked(tray), QStringLiteral("First"));
}

} // namespace
