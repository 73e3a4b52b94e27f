// The key assignment window on the offscreen platform: its controls follow
// the rules, the key hook feeds it, the choosers and message boxes are
// replaced by recorders.

#include "app/keymap/KeyMap.h"

#include "WindowTestSupport.h"
#include "controls/VividTree.h"
#include "platform/KeyHook.h"

#include <QKeyEvent>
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
        window = std::make_unique<CKeyMap>(CustomFolder());
        window->setMessenger([this](QWidget*, const QString& text) { messages.push_back(text); });
        window->setChooser([this](QWidget*, int row) -> std::optional<QString> {
            chosenRows.push_back(row);
            return chooserAnswer;
        });
    }

    void Open(const KeyAssignment& record, bool enabled = true)
    {
        window->Prepare({kKeyPositionA, record, enabled, {u"first", u"second"}});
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

    // A key of the real keyboard as X11 delivers it (evdev code + 8).
    void Stroke(uint32_t evdev)
    {
        for (auto type : {QEvent::KeyPress, QEvent::KeyRelease}) {
            QKeyEvent event(type, Qt::Key_unknown, Qt::NoModifier, evdev + 8, 0, 0, "x");
            QApplication::sendEvent(QApplication::focusWidget() ? QApplication::focusWidget() : window.get(), &event);
        }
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

TEST_F(KeyMapWindowTest, ClickingIntoTheSingleKeyEditCapturesASingleKey)
{
    Open(KeyAssignment {});
    window->singleKeyEdit()->setFocus();
    QCoreApplication::processEvents();
    Stroke(97); // right Ctrl
    EXPECT_EQ(window->singleKeyEdit()->text(), "RCtrl ");
    EXPECT_EQ(window->editResult().category, KeyCategory::SingleKey);
    Stroke(113); // mute (virtual key 173): no code on the keyboard
    EXPECT_EQ(window->singleKeyEdit()->text(), QStringLiteral("键盘不能发送此键，请换一个键（媒体键在 基本功能 › 多媒体 中）"));
    EXPECT_EQ(window->editResult().keyList[0], 163) << "the key taken before stays";
    Stroke(97);
    EXPECT_EQ(window->singleKeyEdit()->text(), "RCtrl ");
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
