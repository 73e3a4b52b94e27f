/*
 * Tests the macro-table editing layer. A WorkingMacroTable edits a copy of the saved table, and
 * its Renumbering maps each saved macro number to a new number, to kDeleted, or to kNoMacro.
 * FollowMacroRenumbering carries key assignments (slot entry, key record and mark) along that map.
 * CommitMacroSlots writes only the keyboard slots whose bytes changed. The named edits keep the
 * table in name order and report refusals as MacroEdit values, and each test builds its own table,
 * config and key records.
 */
#include "config/KeyLayout.h"
#include "keyassign/KeyEditResult.h"
#include "keyassign/KeyMapEntry.h"
#include "macro/MacroTableEdit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace varkel;

namespace {

// Key positions index both the config slots, via SlotOfKey, and the KeyAssignmentTable records;
// the three must differ so that each key's result can be checked separately.
constexpr int kKeyA = 63; // position of A: usage 0x04
constexpr int kKeyB = 83; // position of B
constexpr int kKeyC = 81; // position of C

// Names records 0, 1, 2… in the order given, so a saved macro's number is its place in the list;
// the records after them stay free.
std::unique_ptr<MacroTable> TableOf(std::initializer_list<std::u16string> names)
{
    auto table = std::make_unique<MacroTable>();
    std::size_t i = 0;
    for (const auto& name : names)
        (*table)[i++].setName(name);
    return table;
}

// A key given macro n as the apply step leaves it: entry, record and mark.
void GiveMacro(DeviceConfig& config, KeyAssignmentTable& records, std::array<uint8_t, 255>& marks, int key, uint8_t n)
{
    // The same four bytes go into the device slot and into the key's record values, so the
    // renumbering tests can check both copies against each other.
    const KeyMapEntry entry {0x04, 0x01, n, 0x00};
    SetEntryOfSlot(config, SlotOfKey(key), entry);
    records[static_cast<std::size_t>(key)].setCategory(static_cast<uint8_t>(KeyCategory::Macro));
    std::ranges::copy(entry, records[static_cast<std::size_t>(key)].values().begin());
    // A mark of 1 is what a key given a macro carries; a key whose macro is deleted must lose it.
    marks[static_cast<std::size_t>(key)] = 1;
}

} // namespace

TEST(WorkingMacroTable, RecordsRememberWhereTheyCameFrom)
{
    const auto saved = TableOf({u"a", u"b", u"c", u"d"});
    WorkingMacroTable working(*saved);
    MacroRecord fresh;
    fresh.setName(u"new");
    working.InsertRecord(1, fresh); // a new b c d
    working.RemoveRecord(3);        // a new b d
    working.MoveRecord(0, 3);       // new b d a
    EXPECT_EQ(working.record(0).name(), u"new");
    EXPECT_EQ(working.record(3).name(), u"a");
    EXPECT_TRUE(working.record(4).isFree());
    // newNumber is indexed by the saved number: a went 0→3, b stayed 1, c was removed, d moved
    // 3→2, and 4 was free in the saved table, so it reads kNoMacro rather than kDeleted.
    const MacroRenumbering r = working.Renumbering();
    EXPECT_EQ(r.newNumber[0], 3);
    EXPECT_EQ(r.newNumber[1], 1);
    EXPECT_EQ(r.newNumber[2], MacroRenumbering::kDeleted);
    EXPECT_EQ(r.newNumber[3], 2);
    EXPECT_EQ(r.newNumber[4], MacroRenumbering::kNoMacro);
    EXPECT_TRUE(r.changesAnything());
    // An untouched working table must yield exactly the identity map, so that no key is rewritten
    // when nothing was edited.
    EXPECT_FALSE(WorkingMacroTable(*saved).Renumbering().changesAnything());
    EXPECT_EQ(WorkingMacroTable(*saved).Renumbering(), MacroRenumbering::Identity(*saved));
}

TEST(WorkingMacroTable, AMoveBackwardsShiftsTheRecordsBetween)
{
    const auto saved = TableOf({u"a", u"b", u"c"});
    WorkingMacroTable working(*saved);
    // Moving from 2 to 0 shifts a and b down by one, so a goes 0→1 and c goes 2→0.
    working.MoveRecord(2, 0);
    EXPECT_EQ(working.record(0).name(), u"c");
    EXPECT_EQ(working.record(1).name(), u"a");
    EXPECT_EQ(working.record(2).name(), u"b");
    EXPECT_EQ(working.Renumbering().newNumber[0], 1);
    EXPECT_EQ(working.Renumbering().newNumber[2], 0);
}

TEST(FollowMacroRenumbering, KeysFollowTheirMacroAndKeysOfADeletedOneGoBackToTheirOwnKey)
{
    const auto saved = TableOf({u"a", u"b", u"c"});
    WorkingMacroTable working(*saved);
    working.RemoveRecord(1); // b goes, c becomes 1

    DeviceConfig config;
    KeyAssignmentTable records {};
    std::array<uint8_t, 255> marks {};
    GiveMacro(config, records, marks, kKeyA, 0);
    GiveMacro(config, records, marks, kKeyB, 1);
    GiveMacro(config, records, marks, kKeyC, 2);
    // Disabling B checks that a key sent back to its own key is enabled again.
    config.setKeyEnabled(kKeyB, false);

    // The expected 1 counts only B's key, whose macro was deleted. C's entry changes too (2→1) and
    // A's stays at 0, and neither adds to the count.
    EXPECT_EQ(FollowMacroRenumbering(working.Renumbering(), config, records, marks), 1);
    EXPECT_EQ(EntryOfSlot(config, SlotOfKey(kKeyA)), (KeyMapEntry {0x04, 0x01, 0x00, 0x00}));
    EXPECT_EQ(EntryOfSlot(config, SlotOfKey(kKeyC)), (KeyMapEntry {0x04, 0x01, 0x01, 0x00}));
    // The record's values must follow the slot entry; byte 2 holds the macro number, as in
    // GiveMacro.
    EXPECT_EQ(records[kKeyC].values()[2], 0x01);
    EXPECT_EQ(marks[kKeyC], 1);
    // B's key: its own key again, record cleared, enabled, not marked.
    EXPECT_EQ(EntryOfSlot(config, SlotOfKey(kKeyB)), (KeyMapEntry {0x00, 0x00, 0x05, 0x00}));
    EXPECT_EQ(records[kKeyB].category(), 0);
    EXPECT_EQ(records[kKeyB].valueCount(), 0);
    EXPECT_EQ(records[kKeyB].values()[0], 0);
    EXPECT_TRUE(config.keyEnabled(kKeyB));
    EXPECT_EQ(marks[kKeyB], 0);
}

TEST(FollowMacroRenumbering, NumbersThatHadNoMacroAndOtherEntriesAreLeftAlone)
{
    const auto saved = TableOf({u"a"});
    WorkingMacroTable working(*saved);
    working.RemoveRecord(0);
    DeviceConfig config;
    KeyAssignmentTable records {};
    std::array<uint8_t, 255> marks {};
    // The saved table had only record 0, so number 5 maps to kNoMacro and its key is left as it
    // is, not reset.
    GiveMacro(config, records, marks, kKeyA, 5); // macro 5 never existed
    SetEntryOfSlot(config, SlotOfKey(kKeyB), KeyMapEntry {0x00, 0x00, 0x06, 0x00});
    // Copying the config lets one comparison prove that neither the macro key nor the non-macro
    // entry on B was touched.
    const DeviceConfig before = config;
    EXPECT_EQ(FollowMacroRenumbering(working.Renumbering(), config, records, marks), 0);
    EXPECT_TRUE(config == before);
}

TEST(FollowMacroRenumbering, AMacroPushedPastTheLastSlotCountsAsGone)
{
    std::initializer_list<std::u16string> names {};
    auto saved = TableOf(names);
    // Names all 32 records with distinct names, so every slot holds a macro before the insert.
    for (int i = 0; i < 32; ++i)
        (*saved)[static_cast<std::size_t>(i)].setName(u"m" + std::u16string(1, static_cast<char16_t>(u'A' + i)));
    WorkingMacroTable working(*saved);
    MacroRecord first;
    first.setName(u"0");
    // The insert shifts old macro 31 to index 32, past the last slot, so the renumbering treats it
    // as deleted and key A falls back to its own key.
    working.InsertRecord(0, first); // the 33rd named record has no slot
    DeviceConfig config;
    KeyAssignmentTable records {};
    std::array<uint8_t, 255> marks {};
    GiveMacro(config, records, marks, kKeyA, 31);
    EXPECT_EQ(FollowMacroRenumbering(working.Renumbering(), config, records, marks), 1);
    EXPECT_EQ(EntryOfSlot(config, SlotOfKey(kKeyA)), (KeyMapEntry {0x00, 0x00, 0x04, 0x00}));
}

TEST(CommitMacroSlots, OnlySlotsTheChangeTouchesAreWrittenAndOnlyADeletedMacrosSlotIsCleared)
{
    // The keyboard's slots all hold 0x5A: what another program or an earlier
    // firmware stored, or the macros "a" and "b" as they were last sent.
    constexpr uint8_t kForeign = 0x5A;
    // True only if every byte of slot m equals value; used for both the untouched (kForeign) and
    // the cleared (0) checks.
    auto holds = [](const DeviceConfig& config, int m, uint8_t value) {
        return std::ranges::all_of(config.macroSlot(m), [&](uint8_t b) { return b == value; });
    };
    const auto before = TableOf({u"a", u"b"});
    (*before)[0].setLoopCount(1);
    (*before)[1].setLoopCount(2);

    struct Case {
        const char* what;
        std::function<void(MacroTable&)> edit;
        std::vector<int> written;  // slots that take the new table's bytes
        std::vector<int> cleared;  // slots that become zero
    };
    // The first two cases expect no writes, because a name is not part of a slot: only the loop
    // count and the events reach the keyboard.
    const Case cases[] = {
        {"confirmed unchanged", [](MacroTable&) {}, {}, {}},
        {"renamed in place", [](MacroTable& t) { t[1].setName(u"c"); }, {}, {}},
        {"loop count of a", [](MacroTable& t) { t[0].setLoopCount(7); }, {0}, {}},
        {"an event of b", [](MacroTable& t) { t[1].deviceEvents()[0] = 0x01, t[1].deviceEvents()[1] = 0x04; }, {1}, {}},
        {"b deleted", [](MacroTable& t) { t[1] = MacroRecord(); }, {}, {1}},
        {"a deleted, b moves up", [](MacroTable& t) { t[0] = t[1], t[1] = MacroRecord(); }, {0}, {1}},
        {"c added", [](MacroTable& t) { t[2].setName(u"c"), t[2].setLoopCount(1); }, {2}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto after = std::make_unique<MacroTable>(*before);
        c.edit(*after);
        DeviceConfig config;
        for (int m = 0; m < 32; ++m)
            std::ranges::fill(config.macroSlot(m), kForeign);
        // CommitMacroSlots is expected to list written slots first and cleared slots after them,
        // so the lambda joins the two lists in that order.
        EXPECT_EQ(CommitMacroSlots(*before, *after, config), [&] {
            std::vector<int> all = c.written;
            all.insert(all.end(), c.cleared.begin(), c.cleared.end());
            return all;
        }());
        for (int m = 0; m < 32; ++m) {
            if (std::ranges::find(c.cleared, m) != c.cleared.end()) {
                EXPECT_TRUE(holds(config, m, 0)) << m;
            } else if (std::ranges::find(c.written, m) != c.written.end()) {
                const MacroRecord& record = (*after)[static_cast<std::size_t>(m)];
                // Byte 1 of a written slot is the low byte of the loop count, and the events
                // follow from byte 2 on.
                EXPECT_EQ(config.macroSlot(m)[1], record.loopCount() & 0xFF) << m;
                EXPECT_TRUE(std::ranges::equal(config.macroSlot(m).subspan(2), record.deviceEvents())) << m;
            } else {
                // Any slot the edit did not touch must keep kForeign, which shows that the commit
                // never rewrites unchanged slots.
                EXPECT_TRUE(holds(config, m, kForeign)) << m;
            }
        }
    }
}

TEST(MacroEdits, NamedEditsKeepTheTableInNameOrderAndRefuseWhatWouldBreakIt)
{
    const auto saved = TableOf({u"alpha", u"delta"});
    WorkingMacroTable table(*saved);
    // 99 is no valid index, so the check after AddMacro proves that the call wrote the position.
    std::size_t at = 99;
    EXPECT_EQ(AddMacro(table, u"Charlie", &at), MacroEdit::Done);
    EXPECT_EQ(at, 1u);
    // A macro added by name starts with a loop count of 1.
    EXPECT_EQ(table.record(1).loopCount(), 1);
    EXPECT_EQ(AddMacro(table, u"delta"), MacroEdit::NameTaken);
    EXPECT_EQ(AddMacro(table, u""), MacroEdit::EmptyName);
    // 255 characters exceed the allowed name length, so the add is refused before the table
    // changes.
    EXPECT_EQ(AddMacro(table, std::u16string(255, u'x')), MacroEdit::NameTooLong);
    EXPECT_EQ(RenameMacro(table, u"alpha", u"zulu", &at), MacroEdit::Done);
    // The rename moves the record to its sorted place: zulu sorts after delta, so it ends up at 2.
    EXPECT_EQ(at, 2u);
    EXPECT_EQ(table.record(0).name(), u"Charlie");
    EXPECT_EQ(table.record(1).name(), u"delta");
    EXPECT_EQ(table.record(2).name(), u"zulu");
    EXPECT_EQ(RenameMacro(table, u"zulu", u"delta"), MacroEdit::NameTaken);
    EXPECT_EQ(RenameMacro(table, u"zulu", u""), MacroEdit::EmptyName);
    EXPECT_EQ(RenameMacro(table, u"nope", u"x"), MacroEdit::NoSuchMacro);
    EXPECT_EQ(DeleteMacro(table, u"delta"), MacroEdit::Done);
    EXPECT_EQ(DeleteMacro(table, u"delta"), MacroEdit::NoSuchMacro);
    // Two deletes with the same name remove only one record; the second reports NoSuchMacro.
    EXPECT_EQ(table.macroCount(), 2u);
    // alpha (0) is now 1 as "zulu"; delta (1) is gone.
    const MacroRenumbering r = table.Renumbering();
    // Saved alpha (0) is now zulu at 1, because Charlie took 0 and delta was deleted.
    EXPECT_EQ(r.newNumber[0], 1);
    EXPECT_EQ(r.newNumber[1], MacroRenumbering::kDeleted);

    for (int i = 0; i < 30; ++i)
        (void)AddMacro(table, NewMacroName([&](std::u16string_view n) { return table.Find(n).has_value(); }));
    EXPECT_EQ(table.macroCount(), 32u);
    EXPECT_EQ(AddMacro(table, u"one more"), MacroEdit::TableFull);
    EXPECT_TRUE(table.Find(u"宏指令_010").has_value());
}

TEST(MacroEdits, ATableStoredOutOfOrderIsSortedAndRemembersWhereItsRecordsWere)
{
    const auto saved = TableOf({u"b", u"C", u"a"});
    WorkingMacroTable table(*saved);
    // Sorting ignores case here: C falls after b, and the renumbering records where each saved
    // record went (b 0→1, C 1→2, a 2→0).
    table.SortByName();
    EXPECT_EQ(table.record(0).name(), u"a");
    EXPECT_EQ(table.record(1).name(), u"b");
    EXPECT_EQ(table.record(2).name(), u"C");
    const MacroRenumbering r = table.Renumbering();
    EXPECT_EQ(r.newNumber[0], 1);
    EXPECT_EQ(r.newNumber[1], 2);
    EXPECT_EQ(r.newNumber[2], 0);
}
