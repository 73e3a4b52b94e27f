// The key assignment window on the offscreen platform: its controls follow
// the rules, the key hook feeds it, the choosers and message boxes are
// replaced by recorders.

#include "app/keymap/KeyMap.h"

#include "ScreenReaderLog.h"
#include "WindowTestSupport.h"
#include "app/MainWindowAccessible.h"
#include "controls/VividTree.h"
#include "platform/KeyHook.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QDir>
#include <QFileDialog>
#include <QKeyEvent>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <QLineEdit>
#include <QListWidget>

#include <gtest/gtest.h>

using namespace varkel;

namespace {

constexpr uint8_t kKeyPositionA = 63;
constexpr QPoint kSave {284, 257};

// A key given the catalogue's "静音" (mute), as its record stores it.
KeyAssignment MuteRecord()
{
    KeyAssignment record;
    record.setCategory(static_cast<uint8_t>(KeyCategory::Function));
    const uint8_t mute[] = {0x03, 0x00, 0xE2, 0x00};
    std::ranges::copy(mute, record.values().begin());
    return record;
}
constexpr QPoint kTab2 {200, 44};
constexpr QPoint kNowhere {150, 200}; // no button and no control on any page
constexpr QPoint kTab3 {280, 44};
QPoint Browse(int row) { return {279, 75 + 30 * row}; }

QString CustomFolder() { return QString::fromStdString(ProgramFolder()) + QStringLiteral("png/Custom/"); }

KeyAssignment Combination(std::initializer_list<uint8_t> keys)
{
    KeyAssignment record;
    record.setCategory(static_cast<uint8_t>(KeyCategory::Combination));
    std::ranges::copy(keys, record.values().begin());
    record.setValueCount(static_cast<uint8_t>(keys.size()));
    return record;
}

class KeyMapWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        test::EnsureApplication();
        // As the program does before it makes a window: Qt keeps the
        // interface it makes first.
        InstallMainWindowAccessibility();
        window = std::make_unique<CKeyMap>(CustomFolder());
        window->setMessenger([this](QWidget*, const QString& text) { messages.push_back(text); });
        window->setChooser([this](QWidget*, int row) -> std::optional<QString> {
            chosenRows.push_back(row);
            return chooserAnswer;
        });
    }

    void Open(const KeyAssignment& record, bool enabled = true,
              std::vector<std::u16string> macros = {u"first", u"second"})
    {
        window->Prepare({kKeyPositionA, record, enabled, std::move(macros)});
        window->show();
        QApplication::setActiveWindow(window.get());
        QCoreApplication::processEvents();
    }

    void Click(QPoint at)
    {
        for (auto type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
            QMouseEvent event(type, at, window->mapToGlobal(at), Qt::LeftButton,
                              type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
            QApplication::sendEvent(window.get(), &event);
        }
    }

    // A click as the window system delivers it: to the window, which hands it
    // to the widget under the pointer and moves the focus by its policy.
    void ClickOnScreen(QPoint at)
    {
        QWindow* handle = window->windowHandle();
        ASSERT_NE(handle, nullptr);
        for (auto type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
            QMouseEvent event(type, at, window->mapToGlobal(at), Qt::LeftButton,
                              type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
            QApplication::sendEvent(handle, &event);
        }
        QCoreApplication::processEvents();
    }

    // A key of the real keyboard as X11 delivers it (evdev code + 8).
    void Stroke(uint32_t evdev)
    {
        for (auto type : {QEvent::KeyPress, QEvent::KeyRelease})
            Key(type, evdev);
    }
    void Key(QEvent::Type type, uint32_t evdev, bool autoRepeat = false)
    {
        QKeyEvent event(type, Qt::Key_unknown, Qt::NoModifier, evdev + 8, 0, 0, "x", autoRepeat);
        QApplication::sendEvent(QApplication::focusWidget() ? QApplication::focusWidget() : window.get(), &event);
    }

    std::unique_ptr<CKeyMap> window;
    std::vector<QString> messages;
    std::vector<int> chosenRows;
    std::optional<QString> chooserAnswer;
};

TEST_F(KeyMapWindowTest, StoredCombinationIsShownAndRealKeysReplaceIt)
{
    Open(Combination({162, 'C'}));
    EXPECT_TRUE(window->hookInstalled());
    EXPECT_TRUE(window->combinationEdit()->isVisible());
    EXPECT_FALSE(window->functionTree()->isVisible());
    EXPECT_EQ(window->combinationEdit()->text(), "LCtrl + C ");
    EXPECT_TRUE(window->combinationEdit()->hasFocus());

    Stroke(56); // left Alt
    Stroke(47); // V
    EXPECT_EQ(window->combinationEdit()->text(), "LAlt + V ") << "typing never reaches the edit";
    Click(kSave);
    EXPECT_EQ(window->result(), QDialog::Accepted);
    EXPECT_EQ(window->editResult().category, KeyCategory::Combination);
    EXPECT_EQ(window->editResult().keyCount, 2);
    EXPECT_EQ(window->editResult().keyList[0], 164);
    EXPECT_EQ(window->editResult().keyList[1], 'V');
    EXPECT_FALSE(hookInstalled()) << "the hook goes with the window";
    EXPECT_EQ(QWidget::keyboardGrabber(), nullptr);
}

// Mend: opening gave the stored keys' edit the focus more than once, a click
// on the painted face took the focus from the edit, and every focus entry
// cleared the keys, so "保存" reset the key. Looking, clicking beside the
// controls and back into the edit, and confirming keeps the stored keys.
TEST_F(KeyMapWindowTest, LookingAndConfirmingKeepsTheStoredKeys)
{
    struct Case {
        const char* name;
        KeyAssignment record;
        QLineEdit* (CKeyMap::*edit)() const;
        QString text;
    };
    KeyAssignment single;
    single.setCategory(static_cast<uint8_t>(KeyCategory::SingleKey));
    single.values()[0] = 'B';
    single.setValueCount(1);
    const Case cases[] = {
        {"single key", single, &CKeyMap::singleKeyEdit, QStringLiteral("B ")},
        {"combination", Combination({162, 'C'}), &CKeyMap::combinationEdit, QStringLiteral("LCtrl + C ")},
    };
    for (const auto& c : cases)
        for (int openings : {1, 2}) // one window serves every opening
            for (bool clickAround : {false, true}) {
                SCOPED_TRACE(std::string(c.name) + ", openings " + std::to_string(openings) +
                             (clickAround ? ", clicked around" : ", confirmed at once"));
                for (int i = 0; i < openings; ++i)
                    Open(c.record);
                QLineEdit* edit = (window.get()->*c.edit)();
                ASSERT_TRUE(edit->hasFocus());
                if (clickAround) {
                    ClickOnScreen(kNowhere);
                    EXPECT_TRUE(edit->hasFocus()) << "a click beside the controls keeps the focus in the edit";
                    window->setFocus(Qt::OtherFocusReason);   // the focus leaves ...
                    ClickOnScreen(edit->geometry().center()); // ... and comes back
                    ASSERT_TRUE(edit->hasFocus());
                }
                EXPECT_EQ(edit->text(), c.text);
                Click(kSave);
                EXPECT_EQ(window->result(), QDialog::Accepted);
                EXPECT_EQ(window->editResult().category, KeyCategory::NoneChosen) << "the key keeps its entry";
            }
}

// Mend: a held key's auto-repeat counted as new presses and filled the
// combination with itself.
TEST_F(KeyMapWindowTest, AHeldKeyIsTakenOnce)
{
    Open(KeyAssignment {});
    window->combinationEdit()->setFocus();
    QCoreApplication::processEvents();
    Key(QEvent::KeyPress, 56); // left Alt, held
    for (int repeat = 0; repeat < 2; ++repeat) {
        Key(QEvent::KeyRelease, 56, true);
        Key(QEvent::KeyPress, 56, true);
    }
    Key(QEvent::KeyRelease, 56);
    Stroke(47); // V
    EXPECT_EQ(window->combinationEdit()->text(), "LAlt + V ");
    Click(kSave);
    EXPECT_EQ(window->editResult().category, KeyCategory::Combination);
    EXPECT_EQ(window->editResult().keyCount, 2);
}

// Mend: a list or tree that took the focus without a selection made its first
// line current, and that line was saved: a key holding macro 5 (beyond a
// list of two) got macro 0, a catalogue entry the tree does not list got
// "搜索". The window opens on the stored row, or on none, and keeps the entry.
TEST_F(KeyMapWindowTest, OpensOnTheStoredRowAndKeepsWhatTheListsCannotShow)
{
    KeyAssignment macroFive;
    macroFive.setCategory(static_cast<uint8_t>(KeyCategory::Macro));
    const uint8_t five[] = {4, 1, 5, 0};
    std::ranges::copy(five, macroFive.values().begin());

    Open(macroFive, true, {u"0", u"1", u"2", u"3", u"4", u"5", u"6"});
    EXPECT_TRUE(window->macroList()->hasFocus());
    EXPECT_EQ(window->macroList()->currentRow(), 5);
    ASSERT_EQ(window->macroList()->selectedItems().size(), 1);
    EXPECT_EQ(window->macroList()->selectedItems().front()->text(), "5");
    Click(kSave);
    EXPECT_EQ(window->editResult().category, KeyCategory::NoneChosen);

    Open(macroFive); // two macros
    EXPECT_TRUE(window->macroList()->isVisible());
    EXPECT_TRUE(window->macroList()->selectedItems().isEmpty());
    Click(kSave);
    EXPECT_EQ(window->editResult().category, KeyCategory::NoneChosen) << "macro " << window->editResult().macroNumber;

    KeyAssignment unlisted = MuteRecord();
    unlisted.values()[2] = 0x99; // consumer usage 0x0099: no catalogue item
    Open(unlisted);
    EXPECT_TRUE(window->functionTree()->isVisible());
    EXPECT_TRUE(window->functionTree()->selectedItems().isEmpty());
    Click(kSave);
    EXPECT_EQ(window->editResult().category, KeyCategory::NoneChosen)
        << "function " << QString::fromStdU16String(window->editResult().functionName).toStdString();
}

TEST_F(KeyMapWindowTest, ClickingIntoTheSingleKeyEditCapturesASingleKey)
{
    Open(KeyAssignment {});
    window->singleKeyEdit()->setFocus();
    QCoreApplication::processEvents();
    Stroke(97); // right Ctrl
    EXPECT_EQ(window->singleKeyEdit()->text(), "RCtrl ");
    EXPECT_EQ(window->rules().keysKind(), KeyCategory::SingleKey);
    Stroke(113); // mute (virtual key 173): no code on the keyboard
    EXPECT_EQ(window->singleKeyEdit()->text(), QStringLiteral("键盘不能发送此键，请换一个键（媒体键在 基本功能 › 多媒体 中）"));
    EXPECT_EQ(window->editResult().keyList[0], 163) << "the key taken before stays";
    Stroke(97);
    EXPECT_EQ(window->singleKeyEdit()->text(), "RCtrl ");
}

// Tab, Enter and Esc are keys in the edits; Scroll Lock leaves them, and the
// other controls then hear the keyboard as usual.
TEST_F(KeyMapWindowTest, ScrollLockLeavesTheCaptureAndTheWindowSaysSo)
{
    constexpr uint32_t kEvdevTab = 15;
    constexpr uint32_t kEvdevScrollLock = 70;
    const auto tab = [&] {
        for (auto type : {QEvent::KeyPress, QEvent::KeyRelease}) {
            QKeyEvent event(type, Qt::Key_Tab, Qt::NoModifier, kEvdevTab + 8, 0, 0, "\t");
            QApplication::sendEvent(QApplication::focusWidget() ? QApplication::focusWidget() : window.get(), &event);
        }
        QCoreApplication::processEvents();
    };
    Open(KeyAssignment {});
    window->singleKeyEdit()->setFocus();
    QCoreApplication::processEvents();
    ASSERT_TRUE(window->capturing());
    tab();
    EXPECT_EQ(window->singleKeyEdit()->text(), "Tab ");
    EXPECT_EQ(QApplication::focusWidget(), window->singleKeyEdit());

    Stroke(kEvdevScrollLock);
    EXPECT_EQ(window->singleKeyEdit()->text(), "Tab ") << "Scroll Lock is not captured";
    EXPECT_EQ(window->focusedButton(), KeyMapButton::DisableBox) << "the next control that does not capture";
    // A screen reader is told where the focus went, and finds it there.
    QAccessibleInterface* focused = QAccessible::queryAccessibleInterface(window.get())->focusChild();
    ASSERT_NE(focused, nullptr);
    EXPECT_EQ(focused->text(QAccessible::Name), QStringLiteral("禁用按键"));
    EXPECT_TRUE(focused->state().focused);
    EXPECT_FALSE(window->capturing());
    EXPECT_TRUE(window->hookInstalled()) << "the desktop still does not get the keys";
    // Tab now moves the focus, and back in an edit it is a key again.
    tab();
    EXPECT_EQ(window->focusedButton(), KeyMapButton::Restore);
    window->combinationEdit()->setFocus();
    QCoreApplication::processEvents();
    EXPECT_TRUE(window->capturing());
    tab();
    EXPECT_EQ(window->combinationEdit()->text(), "Tab ");

    // The window says how: in the edits' and its own description, and a tooltip.
    for (QObject* said : {static_cast<QObject*>(window.get()), static_cast<QObject*>(window->singleKeyEdit())}) {
        const QString description = QAccessible::queryAccessibleInterface(said)->text(QAccessible::Description);
        EXPECT_TRUE(description.contains("Scroll Lock")) << description.toStdString();
    }
    EXPECT_TRUE(window->combinationEdit()->toolTip().contains("Scroll Lock"));
    window->reject();
}

TEST_F(KeyMapWindowTest, GroupLineAsksForASubItemAndStaysOpen)
{
    Open(KeyAssignment {});
    Click(kTab2);
    EXPECT_TRUE(window->functionTree()->isVisible());
    const auto groups = window->functionTree()->findItems(QStringLiteral("多媒体"), Qt::MatchExactly);
    ASSERT_EQ(groups.size(), 1);
    window->functionTree()->setCurrentItem(groups.front());
    Click(kSave);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages.front(), QStringLiteral("请选择子项"));
    EXPECT_TRUE(window->isVisible());
    window->functionTree()->setCurrentItem(groups.front()->child(0));
    Click(kSave);
    EXPECT_EQ(window->result(), QDialog::Accepted);
    EXPECT_EQ(window->editResult().functionName, groups.front()->child(0)->text(0).toStdU16String());
}

TEST_F(KeyMapWindowTest, StoredFunctionIsSelectedAndItsGroupExpanded)
{
    Open(MuteRecord());
    QTreeWidgetItem* current = window->functionTree()->currentItem();
    ASSERT_NE(current, nullptr);
    EXPECT_EQ(current->text(0), QStringLiteral("静音"));
    EXPECT_TRUE(current->parent()->isExpanded());
}

// In English the tree shows English names; what is chosen is still the
// catalogue's item, so the key gets that item's entry.
TEST_F(KeyMapWindowTest, TheTreeSpeaksTheWindowsLanguageAndChoosesTheSameItems)
{
    const test::LanguageForThisTest english(Language::English);
    ASSERT_TRUE(english.installed);
    Open(MuteRecord());
    QTreeWidgetItem* current = window->functionTree()->currentItem();
    ASSERT_NE(current, nullptr);
    EXPECT_EQ(current->text(0), QStringLiteral("Mute"));
    EXPECT_EQ(current->parent()->text(0), QStringLiteral("Multimedia"));
    EXPECT_TRUE(window->functionTree()->findItems(QStringLiteral("多媒体"), Qt::MatchExactly).isEmpty());

    const auto copy = window->functionTree()->findItems(QStringLiteral("Copy"), Qt::MatchExactly | Qt::MatchRecursive);
    ASSERT_EQ(copy.size(), 1);
    window->functionTree()->setCurrentItem(copy.front());
    Click(kSave);
    EXPECT_EQ(window->result(), QDialog::Accepted);
    EXPECT_EQ(window->editResult().functionName, u"复制");
}

// A screen reader names the edits, the list and the tree as the labels and
// tabs painted beside them do, in the window's language.
TEST_F(KeyMapWindowTest, TheEditsListAndTreeAreNamedAsTheirLabels)
{
    const auto names = [](const CKeyMap& w) {
        return std::vector<QString> {w.singleKeyEdit()->accessibleName(), w.combinationEdit()->accessibleName(),
                                     w.macroList()->accessibleName(), w.functionTree()->accessibleName()};
    };
    EXPECT_EQ(names(*window), (std::vector<QString> {"单键", "组合键", "宏", "基本功能"}));
    const test::LanguageForThisTest english(Language::English);
    ASSERT_TRUE(english.installed);
    const CKeyMap inEnglish(CustomFolder());
    EXPECT_EQ(names(inEnglish), (std::vector<QString> {"Single key", "Key combination", "Macro", "Basic"}));
}

TEST_F(KeyMapWindowTest, ChosenPathIsKeptAndATooLongOneRefused)
{
    Open(KeyAssignment {});
    Click(kTab3);
    chooserAnswer = QStringLiteral("/home/user/Music/song.mp3");
    Click(Browse(0));
    EXPECT_EQ(chosenRows, std::vector<int> {0});
    EXPECT_TRUE(window->hookInstalled()) << "the hook is back after the chooser";
    chooserAnswer = QStringLiteral("/") + QString(300, QLatin1Char('x'));
    Click(Browse(1));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(window->rules().actionRow(), 0);
    chooserAnswer.reset();
    Click(Browse(3));
    Click(kSave);
    EXPECT_EQ(window->editResult().category, KeyCategory::PlaySound);
    EXPECT_EQ(window->editResult().actionPath, u"/home/user/Music/song.mp3");
}

// Every chooser of the PC-action rows opens in the user's home folder,
// wherever the program was started from.
TEST_F(KeyMapWindowTest, TheChoosersOpenInTheHomeFolder)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    struct HomeForThisTest {
        explicit HomeForThisTest(const QString& path) { qputenv("HOME", path.toLocal8Bit()); }
        ~HomeForThisTest() { old.isNull() ? qunsetenv("HOME") : qputenv("HOME", old); }
        const QByteArray old = qgetenv("HOME");
    } homeForThisTest(home.path());
    ASSERT_NE(QDir::currentPath(), QDir(home.path()).canonicalPath());
    for (int row = 0; row < 4; ++row) {
        SCOPED_TRACE(row);
        QString opened;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
                opened = dialog->directory().canonicalPath();
                dialog->reject();
            }
        });
        poll.start(10);
        EXPECT_EQ(CKeyMap::ChooseActionPath(window.get(), row), std::nullopt);
        EXPECT_EQ(opened, QDir(home.path()).canonicalPath());
    }
}

TEST_F(KeyMapWindowTest, EscapeAndEnterDoNotEndTheWindowWithoutTheHook)
{
    Open(KeyAssignment {});
    removehook();
    for (auto key : {Qt::Key_Escape, Qt::Key_Return}) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(window.get(), &press);
    }
    EXPECT_TRUE(window->isVisible());
    window->reject();
}

TEST_F(KeyMapWindowTest, PaintsTheBackgroundPictureAtItsSize)
{
    Open(KeyAssignment {});
    const QImage background = LoadImageFile(CustomFolder() + QStringLiteral("自定义底.png"));
    ASSERT_FALSE(background.isNull()) << "the build draws the pictures";
    EXPECT_EQ(window->size(), background.size());
    const QImage shown = window->Render();
    EXPECT_EQ(shown.size(), background.size());
    EXPECT_NE(shown.convertToFormat(QImage::Format_RGB32), background.convertToFormat(QImage::Format_RGB32))
        << "buttons and labels are drawn on it";
    window->reject();
}

TEST_F(KeyMapWindowTest, WithoutItsPicturesTheWindowKeepsAUsableSize)
{
    CKeyMap bare(QStringLiteral("/nonexistent/"));
    bare.Prepare({kKeyPositionA, KeyAssignment {}, true, {}});
    EXPECT_EQ(bare.size(), QSize(325, 275));
    EXPECT_FALSE(bare.Render().isNull());
    bare.reject();
}

} // namespace

namespace {

// What the screen reader says has the focus in the window.
QString FocusName(CKeyMap& window)
{
    QAccessibleInterface* focused = QAccessible::queryAccessibleInterface(&window)->focusChild();
    return focused ? focused->text(QAccessible::Name) : QString();
}

void TabKey(bool forward = true)
{
    QWidget* target = QApplication::focusWidget();
    ASSERT_NE(target, nullptr);
    QTest::keyClick(target, forward ? Qt::Key_Tab : Qt::Key_Backtab, forward ? Qt::NoModifier : Qt::ShiftModifier);
    QCoreApplication::processEvents();
}

// The painted child of that name, if the window lists it now.
QAccessibleInterface* PaintedNamed(CKeyMap& window, const QString& name)
{
    QAccessibleInterface* tree = QAccessible::queryAccessibleInterface(&window);
    for (int i = 0; i < tree->childCount(); ++i) {
        QAccessibleInterface* child = tree->child(i);
        if (child && !child->object() && child->text(QAccessible::Name) == name)
            return child;
    }
    return nullptr;
}

// A control pressed with the keyboard keeps its focus frame: Space ticks
// "禁用按键" and Space again unticks it, and the window looks as before.
TEST_F(KeyMapWindowTest, AControlPressedWithTheKeyboardKeepsItsFrame)
{
    Open(KeyAssignment {});
    window->singleKeyEdit()->setFocus();
    QCoreApplication::processEvents();
    Stroke(70); // Scroll Lock: on to "禁用按键"
    ASSERT_EQ(FocusName(*window), "禁用按键");
    const QImage framed = window->grab().toImage();
    for (int press = 0; press < 2; ++press) {
        QTest::keyClick(window.get(), Qt::Key_Space);
        QCoreApplication::processEvents();
        EXPECT_EQ(window->rules().disableTicked(), press == 0);
    }
    EXPECT_EQ(FocusName(*window), "禁用按键");
    EXPECT_EQ(window->grab().toImage(), framed) << "the frame went with the press";
    window->reject();
}

TEST_F(KeyMapWindowTest, PcActionRowsAreReachedWithTabAndReadAsRadiosAndButtons)
{
    test::ScreenReaderLog log;
    Open(KeyAssignment {});
    EXPECT_EQ(PaintedNamed(*window, "播放声音"), nullptr) << "the rows belong to their page";
    Click(kTab3);
    EXPECT_EQ(FocusName(*window), "高级功能") << "the clicked tab keeps the focus";
    const QStringList order {"播放声音", "选择声音文件", "启动程序", "选择程序", "打开文件", "选择文件",
                             "打开目录", "选择目录", "禁用按键"};
    for (const QString& name : order) {
        TabKey();
        EXPECT_EQ(FocusName(*window), name);
    }
    for (int i = static_cast<int>(order.size()) - 2; i >= 0; --i) {
        TabKey(false);
        EXPECT_EQ(FocusName(*window), order[i]);
    }
    // The focus mark is drawn around the focused radio.
    const QImage onRadio = window->grab().toImage();
    TabKey();
    EXPECT_NE(onRadio, window->grab().toImage());

    struct Row {
        const char* radio;
        const char* browse;
        int row;
    };
    const Row rows[] = {{"播放声音", "选择声音文件", 0}, {"启动程序", "选择程序", 1}, {"打开文件", "选择文件", 2},
                        {"打开目录", "选择目录", 3}};
    for (const Row& row : rows) {
        QAccessibleInterface* radio = PaintedNamed(*window, row.radio);
        QAccessibleInterface* browse = PaintedNamed(*window, row.browse);
        ASSERT_NE(radio, nullptr) << row.radio;
        ASSERT_NE(browse, nullptr) << row.browse;
        EXPECT_EQ(radio->role(), QAccessible::RadioButton);
        EXPECT_EQ(browse->role(), QAccessible::Button);
        EXPECT_TRUE(radio->state().checkable);
        EXPECT_FALSE(radio->state().checked) << row.radio;
        EXPECT_EQ(radio->rect(), QRect(window->mapToGlobal(QPoint(ActionHotSpot(row.row, 0).left, ActionHotSpot(row.row, 0).top)),
                                       QSize(11, 10)));
    }
    // Pressing a browse button runs its chooser; its radio then says the path.
    chooserAnswer = QStringLiteral("/home/user/bin/game");
    QAccessibleInterface* browse = PaintedNamed(*window, "选择程序");
    browse->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    QCoreApplication::processEvents();
    EXPECT_EQ(chosenRows, std::vector<int> {1});
    QAccessibleInterface* program = PaintedNamed(*window, "启动程序");
    EXPECT_TRUE(program->state().checked);
    EXPECT_EQ(program->text(QAccessible::Description), "/home/user/bin/game");
    EXPECT_TRUE(browse->state().focused) << "the pressed button keeps the focus";
    // Enter on a radio marks its row, as a click does.
    for (int i = 0; i < 3; ++i)
        TabKey(false);
    ASSERT_EQ(FocusName(*window), "播放声音");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QCoreApplication::processEvents();
    EXPECT_TRUE(PaintedNamed(*window, "播放声音")->state().checked);
    EXPECT_EQ(window->rules().actionRow(), 0);

    {
        const test::LanguageForThisTest english(Language::English);
        ASSERT_TRUE(english.installed);
        EXPECT_NE(PaintedNamed(*window, "Sound"), nullptr);
        EXPECT_NE(PaintedNamed(*window, "Choose folder"), nullptr);
    }
    window->reject();
}

// A click on a painted control leaves a key edit for it (and says so): Tab
// goes on from the clicked control, and its new state is spoken.
TEST_F(KeyMapWindowTest, AClickedControlTakesTheFocusFromTheEditAndItsStateIsSpoken)
{
    test::ScreenReaderLog log;
    Open(KeyAssignment {});
    window->singleKeyEdit()->setFocus();
    QCoreApplication::processEvents();
    ASSERT_TRUE(window->capturing());
    const HitRect box = KeyMapButtonRect(KeyMapButton::DisableBox);
    ClickOnScreen(QPoint((box.left + box.right) / 2, (box.top + box.bottom) / 2));
    EXPECT_TRUE(window->rules().disableTicked());
    EXPECT_EQ(window->focusedButton(), KeyMapButton::DisableBox);
    EXPECT_FALSE(window->capturing());
    EXPECT_TRUE(log.Heard(QAccessible::StateChanged, "禁用按键"));
    TabKey();
    EXPECT_EQ(window->focusedButton(), KeyMapButton::Restore);
    // A page tab: the tab is said to be chosen.
    log.Clear();
    Click(kTab2);
    EXPECT_TRUE(log.Heard(QAccessible::StateChanged, "基本功能"));
    EXPECT_TRUE(log.Heard(QAccessible::StateChanged, "单键/组合键"));
    // The function tree and the macro list are Qt's own: they say their choice.
    log.Clear();
    QTreeWidgetItem* first = window->functionTree()->topLevelItem(0);
    ASSERT_NE(first, nullptr);
    window->functionTree()->setFocus();
    window->functionTree()->setCurrentItem(first);
    EXPECT_TRUE(log.Heard(QAccessible::Selection) || log.Heard(QAccessible::SelectionAdd));
    window->reject();
}

} // namespace
