/*
 * Tests a list model that holds text rows, gives macro-event rows press, release or delay icons,
 * and lets the user edit a selected row while reporting each step to a ListParent. The recording
 * Parent stores every call in the order it arrives, so each test compares the whole sequence with
 * an expected vector. EventList builds an unsorted macro-event list, and edits run BeginEdit then
 * EndEdit with the same parent. Which messages EndEdit sends depends on the list mode, on whether
 * the text really changed and on whether notification is on.
 */
#include "controls/TransparentListModel.h"

#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

using namespace varkel;

namespace {

// Every message the parent hears, in order.
struct EditBegin {
    // Defaulted equality on each message type lets EXPECT_EQ compare whole vectors of these
    // variants, field by field.
    bool operator==(const EditBegin&) const = default;
};
struct ItemEdited {
    uintptr_t wParam;
    intptr_t lParam;
    bool operator==(const ItemEdited&) const = default;
};
struct ItemChanged {
    int newIndex;
    std::u16string oldText;
    bool operator==(const ItemChanged&) const = default;
};
using Message = std::variant<EditBegin, ItemEdited, ItemChanged>;

// Records the calls and nothing else, so anything the model sends shows up in heard in the order
// it was sent.
class Parent final : public ListParent {
public:
    void ListEditBegin() override { heard.emplace_back(EditBegin {}); }
    void ListItemEdited(uintptr_t wParam, intptr_t lParam) override { heard.emplace_back(ItemEdited {wParam, lParam}); }
    void ListItemChanged(int newIndex, const std::u16string& oldText) override
    {
        heard.emplace_back(ItemChanged {newIndex, oldText});
    }
    std::vector<Message> heard;
};

// Uses the default order, which inserts rows where it is told, so the rows stay in the order
// given.
TransparentListModel EventList(std::vector<std::u16string> rows)
{
    TransparentListModel list(ListMode::MacroEvents);
    for (const auto& row : rows)
        list.AddItem(row);
    return list;
}

} // namespace

TEST(TransparentListModelTest, EventRowsGetTheirIconAndLoseTheirMark)
{
    struct Case {
        ListMode mode;
        std::u16string text;
        RowLook look;
    };
    // Only a lower-case " dn" or " up" counts as a mark; the mark goes and the space before it
    // stays, so "A dn" shows "A " with the press icon. In "updn dn" both "dn" are dropped, leaving
    // "up " with the press icon. Plain and profile lists show the text unchanged and with no icon.
    const Case cases[] = {
        {ListMode::MacroEvents, u"A dn", {u"A ", RowIcon::Press}},
        {ListMode::MacroEvents, u"A up", {u"A ", RowIcon::Release}},
        // The key name "PgUp " keeps its "Up": only the lower-case mark matches.
        {ListMode::MacroEvents, u"PgUp  up", {u"PgUp  ", RowIcon::Release}},
        {ListMode::MacroEvents, u"PgUp  dn", {u"PgUp  ", RowIcon::Press}},
        {ListMode::MacroEvents, u"MsLB up", {u"MsLB ", RowIcon::Release}},
        {ListMode::MacroEvents, u"120 ms", {u"120 ms", RowIcon::Delay}},
        {ListMode::MacroEvents, u"Macro", {u"Macro", RowIcon::None}},
        // "dn" wins over "up", and every "dn" goes.
        {ListMode::MacroEvents, u"updn dn", {u"up ", RowIcon::Press}},
        {ListMode::PlainText, u"A dn", {u"A dn", RowIcon::None}},
        {ListMode::Profiles, u"120 ms", {u"120 ms", RowIcon::None}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LookOfRow(c.mode, c.text), c.look) << std::string(c.text.begin(), c.text.end());
}

TEST(TransparentListModelTest, TypedDelaysAreHeldBetweenTwoAndSixtyThousand)
{
    struct Case {
        std::u16string typed;
        uint32_t delay;
    };
    // Leading digits are read and the rest is ignored, so "300x" gives 300. Text with no digits,
    // and anything below 2, gives 2, and values past 60000, including ones too long for an
    // integer, give 60000.
    const Case cases[] = {
        {u"", 2},       {u"0", 2},         {u"1", 2},          {u"2", 2},        {u"120", 120},
        {u"60000", 60000}, {u"60001", 60000}, {u"99999999999999", 60000}, {u"abc", 2}, {u"300x", 300},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TypedDelay(c.typed), c.delay) << std::string(c.typed.begin(), c.typed.end());
}

// In the event list only delay rows can be edited, and with no selection nothing can; in a plain
// list any selected row can.
TEST(TransparentListModelTest, OnlyDelayRowsOfTheEventListCanBeEdited)
{
    TransparentListModel events = EventList({u"A dn", u"120 ms", u"MsLB up"});
    EXPECT_FALSE(events.CanEditSelection()); // nothing selected
    events.SetCurSel(0);
    EXPECT_FALSE(events.CanEditSelection());
    events.SetCurSel(2);
    EXPECT_FALSE(events.CanEditSelection());
    events.SetCurSel(1);
    EXPECT_TRUE(events.CanEditSelection());

    TransparentListModel names(ListMode::PlainText, ListOrder::Sorted);
    names.AddItem(u"A dn"); // any text in a plain list
    names.SetCurSel(0);
    EXPECT_TRUE(names.CanEditSelection());
}

TEST(TransparentListModelTest, BeginEditTellsTheParentFirstAndOffersTheDigits)
{
    TransparentListModel events = EventList({u"A dn", u"120 ms"});
    Parent parent;
    // Even with no row selected, BeginEdit still tells the parent an edit began, but it offers
    // nothing to edit.
    EXPECT_FALSE(events.BeginEdit(parent).has_value()); // no row selected
    EXPECT_EQ(parent.heard, std::vector<Message>({EditBegin {}}));

    events.SetCurSel(1);
    const auto start = events.BeginEdit(parent);
    ASSERT_TRUE(start.has_value());
    EXPECT_EQ(start->row, 1);
    // The editor is offered the number without its " ms" and is limited to digits.
    EXPECT_EQ(start->text, u"120");
    EXPECT_TRUE(start->digitsOnly);
    EXPECT_EQ(events.itemBeingEdited(), 1);
    EXPECT_EQ(events.oldIndex(), 1);
}

TEST(TransparentListModelTest, ADelayEditHoldsTheValueAndTellsTheParentBeforeTheRowChanges)
{
    struct Case {
        std::u16string typed;
        intptr_t delay;
        std::u16string row;
    };
    // Each typed value is held to the range 2 to 60000 and written back as "<n> ms"; "0", "1" and
    // "" all become "2 ms".
    const Case cases[] = {{u"0", 2, u"2 ms"}, {u"1", 2, u"2 ms"}, {u"", 2, u"2 ms"}, {u"70000", 60000, u"60000 ms"}, {u"75", 75, u"75 ms"}};
    for (const Case& c : cases) {
        TransparentListModel events = EventList({u"A dn", u"50 ms", u"A up"});
        events.SetCurSel(1);
        Parent parent;
        ASSERT_TRUE(events.BeginEdit(parent));
        events.EndEdit(true, c.typed, parent);
        // For event lists ItemEdited comes first, carrying the row as wParam and the held delay as
        // lParam, and ItemChanged then carries the same row and the old text.
        const std::vector<Message> expected {EditBegin {}, ItemEdited {1, c.delay}, ItemChanged {1, u"50 ms"}};
        EXPECT_EQ(parent.heard, expected);
        EXPECT_EQ(events.text(1), c.row);
        EXPECT_EQ(events.selection(), 1);
        EXPECT_EQ(events.count(), 3);
        EXPECT_FALSE(events.editing());
    }
}

TEST(TransparentListModelTest, AnUnchangedDelaySendsOnlyTheEditedMessage)
{
    TransparentListModel events = EventList({u"A dn", u"50 ms", u"A up"});
    events.SetCurSel(1);
    Parent parent;
    ASSERT_TRUE(events.BeginEdit(parent));
    // When the typed value equals the row's delay, ItemEdited is still sent but ItemChanged is
    // not, and the row keeps its text.
    events.EndEdit(true, u"50", parent);
    EXPECT_EQ(parent.heard, (std::vector<Message> {EditBegin {}, ItemEdited {1, 50}}));
    EXPECT_EQ(events.text(1), u"50 ms");
}

TEST(TransparentListModelTest, CancelLeavesTheRowAndSendsNothing)
{
    TransparentListModel events = EventList({u"A dn", u"50 ms"});
    events.SetCurSel(1);
    Parent parent;
    ASSERT_TRUE(events.BeginEdit(parent));
    // Cleared so that only what EndEdit sends is checked.
    parent.heard.clear();
    events.EndEdit(false, u"999", parent);
    EXPECT_TRUE(parent.heard.empty());
    EXPECT_EQ(events.text(1), u"50 ms");
    EXPECT_FALSE(events.editing());
    // An edit that is over ends nothing more.
    events.EndEdit(true, u"999", parent);
    EXPECT_TRUE(parent.heard.empty());
}

TEST(TransparentListModelTest, ARenameInASortedListMovesTheRowToItsPlaceAndSelectsIt)
{
    // The list sorts, so rows added out of order come back ordered. Renaming row 0 to "_009" moves
    // it to index 2, selects it, and sends ItemChanged with the new index 2 and the old text.
    TransparentListModel names(ListMode::PlainText, ListOrder::Sorted);
    names.AddItem(u"宏指令_002");
    names.AddItem(u"宏指令_001");
    names.AddItem(u"宏指令_003");
    EXPECT_EQ(names.rows(), (std::vector<std::u16string> {u"宏指令_001", u"宏指令_002", u"宏指令_003"}));
    names.SetCurSel(0);
    Parent parent;
    ASSERT_TRUE(names.BeginEdit(parent));
    names.EndEdit(true, u"宏指令_009", parent);
    EXPECT_EQ(names.rows(), (std::vector<std::u16string> {u"宏指令_002", u"宏指令_003", u"宏指令_009"}));
    EXPECT_EQ(names.selection(), 2);
    EXPECT_EQ(parent.heard, (std::vector<Message> {EditBegin {}, ItemChanged {2, u"宏指令_001"}}));
}

TEST(TransparentListModelTest, AProfileRenameReportsTheOldAndNewIndexAfterTheChange)
{
    TransparentListModel profiles(ListMode::Profiles, ListOrder::Sorted);
    profiles.AddItem(u"b");
    profiles.AddItem(u"c");
    profiles.SetCurSel(1);
    Parent parent;
    ASSERT_TRUE(profiles.BeginEdit(parent));
    // A second BeginEdit sends a second EditBegin, which is why the expected list below has two;
    // profile names are not limited to digits.
    EXPECT_FALSE(profiles.BeginEdit(parent)->digitsOnly);
    profiles.EndEdit(true, u"a", parent);
    EXPECT_EQ(profiles.rows(), (std::vector<std::u16string> {u"a", u"b"}));
    // Renaming "c" to "a" moves the row from index 1 to index 0. Profiles send ItemChanged with
    // the new index first and then ItemEdited with the old index 1 as wParam and the new index 0
    // as lParam, the reverse of the event list's order.
    const std::vector<Message> expected {EditBegin {}, EditBegin {}, ItemChanged {0, u"c"}, ItemEdited {1, 0}};
    EXPECT_EQ(parent.heard, expected);

    // Unchanged: nothing at all.
    parent.heard.clear();
    profiles.SetCurSel(0);
    ASSERT_TRUE(profiles.BeginEdit(parent));
    profiles.EndEdit(true, u"a", parent);
    // The same name typed again changes nothing, so only the EditBegin from BeginEdit is heard.
    EXPECT_EQ(parent.heard, std::vector<Message>({EditBegin {}}));
}

TEST(TransparentListModelTest, ListsWithoutTheNotifyStyleKeepTheirChangesToThemselves)
{
    // With notification off, EndEdit still renames the row but tells the parent nothing.
    TransparentListModel names(ListMode::PlainText, ListOrder::AsAdded, ListNotify::Off);
    names.AddItem(u"x");
    names.SetCurSel(0);
    Parent parent;
    ASSERT_TRUE(names.BeginEdit(parent));
    names.EndEdit(true, u"y", parent);
    EXPECT_EQ(names.text(0), u"y");
    EXPECT_EQ(parent.heard, std::vector<Message>({EditBegin {}}));
}

TEST(TransparentListModelTest, SortingIgnoresTheCaseOfLettersAndTheSelectionFollowsItsRow)
{
    // Sorting ignores case, so "Gamma" sorts after "delta". The selection follows its row: Gamma
    // moves from 1 to 2 when "Alpha" goes in at 0, and to 3 when "delta" goes in at 2. Deleting
    // row 0 brings it back to 2, and deleting the selected row clears it to -1. An index out of
    // range fails to delete and clears the selection, and FindStringExact matches case exactly.
    TransparentListModel names(ListMode::PlainText, ListOrder::Sorted);
    names.AddItem(u"beta");
    names.AddItem(u"Gamma");
    names.SetCurSel(1); // Gamma
    EXPECT_EQ(names.AddItem(u"Alpha"), 0);
    EXPECT_EQ(names.selection(), 2);
    EXPECT_EQ(names.AddItem(u"delta"), 2);
    EXPECT_EQ(names.rows(), (std::vector<std::u16string> {u"Alpha", u"beta", u"delta", u"Gamma"}));
    EXPECT_EQ(names.selection(), 3);
    EXPECT_TRUE(names.DeleteItem(0));
    EXPECT_EQ(names.selection(), 2);
    EXPECT_TRUE(names.DeleteItem(2));
    EXPECT_EQ(names.selection(), -1);
    EXPECT_FALSE(names.DeleteItem(7));
    EXPECT_EQ(names.FindStringExact(u"delta"), 1);
    EXPECT_EQ(names.FindStringExact(u"Delta"), -1);
    names.SetCurSel(5);
    EXPECT_EQ(names.selection(), -1);
}

TEST(TransparentListModelTest, AnUnsortedListInsertsWhereItIsTold)
{
    // InsertItem puts the row at the given index, and -1 appends it, here at index 3.
    TransparentListModel events(ListMode::MacroEvents);
    events.AddItem(u"B dn");
    events.AddItem(u"A dn");
    EXPECT_EQ(events.InsertItem(1, u"50 ms"), 1);
    EXPECT_EQ(events.InsertItem(-1, u"A up"), 3);
    EXPECT_EQ(events.rows(), (std::vector<std::u16string> {u"B dn", u"50 ms", u"A dn", u"A up"}));
}
