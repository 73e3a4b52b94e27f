#include "app/keymap/KeyMapRules.h"

#include "config/KeyLayout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <variant>

using namespace varkel;

namespace {

// Virtual-key codes as Windows numbers them.
constexpr uint8_t kVkLCtrl = 162;
constexpr uint8_t kVkVolumeUp = 0xAF;
constexpr uint8_t kVkMedia = 0xB5;
constexpr uint8_t kKeyPositionA = 63; // the A key (virtual key 0x41)

struct Point {
    int x, y;
};
// Places inside the buttons and hot spots of the window.
constexpr Point kClose {310, 10};
constexpr Point kTab[] = {{40, 44}, {120, 44}, {200, 44}, {280, 44}};
constexpr Point kDisableBox {24, 255};
constexpr Point kRestore {176, 257};
constexpr Point kCancel {230, 257};
constexpr Point kSave {284, 257};
constexpr Point kNowhere {150, 200};
Point Radio(int row) { return {20, 76 + 30 * row}; }
Point Browse(int row) { return {279, 75 + 30 * row}; }

KeyAssignment Record(KeyCategory category, std::initializer_list<uint8_t> values = {}, uint8_t count = 0,
                     std::u16string_view path = u"")
{
    KeyAssignment record;
    record.setCategory(static_cast<uint8_t>(category));
    std::ranges::copy(values, record.values().begin());
    record.setValueCount(count);
    EXPECT_TRUE(record.setActionPath(path));
    return record;
}

class KeyMapRulesTest : public ::testing::Test {
public:
    void Open(const KeyAssignment& record, bool enabled = true, std::vector<std::u16string> macros = {})
    {
        rules.Open({kKeyPositionA, record, enabled, std::move(macros)});
        // The widget gives the focus as the opening asks, which runs the edit's rule.
        if (rules.focus() == KeyMapControl::SingleKeyEdit)
            rules.OnSingleKeyEditFocus();
        if (rules.focus() == KeyMapControl::CombinationEdit)
            rules.OnCombinationEditFocus();
    }
    KeyMapClick Click(Point p) { return rules.OnLeftButtonUp(p.x, p.y); }
    KeyMapClick Save() { return Click(kSave); }
    void Keys(std::initializer_list<uint8_t> keys)
    {
        for (uint8_t key : keys)
            rules.OnHookKey(key);
    }
    std::array<uint8_t, 4> FirstKeys() const
    {
        const auto& list = rules.result().keyList;
        return {list[0], list[1], list[2], list[3]};
    }

    KeyMapRules rules;
};

TEST_F(KeyMapRulesTest, StoredActionShowsPageThreeAndIsAppliedAgain)
{
    Open(Record(KeyCategory::StartProgram, {0x03, 0x00, 0x23, 0x02}, 0, u"/usr/bin/gimp"));
    EXPECT_EQ(rules.page(), KeyMapPage::Actions);
    EXPECT_EQ(rules.actionRow(), 1);
    const KeyMapClick click = Save();
    EXPECT_EQ(click.end, DialogEnd::Ok);
    EXPECT_EQ(rules.result().category, KeyCategory::StartProgram);
    EXPECT_EQ(rules.result().actionPath, u"/usr/bin/gimp");
    EXPECT_TRUE(rules.result().keyEnabled);
}

TEST_F(KeyMapRulesTest, StoredCombinationIsShownKeptAndReplacedByTheFirstKey)
{
    Open(Record(KeyCategory::Combination, {kVkLCtrl, 'C'}, 2));
    EXPECT_EQ(rules.page(), KeyMapPage::Keys);
    EXPECT_EQ(rules.combinationText(), u"LCtrl + C ");
    EXPECT_FALSE(rules.firstFocusGuard()) << "the opening focus keeps the stored keys and clears the guard";
    EXPECT_EQ(FirstKeys(), (std::array<uint8_t, 4> {kVkLCtrl, 'C', 0, 0}));
    EXPECT_EQ(rules.result().keyCount, 0);

    KeyMapRules untouched = rules;
    ASSERT_EQ(untouched.OnLeftButtonUp(kSave.x, kSave.y).end, DialogEnd::Ok);
    EXPECT_EQ(untouched.result().category, KeyCategory::Combination);
    EXPECT_EQ(untouched.result().keyCount, 2);

    Keys({'X'});
    EXPECT_EQ(rules.combinationText(), u"X ");
    EXPECT_EQ(FirstKeys(), (std::array<uint8_t, 4> {'X', 0, 0, 0}));
    Save();
    EXPECT_EQ(rules.result().category, KeyCategory::Combination);
    EXPECT_EQ(rules.result().keyCount, 1);
}

TEST_F(KeyMapRulesTest, StoredSingleKeyIsKeptUntilAKeyReplacesIt)
{
    Open(Record(KeyCategory::SingleKey, {'B'}, 1));
    EXPECT_EQ(rules.singleKeyText(), u"B ");
    KeyMapRules untouched = rules;
    untouched.OnLeftButtonUp(kSave.x, kSave.y);
    EXPECT_EQ(untouched.result().category, KeyCategory::SingleKey);
    EXPECT_EQ(untouched.result().keyList[0], 'B');
    EXPECT_EQ(untouched.result().keyCount, 1);

    Keys({kVkVolumeUp}); // a single key keeps its consumer form, so it is taken
    EXPECT_EQ(rules.singleKeyText(), u"Volume UP ");
    Save();
    EXPECT_EQ(rules.result().keyList[0], kVkVolumeUp);
    EXPECT_EQ(rules.result().keyCount, 1);
}

TEST_F(KeyMapRulesTest, TheFourthKeyStartsANewCombination)
{
    Open(KeyAssignment {});
    rules.OnCombinationEditFocus();
    Keys({kVkLCtrl, 164, 'D'});
    EXPECT_EQ(rules.combinationText(), u"LCtrl + LAlt + D ");
    Keys({'E'});
    EXPECT_EQ(rules.combinationText(), u"E ");
    EXPECT_EQ(FirstKeys(), (std::array<uint8_t, 4> {'E', 0, 0, 0}));
    Save();
    EXPECT_EQ(rules.result().category, KeyCategory::Combination);
    EXPECT_EQ(rules.result().keyCount, 1);
}

TEST_F(KeyMapRulesTest, ClickingIntoAnEditStartsAFreshCapture)
{
    Open(Record(KeyCategory::Combination, {kVkLCtrl, 'C'}, 2));
    rules.OnSingleKeyEditFocus();
    EXPECT_EQ(rules.result().category, KeyCategory::SingleKey);
    EXPECT_TRUE(rules.combinationText().empty());
    EXPECT_EQ(FirstKeys(), (std::array<uint8_t, 4> {}));
    Keys({'Q', 'W'});
    EXPECT_EQ(rules.singleKeyText(), u"W ");
    rules.OnCombinationEditFocus();
    EXPECT_TRUE(rules.singleKeyText().empty());
    EXPECT_EQ(rules.result().keyCount, 0);
}

// "保存" on each page without a choice resets the key; what the check box
// says is kept, except on the macro page.
TEST_F(KeyMapRulesTest, SaveWithoutAChoiceResetsTheKey)
{
    struct Case {
        const char* name;
        void (*choose)(KeyMapRulesTest&);
        bool expectEnabled;
    };
    const Case cases[] = {
        {"page 0 with nothing captured", [](KeyMapRulesTest&) {}, false},
        {"page 1 without a macro", [](KeyMapRulesTest& t) { t.Click(kTab[1]); }, true},
        {"page 3 without a row", [](KeyMapRulesTest& t) { t.Click(kTab[3]); }, false},
        {"page 3 with a radio but no path",
         [](KeyMapRulesTest& t) {
             t.Click(kTab[3]);
             t.Click(Radio(2));
         },
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Open(KeyAssignment {}, false, {u"one", u"two"});
        ASSERT_TRUE(rules.disableTicked());
        c.choose(*this);
        EXPECT_EQ(Save().end, DialogEnd::Ok);
        EXPECT_EQ(rules.result().category, KeyCategory::Reset);
        EXPECT_EQ(rules.result().keyEnabled, c.expectEnabled);
    }
}

TEST_F(KeyMapRulesTest, MacroPageSavesTheSelectedMacro)
{
    Open(Record(KeyCategory::Macro, {4, 1, 1, 0}), true, {u"one", u"two", u"three"});
    EXPECT_EQ(rules.page(), KeyMapPage::Macro);
    EXPECT_EQ(rules.selectedMacro(), 1);
    rules.SelectMacro(2);
    Click(kDisableBox);
    Save();
    EXPECT_EQ(rules.result().category, KeyCategory::Macro);
    EXPECT_EQ(rules.result().macroNumber, 2);
    EXPECT_FALSE(rules.result().keyEnabled);
}

TEST_F(KeyMapRulesTest, FunctionPageNeedsAnItemNotAGroup)
{
    Open(KeyAssignment {});
    Click(kTab[2]);
    KeyMapRules nothingSelected = rules;
    EXPECT_EQ(nothingSelected.OnLeftButtonUp(kSave.x, kSave.y).end, DialogEnd::Ok);
    EXPECT_EQ(nothingSelected.result().category, KeyCategory::Function);
    EXPECT_TRUE(nothingSelected.result().functionName.empty());

    for (const char16_t* group : {u"多媒体", u"快捷键", u"Windows"}) {
        rules.SelectFunction(group);
        const KeyMapClick click = Save();
        EXPECT_TRUE(click.pickSubItem);
        EXPECT_EQ(click.end, DialogEnd::Open);
        EXPECT_EQ(rules.page(), KeyMapPage::Functions);
    }
    rules.SelectFunction(u"复制");
    EXPECT_EQ(Save().end, DialogEnd::Ok);
    EXPECT_EQ(rules.result().functionName, u"复制");
}

TEST_F(KeyMapRulesTest, StoredFunctionIsSelected)
{
    Open(Record(KeyCategory::Function, {0x00, 0xE2, 0x2C, 0x1B}));
    EXPECT_EQ(rules.page(), KeyMapPage::Functions);
    EXPECT_EQ(rules.selectedFunction(), u"最大化");
}

TEST_F(KeyMapRulesTest, RestoreIgnoresPageAndCheckBox)
{
    Open(Record(KeyCategory::Combination, {kVkLCtrl, 'C'}, 2), false);
    Click(kTab[3]);
    const KeyMapClick click = Click(kRestore);
    EXPECT_EQ(click.end, DialogEnd::Ok);
    EXPECT_TRUE(rules.result().restoresInitialValue());
}

TEST_F(KeyMapRulesTest, CancelAndCloseEndWithCancel)
{
    Open(Record(KeyCategory::SingleKey, {'B'}, 1));
    EXPECT_EQ(Click(kCancel).end, DialogEnd::Cancel);
    EXPECT_EQ(rules.result().keyCount, 0);
    Open(KeyAssignment {});
    EXPECT_EQ(Click(kClose).end, DialogEnd::Cancel);
}

TEST_F(KeyMapRulesTest, ChosenPathSetsTheRowAndACancelledChooserKeepsIt)
{
    Open(KeyAssignment {});
    Click(kTab[3]);
    KeyMapClick click = Click(Browse(0));
    ASSERT_EQ(click.chooseRow, 0);
    EXPECT_EQ(rules.markedRow(), 0) << "rows 0 and 1 are marked before the chooser runs";
    rules.OnChooserAnswer(0, ChooserAnswer::Chosen, u"/home/u/Music/song.mp3");
    EXPECT_EQ(rules.actionRow(), 0);
    EXPECT_EQ(rules.result().category, KeyCategory::PlaySound);

    click = Click(Browse(2));
    ASSERT_EQ(click.chooseRow, 2);
    EXPECT_EQ(rules.markedRow(), 0) << "rows 2 and 3 are marked only when a path comes back";
    rules.OnChooserAnswer(2, ChooserAnswer::Cancelled, u"");
    rules.OnChooserAnswer(2, ChooserAnswer::TooLong, u"");
    rules.OnChooserAnswer(2, ChooserAnswer::Chosen, std::u16string(256, u'x'));
    EXPECT_EQ(rules.result().actionPath, u"/home/u/Music/song.mp3");
    EXPECT_EQ(rules.actionRow(), 0);
    EXPECT_EQ(rules.result().category, KeyCategory::PlaySound);
    Save();
    EXPECT_EQ(rules.result().category, KeyCategory::PlaySound);
}

// Mend: choosing the radio of another row after a path was chosen leaves no
// path; "保存" then resets the key instead of storing a PC action with no path.
TEST_F(KeyMapRulesTest, RadioOfAnotherRowAfterAPathResetsOnSave)
{
    Open(Record(KeyCategory::PlaySound, {0x03, 0x00, 0x23, 0x02}, 0, u"/home/u/a.mp3"));
    Click(Radio(2));
    EXPECT_EQ(rules.actionRow(), 2);
    EXPECT_TRUE(rules.result().actionPath.empty());
    Save();
    EXPECT_EQ(rules.result().category, KeyCategory::Reset);

    Open(KeyAssignment {});
    Click(kTab[3]);
    Click(Browse(1));
    rules.OnChooserAnswer(1, ChooserAnswer::Chosen, u"/usr/bin/gimp");
    Click(Radio(3));
    Save();
    EXPECT_EQ(rules.result().category, KeyCategory::Reset);
}

// Mend: a key with no code on the keyboard (mute, 173, is not in the key code
// table) would give the key an empty entry, and the key would type nothing. It
// is refused with a notice in both edits; the next key clears the notice.
TEST_F(KeyMapRulesTest, AKeyWithoutACodeIsNotTaken)
{
    constexpr uint8_t kVkVolumeMute = 173;
    Open(KeyAssignment {});
    rules.OnSingleKeyEditFocus();
    Keys({'B', kVkVolumeMute});
    EXPECT_EQ(rules.captureNotice(), CaptureNotice::KeyWithoutCode);
    EXPECT_EQ(FirstKeys(), (std::array<uint8_t, 4> {'B', 0, 0, 0}));
    Keys({'D'});
    EXPECT_EQ(rules.captureNotice(), CaptureNotice::None);
    EXPECT_EQ(rules.singleKeyText(), u"D ");

    rules.OnCombinationEditFocus();
    Keys({kVkLCtrl, kVkVolumeMute});
    EXPECT_EQ(rules.captureNotice(), CaptureNotice::KeyWithoutCode);
    EXPECT_EQ(FirstKeys(), (std::array<uint8_t, 4> {kVkLCtrl, 0, 0, 0}));
    Keys({'C'});
    EXPECT_EQ(rules.captureNotice(), CaptureNotice::None);
    Save();
    EXPECT_EQ(rules.result().category, KeyCategory::Combination);
    EXPECT_EQ(FirstKeys(), (std::array<uint8_t, 4> {kVkLCtrl, 'C', 0, 0}));
    EXPECT_EQ(rules.result().keyCount, 2);
}

// Mend: the volume, play/pause and media keys exist only on the consumer page
// and are not taken into a combination.
TEST_F(KeyMapRulesTest, ConsumerOnlyKeysAreNotTakenIntoACombination)
{
    for (uint8_t key : {uint8_t {0xAE}, kVkVolumeUp, uint8_t {0xB3}, kVkMedia}) {
        SCOPED_TRACE(key);
        Open(KeyAssignment {});
        rules.OnCombinationEditFocus();
        Keys({kVkLCtrl, key});
        EXPECT_EQ(rules.captureNotice(), CaptureNotice::ConsumerKeyRefused);
        EXPECT_EQ(FirstKeys(), (std::array<uint8_t, 4> {kVkLCtrl, 0, 0, 0}));
        EXPECT_EQ(rules.result().keyCount, 1);
        Keys({'C'});
        EXPECT_EQ(rules.captureNotice(), CaptureNotice::None);
        EXPECT_EQ(rules.combinationText(), u"LCtrl + C ");
        Save();
        EXPECT_EQ(rules.result().keyCount, 2);
    }
}

TEST_F(KeyMapRulesTest, TabsToKeysAndActionsClearTheCapture)
{
    Open(Record(KeyCategory::Combination, {kVkLCtrl, 'C'}, 2));
    Click(kTab[3]);
    EXPECT_EQ(rules.page(), KeyMapPage::Actions);
    EXPECT_EQ(rules.result().category, KeyCategory::Reset) << "the tab's click lands outside the rows";
    EXPECT_TRUE(rules.combinationText().empty());
    Keys({'Z'});
    EXPECT_EQ(FirstKeys(), (std::array<uint8_t, 4> {}));
    const KeyMapClick click = Click(kTab[0]);
    EXPECT_EQ(click.focus, KeyMapControl::SingleKeyEdit);
    EXPECT_EQ(rules.result().category, KeyCategory::SingleKey);
    Keys({'Z'});
    EXPECT_EQ(rules.singleKeyText(), u"Z ");
}

TEST_F(KeyMapRulesTest, HitTestWidensTheCheckBoxAndTakesTheFirstMatch)
{
    struct Case {
        int x, y;
        KeyMapButton button;
    };
    const Case cases[] = {
        {14, 246, KeyMapButton::DisableBox}, {34, 265, KeyMapButton::DisableBox}, {13, 246, KeyMapButton::None},
        {35, 265, KeyMapButton::None},       {303, 2, KeyMapButton::Close},       {318, 17, KeyMapButton::Close},
        {319, 17, KeyMapButton::None},       {0, 31, KeyMapButton::Tab0},         {81, 31, KeyMapButton::Tab0},
        {82, 57, KeyMapButton::Tab1},        {324, 40, KeyMapButton::Tab3},       {100, 30, KeyMapButton::Strip},
        {325, 36, KeyMapButton::Strip},      {156, 246, KeyMapButton::Restore},   {251, 268, KeyMapButton::Cancel},
        {264, 246, KeyMapButton::Save},      {305, 268, KeyMapButton::Save},      {306, 268, KeyMapButton::None},
    };
    for (const auto& c : cases)
        EXPECT_EQ(rules.ButtonAt(c.x, c.y), c.button) << c.x << "," << c.y;
}

TEST_F(KeyMapRulesTest, HoverLightsButtonsAndSurvivesReopening)
{
    Open(KeyAssignment {});
    EXPECT_TRUE(rules.OnPointerMove(kSave.x, kSave.y));
    EXPECT_EQ(rules.buttonState(KeyMapButton::Save), 1);
    EXPECT_FALSE(rules.OnPointerMove(kSave.x + 1, kSave.y));
    Click(kDisableBox);
    rules.OnPointerMove(kNowhere.x, kNowhere.y);
    EXPECT_EQ(rules.buttonState(KeyMapButton::Save), 0);
    EXPECT_EQ(rules.buttonState(KeyMapButton::DisableBox), 1) << "the check box's state is its tick";
    rules.OnPointerMove(kClose.x, kClose.y);
    Open(KeyAssignment {});
    EXPECT_EQ(rules.hovered(), KeyMapButton::Close);
    EXPECT_EQ(rules.buttonState(KeyMapButton::Close), 0);
}

TEST(DisplayedActionPath, ThirteenCharactersWholeFourteenShortened)
{
    EXPECT_EQ(DisplayedActionPath(u"/home/a/b.mp3"), u"/home/a/b.mp3"); // 13
    EXPECT_EQ(DisplayedActionPath(u"/home/ab/c.mp3"), u"../c.mp3");     // 14
    EXPECT_EQ(DisplayedActionPath(u"/home/user/Music/song.mp3"), u"../song.mp3");
    EXPECT_EQ(DisplayedActionPath(u"/home/user/Music/"), u"../Music/");
    EXPECT_EQ(DisplayedActionPath(u"abcdefghijklmnop"), u"..efghijklmnop");
}

TEST(ChooserFor, RowsHaveTheirFiltersAndTheFolderRowABrowser)
{
    EXPECT_STREQ(ChooserFor(0).filter, "mp3 Files(*.mp3)");
    EXPECT_STREQ(ChooserFor(1).filter, "exe Files(*.exe)");
    EXPECT_STREQ(ChooserFor(2).filter, "txt Files(*.txt)");
    EXPECT_STREQ(ChooserFor(0).suffix, "mp3");
    EXPECT_FALSE(ChooserFor(2).folder);
    EXPECT_TRUE(ChooserFor(3).folder);
    EXPECT_STREQ(ChooserFor(3).title, "修改接收路径");
}

template <typename Op>
std::vector<Op> OpsOf(const DisplayList& list)
{
    std::vector<Op> out;
    for (const auto& op : list.ops)
        if (const auto* o = std::get_if<Op>(&op))
            out.push_back(*o);
    return out;
}

TEST_F(KeyMapRulesTest, PaintShowsTheKeyThePageAndTheChosenPath)
{
    Open(Record(KeyCategory::OpenFile, {0x03, 0x00, 0x23, 0x02}, 0, u"/home/u/notes/todo.txt"));
    const DisplayList list = rules.Paint();
    EXPECT_EQ(list.background, "自定义底.png");
    const auto labels = OpsOf<DrawLabelOp>(list);
    const auto images = OpsOf<DrawImageOp>(list);
    auto hasLabel = [&](const std::string& text, int x, int y, Rgb colour) {
        return std::ranges::any_of(labels, [&](const DrawLabelOp& l) {
            return l.text == text && l.x == x && l.y == y && l.colour == colour && l.height == 14 && l.face == "Arial";
        });
    };
    EXPECT_TRUE(hasLabel("当前按键：A ", 2, 2, {255, 255, 255}));
    EXPECT_TRUE(hasLabel("高级功能", 259, 39, {255, 255, 255}));
    EXPECT_TRUE(hasLabel("单键/组合键", 10, 39, {192, 192, 192}));
    EXPECT_TRUE(hasLabel("../todo.txt", 85, 129, {255, 255, 255}));
    EXPECT_TRUE(std::ranges::any_of(images, [](const DrawImageOp& i) { return i.file == "cursor.png" && i.x == 280 && i.y == 30; }));
    // The action row's radio is drawn as chosen last, over the unchosen one.
    const auto last = std::find_if(images.rbegin(), images.rend(), [](const DrawImageOp& i) { return i.x == 15 && i.y == 132; });
    ASSERT_NE(last, images.rend());
    EXPECT_EQ(last->file, "Enable.png");
}

} // namespace
