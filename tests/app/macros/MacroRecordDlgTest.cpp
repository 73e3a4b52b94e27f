// The macro manager's window on the offscreen platform: its layout, the
// mouse on its painted buttons, key strokes as the key hook delivers them,
// the lists' edits and OK.

#include "app/macros/MacroRecordDlg.h"
#include "config/Folders.h"
#include "controls/ControlsAccessible.h"
#include "controls/TransparentListBox.h"
#include "platform/KeyHook.h"
#include "platform/WindowMessages.h"

#include "../ScreenReaderLog.h"
#include "../WindowTestSupport.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTest>
#include <QMouseEvent>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace varkel {
namespace {

// Drives the macro manager dialog with synthetic input and checks what it shows, stores and
// reports. Mouse clicks go straight to the dialog at fixed points on its painted buttons. Recorded
// or inserted keys arrive through Stroke as hook messages that carry a release flag and a stamp in
// milliseconds. Keyboard navigation goes through whichever widget has the focus. Each test builds
// a fresh MacroTable in SetUp, opens a shown dialog over it, and then reads back the working
// rules, the lists, the accessibility tree or the result handed over on OK; TearDown removes the
// key hook so a failed test cannot leave it installed for the next one.
constexpr uint8_t kA = 0x41;

// Sends a left press and then a release at a point in the dialog's own coordinates. No real cursor
// is involved, so this works on the offscreen platform.
void Click(QWidget& target, QPoint at)
{
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        // The release carries NoButton as its button state, because no button is held once it has
        // been let go.
        QMouseEvent event(type, QPointF(at), QPointF(target.mapToGlobal(at)), Qt::LeftButton,
                          type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(&target, &event);
    }
}

// Delivers one key the way the key hook does. The stamps are in milliseconds: a press at 4000 and
// a release at 4300 show up as "300 ms".
void Stroke(QWidget& dialog, uint8_t vk, bool release, uint32_t stamp)
{
    SendWindowMessage(&dialog, WM_HOOK_KEY, vk, HookKeyParam(release, stamp));
}

class MacroRecordDlgTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Accessibility is installed before any widget exists, because Qt caches an interface as
        // soon as a widget is named.
        test::EnsureApplication();
        // As the program does before it makes a window: Qt caches an
        // interface as soon as a widget is named.
        InstallControlsAccessibility();
        // Each test starts from an empty table. Tests that need saved macros name slots 0 and 1
        // before calling Open.
        m_saved = std::make_unique<MacroTable>();
    }
    void TearDown() override { removehook(); }

    // Shows the dialog, so that visibility checks and hiding have a visible window to start from.
    std::unique_ptr<CMacroRecordDlg> Open()
    {
        auto dialog = std::make_unique<CMacroRecordDlg>(QString::fromStdString(ProgramFolder()), *m_saved, m_services);
        dialog->show();
        return dialog;
    }

    std::unique_ptr<MacroTable> m_saved;
    test::RecordingServices m_services;
};

} // namespace

TEST_F(MacroRecordDlgTest, ItTakesItsPicturesSizeAndPlacesItsControls)
{
    auto dialog = Open();
    EXPECT_EQ(dialog->size(), QSize(416, 436));
    EXPECT_EQ(dialog->nameList()->geometry(), QRect(20, 80, 113, 275));
    EXPECT_EQ(dialog->eventList()->geometry(), QRect(150, 80, 113, 275));
    EXPECT_EQ(dialog->loopEdit()->geometry(), QRect(296, 331, 84, 18));
    EXPECT_EQ(dialog->loopEdit()->maxLength(), 3);
    EXPECT_FALSE(dialog->loopEdit()->isEnabled());
    EXPECT_EQ(dialog->eventList()->editMode(), ListMode::MacroEvents);
    EXPECT_TRUE(dialog->nameList()->model().sorted());
    EXPECT_TRUE(dialog->windowFlags().testFlag(Qt::FramelessWindowHint));
}

TEST_F(MacroRecordDlgTest, ANewMacroIsNamedInTheWindowsLanguage)
{
    // The language holds only while this object lives. The assert stops the test from checking
    // English names against some other language.
    const test::LanguageForThisTest english(Language::English);
    ASSERT_TRUE(english.installed);
    auto dialog = Open();
    // Each click on New adds the next number, so two clicks give _001 and then _002.
    Click(*dialog, {48, 380}); // New
    Click(*dialog, {48, 380});
    EXPECT_EQ(dialog->nameList()->GetText(0), QStringLiteral("Macro_001"));
    EXPECT_EQ(dialog->nameList()->GetText(1), QStringLiteral("Macro_002"));
}

TEST_F(MacroRecordDlgTest, NewRecordWithDelaysAndOkHandTheMacroOver)
{
    auto dialog = Open();
    // Without a language object the new macro gets its Chinese name.
    Click(*dialog, {48, 380});  // 新建
    EXPECT_EQ(dialog->nameList()->GetText(0), QString::fromUtf16(u"宏指令_001"));
    Click(*dialog, {375, 175}); // record delays
    Click(*dialog, {330, 112}); // start recording
    ASSERT_TRUE(dialog->rules().recording());
    // The hook is installed only while recording, and stopping removes it, as checked a few lines
    // below.
    EXPECT_TRUE(hookInstalled());
    Stroke(*dialog, kA, false, 4000);
    // A second press with no release in between adds no event. The list ends up with three rows
    // (press, delay, release), and the delay is 4300 − 4000 = 300 ms.
    Stroke(*dialog, kA, false, 4200); // auto-repeat
    Stroke(*dialog, kA, true, 4300);
    Click(*dialog, {330, 112}); // stop
    EXPECT_FALSE(hookInstalled());
    EXPECT_EQ(dialog->eventList()->GetCount(), 3);
    EXPECT_EQ(dialog->eventList()->GetText(1), "300 ms");

    // A point five pixels inside the loop box, which sits just above the count edit at y 331.
    Click(*dialog, {296 + 5, 315 + 5}); // loop
    EXPECT_TRUE(dialog->loopEdit()->isEnabled());
    dialog->loopEdit()->setText("25");
    Click(*dialog, {308, 412}); // 确定
    ASSERT_TRUE(dialog->result().has_value());
    const MacroRecord& record = (*dialog->result()->table)[0];
    EXPECT_EQ(record.loopCount(), 25);
    // The flags hold only the delay flag even though a loop is set, so the loop count is stored
    // apart from the flags.
    EXPECT_EQ(record.flags(), MacroRecord::kFlagRecordDelays);
    const auto device = record.deviceEvents();
    // The delay bytes 0x01, 0x2C read high byte first give 300, matching the "300 ms" row.
    EXPECT_EQ(std::vector<uint8_t>(device.begin(), device.begin() + 6), (std::vector<uint8_t> {0x01, 0x04, 0xFF, 0x04, 0x01, 0x2C}));
    EXPECT_FALSE(dialog->isVisible());
}

TEST_F(MacroRecordDlgTest, EnterAndEscCloseNothingAndCancelHandsNothingOver)
{
    (*m_saved)[0].setName(u"m");
    auto dialog = Open();
    // Neither Enter nor Escape closes the dialog, checked by the visibility assert that follows.
    for (int key : {Qt::Key_Return, Qt::Key_Escape}) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(dialog.get(), &press);
    }
    EXPECT_TRUE(dialog->isVisible());
    // Delete asks first; Cancel keeps the macro.
    m_services.answer = Answer::Cancel;
    // Delete asks a question first. With Cancel as the answer the one named macro stays in the
    // list.
    Click(*dialog, {100, 380});
    ASSERT_EQ(m_services.questions.size(), 1u);
    EXPECT_EQ(m_services.questions[0].text, QString::fromUtf16(u"确认删除吗？"));
    EXPECT_EQ(dialog->nameList()->GetCount(), 1);
    // Cancel hides the window and leaves result empty, so the caller gets nothing.
    Click(*dialog, {360, 412}); // 取消
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_FALSE(dialog->result().has_value());
}

TEST_F(MacroRecordDlgTest, ADelayEditInTheEventListChangesTheEventAndNoRecordMoves)
{
    (*m_saved)[0].setName(u"a");
    (*m_saved)[1].setName(u"b");
    EventArrays events;
    ASSERT_TRUE(AppendEvent(events, KeyAction::Press, kA, std::nullopt));
    // A delay of 50 between the press and the release becomes its own row at index 1, shown as "50
    // ms".
    ASSERT_TRUE(AppendEvent(events, KeyAction::Release, kA, 50));
    StoreEventArrays(events, (*m_saved)[0]);
    auto dialog = Open();
    dialog->activateWindow();
    CTransparentListBox& list = *dialog->eventList();
    ASSERT_EQ(list.GetText(1), "50 ms");
    list.SetCurSel(1);
    list.BeginEdit();
    ASSERT_NE(list.editBox(), nullptr);
    list.editBox()->setText("700");
    // Ending the edit with true keeps the new text, which rewrites the delay in the working
    // record.
    list.EndEdit(true);
    EXPECT_EQ(list.GetText(1), "700 ms");
    const MacroRecord& a = dialog->rules().working().record(0);
    EXPECT_EQ(a.name(), u"a");
    // Both records keep their slots and names after the edit.
    EXPECT_EQ(dialog->rules().working().record(1).name(), u"b");
    EXPECT_EQ(a.deviceEvents()[2], 0xFF);
    EXPECT_EQ(a.deviceEvents()[4], 0x02);
    // Bytes 4 and 5 now read 0x02, 0xBC, which is 700 high byte first, matching the edited row.
    EXPECT_EQ(a.deviceEvents()[5], 0xBC);
}

TEST_F(MacroRecordDlgTest, TheHookGoesWhenInsertionEndsTheWindowHidesOrTheToolLosesTheKeyboard)
{
    (*m_saved)[0].setName(u"m");
    EventArrays events;
    ASSERT_TRUE(AppendEvent(events, KeyAction::Press, kA, std::nullopt));
    ASSERT_TRUE(AppendEvent(events, KeyAction::Release, kA, std::nullopt));
    StoreEventArrays(events, (*m_saved)[0]);
    auto dialog = Open();
    // Selects the first event row and starts insertion after it. Insert mode must install the
    // hook, as recording does.
    auto startInsertion = [&] {
        dialog->eventList()->SetCurSel(0);
        dialog->RunCommand(macrocmd::kEnterAfter);
        ASSERT_TRUE(dialog->rules().insertMode());
        ASSERT_TRUE(hookInstalled());
    };

    // One stroke inserted: its release ends the insertion and the hook.
    startInsertion();
    Stroke(*dialog, 0x42, false, 100);
    Stroke(*dialog, 0x42, true, 150);
    // The two stored rows plus the inserted press and release make four. The release alone ends
    // both insertion and the hook.
    EXPECT_EQ(dialog->eventList()->GetCount(), 4);
    EXPECT_FALSE(hookInstalled());

    // Ended by a mouse button inserted in its place.
    startInsertion();
    dialog->RunCommand(macrocmd::kLeftPress);
    EXPECT_FALSE(dialog->rules().insertMode());
    EXPECT_FALSE(hookInstalled());

    // Another program takes the keyboard.
    startInsertion();
    // The signal is emitted by hand, the way the application would emit it when another program
    // takes the keyboard.
    emit qApp->applicationStateChanged(Qt::ApplicationInactive);
    EXPECT_FALSE(dialog->rules().insertMode());
    EXPECT_FALSE(hookInstalled());

    // A recording, and the window hidden without closing.
    Click(*dialog, {330, 112});
    ASSERT_TRUE(dialog->rules().recording());
    ASSERT_TRUE(hookInstalled());
    // Hiding the window without closing it is enough to stop the recording and remove the hook.
    dialog->hide();
    EXPECT_FALSE(dialog->rules().recording());
    EXPECT_FALSE(hookInstalled());
}

// The seven painted buttons as a screen reader reads them, and their press
// action doing what a click does: a table of buttons and effects.
TEST_F(MacroRecordDlgTest, AScreenReaderReadsAndPressesItsButtons)
{
    InstallControlsAccessibility();
    auto dialog = Open();
    QAccessibleInterface* window = QAccessible::queryAccessibleInterface(dialog.get());
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->role(), QAccessible::Dialog);
    // Returns the first child with that exact name, or nullptr if there is none. A renamed button
    // can therefore be found only by its new name.
    const auto named = [&](const QString& name) -> QAccessibleInterface* {
        for (int i = 0; i < window->childCount(); ++i) {
            if (window->child(i)->text(QAccessible::Name) == name)
                return window->child(i);
        }
        return nullptr;
    };
    const auto press = [&](const QString& name) {
        QAccessibleInterface* button = named(name);
        ASSERT_NE(button, nullptr) << name.toStdString();
        button->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    };

    QStringList buttons;
    int lists = 0;
    for (int i = 0; i < window->childCount(); ++i) {
        QAccessibleInterface* child = window->child(i);
        // Only button and checkbox children are collected, in child order, so the expected list
        // below also fixes the reading order.
        if (child->role() == QAccessible::Button || child->role() == QAccessible::CheckBox) {
            EXPECT_FALSE(child->text(QAccessible::Name).isEmpty());
            buttons << child->text(QAccessible::Name);
        }
        lists += child->role() == QAccessible::List;
    }
    EXPECT_EQ(buttons, (QStringList {"开始录制", "记录按键动作间的延迟", "循环次数", "新建", "删除", "确定", "取消"}));
    EXPECT_EQ(lists, 2);
    EXPECT_EQ(named("循环次数")->role(), QAccessible::CheckBox);

    struct Step {
        QString button;
        std::function<bool()> effect;
    };
    // The steps run in order and each depends on the ones before it. The second New counts on the
    // first, and stopping counts on the start that renamed the record button.
    const std::vector<Step> steps {
        {"新建", [&] { return dialog->nameList()->GetCount() == 1 && dialog->nameList()->GetCurSel() == 0; }},
        {"新建", [&] { return dialog->nameList()->GetCount() == 2; }},
        {"记录按键动作间的延迟", [&] { return named("记录按键动作间的延迟")->state().checked; }},
        {"循环次数", [&] { return dialog->loopEdit()->isEnabled() && named("循环次数")->state().checked; }},
        {"开始录制", [&] { return dialog->rules().recording() && named("停止录制") != nullptr; }},
        {"停止录制", [&] { return !dialog->rules().recording(); }},
    };
    for (const Step& step : steps) {
        press(step.button);
        EXPECT_TRUE(step.effect()) << step.button.toStdString();
    }

    // The name list: rows by name, pressing one chooses it.
    QAccessibleInterface* names = QAccessible::queryAccessibleInterface(dialog->nameList());
    ASSERT_EQ(names->childCount(), 2);
    EXPECT_EQ(names->child(0)->text(QAccessible::Name), QString::fromUtf16(u"宏指令_001"));
    names->child(0)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(dialog->nameList()->GetCurSel(), 0);
    EXPECT_TRUE(names->child(0)->state().selected);
    // The list's value is the name of its chosen row.
    EXPECT_EQ(names->text(QAccessible::Value), QString::fromUtf16(u"宏指令_001"));

    press("确定");
    EXPECT_TRUE(dialog->result().has_value());
    ASSERT_TRUE(dialog->result()->table);
    EXPECT_EQ((*dialog->result()->table)[0].name(), u"宏指令_001");
    EXPECT_EQ((*dialog->result()->table)[1].name(), u"宏指令_002");
}

TEST_F(MacroRecordDlgTest, ItsButtonsAreNamedInEnglish)
{
    InstallControlsAccessibility();
    const test::LanguageForThisTest english(Language::English);
    ASSERT_TRUE(english.installed);
    auto dialog = Open();
    QAccessibleInterface* window = QAccessible::queryAccessibleInterface(dialog.get());
    QStringList buttons;
    // The first paintedCount children are the painted buttons, in the same order as the Chinese
    // list in the test above.
    for (int i = 0; i < dialog->paintedCount(); ++i)
        buttons << window->child(i)->text(QAccessible::Name);
    EXPECT_EQ(buttons, (QStringList {"Record", "Record key delays", "Repeat count", "New", "Delete", "OK", "Cancel"}));
}

// What the screen reader says has the focus.
QString FocusName(QDialog& dialog)
{
    // Empty when nothing in the dialog has the focus.
    QAccessibleInterface* focused = QAccessible::queryAccessibleInterface(&dialog)->focusChild();
    return focused ? focused->text(QAccessible::Name) : QString();
}

void KeyOnFocus(QDialog& dialog, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    // The key goes to the focused widget, or to the dialog when no widget has the focus.
    // processEvents then lets anything the key posted run before the caller checks.
    QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : &dialog;
    QTest::keyClick(target, key, modifiers);
    QCoreApplication::processEvents();
}

TEST_F(MacroRecordDlgTest, TabGoesThroughItsControlsInReadingOrderAndEnterPresses)
{
    InstallControlsAccessibility();
    auto dialog = Open();
    QApplication::setActiveWindow(dialog.get());
    dialog->setFocus();
    const QStringList order {"选择宏", "按键系列", "开始录制", "记录按键动作间的延迟", "新建", "删除", "确定", "取消"};
    for (const QString& name : order) {
        KeyOnFocus(*dialog, Qt::Key_Tab);
        EXPECT_EQ(FocusName(*dialog), name);
        // The loop box and its edit are left out of the order list and checked here, because the
        // edit can only take the focus once the loop box is ticked.
        if (name == "记录按键动作间的延迟") {
            // Space ticks it; the loop count and its edit come next.
            KeyOnFocus(*dialog, Qt::Key_Space);
            EXPECT_TRUE(dialog->rules().buttonState(MacroButton::RecordDelays));
            KeyOnFocus(*dialog, Qt::Key_Tab);
            EXPECT_EQ(FocusName(*dialog), "循环次数");
            KeyOnFocus(*dialog, Qt::Key_Return);
            ASSERT_TRUE(dialog->loopEdit()->isEnabled());
            KeyOnFocus(*dialog, Qt::Key_Tab);
            EXPECT_EQ(QApplication::focusWidget(), dialog->loopEdit());
        }
    }
    KeyOnFocus(*dialog, Qt::Key_Backtab, Qt::ShiftModifier);
    // Backtab from Cancel reaches OK, and two more steps go back through Delete to New.
    EXPECT_EQ(FocusName(*dialog), "确定");
    KeyOnFocus(*dialog, Qt::Key_Backtab, Qt::ShiftModifier);
    KeyOnFocus(*dialog, Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(FocusName(*dialog), "新建");
    // Enter on the focused New button creates a macro, just as a click does.
    KeyOnFocus(*dialog, Qt::Key_Return);
    EXPECT_EQ(dialog->nameList()->GetCount(), 1);
    // The focus mark shows on the focused button.
    const QImage marked = dialog->grab().toImage();
    KeyOnFocus(*dialog, Qt::Key_Tab);
    EXPECT_NE(marked, dialog->grab().toImage());

    // While recording, Tab and Enter are the macro's keys: the focus stays.
    for (int i = 0; i < 4; ++i) // back from 删除; the new macro has no loop, its count edit is off
        KeyOnFocus(*dialog, Qt::Key_Backtab, Qt::ShiftModifier);
    ASSERT_EQ(FocusName(*dialog), "开始录制");
    // Space on the record button starts recording. From then on Tab, Return and Escape go into the
    // macro, so neither the focus nor the window changes.
    KeyOnFocus(*dialog, Qt::Key_Space);
    ASSERT_TRUE(dialog->rules().recording());
    KeyOnFocus(*dialog, Qt::Key_Tab);
    KeyOnFocus(*dialog, Qt::Key_Return);
    KeyOnFocus(*dialog, Qt::Key_Escape);
    EXPECT_TRUE(dialog->rules().recording());
    EXPECT_EQ(FocusName(*dialog), "停止录制");
    EXPECT_TRUE(dialog->isVisible());

    // Scroll Lock stops the recording, as the window's description says;
    // then Tab moves the focus again.
    EXPECT_TRUE(QAccessible::queryAccessibleInterface(dialog.get())->text(QAccessible::Description).contains("Scroll Lock"));
    constexpr int kEvdevScrollLock = 70;
    for (auto type : {QEvent::KeyPress, QEvent::KeyRelease}) {
        // The native scan code follows the X keyboard convention of the evdev code plus 8. Both
        // press and release are sent.
        QKeyEvent event(type, Qt::Key_ScrollLock, Qt::NoModifier, kEvdevScrollLock + 8, 0, 0);
        QApplication::sendEvent(QApplication::focusWidget() ? QApplication::focusWidget() : dialog.get(), &event);
    }
    QCoreApplication::processEvents();
    EXPECT_FALSE(dialog->rules().recording());
    // Stopping gives the record button back its first name, and the focus stays on it.
    EXPECT_EQ(FocusName(*dialog), "开始录制");
    KeyOnFocus(*dialog, Qt::Key_Tab);
    EXPECT_EQ(FocusName(*dialog), "记录按键动作间的延迟");
    dialog->reject();
}

// What changes is said: the chosen row of the name list (by a click on a
// button and by the arrows), a ticked box, the record button's new name. A
// clicked button keeps the keyboard focus, and Tab goes on from there.
TEST_F(MacroRecordDlgTest, ChoicesAndChangesAreSpokenAndAClickedButtonKeepsTheFocus)
{
    auto dialog = Open();
    QApplication::setActiveWindow(dialog.get());
    test::ScreenReaderLog log;
    const QPoint newButton {48, 380};
    Click(*dialog, newButton);
    ASSERT_EQ(dialog->nameList()->GetCount(), 1);
    // A click on New announces the new value of the name list and the selection of its row.
    EXPECT_TRUE(log.Heard(QAccessible::ValueChanged, {}, QString::fromUtf16(u"宏指令_001")));
    EXPECT_TRUE(log.Heard(QAccessible::Selection, QString::fromUtf16(u"宏指令_001")));
    EXPECT_EQ(FocusName(*dialog), "新建");
    // The frame is for keyboard use: a click shows none, the keyboard does.
    const QImage clicked = dialog->grab().toImage();
    KeyOnFocus(*dialog, Qt::Key_Tab);
    EXPECT_EQ(FocusName(*dialog), "删除");
    KeyOnFocus(*dialog, Qt::Key_Backtab, Qt::ShiftModifier);
    ASSERT_EQ(FocusName(*dialog), "新建");
    // Reaching the same button with the keyboard draws a frame that the click did not, so the two
    // images differ.
    EXPECT_NE(dialog->grab().toImage(), clicked) << "no frame on the button reached with the keyboard";
    KeyOnFocus(*dialog, Qt::Key_Tab);
    Click(*dialog, newButton);
    // The second New makes the newly added row the chosen one, index 1.
    ASSERT_EQ(dialog->nameList()->GetCurSel(), 1);

    dialog->nameList()->setFocus();
    log.Clear();
    KeyOnFocus(*dialog, Qt::Key_Up);
    ASSERT_EQ(dialog->nameList()->GetCurSel(), 0);
    EXPECT_TRUE(log.Heard(QAccessible::ValueChanged, {}, QString::fromUtf16(u"宏指令_001")));
    // Moving with the arrows announces the list value and the focus on the newly chosen row.
    EXPECT_TRUE(log.Heard(QAccessible::Focus, QString::fromUtf16(u"宏指令_001")));

    log.Clear();
    Click(*dialog, {375, 175}); // the delay box
    ASSERT_TRUE(dialog->rules().buttonState(MacroButton::RecordDelays));
    EXPECT_TRUE(log.Heard(QAccessible::StateChanged, "记录按键动作间的延迟"));
    // The point lies a few pixels to the right of the one used in the earlier test, and it still
    // hits the record button.
    Click(*dialog, {334, 112}); // 开始录制
    ASSERT_TRUE(dialog->rules().recording());
    // Starting a recording announces the button's new name.
    EXPECT_TRUE(log.Heard(QAccessible::NameChanged, "停止录制"));
    Click(*dialog, {334, 112});
    EXPECT_FALSE(dialog->rules().recording());
    dialog->reject();
}

} // namespace varkel
