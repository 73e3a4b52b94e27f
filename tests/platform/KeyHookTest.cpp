/*
 * Checks the translation from Linux evdev codes to virtual keys and names, and a keyboard hook
 * that takes keys meant for a target window or its children and delivers them to it as WM_HOOK_KEY
 * messages, the virtual key in wParam and the release bit and time stamp in lParam. Mode 0 reports
 * each stroke once and drops releases; mode 1 reports every press, repeated press and real
 * release. The hook is process-wide state ended by removehook, a newer install or the target's
 * destruction, so TearDown removes it after every test.
 */
#include "platform/KeyHook.h"

#include "config/KeyLayout.h"
#include "platform/WindowMessages.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QVBoxLayout>
#include <QWidget>

#include <memory>
#include <string>
#include <utility>
#include <vector>

using namespace varkel;

namespace {

// Creates the QApplication once and never deletes it; argc and argv are static because
// QApplication requires them to stay valid for its whole lifetime.
void EnsureApplication()
{
    static int argc = 1;
    static char name[] = "platform_tests";
    static char* argv[] = {name, nullptr};
    if (!QApplication::instance())
        new QApplication(argc, argv);
}

// X11 and Wayland give the evdev code + 8 as the native scan code.
constexpr quint32 ScanCodeOf(quint32 evdev) { return evdev + 8; }

// The key codes named in linux/input-event-codes.h, written out here so that a
// slip in the hook's table shows.
struct Translation {
    const char* key;
    uint32_t evdev;
    // The virtual key the hook's table must give for evdev.
    uint8_t virtualKey;
    const char16_t* name; // what the key name table shows for it
};

// KEY_MEDIA and KEY_CONFIG both give 181, and the two Enter keys share a name but not a virtual
// key (108 and 13); names must match the table exactly, trailing spaces included.
const Translation kTranslations[] = {
    {"KEY_LEFTSHIFT", 42, 160, u"LShift "},
    {"KEY_RIGHTSHIFT", 54, 161, u"RShift "},
    {"KEY_LEFTCTRL", 29, 162, u"LCtrl "},
    {"KEY_RIGHTCTRL", 97, 163, u"RCtrl "},
    {"KEY_LEFTALT", 56, 164, u"LAlt "},
    {"KEY_RIGHTALT", 100, 165, u"RAlt "},
    {"KEY_LEFTMETA", 125, 91, u"LWin "},
    {"KEY_RIGHTMETA", 126, 92, u"RWin "},
    {"KEY_COMPOSE", 127, 93, u"Apps "},
    {"KEY_NUMLOCK", 69, 144, u"Num "},
    {"KEY_KP0", 82, 96, u"0-num "},
    {"KEY_KP1", 79, 97, u"1-num "},
    {"KEY_KP5", 76, 101, u"5-num "},
    {"KEY_KP9", 73, 105, u"9-num "},
    {"KEY_KPASTERISK", 55, 106, u"* "},
    {"KEY_KPPLUS", 78, 107, u"+ "},
    {"KEY_KPENTER", 96, 108, u"Enter "},
    {"KEY_KPMINUS", 74, 109, u"- "},
    {"KEY_KPDOT", 83, 110, u". "},
    {"KEY_KPSLASH", 98, 111, u"/ "},
    {"KEY_ENTER", 28, 13, u"Enter "},
    {"KEY_F1", 59, 112, u"F1 "},
    {"KEY_F10", 68, 121, u"F10 "},
    {"KEY_F11", 87, 122, u"F11 "},
    {"KEY_F12", 88, 123, u"F12 "},
    {"KEY_VOLUMEDOWN", 114, 174, u"Volume DOWN "},
    {"KEY_VOLUMEUP", 115, 175, u"Volume UP "},
    {"KEY_PLAYPAUSE", 164, 179, u"Play/Pause"},
    {"KEY_MEDIA", 226, 181, u"Media "},
    {"KEY_CONFIG", 171, 181, u"Media "}, // consumer 0x0183 arrives as KEY_CONFIG
    {"KEY_A", 30, 'A', u"A "},
    {"KEY_C", 46, 'C', u"C "},
    {"KEY_0", 11, '0', u"0"},
    {"KEY_GRAVE", 41, 192, u"` "},
    {"KEY_BACKSLASH", 43, 220, u"\\ "},
    {"KEY_SYSRQ", 99, 44, u"Prscr "},
    {"KEY_PAUSE", 119, 19, u"Pause "},
    {"KEY_DELETE", 111, 46, u"Del "},
};

TEST(KeyHookTranslation, EvdevCodesGiveTheVirtualKeysTheNameTableNames)
{
    for (const auto& t : kTranslations) {
        SCOPED_TRACE(t.key);
        EXPECT_EQ(VirtualKeyFromEvdev(t.evdev), t.virtualKey);
        // The name is looked up from the translated key, tying the name table to the translation.
        EXPECT_EQ(NameOf(VirtualKeyFromEvdev(t.evdev)), std::u16string(t.name));
    }
}

TEST(KeyHookTranslation, CodesTheTableDoesNotNameGiveZero)
{
    // Covers zero, a gap, KEY_UNKNOWN, both sides of 255 and 256, a larger code and the largest
    // uint32; each must give 0, the value that names no key.
    for (uint32_t code : {0u, 84u /* unused */, 240u /* KEY_UNKNOWN */, 255u, 256u, 0x2FFu, 0xFFFFFFFFu})
        EXPECT_EQ(VirtualKeyFromEvdev(code), 0) << code;
}

TEST(KeyHookTranslation, KeyEventsAreTranslatedFromTheirNativeScanCode)
{
    // Both events are Qt::Key_Control with the same modifier, so only the scan code, 29 + 8 = 37
    // against 97 + 8 = 105, tells left from right.
    const QKeyEvent leftCtrl(QEvent::KeyPress, Qt::Key_Control, Qt::ControlModifier, ScanCodeOf(29), 0, 0);
    const QKeyEvent rightCtrl(QEvent::KeyPress, Qt::Key_Control, Qt::ControlModifier, ScanCodeOf(97), 0, 0);
    EXPECT_EQ(VirtualKeyOf(leftCtrl), 162);
    EXPECT_EQ(VirtualKeyOf(rightCtrl), 163);
    // A synthetic event without a scan code names no key.
    const QKeyEvent synthetic(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a");
    EXPECT_EQ(VirtualKeyOf(synthetic), 0);
}

// A capturing window with an edit, like the key assignment window.
class Target : public QWidget {
public:
    // The tests send keys to the child edit; their messages must still arrive at this window, and
    // the edit's text shows whether a key got through.
    Target()
    {
        auto* layout = new QVBoxLayout(this);
        edit = new QLineEdit(this);
        layout->addWidget(edit);
    }
    std::vector<std::pair<uintptr_t, intptr_t>> received;
    QLineEdit* edit;

protected:
    bool event(QEvent* e) override
    {
        // A WM_HOOK_KEY message is recorded and consumed; every other event takes QWidget's usual
        // path.
        if (auto* message = WindowMessage::From(e); message && message->message() == WM_HOOK_KEY) {
            received.emplace_back(message->wParam(), message->lParam());
            return true;
        }
        return QWidget::event(e);
    }
};

class KeyHookTest : public ::testing::Test {
protected:
    void SetUp() override { EnsureApplication(); }
    void TearDown() override { removehook(); }

    // Every event is Qt::Key_X, so only the scan code tells keys apart; the default text "x" would
    // appear in a QLineEdit if the key were not captured.
    static void Send(QWidget* to, QEvent::Type type, uint32_t evdev, bool autoRepeat = false, const QString& text = "x")
    {
        QKeyEvent event(type, Qt::Key_X, Qt::NoModifier, ScanCodeOf(evdev), 0, 0, text, autoRepeat);
        QApplication::sendEvent(to, &event);
    }

    using Messages = std::vector<std::pair<uintptr_t, intptr_t>>;
};

TEST_F(KeyHookTest, ModeZeroReportsOneMessagePerStrokeAndKeepsTheKeysFromTheControls)
{
    Target target;
    ASSERT_TRUE(installhook(&target, 0));
    EXPECT_TRUE(hookInstalled());
    // Left Ctrl then C: 29 gives 162 and 46 gives 'C', and neither release adds a message.
    Send(target.edit, QEvent::KeyPress, 29);
    Send(target.edit, QEvent::KeyPress, 46);
    Send(target.edit, QEvent::KeyRelease, 46);
    Send(target.edit, QEvent::KeyRelease, 29);
    EXPECT_EQ(target.received, (Messages {{162, 0}, {'C', 0}}));
    EXPECT_TRUE(target.edit->text().isEmpty());
}

TEST_F(KeyHookTest, ModeOneReportsPressAndReleaseWithBit31)
{
    Target target;
    ASSERT_TRUE(installhook(&target, 1));
    Send(target.edit, QEvent::KeyPress, 54);
    Send(target.edit, QEvent::KeyRelease, 54);
    // A release carries bit 31 (0x80000000) in lParam; a press leaves it clear.
    EXPECT_EQ(target.received, (Messages {{161, 0}, {161, intptr_t {0x80000000}}}));
}

TEST_F(KeyHookTest, StrokesCarryTheTimeStampOfTheirEventAboveTheReleaseBit)
{
    Target target;
    ASSERT_TRUE(installhook(&target, 1));
    // The first stamp fits in 32 bits with its top bits set; the second exceeds 32 bits, so only
    // 0x123 may survive.
    for (const auto& [type, stamp] : {std::pair {QEvent::KeyPress, 0xFFFFFFF0ull}, {QEvent::KeyRelease, 0x1'0000'0123ull}}) {
        QKeyEvent event(type, Qt::Key_X, Qt::NoModifier, ScanCodeOf(30), 0, 0, "a");
        event.setTimestamp(stamp);
        QApplication::sendEvent(target.edit, &event);
    }
    ASSERT_EQ(target.received.size(), 2u);
    EXPECT_EQ(HookKeyStamp(target.received[0].second), 0xFFFFFFF0u);
    EXPECT_EQ(target.received[0].second & kHookKeyReleased, 0);
    EXPECT_EQ(HookKeyStamp(target.received[1].second), 0x123u); // the low 32 bits
    EXPECT_NE(target.received[1].second & kHookKeyReleased, 0);
}

// A held key: press, then auto-repeated release and press pairs, then the
// real release. The recorder gets the repeated presses, a capture the key once.
TEST_F(KeyHookTest, AHeldKeyIsOneStrokeInModeZeroAndRepeatsInModeOne)
{
    struct Case {
        int mode;
        Messages expected;
    };
    // Mode 0 gives only the first press. Mode 1 gives it and the two repeated presses, drops the
    // auto-repeated releases, and reports the real release with kHookKeyReleased.
    const Case cases[] = {
        {0, {{164, 0}}},
        {1, {{164, 0}, {164, 0}, {164, 0}, {164, kHookKeyReleased}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        Target target;
        ASSERT_TRUE(installhook(&target, c.mode));
        Send(target.edit, QEvent::KeyPress, 56); // left Alt, held
        for (int repeat = 0; repeat < 2; ++repeat) {
            Send(target.edit, QEvent::KeyRelease, 56, true);
            Send(target.edit, QEvent::KeyPress, 56, true);
        }
        Send(target.edit, QEvent::KeyRelease, 56);
        EXPECT_EQ(target.received, c.expected);
        EXPECT_TRUE(target.edit->text().isEmpty());
    }
}

TEST_F(KeyHookTest, KeysTheTableDoesNotNameAreSwallowedWithoutAMessage)
{
    Target target;
    ASSERT_TRUE(installhook(&target, 1));
    // Evdev 240 (KEY_UNKNOWN) translates to 0, and such a key is neither reported nor passed to
    // the edit.
    Send(target.edit, QEvent::KeyPress, 240);
    Send(target.edit, QEvent::KeyRelease, 240);
    EXPECT_TRUE(target.received.empty());
    EXPECT_TRUE(target.edit->text().isEmpty());
}

TEST_F(KeyHookTest, OtherWindowsAndARemovedHookGetTheirKeys)
{
    Target target;
    QLineEdit elsewhere;
    ASSERT_TRUE(installhook(&target, 0));
    // Keys sent to a window other than the target pass untouched while the hook is installed.
    Send(&elsewhere, QEvent::KeyPress, 30, false, "a");
    EXPECT_EQ(elsewhere.text(), "a");
    removehook();
    EXPECT_FALSE(hookInstalled());
    Send(target.edit, QEvent::KeyPress, 30, false, "a");
    EXPECT_EQ(target.edit->text(), "a");
    EXPECT_TRUE(target.received.empty());
}

TEST_F(KeyHookTest, KeysLetThroughReachTheControlsUntilTheNextInstall)
{
    Target target;
    ASSERT_TRUE(installhook(&target, 0));
    // Letting keys through keeps the hook installed yet sends keys to the controls unreported.
    letkeysthrough(true);
    EXPECT_TRUE(keysLetThrough());
    Send(target.edit, QEvent::KeyPress, 30, false, "a");
    EXPECT_EQ(target.edit->text(), "a");
    EXPECT_TRUE(target.received.empty());
    EXPECT_TRUE(hookInstalled());

    // Installing again clears the let-through flag, so the second press is captured: the text
    // keeps only the first 'a' and one message arrives.
    ASSERT_TRUE(installhook(&target, 0));
    EXPECT_FALSE(keysLetThrough());
    Send(target.edit, QEvent::KeyPress, 30, false, "a");
    EXPECT_EQ(target.edit->text(), "a") << "captured again";
    EXPECT_EQ(target.received.size(), 1u);
}

TEST_F(KeyHookTest, ApplicationShortcutsDoNotTakeACapturedKey)
{
    Target target;
    ASSERT_TRUE(installhook(&target, 0));
    // The event is ignored beforehand, so its acceptance afterwards shows the hook claimed Alt+F4
    // (evdev 62) and no application shortcut takes it.
    QKeyEvent override(QEvent::ShortcutOverride, Qt::Key_F4, Qt::AltModifier, ScanCodeOf(62), 0, 0);
    override.ignore();
    QApplication::sendEvent(target.edit, &override);
    EXPECT_TRUE(override.isAccepted());
}

TEST_F(KeyHookTest, TheKeyboardIsGrabbedWhileShownAndReleasedOnEveryWayOut)
{
    // Removed by the caller.
    {
        Target target;
        target.show();
        ASSERT_TRUE(installhook(&target, 0));
        EXPECT_EQ(QWidget::keyboardGrabber(), &target);
        removehook();
        EXPECT_EQ(QWidget::keyboardGrabber(), nullptr);
    }
    // Installed before the window is shown, hidden (closed) while installed.
    {
        Target target;
        ASSERT_TRUE(installhook(&target, 1));
        // Installed on a hidden window the hook grabs nothing; the grab follows each show and
        // hide.
        EXPECT_EQ(QWidget::keyboardGrabber(), nullptr);
        target.show();
        EXPECT_EQ(QWidget::keyboardGrabber(), &target);
        target.hide();
        EXPECT_EQ(QWidget::keyboardGrabber(), nullptr);
        target.show();
        EXPECT_EQ(QWidget::keyboardGrabber(), &target);
    }
    // The target destroyed while installed: the hook goes with it.
    {
        auto target = std::make_unique<Target>();
        target->show();
        ASSERT_TRUE(installhook(target.get(), 0));
        // Destroying the target must end the hook and the grab, and later keys reach other
        // widgets.
        target.reset();
        EXPECT_FALSE(hookInstalled());
        EXPECT_EQ(QWidget::keyboardGrabber(), nullptr);
        QLineEdit edit;
        Send(&edit, QEvent::KeyPress, 30, false, "a");
        EXPECT_EQ(edit.text(), "a");
    }
}

TEST_F(KeyHookTest, ANewInstallReplacesTheOldTarget)
{
    Target first;
    Target second;
    ASSERT_TRUE(installhook(&first, 0));
    // The second install replaces the first, so the first target's keys go to its edit and evdev
    // 31 reaches the second as 'S'.
    ASSERT_TRUE(installhook(&second, 1));
    Send(first.edit, QEvent::KeyPress, 30, false, "a");
    Send(second.edit, QEvent::KeyPress, 31);
    EXPECT_TRUE(first.received.empty());
    EXPECT_EQ(first.edit->text(), "a");
    EXPECT_EQ(second.received, (Messages {{'S', 0}}));
}

TEST_F(KeyHookTest, RefusesWithoutATargetOrWithAnUnknownMode)
{
    Target target;
    // A null target and modes 2 and -1 are refused and leave no hook installed.
    EXPECT_FALSE(installhook(nullptr, 0));
    EXPECT_FALSE(installhook(&target, 2));
    EXPECT_FALSE(installhook(&target, -1));
    EXPECT_FALSE(hookInstalled());
    removehook(); // harmless when nothing is installed
}

} // namespace
