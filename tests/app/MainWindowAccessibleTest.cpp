// The main window as a screen reader and a keyboard-only user meet it: the
// tree of accessible objects, their names, states and values, presses
// through the accessible action, Tab order and arrow moves.

#include "ScreenReaderLog.h"
#include "WindowTestSupport.h"
#include "app/keymap/KeyMap.h"
#include "controls/BitSlider.h"
#include "keyassign/KeyEditResult.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QAccessibleValueInterface>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <optional>
#include <set>

using namespace varkel;

namespace {

// The 108 keys by position, as the key table names them (without the blank
// that follows most names).
const char* const kKeyNames[108] = {
    "Esc", "F1", "F2", "F3", "F4", "F5", "F6", "F7", "F8", "F9", "F10", "F11", "F12", "Prscr", "Scrol", "Pause",
    "Volume DOWN", "Media", "Play/Pause", "Volume UP", "`", "1", "2", "3", "4", "5", "6", "7", "8", "9", "0", "-",
    "=", "Back", "Inst", "Home", "PgUp", "Num", "/", "*", "-", "Tab", "Q", "W", "E", "R", "T", "Y", "U", "I", "O",
    "P", "[", "]", "\\", "Del", "End", "PgDn", "7-num", "8-num", "9-num", "+", "Caps", "A", "S", "D", "F", "G", "H",
    "J", "K", "L", ";", "'", "Enter", "4-num", "5-num", "6-num", "LShift", "Z", "X", "C", "V", "B", "N", "M", ",",
    ".", "/", "RShift", "Up", "1-num", "2-num", "3-num", "Enter", "LCtrl", "LWin", "LAlt", "Space", "RAlt", "Apps",
    "Apps", "RCtrl", "Left", "Down", "Right", "0-num", "."};

// Every test runs with a screen reader log alive, which turns accessibility on; the helpers find
// controls by accessible name, press them through the accessible action, and send keys to whatever
// holds the focus.
class MainWindowAccessibleTest : public test::MainWindowTest {
protected:
    void SetUp() override
    {
        test::MainWindowTest::SetUp();
        // Accessibility on, as a screen reader on the bus turns it on.
        m_screenReader.emplace();
        // A failure here stops SetUp, so no test body runs without accessibility.
        ASSERT_TRUE(QAccessible::isActive());
    }
    void TearDown() override
    {
        // The log goes first, while the window the base fixture keeps is still there.
        m_screenReader.reset();
        test::MainWindowTest::TearDown();
    }
    // Optional so that it can be built in SetUp and dropped at a chosen point in TearDown.
    std::optional<test::ScreenReaderLog> m_screenReader;

    // The whole main window; its children are the top-level controls or, while a list is open,
    // that list's rows.
    static QAccessibleInterface* Tree(CVarkelDlg& dialog) { return QAccessible::queryAccessibleInterface(&dialog); }

    // Children in index order; an entry may be null, which Named checks for.
    static std::vector<QAccessibleInterface*> Children(QAccessibleInterface* parent)
    {
        std::vector<QAccessibleInterface*> children;
        for (int i = 0; i < parent->childCount(); ++i)
            children.push_back(parent->child(i));
        return children;
    }

    // The window's child of that name (the first one; names are unique at the top).
    static QAccessibleInterface* Named(CVarkelDlg& dialog, const QString& name)
    {
        for (QAccessibleInterface* child : Children(Tree(dialog))) {
            if (child && child->text(QAccessible::Name) == name)
                return child;
        }
        // A non-fatal failure: the caller still gets null and must check it, as Press does.
        ADD_FAILURE() << "no control named " << name.toStdString();
        return nullptr;
    }

    // The group whose 108 children are the keys, child k being key position k.
    static QAccessibleInterface* Keyboard(CVarkelDlg& dialog) { return Named(dialog, QStringLiteral("键盘")); }

    // ASSERTs in a void helper only return from the helper, so after a failed check here the test
    // itself goes on.
    static void Press(QAccessibleInterface* control)
    {
        ASSERT_NE(control, nullptr);
        QAccessibleActionInterface* action = control->actionInterface();
        ASSERT_NE(action, nullptr) << control->text(QAccessible::Name).toStdString();
        ASSERT_TRUE(action->actionNames().contains(QAccessibleActionInterface::pressAction()));
        action->doAction(QAccessibleActionInterface::pressAction());
        // The press runs once the call has returned, as over the bus.
        QCoreApplication::processEvents();
    }

    static void PressNamed(CVarkelDlg& dialog, const char* name) { Press(Named(dialog, QString::fromUtf8(name))); }

    // A key as the window system delivers it to what has the focus.
    static void Key(CVarkelDlg& dialog, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        // Falls back to the dialog when nothing has the focus.
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : &dialog;
        QTest::keyClick(target, static_cast<Qt::Key>(key), modifiers);
        QCoreApplication::processEvents();
    }

    // Name of the focused control. When the focus is inside a group, such as a key inside the
    // keyboard, the name comes from the group's focused child, one level down. Empty when nothing
    // is focused.
    static QString FocusName(CVarkelDlg& dialog)
    {
        QAccessibleInterface* focused = Tree(dialog)->focusChild();
        if (!focused)
            return {};
        if (focused->role() == QAccessible::Grouping && focused->focusChild())
            focused = focused->focusChild();
        return focused->text(QAccessible::Name);
    }

    // Start, then an active window with the focus on the dialog, so that Tab and arrow keys reach
    // it.
    CVarkelDlg& StartFocused()
    {
        CVarkelDlg& dialog = Start();
        QApplication::setActiveWindow(&dialog);
        dialog.setFocus();
        QCoreApplication::processEvents();
        return dialog;
    }
};

TEST_F(MainWindowAccessibleTest, KeysAreNamedAsTheKeyTableNamesThem)
{
    CVarkelDlg& dialog = Start();
    QAccessibleInterface* top = Tree(dialog);
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(top->role(), QAccessible::Window);
    QAccessibleInterface* keyboard = Keyboard(dialog);
    ASSERT_NE(keyboard, nullptr);
    EXPECT_EQ(keyboard->role(), QAccessible::Grouping);
    ASSERT_EQ(keyboard->childCount(), 108);
    for (int k = 0; k < 108; ++k) {
        QAccessibleInterface* key = keyboard->child(k);
        ASSERT_NE(key, nullptr);
        EXPECT_EQ(key->text(QAccessible::Name), QString::fromUtf8(kKeyNames[k])) << "key " << k;
        EXPECT_EQ(key->role(), QAccessible::Button) << "key " << k;
        EXPECT_EQ(key->parent(), keyboard);
        EXPECT_EQ(keyboard->indexOfChild(key), k);
        // The two keys that can never be chosen say so and offer no press.
        const bool choosable = k != 96 && k != 100;
        EXPECT_EQ(key->state().disabled, !choosable) << "key " << k;
        EXPECT_EQ(key->actionInterface()->actionNames().isEmpty(), !choosable) << "key " << k;
        // Its place is the one the mouse finds it at.
        const QRect r = key->rect();
        // The accessible rect is in screen coordinates; mapped back into the window its centre
        // must equal KeyCentre for that position.
        EXPECT_EQ(dialog.mapFromGlobal(r.center()), KeyCentre(k)) << "key " << k;
        // Hit testing is checked only for keys that can be chosen.
        if (choosable) {
            EXPECT_EQ(keyboard->childAt(r.center().x(), r.center().y()), key) << "key " << k;
        }
    }
}

TEST_F(MainWindowAccessibleTest, EveryControlIsNamedInChineseAndEnglish)
{
    CVarkelDlg& dialog = Start();
    // Reads the names again at each call, since they change as sections open and when the language
    // changes.
    const auto names = [&] {
        std::vector<std::string> all;
        for (QAccessibleInterface* child : Children(Tree(dialog)))
            all.push_back(child->text(QAccessible::Name).toStdString());
        return all;
    };
    // With every section closed the window offers these thirteen controls in this order.
    EXPECT_EQ(names(), (std::vector<std::string> {"帮助", "最小化", "关闭窗口", "灯光", "宏管理器", "游戏模式和 Win Lock 模式",
                                                  "按键响应时间", "USB报告率", "配置", "键盘", "恢复", "取消", "保存"}));
    // Every section open: every control named, none twice.
    for (const char* section : {"灯光", "游戏模式和 Win Lock 模式", "按键响应时间", "USB报告率"})
        PressNamed(dialog, section);
    std::vector<std::string> open = names();
    // Pairs of name and role, because one name can be shared across roles: "USB报告率" names both a
    // section header and the report-rate slider.
    std::set<std::pair<std::string, int>> namedRoles;
    for (QAccessibleInterface* child : Children(Tree(dialog))) {
        EXPECT_FALSE(child->text(QAccessible::Name).isEmpty());
        EXPECT_TRUE(namedRoles.insert({child->text(QAccessible::Name).toStdString(), child->role()}).second)
            << child->text(QAccessible::Name).toStdString() << " twice";
    }
    EXPECT_NE(std::find(open.begin(), open.end(), "亮度"), open.end());
    EXPECT_NE(std::find(open.begin(), open.end(), "Win Lock：开启"), open.end());

    test::LanguageForThisTest english(Language::English);
    ASSERT_TRUE(english.installed);
    QCoreApplication::processEvents(); // the language change reaches the windows
    open = names();
    // Only a few English names are checked, the ones always present once the sections are open.
    for (const char* name : {"Help", "Minimise", "Close window", "Lighting", "Save", "Cancel", "Keyboard", "Brightness"})
        EXPECT_NE(std::find(open.begin(), open.end(), name), open.end()) << name;
}

// What a press does, checked in the editing session: each row opens what it
// needs first.
TEST_F(MainWindowAccessibleTest, PressesChangeTheSessionAsClicksDo)
{
    // The presses in order, a check on the dialog afterwards, and a label for the failure message.
    struct Case {
        std::vector<const char*> presses;
        std::function<bool(CVarkelDlg&)> effect;
        const char* what;
    };
    // The numbers are the stored codes: "波浪" is effect 3, "方向：左" direction 1, "方向：上" direction 3,
    // and "10ms" response time 5, time being stored in 2 ms steps.
    const std::vector<Case> cases {
        {{"灯光"}, [](CVarkelDlg& d) { return !d.rules().sections().lightingCollapsed; }, "lighting opens"},
        {{"灯光", "效果", "波浪"}, [](CVarkelDlg& d) { return d.working().lightEffect() == 3; }, "wave chosen"},
        {{"灯光", "效果", "波浪", "方向：左"}, [](CVarkelDlg& d) { return d.working().lightDirection() == 1; }, "left"},
        {{"灯光", "效果", "波浪", "方向：上"}, [](CVarkelDlg& d) { return d.working().lightDirection() == 3; }, "top"},
        {{"游戏模式和 Win Lock 模式", "游戏模式：开启"}, [](CVarkelDlg& d) { return d.working().gameMode() == 1; }, "game mode"},
        {{"游戏模式和 Win Lock 模式", "Win Lock：开启"}, [](CVarkelDlg& d) { return d.working().winLock() == 1; }, "win lock"},
        {{"按键响应时间", "选择按键响应时间", "10ms"}, [](CVarkelDlg& d) { return d.working().responseTime() == 5; }, "10 ms"},
        {{"帮助", "网站"}, [](CVarkelDlg&) { return true; }, "web address"},
    };
    for (const Case& c : cases) {
        // A fresh dialog for each case, so no earlier press carries over.
        CVarkelDlg& dialog = Start();
        for (const char* name : c.presses)
            PressNamed(dialog, name);
        EXPECT_TRUE(c.effect(dialog)) << c.what;
    }
    // Of the eight cases only the "网站" press opens a web address, so exactly one was recorded.
    EXPECT_EQ(m_services.addresses.size(), 1u);
}

// Until the keyboard has been read the window takes no press; a screen
// reader sees the controls dimmed then, and hears when they wake.
TEST_F(MainWindowAccessibleTest, ControlsAreDimmedUntilTheKeyboardIsRead)
{
    // Built before the dialog, so it hears events from the first moment.
    test::ScreenReaderLog log;
    // Built by hand instead of with Start, so the test meets the window while the startup read of
    // the keyboard is still pending.
    m_dialog = MakeDialog();
    m_shown = m_dialog->OnInitDialog();
    m_dialog->show();
    ASSERT_TRUE(m_dialog->startupReadPending());
    const QString name = QStringLiteral("游戏模式和 Win Lock 模式");
    QAccessibleInterface* section = Named(*m_dialog, name);
    ASSERT_NE(section, nullptr);
    EXPECT_TRUE(section->state().disabled);
    EXPECT_TRUE(section->actionInterface()->actionNames().isEmpty());
    // No wake has been announced yet.
    EXPECT_FALSE(log.Heard(QAccessible::StateChanged, name));

    ASSERT_TRUE(test::ProcessEventsUntil([&] { return !m_dialog->startupReadPending(); }));
    // Looked up again once the read is done.
    section = Named(*m_dialog, name);
    EXPECT_FALSE(section->state().disabled);
    EXPECT_TRUE(log.Heard(QAccessible::StateChanged, name)) << "no state change said the section woke";
    Press(section);
    // Pressing a section header expands it.
    EXPECT_TRUE(section->state().expanded);
}

TEST_F(MainWindowAccessibleTest, ListsShowTheirChoicesAndTheChosenOne)
{
    CVarkelDlg& dialog = Start();
    PressNamed(dialog, "灯光");
    QAccessibleInterface* bar = Named(dialog, QStringLiteral("效果"));
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->role(), QAccessible::ComboBox);
    EXPECT_EQ(bar->text(QAccessible::Value), QStringLiteral("全亮")); // the factory effect
    Press(bar);
    // The open list takes the next press: its six rows are what is offered.
    const auto rows = Children(Tree(dialog));
    // Six effects; row 0 is selected because the factory effect is the first.
    ASSERT_EQ(rows.size(), 6u);
    EXPECT_EQ(rows[0]->role(), QAccessible::ListItem);
    EXPECT_TRUE(rows[0]->state().selected);
    EXPECT_FALSE(rows[4]->state().selected);
    // Rows count from 0 and effect codes from 1, so row 4 stores effect 5, read as "跑马".
    Press(rows[4]);
    EXPECT_EQ(dialog.working().lightEffect(), 5);
    EXPECT_EQ(Named(dialog, QStringLiteral("效果"))->text(QAccessible::Value), QStringLiteral("跑马"));

    PressNamed(dialog, "按键响应时间");
    QAccessibleInterface* responseBar = Named(dialog, QStringLiteral("选择按键响应时间"));
    ASSERT_NE(responseBar, nullptr);
    EXPECT_EQ(responseBar->role(), QAccessible::ComboBox);
    // The value text is twice the stored time in ms: a stored 5 reads "10 ms".
    EXPECT_EQ(responseBar->text(QAccessible::Value), QStringLiteral("%1 ms").arg(2 * dialog.working().responseTime()));
    Press(responseBar);
    // Ten rows; pressing the last, index 9, stores 10, which reads "20 ms".
    ASSERT_EQ(Tree(dialog)->childCount(), 10);
    Press(Tree(dialog)->child(9));
    EXPECT_EQ(dialog.working().responseTime(), 10);
    EXPECT_EQ(Named(dialog, QStringLiteral("选择按键响应时间"))->text(QAccessible::Value), QStringLiteral("20 ms"));
}

TEST_F(MainWindowAccessibleTest, SlidersGiveTheirValueAndRange)
{
    CVarkelDlg& dialog = Start();
    PressNamed(dialog, "灯光");
    PressNamed(dialog, "USB报告率");
    QCoreApplication::processEvents();
    struct Row {
        const char* name;
        int maximum;
        std::function<int(const DeviceConfig&)> field;
    };
    // Brightness runs from 0 to 50, report rate from 0 to 3.
    const Row rows[] = {
        {"亮度", 50, [](const DeviceConfig& c) { return c.lightBrightness(); }},
        {"USB报告率", 3, [](const DeviceConfig& c) { return c.reportRate(); }},
    };
    for (const Row& row : rows) {
        QAccessibleInterface* slider = nullptr;
        for (QAccessibleInterface* child : Children(Tree(dialog))) {
            // Matched by role as well as name, since the report-rate section header carries the
            // same name as its slider.
            if (child->role() == QAccessible::Slider && child->text(QAccessible::Name) == QString::fromUtf8(row.name))
                slider = child;
        }
        ASSERT_NE(slider, nullptr) << row.name;
        QAccessibleValueInterface* value = slider->valueInterface();
        ASSERT_NE(value, nullptr);
        EXPECT_EQ(value->minimumValue().toInt(), 0);
        EXPECT_EQ(value->maximumValue().toInt(), row.maximum);
        EXPECT_EQ(value->currentValue().toInt(), row.field(dialog.working())) << row.name;
        // 2 lies in both ranges; the new value reaches the working image only after events run,
        // hence the wait.
        value->setCurrentValue(2);
        EXPECT_TRUE(test::ProcessEventsUntil([&] { return row.field(dialog.working()) == 2; })) << row.name;
        EXPECT_EQ(value->currentValue().toInt(), 2);
    }
}

TEST_F(MainWindowAccessibleTest, SaveThroughTheScreenReaderReachesTheKeyboard)
{
    CVarkelDlg& dialog = Start();
    PressNamed(dialog, "游戏模式和 Win Lock 模式");
    PressNamed(dialog, "游戏模式：开启");
    // The pressed choice lives only in the working image until the save.
    ASSERT_EQ(keyboard().memory().gameMode(), 0);
    PressNamed(dialog, "保存");
    EXPECT_EQ(keyboard().memory().gameMode(), 1);
    // Saving also brings the shadow copy up to date.
    EXPECT_EQ(dialog.shadow().gameMode(), 1);
}

TEST_F(MainWindowAccessibleTest, KeyDescriptionSaysWhatTheKeyDoes)
{
    CVarkelDlg& dialog = Start();
    // Child 63 is "A" in the key table.
    QAccessibleInterface* keyA = Keyboard(dialog)->child(63);
    EXPECT_EQ(keyA->text(QAccessible::Description), QStringLiteral("A"));
    KeyEditResult combo;
    combo.keyPosition = 63;
    combo.category = KeyCategory::Combination;
    combo.keyList[0] = 0xA2; // left Ctrl
    combo.keyList[1] = 'C';
    // Only the first two entries of keyList are used.
    combo.keyCount = 2;
    ASSERT_TRUE(dialog.session().AssignKey(combo));
    // The keys it sends, then the catalogue's word for them where it has one.
    EXPECT_TRUE(keyA->text(QAccessible::Description).startsWith(QStringLiteral("LCtrl+C")))
        << keyA->text(QAccessible::Description).toStdString();
    KeyEditResult off;
    off.keyPosition = 63;
    off.category = KeyCategory::NoneChosen;
    off.keyEnabled = false;
    ASSERT_TRUE(dialog.session().AssignKey(off));
    // A disabled key with no category reads "已禁用".
    EXPECT_EQ(keyA->text(QAccessible::Description), QStringLiteral("已禁用"));
}

TEST_F(MainWindowAccessibleTest, TabFollowsTheReadingOrderBothWays)
{
    CVarkelDlg& dialog = StartFocused();
    // The keyboard is one Tab stop, between "配置" and "恢复", entered at its first key, "Esc".
    const std::vector<std::string> order {"帮助", "最小化", "关闭窗口", "灯光", "宏管理器", "游戏模式和 Win Lock 模式",
                                          "按键响应时间", "USB报告率", "配置", "Esc", "恢复", "取消", "保存"};
    for (const std::string& name : order) {
        Key(dialog, Qt::Key_Tab);
        EXPECT_EQ(FocusName(dialog).toStdString(), name);
    }
    // Tab from the last control wraps to the first; Shift+Tab from the first goes back to the
    // last.
    Key(dialog, Qt::Key_Tab);
    EXPECT_EQ(FocusName(dialog).toStdString(), order.front()); // round again
    Key(dialog, Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(FocusName(dialog).toStdString(), order.back());
    Key(dialog, Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(FocusName(dialog).toStdString(), "取消");
    // The panel in reading order: each control lies below the one before.
    int lastTop = 0;
    for (const MainControl& control : dialog.shownControls()) {
        const HitRect r = ControlRect(dialog.rules(), control);
        // The left column is taken as controls with a left edge under 300 and a top below 100;
        // their tops must not decrease along shownControls.
        if (r.left < 300 && r.top > 100) { // the left column
            EXPECT_GE(r.top, lastTop);
            lastTop = r.top;
        }
    }
}

TEST_F(MainWindowAccessibleTest, ArrowsMoveAcrossTheKeysByTheirPlaces)
{
    CVarkelDlg& dialog = StartFocused();
    // The first Tab lands on "帮助", so the tenth reaches the keyboard at "Esc".
    for (int i = 0; i < 10; ++i)
        Key(dialog, Qt::Key_Tab);
    ASSERT_EQ(FocusName(dialog), QStringLiteral("Esc"));
    struct Move {
        int key;
        const char* to;
    };
    // Moves go by on-screen place; at an edge the focus stays, which the repeated "LCtrl" and
    // "Esc" rows check.
    const Move moves[] = {
        {Qt::Key_Right, "F1"},    {Qt::Key_Down, "2"},      {Qt::Key_Down, "W"},     {Qt::Key_Down, "S"},
        {Qt::Key_Down, "Z"},      {Qt::Key_Down, "LAlt"},   {Qt::Key_Left, "LCtrl"}, // the left Windows key is passed over
        {Qt::Key_Left, "LCtrl"},  {Qt::Key_Up, "LShift"},   {Qt::Key_Up, "Caps"},    {Qt::Key_Up, "Tab"},
        {Qt::Key_Up, "`"},        {Qt::Key_Up, "Esc"},      {Qt::Key_Up, "Esc"},
    };
    for (const Move& move : moves) {
        Key(dialog, move.key);
        EXPECT_EQ(FocusName(dialog).toStdString(), move.to);
    }
    // The focused key says so.
    QAccessibleInterface* esc = Keyboard(dialog)->child(0);
    EXPECT_TRUE(esc->state().focused);
    EXPECT_FALSE(Keyboard(dialog)->child(1)->state().focused);
}

TEST_F(MainWindowAccessibleTest, EnterOnAKeyOpensItsWindowAndEscapeClosesAList)
{
    CVarkelDlg& dialog = StartFocused();
    for (int i = 0; i < 10; ++i)
        Key(dialog, Qt::Key_Tab);
    Key(dialog, Qt::Key_Right); // F1
    bool opened = false;
    // Queued before Return, it runs while the key window that Return opens is up; it records
    // whether that window is for position 1 and rejects it so that the test goes on.
    QTimer::singleShot(0, &dialog, [&] {
        CKeyMap* window = dialog.keyMapWindow();
        opened = window && window->isVisible() && window->rules().result().keyPosition == 1;
        if (window)
            window->reject();
    });
    Key(dialog, Qt::Key_Return);
    EXPECT_TRUE(opened);
    // After the key window has gone, the main window is made active again so the focus can be read
    // back on "F1".
    QApplication::setActiveWindow(&dialog);
    QCoreApplication::processEvents();
    EXPECT_EQ(FocusName(dialog), QStringLiteral("F1"));

    // Space opens the effect list from its bar; Escape closes it unchanged.
    for (int i = 0; i < 6; ++i) // from the keyboard back to the lighting section
        Key(dialog, Qt::Key_Backtab, Qt::ShiftModifier);
    ASSERT_EQ(FocusName(dialog), QStringLiteral("灯光"));
    // Space opens the lighting section, which puts "效果" next in the Tab order.
    Key(dialog, Qt::Key_Space);
    Key(dialog, Qt::Key_Tab);
    ASSERT_EQ(FocusName(dialog), QStringLiteral("效果"));
    Key(dialog, Qt::Key_Return);
    ASSERT_TRUE(dialog.rules().effectListOpen());
    // Opening the list moves the focus onto its row for the current effect.
    EXPECT_EQ(FocusName(dialog), QStringLiteral("全亮"));
    Key(dialog, Qt::Key_Down);
    Key(dialog, Qt::Key_Down);
    // Two Downs from "全亮" reach the third row, effect 3.
    EXPECT_EQ(FocusName(dialog), QStringLiteral("波浪"));
    Key(dialog, Qt::Key_Escape);
    EXPECT_FALSE(dialog.rules().effectListOpen());
    // Escape leaves the factory effect, 1.
    EXPECT_EQ(dialog.working().lightEffect(), 1);
    EXPECT_EQ(FocusName(dialog), QStringLiteral("效果"));
    Key(dialog, Qt::Key_Return);
    Key(dialog, Qt::Key_Down);
    Key(dialog, Qt::Key_Down);
    Key(dialog, Qt::Key_Return);
    // This time Return takes the focused third row.
    EXPECT_EQ(dialog.working().lightEffect(), 3);
    EXPECT_TRUE(dialog.isVisible()); // Enter and Escape never close the window
}

// The key window's painted buttons are read and pressed as the main
// window's are; "禁用按键" then "保存" disables the key in the session.
TEST_F(MainWindowAccessibleTest, KeyWindowButtonsArePressedThroughTheScreenReader)
{
    CVarkelDlg& dialog = Start();
    std::vector<std::string> names;
    bool ticked = false;
    // The press of A runs once the call has returned, and opens the key
    // window; the steps below run inside it.
    QAccessibleInterface* keyA = Keyboard(dialog)->child(63);
    // The press is queued; the timer below is queued after it, so the one processEvents call runs
    // the press, then these steps inside the open key window.
    keyA->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    QTimer::singleShot(0, &dialog, [&] {
        CKeyMap* window = dialog.keyMapWindow();
        ASSERT_NE(window, nullptr);
        QAccessibleInterface* tree = QAccessible::queryAccessibleInterface(window);
        ASSERT_NE(tree, nullptr);
        QAccessibleInterface* disable = nullptr;
        QAccessibleInterface* save = nullptr;
        for (QAccessibleInterface* child : Children(tree)) {
            if (!child || child->object())
                continue; // the edits, list and tree are Qt's own
            names.push_back(child->text(QAccessible::Name).toStdString());
            // The painted buttons come first in the tree, their indices counting up from 0 in the
            // order listed.
            EXPECT_EQ(tree->indexOfChild(child), static_cast<int>(names.size()) - 1);
            // "禁用按键" is the only CheckBox among the painted buttons.
            if (child->role() == QAccessible::CheckBox)
                disable = child;
            if (child->text(QAccessible::Name) == QStringLiteral("保存"))
                save = child;
        }
        ASSERT_NE(disable, nullptr);
        ASSERT_NE(save, nullptr);
        EXPECT_TRUE(tree->child(0)->state().selected); // the first page is shown
        Press(disable);
        ticked = disable->state().checked;
        Press(save);
        // Closed here only if the save left the window open; ASSERTs in this lambda return from
        // the lambda alone.
        if (window->isVisible())
            window->reject();
    });
    QCoreApplication::processEvents();
    // The nine painted controls, in order.
    EXPECT_EQ(names, (std::vector<std::string> {"单键/组合键", "宏", "基本功能", "高级功能", "禁用按键", "初始值", "取消", "保存",
                                                "关闭窗口"}));
    EXPECT_TRUE(ticked);
    // The save carried the disable into the working image and the key's description.
    EXPECT_FALSE(dialog.working().keyEnabled(63));
    EXPECT_EQ(Keyboard(dialog)->child(63)->text(QAccessible::Description), QStringLiteral("已禁用"));
}

// Integer midpoint: left 10 and right 21 give x 15.
QPoint Centre(const HitRect& r) { return {(r.left + r.right) / 2, (r.top + r.bottom) / 2}; }

TEST_F(MainWindowAccessibleTest, AFocusedSliderIsMarkedAndArrowsSayItsValue)
{
    CVarkelDlg& dialog = StartFocused();
    test::ScreenReaderLog log;
    PressNamed(dialog, "灯光");
    // At most twenty Tabs to reach the slider.
    for (int i = 0; i < 20 && FocusName(dialog) != QStringLiteral("亮度"); ++i)
        Key(dialog, Qt::Key_Tab);
    ASSERT_EQ(FocusName(dialog), QStringLiteral("亮度"));
    // The focus sits on a real CBitSlider widget, not on a painted control.
    ASSERT_NE(qobject_cast<CBitSlider*>(QApplication::focusWidget()), nullptr);
    // The mark lies just outside the slider, in the colour of the buttons' mark.
    const HitRect r = ControlRect(dialog.rules(), SliderControlOf(SliderControl::Brightness));
    // Two pixels above the slider's top, at its horizontal middle.
    const QPoint onMark((r.left + r.right) / 2, r.top - 2);
    const QColor markColour(230, 40, 40);
    QCoreApplication::processEvents();
    EXPECT_EQ(dialog.grab().toImage().pixelColor(onMark), markColour);

    const int before = dialog.working().lightBrightness();
    // Moves toward the inside of the range: from 24 Left expects 23, from 0 Right expects 1.
    Key(dialog, before > 0 ? Qt::Key_Left : Qt::Key_Right);
    const int after = before > 0 ? before - 1 : before + 1;
    EXPECT_TRUE(test::ProcessEventsUntil([&] { return dialog.working().lightBrightness() == after; }));
    // The new value must be announced under the slider's name.
    EXPECT_TRUE(log.Heard(QAccessible::ValueChanged, QStringLiteral("亮度"), QString::number(after)));

    // Once the focus has gone on, the mark goes with it.
    Key(dialog, Qt::Key_Tab);
    EXPECT_NE(FocusName(dialog), QStringLiteral("亮度"));
    EXPECT_NE(dialog.grab().toImage().pixelColor(onMark), markColour);
}

TEST_F(MainWindowAccessibleTest, AClickMovesTheKeyboardFocusThere)
{
    CVarkelDlg& dialog = StartFocused();
    // A painted button: Tab goes on from it, both ways.
    test::MainWindowTest::Click(dialog, Centre(ControlRect(dialog.rules(), ButtonControl(MainButton::LightingHeader))));
    QCoreApplication::processEvents();
    EXPECT_EQ(FocusName(dialog), QStringLiteral("灯光"));
    // The frame is for keyboard use: a click shows none, the keyboard does.
    const QImage clicked = dialog.grab().toImage();
    Key(dialog, Qt::Key_Tab);
    EXPECT_EQ(FocusName(dialog), QStringLiteral("效果"));
    Key(dialog, Qt::Key_Backtab, Qt::ShiftModifier);
    ASSERT_EQ(FocusName(dialog), QStringLiteral("灯光"));
    EXPECT_NE(dialog.grab().toImage(), clicked) << "no frame on the control reached with the keyboard";
    Key(dialog, Qt::Key_Backtab, Qt::ShiftModifier);
    // The control before "灯光" in the Tab order.
    EXPECT_EQ(FocusName(dialog), QStringLiteral("关闭窗口"));
    // A slider: it takes the focus as the window system gives it, and Tab
    // goes on from there.
    const HitRect slider = ControlRect(dialog.rules(), SliderControlOf(SliderControl::Brightness));
    // Sent straight to the dialog, so the slider takes the focus as the window system gives it.
    QTest::mouseClick(&dialog, Qt::LeftButton, Qt::NoModifier, Centre(slider));
    QCoreApplication::processEvents();
    EXPECT_EQ(FocusName(dialog), QStringLiteral("亮度"));
    const QImage sliderClicked = dialog.grab().toImage();
    Key(dialog, Qt::Key_Backtab, Qt::ShiftModifier);
    Key(dialog, Qt::Key_Tab);
    ASSERT_EQ(FocusName(dialog), QStringLiteral("亮度"));
    EXPECT_NE(dialog.grab().toImage(), sliderClicked) << "no frame on the slider reached with the keyboard";
    std::vector<MainControl> shown = dialog.shownControls();
    // The slider's index in shownControls; the next Tab is compared with the tree child at that
    // index plus one.
    const auto at = std::ranges::find(shown, SliderControlOf(SliderControl::Brightness));
    ASSERT_NE(at, shown.end());
    Key(dialog, Qt::Key_Tab);
    EXPECT_EQ(FocusName(dialog), Tree(dialog)->child(static_cast<int>(at - shown.begin()) + 1)->text(QAccessible::Name));
}

TEST_F(MainWindowAccessibleTest, AChoiceMadeWithTheMouseIsSpoken)
{
    CVarkelDlg& dialog = StartFocused();
    PressNamed(dialog, "灯光");
    // Started after the section opened, so it holds only the events of the list and its choice.
    test::ScreenReaderLog log;
    test::MainWindowTest::Click(dialog, Centre(ControlRect(dialog.rules(), ButtonControl(MainButton::EffectBar))));
    ASSERT_TRUE(dialog.rules().effectListOpen());
    // Effect row 4 holds effect 5, "跑马".
    test::MainWindowTest::Click(dialog, Centre(ControlRect(dialog.rules(), MainControl {MainPart::EffectRow, 4})));
    EXPECT_EQ(dialog.working().lightEffect(), 5);
    EXPECT_TRUE(log.Heard(QAccessible::ValueChanged, QStringLiteral("效果"), QStringLiteral("跑马")));
    // Closing the list hides its rows.
    EXPECT_TRUE(log.Heard(QAccessible::ObjectHide)) << "the list's rows went";
}

} // namespace
