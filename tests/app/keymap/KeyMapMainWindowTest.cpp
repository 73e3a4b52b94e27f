// A key click on the main window runs the key assignment window, and its
// result reaches the editing session only on OK.

#include "WindowTestSupport.h"
#include "app/keymap/KeyMap.h"
#include "config/SettingsFiles.h"

#include <QLineEdit>
#include <QTimer>

using namespace varkel;

namespace {

constexpr int kKeyA = 63;   // virtual key 0x41
constexpr int kSlotOfA = 8; // its key-map slot

class KeyMapMainWindowTest : public test::MainWindowTest {
protected:
    // Clicks key k and, once its window is open, does what `inside` says.
    void ClickKeyAnd(CVarkelDlg& dialog, int k, std::function<void(CKeyMap&)> inside)
    {
        bool ran = false;
        QTimer::singleShot(0, &dialog, [&] {
            CKeyMap* window = dialog.keyMapWindow();
            ASSERT_NE(window, nullptr);
            ASSERT_TRUE(window->isVisible());
            ran = true;
            inside(*window);
            if (window->isVisible()) // a failed step must not leave the test waiting
                window->reject();
        });
        Click(dialog, KeyCentre(k));
        EXPECT_TRUE(ran) << "the key assignment window did not open";
    }

    static void ClickIn(CKeyMap& window, QPoint at) { Click(window, at); }
};

TEST_F(KeyMapMainWindowTest, CapturedCombinationIsCommittedOnSave)
{
    CVarkelDlg& dialog = Start();
    ClickKeyAnd(dialog, kKeyA, [](CKeyMap& window) {
        EXPECT_EQ(window.rules().result().keyPosition, kKeyA);
        QApplication::setActiveWindow(&window);
        window.combinationEdit()->setFocus();
        QCoreApplication::processEvents();
        SendWindowMessage(&window, WM_HOOK_KEY, 162, 0); // left Ctrl
        SendWindowMessage(&window, WM_HOOK_KEY, 'C', 0);
        EXPECT_EQ(window.combinationEdit()->text(), QStringLiteral("LCtrl + C "));
        ClickIn(window, {284, 257}); // "保存"
    });
    const auto entry = dialog.working().keyMapEntry(kSlotOfA);
    EXPECT_EQ(std::vector<uint8_t>(entry.begin(), entry.end()), (std::vector<uint8_t> {0x00, 0xE0, 0x06, 0x00}));
    EXPECT_EQ(dialog.records()[kKeyA].category(), 1);
    EXPECT_EQ(dialog.session().keyChanged()[kKeyA], 1);
    // keymap.bin follows at once.
    DeviceConfig saved;
    KeyAssignmentTable savedRecords {};
    ASSERT_EQ(LoadKeymapFile(dialog.keymapPath(), KeymapLoadMode::Full, saved, savedRecords, WhenMissing::Leave), LoadStatus::Read);
    EXPECT_EQ(savedRecords[kKeyA].category(), 1);
    EXPECT_EQ(saved.keyMapEntry(kSlotOfA)[1], 0xE0);
}

// Mend: the window edits a copy. Clicking the tabs that clear the capture and
// then "取消" leaves the key's record (and its PC action) as it was.
TEST_F(KeyMapMainWindowTest, CancelAfterTheTabsChangesNothing)
{
    CVarkelDlg& dialog = Start();
    KeyEditResult action;
    action.keyPosition = kKeyA;
    action.category = KeyCategory::OpenFile;
    action.actionPath = u"/home/user/notes.txt";
    ASSERT_TRUE(dialog.session().AssignKey(action));
    const KeyAssignment before = dialog.records()[kKeyA];
    const DeviceConfig imageBefore = dialog.working();

    ClickKeyAnd(dialog, kKeyA, [](CKeyMap& window) {
        EXPECT_EQ(window.rules().page(), KeyMapPage::Actions);
        ClickIn(window, {40, 44});  // page 0
        ClickIn(window, {280, 44}); // page 3
        ClickIn(window, {230, 257}); // "取消"
        EXPECT_FALSE(window.isVisible());
    });
    EXPECT_EQ(dialog.records()[kKeyA], before);
    EXPECT_EQ(dialog.working(), imageBefore);
}

} // namespace
