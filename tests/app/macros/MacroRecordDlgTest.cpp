// The macro manager's window on the offscreen platform: its layout, the
// mouse on its painted buttons, key strokes as the key hook delivers them,
// the lists' edits and OK.

#include "app/macros/MacroRecordDlg.h"
#include "config/Folders.h"
#include "controls/TransparentListBox.h"
#include "platform/KeyHook.h"
#include "platform/WindowMessages.h"

#include "../WindowTestSupport.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>

#include <gtest/gtest.h>

#include <memory>

namespace varkel {
namespace {

constexpr uint8_t kA = 0x41;

void Click(QWidget& target, QPoint at)
{
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        QMouseEvent event(type, QPointF(at), QPointF(target.mapToGlobal(at)), Qt::LeftButton,
                          type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(&target, &event);
    }
}

void Stroke(QWidget& dialog, uint8_t vk, bool release, uint32_t stamp)
{
    SendWindowMessage(&dialog, WM_HOOK_KEY, vk, HookKeyParam(release, stamp));
}

class MacroRecordDlgTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        test::EnsureApplication();
        m_saved = std::make_unique<MacroTable>();
    }
    void TearDown() override { removehook(); }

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
    const test::LanguageForThisTest english(Language::English);
    ASSERT_TRUE(english.installed);
    auto dialog = Open();
    Click(*dialog, {48, 380}); // New
    Click(*dialog, {48, 380});
    EXPECT_EQ(dialog->nameList()->GetText(0), QStringLiteral("Macro_001"));
    EXPECT_EQ(dialog->nameList()->GetText(1), QStringLiteral("Macro_002"));
}

TEST_F(MacroRecordDlgTest, NewRecordWithDelaysAndOkHandTheMacroOver)
{
    auto dialog = Open();
    Click(*dialog, {48, 380});  // 新建
    EXPECT_EQ(dialog->nameList()->GetText(0), QString::fromUtf16(u"宏指令_001"));
    Click(*dialog, {375, 175}); // record delays
    Click(*dialog, {330, 112}); // start recording
    ASSERT_TRUE(dialog->rules().recording());
    EXPECT_TRUE(hookInstalled());
    Stroke(*dialog, kA, false, 4000);
    Stroke(*dialog, kA, false, 4200); // auto-repeat
    Stroke(*dialog, kA, true, 4300);
    Click(*dialog, {330, 112}); // stop
    EXPECT_FALSE(hookInstalled());
    EXPECT_EQ(dialog->eventList()->GetCount(), 3);
    EXPECT_EQ(dialog->eventList()->GetText(1), "300 ms");

    Click(*dialog, {296 + 5, 315 + 5}); // loop
    EXPECT_TRUE(dialog->loopEdit()->isEnabled());
    dialog->loopEdit()->setText("25");
    Click(*dialog, {308, 412}); // 确定
    ASSERT_TRUE(dialog->result().has_value());
    const MacroRecord& record = (*dialog->result()->table)[0];
    EXPECT_EQ(record.loopCount(), 25);
    EXPECT_EQ(record.flags(), MacroRecord::kFlagRecordDelays);
    const auto device = record.deviceEvents();
    EXPECT_EQ(std::vector<uint8_t>(device.begin(), device.begin() + 6), (std::vector<uint8_t> {0x01, 0x04, 0xFF, 0x04, 0x01, 0x2C}));
    EXPECT_FALSE(dialog->isVisible());
}

TEST_F(MacroRecordDlgTest, EnterAndEscCloseNothingAndCancelHandsNothingOver)
{
    (*m_saved)[0].setName(u"m");
    auto dialog = Open();
    for (int key : {Qt::Key_Return, Qt::Key_Escape}) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(dialog.get(), &press);
    }
    EXPECT_TRUE(dialog->isVisible());
    // Delete asks first; Cancel keeps the macro.
    m_services.answer = Answer::Cancel;
    Click(*dialog, {100, 380});
    ASSERT_EQ(m_services.questions.size(), 1u);
    EXPECT_EQ(m_services.questions[0].text, QString::fromUtf16(u"确认删除吗？"));
    EXPECT_EQ(dialog->nameList()->GetCount(), 1);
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
    list.EndEdit(true);
    EXPECT_EQ(list.GetText(1), "700 ms");
    const MacroRecord& a = dialog->rules().working().record(0);
    EXPECT_EQ(a.name(), u"a");
    EXPECT_EQ(dialog->rules().working().record(1).name(), u"b");
    EXPECT_EQ(a.deviceEvents()[2], 0xFF);
    EXPECT_EQ(a.deviceEvents()[4], 0x02);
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
    EXPECT_EQ(dialog->eventList()->GetCount(), 4);
    EXPECT_FALSE(hookInstalled());

    // Ended by a mouse button inserted in its place.
    startInsertion();
    dialog->RunCommand(macrocmd::kLeftPress);
    EXPECT_FALSE(dialog->rules().insertMode());
    EXPECT_FALSE(hookInstalled());

    // Another program takes the keyboard.
    startInsertion();
    emit qApp->applicationStateChanged(Qt::ApplicationInactive);
    EXPECT_FALSE(dialog->rules().insertMode());
    EXPECT_FALSE(hookInstalled());

    // A recording, and the window hidden without closing.
    Click(*dialog, {330, 112});
    ASSERT_TRUE(dialog->rules().recording());
    ASSERT_TRUE(hookInstalled());
    dialog->hide();
    EXPECT_FALSE(dialog->rules().recording());
    EXPECT_FALSE(hookInstalled());
}

} // namespace varkel
