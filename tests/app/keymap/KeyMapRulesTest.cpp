/*
 * Checks KeyMapRules, the key assignment window's logic without a widget. Each test opens the
 * rules on a stored record for key A, then feeds clicks by window coordinates, keys as the hook
 * reports them, focus entries and chooser answers. It then reads the result, the page and the
 * edits' texts. The fixture commits that result into a copy of a test keymap with
 * CommitKeyAssignment, so a test can check whether the key's record and its image entry stayed as
 * they were. Free functions for path display, choosers and painting are checked on their own at
 * the end.
 */
#include "app/keymap/KeyMapRules.h"

#include "config/KeyLayout.h"
#include "keyassign/KeyMapEntry.h"
#include "keyassign/KeymapFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <variant>

using namespace varkel;

namespace {

// Virtual-key codes as Windows numbers them.
constexpr uint8_t kVkLCtrl = 162;
// Both codes are fed to the capture: volume-up is taken as a single key but refused inside a
// combination, and the media key is one of the codes a combination refuses.
constexpr uint8_t kVkVolumeUp = 0xAF;
constexpr uint8_t kVkMedia = 0xB5;
constexpr uint8_t kKeyPositionA = 63; // the A key (virtual key 0x41)

// A spot in window client coordinates, as OnLeftButtonUp, ButtonAt and PaintedAt take it.
struct Point {
    int x, y;
};
// Places inside the buttons and hot spots of the window.
constexpr Point kClose {310, 10};
// Index i is the tab of page i: kTab[1] opens the Macro page, kTab[2] the Functions page and
// kTab[3] the Actions page.
constexpr Point kTab[] = {{40, 44}, {120, 44}, {200, 44}, {280, 44}};
constexpr Point kDisableBox {24, 255};
constexpr Point kRestore {176, 257};
constexpr Point kCancel {230, 257};
constexpr Point kSave {284, 257};
// This spot must hit no button, control or hot spot on any of the four pages, because
// AClickWithoutAControlChangesNothing clicks it on each page and expects nothing to change.
constexpr Point kNowhere {150, 200};
// The four action rows are 30 pixels apart: Radio(0) is (20, 76) and Radio(3) is (20, 166), and
// Browse(2) is (279, 135). They only hit something while page 3 is shown.
Point Radio(int row) { return {20, 76 + 30 * row}; }
Point Browse(int row) { return {279, 75 + 30 * row}; }

// Values are copied in order from index 0, and the rest of the record keeps its defaults. The
// count is set on its own, and macro, function and action records pass 0. A path that
// setActionPath refuses fails the test at the call that builds it.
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

// Each test has one KeyMapRules and one test keymap. Open resets both, while Committed and
// KeymapUnchanged replay the result on a copy, so the fixture's keymap stays the state before the
// edit. KeyMapRules is copied whole in several tests to branch from an opened state.
class KeyMapRulesTest : public ::testing::Test {
public:
    // Opens the window for key A, whose record is `record`. The keymap the
    // result is committed to holds that record, and in A's slot the entry
    // the record stands for (or A's own entry).
    void Open(const KeyAssignment& record, bool enabled = true, std::vector<std::u16string> macros = {},
              std::optional<KeyMapEntry> entry = std::nullopt)
    {
        // Open is called many times inside the looping tests, so the keymap starts fresh on each
        // call and no earlier commit leaks into the next case.
        keymap = test::KeymapState {};
        KeyAssignment& stored = keymap.records[kKeyPositionA];
        // The test records carry a default-constructed default key, so the slot's own default key
        // is saved and put back after the copy. Without that, the stored record would differ from
        // the slot's.
        const uint8_t ownKey = stored.defaultKey();
        stored = record;
        stored.setDefaultKey(ownKey);
        // Without an entry, A's slot keeps the test keymap's own entry. Several tests pass an
        // entry that matches the record, so image and record agree before the edit.
        if (entry)
            SetEntryOfSlot(keymap.config, SlotOfKey(kKeyPositionA), *entry);
        keymap.config.setKeyEnabled(kKeyPositionA, enabled);
        // Kept so Committed gives the commit as many macros as the window listed.
        macroCount = static_cast<int>(macros.size());

        // The rules get the record as given, not the stored copy with the restored default key.
        rules.Open({kKeyPositionA, record, enabled, std::move(macros)});
        // The widget gives the focus as the opening asks, which runs the edit's rule.
        if (rules.focus() == KeyMapControl::SingleKeyEdit)
            rules.OnSingleKeyEditFocus();
        if (rules.focus() == KeyMapControl::CombinationEdit)
            rules.OnCombinationEditFocus();
    }
    // The keymap after the result was committed as the main window commits it.
    test::KeymapState Committed() const
    {
        // The copy leaves keymap untouched as the before state that KeymapUnchanged compares
        // against.
        test::KeymapState after = keymap;
        test::FakeMacros macros(macroCount);
        test::RecordingSaver saver;
        // EXPECT rather than ASSERT: the copy is still returned and compared even when the commit
        // reports another status.
        EXPECT_EQ(CommitKeyAssignment(rules.result(), after.working(), macros, saver), ApplyStatus::Applied);
        return after;
    }
    // Whether committing the result leaves the keyboard's image and the records as they were.
    ::testing::AssertionResult KeymapUnchanged() const
    {
        const test::KeymapState after = Committed();
        const auto slot = SlotOfKey(kKeyPositionA);
        const auto entry = after.config.keyMapEntry(slot);
        // Records are checked before the image, so a change to both is reported as a record
        // change.
        if (after.records != keymap.records)
            return ::testing::AssertionFailure() << "the records changed; key A now has category "
                                                 << int(after.records[kKeyPositionA].category());
        if (after.config != keymap.config)
            return ::testing::AssertionFailure() << "the image changed; key A's entry is now " << int(entry[0]) << " "
                                                 << int(entry[1]) << " " << int(entry[2]) << " " << int(entry[3])
                                                 << ", enabled " << after.config.keyEnabled(kKeyPositionA);
        return ::testing::AssertionSuccess();
    }
    // Only the button release is sent; the returned KeyMapClick carries how the window ends, which
    // control gets the focus, whether a sub-item is asked for and which row's chooser to run.
    KeyMapClick Click(Point p) { return rules.OnLeftButtonUp(p.x, p.y); }
    KeyMapClick Save() { return Click(kSave); }
    // Codes go to OnHookKey one by one, in order, as the key hook reports them.
    void Keys(std::initializer_list<uint8_t> keys)
    {
        for (uint8_t key : keys)
            rules.OnHookKey(key);
    }
    // Only the first four places of keyList are compared, packed into an array so one EXPECT_EQ
    // checks them all.
    std::array<uint8_t, 4> FirstKeys() const
    {
        const auto& list = rules.result().keyList;
        return {list[0], list[1], list[2], list[3]};
    }

    KeyMapRules rules;
    test::KeymapState keymap;
    int macroCount = 0;
};

// Entries as the records of these categories store them.
constexpr KeyMapEntry kCtrlCEntry {0x00, 0xE0, 0x06, 0x00};
constexpr KeyMapEntry kBEntry {0x00, 0x00, 0x05, 0x00};

// A StartProgram record opens on the Actions page at row 1, the row whose chooser has the exe
// filter.
TEST_F(KeyMapRulesTest, StoredActionShowsPageThreeAndSaveKeepsIt)
{
    Open(Record(KeyCategory::StartProgram, {0x03, 0x00, 0x23, 0x02}, 0, u"/usr/bin/gimp"), true, {},
         KeyMapEntry {0x0A, 0x00, 0x41, 0x00});
    EXPECT_EQ(rules.page(), KeyMapPage::Actions);
    EXPECT_EQ(rules.actionRow(), 1);
    const KeyMapClick click = Save();
    EXPECT_EQ(click.end, DialogEnd::Ok);
    EXPECT_TRUE(rules.result().keyEnabled);
    EXPECT_TRUE(KeymapUnchanged());
}

TEST_F(KeyMapRulesTest, StoredCombinationIsShownKeptAndReplacedByTheFirstKey)
{
    Open(Record(KeyCategory::Combination, {kVkLCtrl, 'C'}, 2), true, {}, kCtrlCEntry);
    EXPECT_EQ(rules.page(), KeyMapPage::Keys);
    EXPECT_EQ(rules.combinationText(), u"LCtrl + C ");
    EXPECT_EQ(FirstKeys(), (std::array<uint8_t, 4> {kVkLCtrl, 'C', 0, 0}));

    // The snapshot lets the same opened state first be saved untouched and then be restored for
    // editing, because Save ends the window and fixes the result.
    const KeyMapRules opened = rules;
    ASSERT_EQ(Save().end, DialogEnd::Ok);
    EXPECT_TRUE(KeymapUnchanged());
    rules = opened;

    // The first key after the focus entry starts a new capture, so one key replaces the whole
    // stored combination and keyCount becomes 1.
    Keys({'X'});
    EXPECT_EQ(rules.combinationText(), u"X ");
    EXPECT_EQ(FirstKeys(), (std::array<uint8_t, 4> {'X', 0, 0, 0}));
    Save();
    EXPECT_EQ(rules.result().category, KeyCategory::Combination);
    EXPECT_EQ(rules.result().keyCount, 1);
    EXPECT_EQ(Committed().config.keyMapEntry(SlotOfKey(kKeyPositionA))[1], 0x1B) << "X's usage";
}

TEST_F(KeyMapRulesTest, StoredSingleKeyIsKeptUntilAKeyReplacesIt)
{
    Open(Record(KeyCategory::SingleKey, {'B'}, 1), true, {}, kBEntry);
    EXPECT_EQ(rules.singleKeyText(), u"B ");
    const KeyMapRules opened = rules;
    Save();
    EXPECT_TRUE(KeymapUnchanged());
    rules = opened;

    Keys({kVkVolumeUp}); // a single key keeps its consumer form, so it is taken
    EXPECT_EQ(rules.singleKeyText(), u"Volume UP ");
    Save();
    EXPECT_EQ(rules.result().category, KeyCategory::SingleKey);
    EXPECT_EQ(rules.result().keyList[0], kVkVolumeUp);
    EXPECT_EQ(rules.result().keyCount, 1);
}

// Mend: opening moves the focus into the stored keys' edit twice, and a click
// on the painted face and back moves it out and in again. Each focus entry
// used to clear the capture, so "保存" reset the key. The focus alone changes
// nothing; only a key pressed in an edit does.
TEST_F(KeyMapRulesTest, FocusComingAndGoingKeepsTheStoredKeys)
{
    // Each case names the edit the stored kind opens in and the text both edits must still show
    // after the focus has moved around.
    struct Case {
        const char* name;
        KeyAssignment record;
        KeyMapEntry entry;
        const char16_t* singleText;
        const char16_t* combinationText;
    };
    const Case cases[] = {
        {"single key", Record(KeyCategory::SingleKey, {'B'}, 1), kBEntry, u"B ", u""},
        {"combination", Record(KeyCategory::Combination, {kVkLCtrl, 'C'}, 2), kCtrlCEntry, u"", u"LCtrl + C "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Open(c.record, true, {}, c.entry);
        // Which edit the opening focused depends on the stored kind: SingleKey opens in the
        // single-key edit, Combination in the combination edit.
        const bool single = rules.focus() == KeyMapControl::SingleKeyEdit;
        auto focusStoredEdit = [&] { single ? rules.OnSingleKeyEditFocus() : rules.OnCombinationEditFocus(); };
        focusStoredEdit(); // the second entry of the opening
        Click(kNowhere);
        focusStoredEdit(); // back into the edit
        (single ? rules.OnCombinationEditFocus() : rules.OnSingleKeyEditFocus()); // the other edit
        focusStoredEdit();
        EXPECT_EQ(rules.singleKeyText(), c.singleText);
        EXPECT_EQ(rules.combinationText(), c.combinationText);
        EXPECT_EQ(Save().end, DialogEnd::Ok);
        EXPECT_TRUE(KeymapUnchanged());
    }
}

// A combination holds at most three keys: the fourth starts a new combination of one.
TEST_F(KeyMapRulesTest, TheFourthKeyStartsANewCombination)
{
    Open(KeyAssignment {});
    rules.OnCombinationEditFocus();
    // LCtrl, then 164 and 'D' fill the three places, and the text shows them joined by " + ".
    Keys({kVkLCtrl, 164, 'D'});
    EXPECT_EQ(rules.combinationText(), u"LCtrl + LAlt + D ");
    // 'E' is the fourth key, so the edit clears and holds 'E' alone; the result is a Combination
    // with keyCount 1.
    Keys({'E'});
    EXPECT_EQ(rules.combinationText(), u"E ");
    EXPECT_EQ(FirstKeys(), (std::array<uint8_t, 4> {'E', 0, 0, 0}));
    Save();
    EXPECT_EQ(rules.result().category, KeyCategory::Combination);
    EXPECT_EQ(rules.result().keyCount, 1);
}

// The focus alone keeps the other edit's keys. The first key pressed in an edit clears the other
// edit and starts a fresh capture there.
TEST_F(KeyMapRulesTest, TheFirstKeyInTheOtherEditStartsAFreshCapture)
{
    Open(Record(KeyCategory::Combination, {kVkLCtrl, 'C'}, 2));
    rules.OnSingleKeyEditFocus();
    EXPECT_EQ(rules.combinationText(), u"LCtrl + C ") << "the focus alone empties nothing";
    // In the single-key edit each key replaces the last, so 'Q' then 'W' leaves "W ", and the
    // combination text is emptied by the first of them.
    Keys({'Q', 'W'});
    EXPECT_EQ(rules.singleKeyText(), u"W ");
    EXPECT_TRUE(rules.combinationText().empty());
    EXPECT_EQ(rules.keysKind(), KeyCategory::SingleKey);
    EXPECT_EQ(FirstKeys(), (std::array<uint8_t, 4> {'W', 0, 0, 0}));

    rules.OnCombinationEditFocus();
    EXPECT_EQ(rules.singleKeyText(), u"W ");
    // The first key in the combination edit empties the single-key edit, so keysKind follows the
    // edit last typed in.
    Keys({kVkLCtrl});
    EXPECT_TRUE(rules.singleKeyText().empty());
    EXPECT_EQ(rules.combinationText(), u"LCtrl ");
    // Back into the same edit: the next key starts anew.
    rules.OnCombinationEditFocus();
    // After re-entering the edit, 164 and 'D' make a new two-key combination instead of being
    // added after LCtrl.
    Keys({164, 'D'});
    EXPECT_EQ(rules.combinationText(), u"LAlt + D ");
    Save();
    EXPECT_EQ(rules.result().category, KeyCategory::Combination);
    EXPECT_EQ(rules.result().keyCount, 2);
}

// Mend: "保存" on a page where the user chose nothing kept no entry: it reset
// the key (page 0 without a key, page 1 without a macro, page 3 without a path)
// or stored a function without a name. It keeps the key's entry; only the
// check box, if the user ticked it, applies.
TEST_F(KeyMapRulesTest, SaveWithoutAChoiceKeepsTheEntry)
{
    // One stored case for each category that keeps an entry, plus A's own key with no record, so
    // every page's opening is covered.
    struct Stored {
        const char* name;
        KeyAssignment record;
        KeyMapEntry entry;
    };
    const Stored stored[] = {
        {"single key", Record(KeyCategory::SingleKey, {'B'}, 1), kBEntry},
        {"combination", Record(KeyCategory::Combination, {kVkLCtrl, 'C'}, 2), kCtrlCEntry},
        {"macro", Record(KeyCategory::Macro, {4, 1, 1, 0}), KeyMapEntry {0x04, 0x01, 0x01, 0x00}},
        {"function", Record(KeyCategory::Function, {0x00, 0xE0, 0x06, 0x00}), kCtrlCEntry},
        {"action", Record(KeyCategory::OpenFile, {0x03, 0x00, 0x23, 0x02}, 0, u"/home/u/a.txt"),
         KeyMapEntry {0x0A, 0x00, 0x41, 0x00}},
        {"own key", KeyAssignment {}, KeyMapEntry {0x00, 0x00, 0x04, 0x00}},
    };
    // Captureless lambdas convert to this function pointer, so each visit is a plain step run on
    // the fixture.
    struct Visit {
        const char* name;
        void (*look)(KeyMapRulesTest&);
    };
    const Visit visits[] = {
        {"as it opens", [](KeyMapRulesTest&) {}},
        {"page 0", [](KeyMapRulesTest& t) { t.Click(kTab[0]); }},
        {"page 1 without a macro", [](KeyMapRulesTest& t) { t.Click(kTab[1]); }},
        {"page 1, selection cleared",
         [](KeyMapRulesTest& t) {
             t.Click(kTab[1]);
             t.rules.SelectMacro(-1);
         }},
        {"page 2 without an item", [](KeyMapRulesTest& t) { t.Click(kTab[2]); }},
        {"page 3 without a row", [](KeyMapRulesTest& t) { t.Click(kTab[3]); }},
        {"page 3 with a radio but no path",
         [](KeyMapRulesTest& t) {
             t.Click(kTab[3]);
             t.Click(Radio(2));
         }},
        {"page 3 with a cancelled chooser",
         [](KeyMapRulesTest& t) {
             t.Click(kTab[3]);
             t.Click(Browse(0));
             t.rules.OnChooserAnswer(0, ChooserAnswer::Cancelled, u"");
         }},
        {"every tab and back",
         [](KeyMapRulesTest& t) {
             for (int tab : {3, 2, 1, 0})
                 t.Click(kTab[tab]);
         }},
    };
    // 6 stored cases times 9 visits times 2 box states make 108 openings, each one fresh through
    // Open.
    for (const auto& s : stored)
        for (const auto& v : visits)
            for (bool tick : {false, true}) {
                SCOPED_TRACE(std::string(s.name) + ", " + v.name + (tick ? ", box ticked" : ""));
                // Two macro names give page 1 a list, so a visit there finds rows it could select.
                Open(s.record, true, {u"one", u"two"}, s.entry);
                v.look(*this);
                if (tick)
                    Click(kDisableBox);
                EXPECT_EQ(Save().end, DialogEnd::Ok);
                // The box is the only change: keyEnabled is the negation of the tick in every
                // case.
                EXPECT_EQ(rules.result().keyEnabled, !tick);
                // With the box left alone, the whole keymap, records and image, must match the
                // state before.
                if (!tick) {
                    EXPECT_TRUE(KeymapUnchanged());
                    continue;
                }
                // With the box ticked, the image as a whole differs by A's enabled flag, so the
                // records, the flag and A's four entry bytes are checked one by one.
                const test::KeymapState after = Committed();
                EXPECT_EQ(after.records, keymap.records);
                EXPECT_FALSE(after.config.keyEnabled(kKeyPositionA));
                const auto slot = SlotOfKey(kKeyPositionA);
                EXPECT_TRUE(std::ranges::equal(after.config.keyMapEntry(slot), keymap.config.keyMapEntry(slot)));
            }
}

// Mend: the window opened on the page of the stored entry but marked another
// row, and "保存" stored that row. An entry that a page cannot show (a macro
// beyond the list, an entry that is no catalogue item) opens with nothing
// selected there and is kept.
TEST_F(KeyMapRulesTest, AStoredEntryTheListsCannotShowIsKept)
{
    // Three names: the stored macro number is beyond this list, so page 1 opens with no row
    // selected (-1), and saving keeps the entry.
    const std::vector<std::u16string> threeMacros {u"one", u"two", u"three"};
    Open(Record(KeyCategory::Macro, {4, 1, 5, 0}), true, threeMacros, KeyMapEntry {0x04, 0x01, 0x05, 0x00});
    EXPECT_EQ(rules.page(), KeyMapPage::Macro);
    EXPECT_EQ(rules.selectedMacro(), -1);
    Save();
    EXPECT_TRUE(KeymapUnchanged());

    // A function entry that is no catalogue item opens the Functions page with an empty selection,
    // and saving keeps it.
    Open(Record(KeyCategory::Function, {0x03, 0x00, 0x99, 0x00}), true, {}, KeyMapEntry {0x03, 0x00, 0x99, 0x00});
    EXPECT_EQ(rules.page(), KeyMapPage::Functions);
    EXPECT_TRUE(rules.selectedFunction().empty());
    Save();
    EXPECT_TRUE(KeymapUnchanged());

    // Picking something else replaces it.
    Open(Record(KeyCategory::Macro, {4, 1, 5, 0}), true, threeMacros, KeyMapEntry {0x04, 0x01, 0x05, 0x00});
    // An explicit pick replaces the stored entry: the commit writes macro number 2 into byte 2 of
    // A's entry.
    rules.SelectMacro(2);
    Save();
    EXPECT_EQ(rules.result().category, KeyCategory::Macro);
    EXPECT_EQ(rules.result().macroNumber, 2);
    const DeviceConfig committed = Committed().config;
    EXPECT_EQ(committed.keyMapEntry(SlotOfKey(kKeyPositionA))[2], 2);
}

TEST_F(KeyMapRulesTest, TheStoredMacroIsTheSelectedRow)
{
    // With seven names the stored macro number is within the list, so its row is selected and the
    // list gets the focus.
    Open(Record(KeyCategory::Macro, {4, 1, 5, 0}), true, {u"0", u"1", u"2", u"3", u"4", u"5", u"6"},
         KeyMapEntry {0x04, 0x01, 0x05, 0x00});
    EXPECT_EQ(rules.page(), KeyMapPage::Macro);
    EXPECT_EQ(rules.focus(), KeyMapControl::MacroList);
    EXPECT_EQ(rules.selectedMacro(), 5);
}

TEST_F(KeyMapRulesTest, MacroPageSavesTheSelectedMacro)
{
    // The stored macro's row is selected at opening. Picking row 2 and ticking the box both reach
    // the result.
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
    // A copy is saved so that saving with nothing selected (NoneChosen, ending Ok) can be checked
    // without ending the window the loop goes on with.
    KeyMapRules nothingSelected = rules;
    EXPECT_EQ(nothingSelected.OnLeftButtonUp(kSave.x, kSave.y).end, DialogEnd::Ok);
    EXPECT_EQ(nothingSelected.result().category, KeyCategory::NoneChosen);

    // A group line is no choice: Save asks for a sub-item with pickSubItem and keeps the window
    // open on the Functions page, for each of the three groups.
    for (const char16_t* group : {u"多媒体", u"快捷键", u"Windows"}) {
        rules.SelectFunction(group);
        const KeyMapClick click = Save();
        EXPECT_TRUE(click.pickSubItem);
        EXPECT_EQ(click.end, DialogEnd::Open);
        EXPECT_EQ(rules.page(), KeyMapPage::Functions);
    }
    // A leaf item ends the window, and functionName carries the catalogue's name of the item.
    rules.SelectFunction(u"复制");
    EXPECT_EQ(Save().end, DialogEnd::Ok);
    EXPECT_EQ(rules.result().category, KeyCategory::Function);
    EXPECT_EQ(rules.result().functionName, u"复制");
}

TEST_F(KeyMapRulesTest, StoredFunctionIsSelected)
{
    // The stored entry is found in the catalogue, and its item becomes the selected function.
    Open(Record(KeyCategory::Function, {0x00, 0xE2, 0x2C, 0x1B}));
    EXPECT_EQ(rules.page(), KeyMapPage::Functions);
    EXPECT_EQ(rules.selectedFunction(), u"最大化");
}

TEST_F(KeyMapRulesTest, RestoreIgnoresPageAndCheckBox)
{
    // The record is opened disabled and page 3 is shown, yet Restore still ends Ok with a result
    // that restores the initial value.
    Open(Record(KeyCategory::Combination, {kVkLCtrl, 'C'}, 2), false);
    Click(kTab[3]);
    const KeyMapClick click = Click(kRestore);
    EXPECT_EQ(click.end, DialogEnd::Ok);
    EXPECT_TRUE(rules.result().restoresInitialValue());
}

TEST_F(KeyMapRulesTest, CancelAndCloseEndWithCancel)
{
    // Cancel leaves no keys in the result even though the stored single key had one; Close also
    // ends with Cancel.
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
    // Browse returns the row whose chooser the caller runs, and the answer comes back through
    // OnChooserAnswer with the same row.
    KeyMapClick click = Click(Browse(0));
    ASSERT_EQ(click.chooseRow, 0);
    EXPECT_EQ(rules.markedRow(), 0) << "rows 0 and 1 are marked before the chooser runs";
    rules.OnChooserAnswer(0, ChooserAnswer::Chosen, u"/home/u/Music/song.mp3");
    EXPECT_EQ(rules.actionRow(), 0);

    click = Click(Browse(2));
    ASSERT_EQ(click.chooseRow, 2);
    EXPECT_EQ(rules.markedRow(), 0) << "rows 2 and 3 are marked only when a path comes back";
    // A cancelled chooser, a path reported too long and a chosen path of 256 characters all leave
    // the earlier path and row 0 in place.
    rules.OnChooserAnswer(2, ChooserAnswer::Cancelled, u"");
    rules.OnChooserAnswer(2, ChooserAnswer::TooLong, u"");
    rules.OnChooserAnswer(2, ChooserAnswer::Chosen, std::u16string(256, u'x'));
    EXPECT_EQ(rules.result().actionPath, u"/home/u/Music/song.mp3");
    EXPECT_EQ(rules.actionRow(), 0);
    Save();
    EXPECT_EQ(rules.result().category, KeyCategory::PlaySound);
    EXPECT_EQ(rules.result().actionPath, u"/home/u/Music/song.mp3");
}

// Mend: choosing the radio of another row after a path was chosen leaves no
// path. A row without a path is no choice: "保存" keeps the key's entry
// instead of storing a PC action with nothing to run (or resetting the key).
TEST_F(KeyMapRulesTest, RadioOfAnotherRowAfterAPathKeepsTheEntry)
{
    // Clicking another row's radio drops the chosen path, so the row has nothing to run and Save
    // reports NoneChosen.
    Open(Record(KeyCategory::PlaySound, {0x03, 0x00, 0x23, 0x02}, 0, u"/home/u/a.mp3"), true, {},
         KeyMapEntry {0x0A, 0x00, 0x41, 0x00});
    Click(Radio(2));
    EXPECT_EQ(rules.actionRow(), 2);
    EXPECT_TRUE(rules.result().actionPath.empty());
    Save();
    EXPECT_EQ(rules.result().category, KeyCategory::NoneChosen);
    EXPECT_TRUE(KeymapUnchanged());

    // The same holds when the path was chosen in this opening: row 1 gets a path, the radio of row
    // 3 drops it, and the entry stays.
    Open(KeyAssignment {});
    Click(kTab[3]);
    Click(Browse(1));
    rules.OnChooserAnswer(1, ChooserAnswer::Chosen, u"/usr/bin/gimp");
    Click(Radio(3));
    Save();
    EXPECT_EQ(rules.result().category, KeyCategory::NoneChosen);
    EXPECT_TRUE(KeymapUnchanged());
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
    // The refused key changes nothing: 'B' stays first and no other place is filled.
    EXPECT_EQ(FirstKeys(), (std::array<uint8_t, 4> {'B', 0, 0, 0}));
    // The next key that has a code clears the notice and, in the single-key edit, replaces 'B'.
    Keys({'D'});
    EXPECT_EQ(rules.captureNotice(), CaptureNotice::None);
    EXPECT_EQ(rules.singleKeyText(), u"D ");

    rules.OnCombinationEditFocus();
    // In the combination edit the refused key is not counted: LCtrl stays alone, and 'C' then
    // completes a two-key combination.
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
    // Each code gets a fresh opening, so a refusal of one cannot carry over to the next.
    for (uint8_t key : {uint8_t {0xAE}, kVkVolumeUp, uint8_t {0xB3}, kVkMedia}) {
        SCOPED_TRACE(key);
        Open(KeyAssignment {});
        rules.OnCombinationEditFocus();
        Keys({kVkLCtrl, key});
        EXPECT_EQ(rules.captureNotice(), CaptureNotice::ConsumerKeyRefused);
        EXPECT_EQ(FirstKeys(), (std::array<uint8_t, 4> {kVkLCtrl, 0, 0, 0}));
        // keyCount 1 counts LCtrl only: the refused key took no place.
        EXPECT_EQ(rules.result().keyCount, 1);
        Keys({'C'});
        EXPECT_EQ(rules.captureNotice(), CaptureNotice::None);
        EXPECT_EQ(rules.combinationText(), u"LCtrl + C ");
        Save();
        EXPECT_EQ(rules.result().keyCount, 2);
    }
}

// Mend: the tabs of pages 0 and 3 used to clear the captured keys. Moving
// between the tabs changes no page's choice; keys count only on page 0.
TEST_F(KeyMapRulesTest, TabsChangeNoChoice)
{
    // Keys pressed while page 3 is shown do not touch the stored keys.
    Open(Record(KeyCategory::Combination, {kVkLCtrl, 'C'}, 2), true, {}, kCtrlCEntry);
    Click(kTab[3]);
    EXPECT_EQ(rules.page(), KeyMapPage::Actions);
    Keys({'Z'});
    EXPECT_EQ(FirstKeys(), (std::array<uint8_t, 4> {kVkLCtrl, 'C', 0, 0}));
    // Going back to page 0 puts the focus in the edit that shows the stored keys, the combination
    // edit here.
    const KeyMapClick click = Click(kTab[0]);
    EXPECT_EQ(click.focus, KeyMapControl::CombinationEdit) << "the edit of the keys shown";
    EXPECT_EQ(rules.combinationText(), u"LCtrl + C ");
    // The copy shows that saving right after looking keeps the entry (NoneChosen).
    KeyMapRules untouched = rules;
    EXPECT_EQ(untouched.OnLeftButtonUp(kSave.x, kSave.y).end, DialogEnd::Ok);
    EXPECT_EQ(untouched.result().category, KeyCategory::NoneChosen);

    // Re-entering the edit and pressing 'Z' starts a new combination of one key.
    rules.OnCombinationEditFocus();
    Keys({'Z'});
    EXPECT_EQ(rules.combinationText(), u"Z ");
    // A macro selected on page 1 does not count once page 0 is shown again: the result follows the
    // page shown at save time.
    Click(kTab[1]);
    rules.SelectMacro(0);
    Click(kTab[0]);
    Save();
    EXPECT_EQ(rules.result().category, KeyCategory::Combination) << "the choice of the page shown";
    EXPECT_EQ(FirstKeys(), (std::array<uint8_t, 4> {'Z', 0, 0, 0}));
}

// Mend: a click on a spot without a control changed the choice on page 3.
TEST_F(KeyMapRulesTest, AClickWithoutAControlChangesNothing)
{
    // The same stored combination is opened for each page, and a snapshot is compared after a
    // click that hits nothing.
    for (int page = 0; page < 4; ++page) {
        SCOPED_TRACE(page);
        Open(Record(KeyCategory::Combination, {kVkLCtrl, 'C'}, 2), true, {}, kCtrlCEntry);
        Click(kTab[page]);
        const KeyMapRules before = rules;
        const KeyMapClick click = Click(kNowhere);
        EXPECT_EQ(click.end, DialogEnd::Open);
        EXPECT_EQ(click.focus, KeyMapControl::None);
        EXPECT_EQ(rules.page(), before.page());
        EXPECT_EQ(rules.keys(), before.keys());
        EXPECT_EQ(rules.result().category, before.result().category);
        Save();
        EXPECT_TRUE(KeymapUnchanged());
    }
}

// Boundaries as the cases fix them: the check box hits from x 14 to 34 and y 246 to 265, Close
// from (303, 2) to (318, 17), Tab0 up to x 81 with x 82 already Tab1, and Save up to x 305. Spots
// on the tab strip outside any tab give Strip.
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

// OnPointerMove returns true only when the hovered button changes, so one more pixel inside Save
// returns false. State 1 marks the hovered button, but the check box's state is its tick. Opening
// again keeps the hovered button and clears its state.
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

// Paths of up to 13 characters are shown whole. A longer one shows "../" and its last part, or the
// last folder with its slash when it ends in one. A 16-character path without a slash shows ".."
// and its last 12 characters.
TEST(DisplayedActionPath, ThirteenCharactersWholeFourteenShortened)
{
    EXPECT_EQ(DisplayedActionPath(u"/home/a/b.mp3"), u"/home/a/b.mp3"); // 13
    EXPECT_EQ(DisplayedActionPath(u"/home/ab/c.mp3"), u"../c.mp3");     // 14
    EXPECT_EQ(DisplayedActionPath(u"/home/user/Music/song.mp3"), u"../song.mp3");
    EXPECT_EQ(DisplayedActionPath(u"/home/user/Music/"), u"../Music/");
    EXPECT_EQ(DisplayedActionPath(u"abcdefghijklmnop"), u"..efghijklmnop");
}

// Rows 0 to 2 open file choosers with their own filters, and row 3 opens a folder chooser with its
// own title.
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

// Picks the ops of one alternative out of the variant list and keeps their painting order, which
// the later search from the end relies on.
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
            // Every label checked is 14 high in Arial, at the given spot and colour.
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

// The painted controls the keyboard and a screen reader reach are the ones
// a click finds: the rows' radios and browse buttons only on their page.
TEST_F(KeyMapRulesTest, PaintedControlsAreWhereTheClicksFindThemAndOnlyOnTheirPage)
{
    Open(KeyAssignment {});
    // Before page 3 only the buttons are listed as painted controls, so a spot on a browse button
    // finds none.
    EXPECT_EQ(rules.paintedShown(), kKeyMapPaintedButtons);
    EXPECT_EQ(rules.PaintedAt(Browse(1).x, Browse(1).y), std::nullopt);
    struct Case {
        Point at;
        KeyMapButton button;
    };
    const Case buttons[] = {{kTab[0], KeyMapButton::Tab0}, {kTab[3], KeyMapButton::Tab3}, {kDisableBox, KeyMapButton::DisableBox},
                            {kRestore, KeyMapButton::Restore}, {kCancel, KeyMapButton::Cancel}, {kSave, KeyMapButton::Save},
                            {kClose, KeyMapButton::Close}};
    for (const Case& c : buttons) {
        const std::optional<int> found = rules.PaintedAt(c.at.x, c.at.y);
        ASSERT_TRUE(found.has_value()) << int(c.button);
        EXPECT_EQ(KeyMapPaintedAt(*found).button, c.button);
        // For each button, PaintedAt and ButtonAt agree on the same spot.
        EXPECT_EQ(rules.ButtonAt(c.at.x, c.at.y), c.button);
    }
    EXPECT_EQ(rules.PaintedAt(kNowhere.x, kNowhere.y), std::nullopt);

    Click(kTab[3]);
    // On page 3 the listed painted controls grow to the full count, adding a radio (spot 0) and a
    // browse button (spot 3) for each row, each with its own name.
    EXPECT_EQ(rules.paintedShown(), kKeyMapPaintedCount);
    for (int row = 0; row < 4; ++row) {
        const std::optional<int> radio = rules.PaintedAt(Radio(row).x, Radio(row).y);
        const std::optional<int> browse = rules.PaintedAt(Browse(row).x, Browse(row).y);
        ASSERT_TRUE(radio && browse) << row;
        EXPECT_EQ(KeyMapPaintedAt(*radio).actionRow, row);
        EXPECT_EQ(KeyMapPaintedAt(*radio).actionSpot, 0);
        EXPECT_EQ(KeyMapPaintedAt(*browse).actionRow, row);
        EXPECT_EQ(KeyMapPaintedAt(*browse).actionSpot, 3);
        EXPECT_STRNE(KeyMapPaintedName(*radio), KeyMapPaintedName(*browse));
    }
    EXPECT_STREQ(KeyMapPaintedName(*rules.PaintedAt(Radio(0).x, Radio(0).y)), "播放声音");
    EXPECT_STREQ(KeyMapPaintedName(*rules.PaintedAt(Radio(3).x, Radio(3).y)), "打开目录");
}

} // namespace
