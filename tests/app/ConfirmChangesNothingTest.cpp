// Every window, opened as a user opens it and confirmed at once ("保存",
// "确定", or the profile manager's close), followed by the main window's
// "保存", leaves everything as it was: the keyboard's memory, keymap.bin,
// MacroDefine.bin and the profiles byte for byte, and the wire log without a
// single write. Once as opened, and once with the focus moved away and back
// into every edit the window shows before confirming. The keyboard and the
// state folder hold a value other than the factory's in every field.

#include "NonDefaultState.h"
#include "WindowTestSupport.h"
#include "app/keymap/KeyMap.h"
#include "app/macros/MacroRecordDlg.h"
#include "app/profiles/ConfigureDlg.h"
#include "controls/TransparentListBox.h"

#include <QLineEdit>
#include <QTest>
#include <QTimer>

#include <optional>
#include <sstream>

using namespace varkel;
using namespace varkel::test;

namespace {

enum class Window { Main, LightingPanel, KeyWindow, MacroManager, ProfileManager };
enum class Focus { AsOpened, AwayAndBack };

struct ConfirmCase {
    std::string name;
    Window window;
    std::optional<KeyCase> key; // the key window's key
};

void PrintTo(const ConfirmCase& what, std::ostream* out) { *out << what.name; }
void PrintTo(Focus focus, std::ostream* out) { *out << (focus == Focus::AwayAndBack ? "focus away and back" : "as opened"); }

std::vector<ConfirmCase> AllCases()
{
    std::vector<ConfirmCase> cases {{"MainWindow", Window::Main, {}}, {"LightingPanel", Window::LightingPanel, {}}};
    for (const KeyCase& key : kKeyCases)
        cases.push_back({std::string("KeyWindow") + key.name, Window::KeyWindow, key});
    cases.push_back({"MacroManager", Window::MacroManager, {}});
    cases.push_back({"ProfileManager", Window::ProfileManager, {}});
    return cases;
}

// Where things are in the main window, every panel section closed.
constexpr QPoint kLightingHeader {60, 118};
constexpr QPoint kGameModeHeader {60, 195};
constexpr QPoint kResponseHeader {60, 243};
constexpr QPoint kReportRateHeader {60, 283};
constexpr QPoint kMacroBar {100, 159};
constexpr QPoint kProfileButton {50, 618};
constexpr QPoint kSaveButton {950, 620};
// In the key window: its "保存" and a place on page 0 that is neither a
// button nor an edit (clicked, the window itself takes the focus).
constexpr QPoint kKeyWindowSave {284, 257};
constexpr QPoint kKeyWindowBackground {160, 190};
// In the macro manager and the profile manager.
constexpr QPoint kMacroOk {308, 412};
constexpr QPoint kProfileClose {255, 15};

// A file's bytes against what they should be: empty when equal, otherwise
// how many differ and where the first few are, named by `where`.
std::string Differences(const std::vector<uint8_t>& expected, const std::vector<uint8_t>& found,
                        const std::function<std::string(std::size_t)>& where)
{
    std::ostringstream out;
    if (found.size() != expected.size())
        out << found.size() << " bytes instead of " << expected.size() << "; ";
    std::size_t differing = 0;
    for (std::size_t i = 0; i < std::min(expected.size(), found.size()); ++i) {
        if (expected[i] == found[i])
            continue;
        if (++differing <= 6)
            out << where(i) << ": " << std::hex << int(expected[i]) << " became " << int(found[i]) << std::dec << "; ";
    }
    if (differing > 0)
        out << differing << " bytes differ";
    return out.str();
}

std::string ImageOffset(std::size_t offset)
{
    std::ostringstream out;
    out << "image 0x" << std::hex << offset;
    return out.str();
}

std::string KeymapOffset(std::size_t offset)
{
    if (offset < nondefault::kImageSize)
        return ImageOffset(offset);
    const std::size_t inRecords = offset - nondefault::kImageSize;
    return "record " + std::to_string(inRecords / nondefault::kRecordSize) + " byte " +
           std::to_string(inRecords % nondefault::kRecordSize);
}

std::string MacroOffset(std::size_t offset)
{
    return "macro " + std::to_string(offset / nondefault::kMacroRecordSize) + " byte " +
           std::to_string(offset % nondefault::kMacroRecordSize);
}

// The writes among wire-log lines: every packet sent, and every command
// frame whose code is a write (codes below 0x80; reads have bit 7 set).
std::vector<std::string> Writes(const std::vector<WireLine>& lines)
{
    std::vector<std::string> writes;
    for (const WireLine& line : lines) {
        const bool frameWrite = line.kind == "feature-out" && line.bytes.size() > 1 && line.bytes[1] < 0x80;
        if (!frameWrite && line.kind != "report-out")
            continue;
        std::ostringstream text;
        text << line.kind << std::hex;
        for (std::size_t i = 0; i < std::min<std::size_t>(line.bytes.size(), 9); ++i)
            text << ' ' << int(line.bytes[i]);
        writes.push_back(text.str());
    }
    return writes;
}

void Settle()
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// Another program takes the focus, then the window gets it back.
void FocusLeavesTheWindowAndComesBack(QWidget& window)
{
    QApplication::setActiveWindow(nullptr);
    Settle();
    QApplication::setActiveWindow(&window);
    Settle();
}

// A click and a key as the window system delivers them: a press on a widget
// that takes the focus by clicking gives it the focus.
void UserClick(QWidget& target, QPoint at)
{
    QTest::mouseClick(&target, Qt::LeftButton, Qt::NoModifier, at);
    Settle();
}

void UserDoubleClick(QWidget& target, QPoint at)
{
    QTest::mouseDClick(&target, Qt::LeftButton, Qt::NoModifier, at);
    Settle();
}

void UserKey(Qt::Key key)
{
    QWidget* target = QApplication::focusWidget();
    ASSERT_NE(target, nullptr) << "nothing has the focus";
    QTest::keyClick(target, key);
    Settle();
}

class ConfigLoadedWatch final : public QObject {
public:
    bool seen = false;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (auto* message = WindowMessage::From(event); message && message->message() == WM_CONFIG_LOADED)
            seen = true;
        return false;
    }
};

class ConfirmChangesNothing : public MainWindowTest, public testing::WithParamInterface<std::tuple<ConfirmCase, Focus>> {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        m_state = MakeNonDefaultState();
        WriteStateFolder(m_state, m_stateFolder);
        // The keyboard is a file, as with --simulate=FILE.
        m_keyboardFile = m_stateFolder + "keyboard.bin";
        WriteFile(m_keyboardFile, m_state.keyboard);
        m_fileKeyboard = std::make_unique<SimulatedKeyboard>(m_keyboardFile);
        ASSERT_EQ(m_fileKeyboard->persistence(), Persistence::Loaded);
        m_wireLogOn = true;
    }

    bool focusMoves() const { return std::get<1>(GetParam()) == Focus::AwayAndBack; }

    // Clicks the main window and, once the modal window it opened runs, does
    // what `inside` says with it.
    void ClickAndInside(CVarkelDlg& window, QPoint at, const std::function<void(QDialog&)>& inside)
    {
        bool ran = false;
        QTimer::singleShot(0, &window, [&] {
            auto* opened = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(opened, nullptr) << "no window opened";
            ran = true;
            // The window system activates it; the test goes on once it has.
            if (!ProcessEventsUntil([&] { return QApplication::activeWindow() == opened; }, std::chrono::seconds(2)))
                QApplication::setActiveWindow(opened);
            Settle();
            inside(*opened);
            if (opened->isVisible()) { // a failed step must not leave the test waiting
                ADD_FAILURE() << "the window did not close on its confirm button";
                opened->reject();
            }
        });
        Click(window, at);
        ASSERT_TRUE(ran) << "the window did not open";
    }

    // An in-place edit of a list row: opened by a double-click, left by the
    // focus (Tab), opened again and ended with Enter, the text unchanged.
    void EditRowInPlace(CTransparentListBox& list, int row)
    {
        const QPoint at = list.ItemRect(row).center();
        UserClick(*list.viewport(), at);
        UserDoubleClick(*list.viewport(), at);
        ASSERT_NE(list.editBox(), nullptr) << "row " << row << " opened no edit";
        ASSERT_EQ(QApplication::focusWidget(), list.editBox());
        UserKey(Qt::Key_Tab);
        ASSERT_EQ(list.editBox(), nullptr) << "leaving the edit did not end it";
        UserDoubleClick(*list.viewport(), at);
        ASSERT_NE(list.editBox(), nullptr) << "row " << row << " opened no edit the second time";
        UserKey(Qt::Key_Return);
        EXPECT_EQ(list.editBox(), nullptr) << "Enter did not end the edit";
    }

    void OpenAndConfirm(CVarkelDlg& window, const ConfirmCase& what)
    {
        switch (what.window) {
        case Window::Main:
            if (focusMoves())
                FocusLeavesTheWindowAndComesBack(window);
            break;
        case Window::LightingPanel:
            // From the bottom up, so that no header moves before it is clicked.
            for (QPoint header : {kReportRateHeader, kResponseHeader, kGameModeHeader, kLightingHeader}) {
                Click(window, header);
                Settle();
            }
            if (focusMoves())
                FocusLeavesTheWindowAndComesBack(window);
            break;
        case Window::KeyWindow: ClickAndInside(window, KeyCentre(what.key->keyPosition), [&](QDialog& opened) {
                auto* found = qobject_cast<CKeyMap*>(&opened);
                ASSERT_NE(found, nullptr) << "not the key window";
                CKeyMap& keyWindow = *found;
                // A message would wait for a person; here it is recorded and fails the row.
                keyWindow.setMessenger([](QWidget*, const QString& text) { ADD_FAILURE() << "the key window said: " << text.toStdString(); });
                if (focusMoves())
                    MoveFocusInKeyWindow(keyWindow, *what.key);
                UserClick(keyWindow, kKeyWindowSave);
            });
            break;
        case Window::MacroManager: ClickAndInside(window, kMacroBar, [&](QDialog& opened) {
                auto* manager = qobject_cast<CMacroRecordDlg*>(&opened);
                ASSERT_NE(manager, nullptr) << "not the macro manager";
                if (focusMoves())
                    MoveFocusInMacroManager(*manager);
                UserClick(*manager, kMacroOk);
            });
            break;
        case Window::ProfileManager: ClickAndInside(window, kProfileButton, [&](QDialog& opened) {
                auto* manager = qobject_cast<CConfigureDlg*>(&opened);
                ASSERT_NE(manager, nullptr) << "not the profile manager";
                if (focusMoves()) {
                    FocusLeavesTheWindowAndComesBack(*manager);
                    ASSERT_GT(manager->list()->GetCount(), 0);
                    EditRowInPlace(*manager->list(), 0);
                }
                UserClick(*manager, kProfileClose);
            });
            // Once it has closed, the main window refreshes from the working data.
            ASSERT_TRUE(ProcessEventsUntil([&] { return m_refresh.seen; })) << "no refresh after the profile manager";
            break;
        }
    }

    // The key window: the focus leaves the window and comes back; on page 0
    // a click on the painted face leaves the focus where it is, and the edit
    // that shows the stored keys loses the focus and gets it back by a click. Clicking into the other edit would choose the
    // other kind of entry, which is a change the user makes.
    void MoveFocusInKeyWindow(CKeyMap& keyWindow, const KeyCase& key)
    {
        FocusLeavesTheWindowAndComesBack(keyWindow);
        QLineEdit* shown = key.category == 0   ? keyWindow.singleKeyEdit()
                           : key.category == 1 ? keyWindow.combinationEdit()
                                               : nullptr;
        if (!shown)
            return;
        ASSERT_TRUE(shown->isVisible());
        // A click where no control is does nothing, the focus included.
        QWidget* const focused = QApplication::focusWidget();
        UserClick(keyWindow, kKeyWindowBackground);
        ASSERT_EQ(QApplication::focusWidget(), focused) << "a click without a control moved the focus";
        shown->clearFocus();
        UserClick(*shown, shown->rect().center());
        ASSERT_EQ(QApplication::focusWidget(), shown) << "the click did not bring the focus back";
    }

    // The macro manager: the window loses the focus and gets it back; the
    // loop edit is left with Tab and clicked into again; the in-place edits
    // of a name and of a delay are opened, left, opened again and ended.
    void MoveFocusInMacroManager(CMacroRecordDlg& manager)
    {
        FocusLeavesTheWindowAndComesBack(manager);
        QLineEdit& loop = *manager.loopEdit();
        ASSERT_TRUE(loop.isEnabled()) << "the first macro loops, so its loop edit is open";
        UserClick(loop, loop.rect().center());
        ASSERT_EQ(QApplication::focusWidget(), &loop);
        ASSERT_NO_FATAL_FAILURE(UserKey(Qt::Key_Tab));
        ASSERT_NE(QApplication::focusWidget(), &loop) << "Tab did not leave the loop edit";
        UserClick(loop, loop.rect().center());
        ASSERT_EQ(QApplication::focusWidget(), &loop);
        ASSERT_NO_FATAL_FAILURE(EditRowInPlace(*manager.nameList(), 0));
        // The first macro's second row is the delay of 300 ms.
        ASSERT_EQ(manager.eventList()->GetText(1), QStringLiteral("300 ms"));
        ASSERT_NO_FATAL_FAILURE(EditRowInPlace(*manager.eventList(), 1));
    }

    // The state as it is now against the fixture, one finding per file.
    void ExpectUnchanged(const char* when)
    {
        SCOPED_TRACE(when);
        EXPECT_EQ(Differences(m_state.keyboard, ReadBytes(m_keyboardFile), ImageOffset), "") << "the keyboard's file";
        EXPECT_EQ(Differences(m_state.keymap, ReadBytes(m_stateFolder + "keymap.bin"), KeymapOffset), "") << "keymap.bin";
        EXPECT_EQ(Differences(m_state.macros, ReadBytes(m_stateFolder + "MacroDefine.bin"), MacroOffset), "")
            << "MacroDefine.bin";
        for (const auto& [name, bytes] : m_state.profiles)
            EXPECT_EQ(Differences(bytes, ReadBytes(m_stateFolder + "Configure/" + name), KeymapOffset), "") << name;
    }

    NonDefaultState m_state;
    std::string m_keyboardFile;
    ConfigLoadedWatch m_refresh;
};

TEST_P(ConfirmChangesNothing, BytesStayAndNothingIsWritten)
{
    const ConfirmCase& what = std::get<0>(GetParam());
    CVarkelDlg& window = Start();
    ASSERT_TRUE(m_shown);
    window.installEventFilter(&m_refresh);
    Settle();
    ASSERT_NO_FATAL_FAILURE(ExpectUnchanged("after the start-up read"));
    ASSERT_FALSE(HasFailure()) << "the start-up alone changed the state";
    const std::size_t mark = ReadWireLog(wireLogPath()).size();

    ASSERT_NO_FATAL_FAILURE(OpenAndConfirm(window, what));
    Settle();
    Click(window, kSaveButton);
    Settle();

    ExpectUnchanged("after confirming and the main window's 保存");
    auto lines = ReadWireLog(wireLogPath());
    lines.erase(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(std::min(mark, lines.size())));
    EXPECT_EQ(Writes(lines), std::vector<std::string> {}) << "written to the keyboard";
    EXPECT_TRUE(keyboard().violations().empty());
    window.removeEventFilter(&m_refresh);
}

INSTANTIATE_TEST_SUITE_P(EveryWindowAndEntry, ConfirmChangesNothing,
                         testing::Combine(testing::ValuesIn(AllCases()), testing::Values(Focus::AsOpened, Focus::AwayAndBack)),
                         [](const testing::TestParamInfo<ConfirmChangesNothing::ParamType>& info) {
                             return std::get<0>(info.param).name +
                                    (std::get<1>(info.param) == Focus::AwayAndBack ? "_FocusAwayAndBack" : "_AsOpened");
                         });

} // namespace
