/*
 * Table-driven tests of CommitKeyAssignment and ApplyKeyAssignment on a KeymapState set up with
 * the factory key map. ResultOf turns each Case into a KeyEditResult, which is committed through
 * state.working() with FakeMacros and RecordingSaver. The test then checks the key's four-byte
 * entry, its changed mark, its enable bit, its assignment record, and that exactly one save
 * matches the final state. ExpectNothingElseChanged confirms that every other image byte, record
 * and mark is as before. Further tests cover PC-action identifiers, macro slot rebuilding, a
 * single enable bit, the reset mark, refused results that must leave everything untouched, and the
 * longest path that fits.
 */
#include "KeymapFixture.h"

#include "keyassign/KeyMapEntry.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using namespace varkel;
using namespace varkel::test;

namespace {

constexpr int kKeyA = 63;      // vk 0x41, usage 0x04, slot 8
constexpr int kKeyF1 = 1;      // vk 0x70, usage 0x3A, slot 17
constexpr int kKeyMedia = 17;  // vk 0xB5, consumer 0x0183, slot 113
constexpr int kKeyX = 80;      // slot 13
// Virtual-key codes placed in keyList; the expected entries show them mapped to their own bytes,
// e.g. kVkLCtrl to 0xE0, kVkLAlt to 0xE2 and kVkDel to 0x4C in "three-key combination".
constexpr uint8_t kVkLCtrl = 0xA2;
constexpr uint8_t kVkLAlt = 0xA4;
constexpr uint8_t kVkDel = 0x2E;
constexpr uint8_t kVkVolumeUp = 0xAF;

// An entry that is neither the initial one nor any expected result, so that a
// branch which leaves the entry alone is visible.
constexpr KeyMapEntry kUntouched {0x00, 0x00, 0x2C, 0x00};

// One row of kCases: a name plus eight input fields that ResultOf copies into a KeyEditResult,
// then the state expected after the commit.
struct Case {
    const char* name;
    int key;
    KeyCategory category;
    std::vector<uint8_t> keys;
    std::optional<int> keyCount; // defaults to the number of keys
    std::u16string functionName;
    // -1 in every row that does not pick a macro, including "macro without a choice", which shows
    // how an unset number is handled.
    int macroNumber;
    std::u16string path;
    bool enabled;
    // Expected:
    KeyMapEntry entry;
    // Expected keyChanged[key]; the test seeds it with 1, so an expected 0 shows the commit
    // cleared it, e.g. "own key as single key" expects 0 while "volume up as single key" on the
    // same key expects 1.
    uint8_t mark;
    // Expected record category byte; the rows pair Combination with 1, Macro with 2, Function with
    // 3, PlaySound with 4, OpenFolder with 7, and 0 with single keys, restores, resets and nothing
    // chosen.
    uint8_t recordCategory;
    // Expected number of recorded keys: a combination records each of its keys (3 for
    // Ctrl+Alt+Del), while function and macro rows keep 0 and put their four entry bytes into
    // values instead.
    uint8_t valueCount;
    std::vector<uint8_t> values; // leading value bytes; the rest must be zero
    // Expected keyEnabled after the commit; it follows the result's enabled flag except for
    // "restore on key 17", which ends enabled although the result says disabled.
    bool keyWorks;
};

// gtest calls this to print a parameter in failure messages, so a failing row shows its name
// instead of a dump of its bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

KeyEditResult ResultOf(const Case& c)
{
    KeyEditResult result;
    result.keyPosition = static_cast<uint8_t>(c.key);
    result.category = c.category;
    // Copies the keys into the front of keyList without a bound check, so a row must not list more
    // keys than keyList holds.
    std::ranges::copy(c.keys, result.keyList.begin());
    // An explicit keyCount overrides the list length; "restore on an ordinary key" passes two keys
    // but kRestore, and expects a restore, not a combination.
    result.keyCount = c.keyCount.value_or(static_cast<int>(c.keys.size()));
    result.functionName = c.functionName;
    result.macroNumber = c.macroNumber;
    result.actionPath = c.path;
    result.keyEnabled = c.enabled;
    return result;
}

using enum KeyCategory;
// A keyCount equal to this asks for the key's initial entry, whatever the category: the restore
// rows expect the factory entry, mark 0, category 0 and an empty record.
constexpr int kRestore = KeyEditResult::kRestoreCount;

// clang-format off
const Case kCases[] = {
    // name                              key        category      keys                         count     function          macro path              enabled  entry                     mark cat cnt values                    works
    {"own key as single key",            kKeyA,     SingleKey,    {0x41},                      {},       u"",              -1,   u"",              true,    {0x00, 0x00, 0x04, 0x00}, 0,   0,  0,  {},                       true},
    {"media key given its own key",      kKeyMedia, SingleKey,    {0xB5},                      {},       u"",              -1,   u"",              true,    {0x03, 0x00, 0x83, 0x01}, 0,   0,  0,  {},                       true},
    {"volume up as single key",          kKeyA,     SingleKey,    {kVkVolumeUp},               {},       u"",              -1,   u"",              true,    {0x03, 0x00, 0xE9, 0x00}, 1,   0,  1,  {kVkVolumeUp},            true},
    {"single key without a key",         kKeyA,     SingleKey,    {},                          {},       u"",              -1,   u"",              true,    kUntouched,               0,   0,  0,  {},                       true},
    {"volume up inside a combination",   kKeyA,     Combination,  {kVkLCtrl, kVkVolumeUp},     {},       u"",              -1,   u"",              true,    {0x00, 0xE0, 0xE9, 0x00}, 1,   1,  2,  {kVkLCtrl, kVkVolumeUp},  true},
    {"one-key combination",              kKeyA,     Combination,  {0x42},                      {},       u"",              -1,   u"",              true,    {0x00, 0x05, 0x00, 0x00}, 1,   1,  1,  {0x42},                   true},
    {"three-key combination",            kKeyF1,    Combination,  {kVkLCtrl, kVkLAlt, kVkDel}, {},       u"",              -1,   u"",              true,    {0x00, 0xE0, 0xE2, 0x4C}, 1,   1,  3,  {kVkLCtrl, kVkLAlt, kVkDel}, true},
    {"function maximise",                kKeyA,     Function,     {},                          {},       u"最大化",        -1,   u"",              true,    {0x00, 0xE2, 0x2C, 0x1B}, 1,   3,  0,  {0x00, 0xE2, 0x2C, 0x1B}, true},
    {"function minimise",                kKeyA,     Function,     {},                          {},       u"最小化",        -1,   u"",              true,    {0x00, 0xE2, 0x2C, 0x11}, 1,   3,  0,  {0x00, 0xE2, 0x2C, 0x11}, true},
    {"function task manager",            kKeyA,     Function,     {},                          {},       u"任务管理器",    -1,   u"",              true,    {0x00, 0xE0, 0xE2, 0x4C}, 1,   3,  0,  {0x00, 0xE0, 0xE2, 0x4C}, true},
    {"function my computer",             kKeyF1,    Function,     {},                          {},       u"我的电脑",      -1,   u"",              true,    {0x03, 0x00, 0x94, 0x01}, 1,   3,  0,  {0x03, 0x00, 0x94, 0x01}, true},
    {"function browser home",            kKeyF1,    Function,     {},                          {},       u"浏览器-主页",   -1,   u"",              true,    {0x03, 0x00, 0x23, 0x02}, 1,   3,  0,  {0x03, 0x00, 0x23, 0x02}, true},
    {"function named by a group",        kKeyA,     Function,     {},                          {},       u"多媒体",        -1,   u"",              true,    kUntouched,               1,   3,  0,  {},                       true},
    {"function without a name",          kKeyA,     Function,     {},                          {},       u"",              -1,   u"",              true,    kUntouched,               1,   3,  0,  {},                       true},
    {"macro 2 of three",                 kKeyA,     Macro,        {},                          {},       u"",              2,    u"",              true,    {0x04, 0x01, 0x02, 0x00}, 1,   2,  0,  {0x04, 0x01, 0x02, 0x00}, true},
    {"macro without a choice",           kKeyA,     Macro,        {},                          {},       u"",              -1,   u"",              true,    kUntouched,               0,   2,  0,  {0x04, 0x01, 0xFF, 0x00}, true},
    {"play sound",                       kKeyA,     PlaySound,    {},                          {},       u"",              -1,   u"/home/u/a.mp3", true,    {0x0A, 0x00, 0x41, 0x00}, 1,   4,  0,  {0x03, 0x00, 0x23, 0x02}, true},
    {"open folder with an empty path",   kKeyF1,    OpenFolder,   {},                          {},       u"",              -1,   u"",              true,    {0x0A, 0x00, 0x70, 0x00}, 1,   7,  0,  {0x03, 0x00, 0x23, 0x02}, true},
    {"restore on key 17",                kKeyMedia, Function,     {},                          kRestore, u"静音",          -1,   u"",              false,   {0x03, 0x00, 0x83, 0x01}, 0,   0,  0,  {},                       true},
    {"restore on an ordinary key",       kKeyA,     Combination,  {kVkLCtrl, 0x43},            kRestore, u"",              -1,   u"",              true,    {0x00, 0x00, 0x04, 0x00}, 0,   0,  0,  {},                       true},
    {"reset on key 17",                  kKeyMedia, Reset,        {},                          {},       u"",              -1,   u"",              true,    {0x03, 0x00, 0x83, 0x01}, 0,   0,  0,  {},                       true},
    {"reset on an ordinary key",         kKeyA,     Reset,        {},                          {},       u"",              -1,   u"",              true,    {0x00, 0x00, 0x04, 0x00}, 0,   0,  0,  {},                       true},
    {"reset of a disabled key",          kKeyA,     Reset,        {},                          {},       u"",              -1,   u"",              false,   {0x00, 0x00, 0x04, 0x00}, 1,   0,  0,  {},                       false},
    {"combination on a disabled key",    kKeyA,     Combination,  {kVkLCtrl, 0x43},            {},       u"",              -1,   u"",              false,   {0x00, 0xE0, 0x06, 0x00}, 1,   1,  2,  {kVkLCtrl, 0x43},         false},
    {"own key on a disabled key",        kKeyA,     SingleKey,    {0x41},                      {},       u"",              -1,   u"",              false,   {0x00, 0x00, 0x04, 0x00}, 1,   0,  0,  {},                       false},
    {"nothing chosen",                   kKeyA,     NoneChosen,   {},                          {},       u"",              -1,   u"",              true,    kUntouched,               0,   0,  0,  {},                       true},
    {"unknown category",                 kKeyA,     KeyCategory{9}, {},                        {},       u"",              -1,   u"",              true,    kUntouched,               0,   0,  0,  {},                       true},
};
// clang-format on

// Everything but the key's own entry, enable-bit byte, record, mark and (for
// macros) the macro slots must come out of a commit unchanged.
void ExpectNothingElseChanged(const KeymapState& before, const KeymapState& after, int k, bool macroSlotsMayChange)
{
    // Finds the three areas a commit may write: the key's 4-byte entry at keyMap.offset + 4 ×
    // slot, the single byte holding its enable bit, and, for macros, the whole macro slot range.
    const int slot = SlotOfKey(k);
    const auto enableByte = layout::keyEnableBits.offset + BitOfSlot(slot).byteIndex;
    const auto entryOffset = layout::keyMap.offset + 4 * static_cast<std::size_t>(slot);
    // Walks every byte of the image and stops at the first difference outside those areas; ASSERT
    // returns early, so one bad byte gives one failure.
    for (std::size_t i = 0; i < DeviceConfig::kSize; ++i) {
        if (i >= entryOffset && i < entryOffset + 4)
            continue;
        if (i == enableByte)
            continue;
        if (macroSlotsMayChange && i >= layout::macroSlots.offset && i < layout::macroSlots.end())
            continue;
        ASSERT_EQ(before.config.bytes()[i], after.config.bytes()[i]) << "image byte " << i;
    }
    // XOR with 0xFF keeps every bit of the enable byte except the key's own, so the other keys
    // sharing that byte are still checked; slot 13's bit 1 gives 0xFD.
    const auto otherBits = BitOfSlot(slot).mask ^ 0xFF;
    EXPECT_EQ(before.config.bytes()[enableByte] & otherBits, after.config.bytes()[enableByte] & otherBits);
    // Records and marks are indexed by key position, the same index as k, so only the committed
    // key's own record and mark may differ.
    for (int r = 0; r < static_cast<int>(kKeyAssignmentCount); ++r) {
        if (r != k) {
            ASSERT_EQ(before.records[r], after.records[r]) << "record " << r;
        }
    }
    for (int m = 0; m < static_cast<int>(kKeyChangedCount); ++m) {
        if (m != k) {
            ASSERT_EQ(before.keyChanged[m], after.keyChanged[m]) << "mark " << m;
        }
    }
}

// Parameterised fixture; INSTANTIATE_TEST_SUITE_P below runs WritesEntryRecordMarkAndBit once per
// kCases row.
class CommitCase : public testing::TestWithParam<Case> {};

TEST_P(CommitCase, WritesEntryRecordMarkAndBit)
{
    const Case& c = GetParam();
    KeymapState state;
    // Seeding the entry with kUntouched and the mark with 1 makes both a write and a clear visible
    // against the expected values.
    SetEntryOfSlot(state.config, SlotOfKey(c.key), kUntouched);
    state.keyChanged[c.key] = 1; // a stale mark from an earlier assignment
    // The neighbour key's mark and record category get non-default values so that
    // ExpectNothingElseChanged guards real data; this needs c.key + 1 to be a valid position, as
    // it is for 63, 1 and 17.
    state.keyChanged[c.key + 1] = 1;
    state.records[c.key + 1].setCategory(1);
    // Snapshot taken after seeding, so only the commit's own changes count as differences.
    const KeymapState before = state;
    // Three named macros make macro number 2 valid for "macro 2 of three".
    FakeMacros macros(3);
    RecordingSaver saver;

    // Every row must be Applied, including NoneChosen and the unknown category, which only leave
    // the entry alone.
    ASSERT_EQ(CommitKeyAssignment(ResultOf(c), state.working(), macros, saver), ApplyStatus::Applied);

    EXPECT_EQ(EntryOfSlot(state.config, SlotOfKey(c.key)), c.entry);
    EXPECT_EQ(state.keyChanged[c.key], c.mark);
    EXPECT_EQ(state.config.keyEnabled(c.key), c.keyWorks);
    const KeyAssignment& record = state.records[c.key];
    // The record's defaultKey is always the key's own virtual key, whatever category was
    // committed.
    EXPECT_EQ(record.defaultKey(), keyVirtualKey(c.key));
    EXPECT_EQ(record.category(), c.recordCategory);
    EXPECT_EQ(record.valueCount(), c.valueCount);
    // The expected values are padded with zeros to kValuesSize, so bytes past the listed ones must
    // be zero in the record.
    std::array<uint8_t, KeyAssignment::kValuesSize> values {};
    std::ranges::copy(c.values, values.begin());
    EXPECT_TRUE(std::ranges::equal(record.values(), values));
    // A path is kept only for PC-action categories that are not restores; every other row must
    // leave the record's path empty.
    EXPECT_EQ(record.actionPath(), IsPcAction(c.category) && c.keyCount != kRestore ? c.path : u"");
    // Macro slots are excluded only for Macro rows, because only then may FakeMacros rebuild them.
    ExpectNothingElseChanged(before, state, c.key, c.category == Macro);

    // keymap.bin is written once, after the enable bit is in place.
    ASSERT_EQ(saver.saves.size(), 1u);
    // Comparing the one save with the final state shows the save came after every change, the
    // enable bit included.
    EXPECT_EQ(saver.saves[0].config, state.config);
    EXPECT_EQ(saver.saves[0].records, state.records);
}

// Test names come from the case names with every non-alphanumeric character turned into '_', e.g.
// "own key as single key" becomes own_key_as_single_key; gtest needs such names, and they must
// stay unique.
INSTANTIATE_TEST_SUITE_P(Cases, CommitCase, testing::ValuesIn(kCases), [](const auto& info) {
    std::string name = info.param.name;
    std::ranges::replace_if(name, [](char ch) { return !std::isalnum(static_cast<unsigned char>(ch)); }, '_');
    return name;
});

// Two keys given PC actions: the entries differ only in the identifier byte,
// which is each key's own virtual-key code, even when a record's defaultKey
// was never filled in (a zeroed record must not produce identifier 0).
TEST(ApplyKeyAssignment, PcActionsOnTwoKeysDifferOnlyInTheIdentifier)
{
    KeymapState state;
    // A zeroed defaultKey stands for a record never filled in; the commit must still produce
    // identifier 0x70 and refill the record.
    state.records[kKeyF1].setDefaultKey(0);
    FakeMacros macros(0);
    RecordingSaver saver;
    // Both keys are committed on the same state, so the second commit must not disturb the first
    // key's entry.
    for (int k : {kKeyA, kKeyF1}) {
        KeyEditResult result;
        result.keyPosition = static_cast<uint8_t>(k);
        result.category = KeyCategory::StartProgram;
        result.actionPath = u"/usr/bin/true";
        ASSERT_EQ(CommitKeyAssignment(result, state.working(), macros, saver), ApplyStatus::Applied);
    }
    const KeyMapEntry a = EntryOfSlot(state.config, SlotOfKey(kKeyA));
    const KeyMapEntry f1 = EntryOfSlot(state.config, SlotOfKey(kKeyF1));
    EXPECT_EQ(a, (KeyMapEntry {0x0A, 0x00, 0x41, 0x00}));
    EXPECT_EQ(f1, (KeyMapEntry {0x0A, 0x00, 0x70, 0x00}));
    EXPECT_EQ(state.records[kKeyF1].defaultKey(), 0x70);
}

// With three named macros the device slots 0..2 are rebuilt from the table;
// slots 3..31 keep what they held, also an old macro's leftovers.
TEST(ApplyKeyAssignment, MacroRebuildsOnlyTheSlotsOfNamedMacros)
{
    KeymapState state;
    // 0xEE in every slot tells slots left alone apart from slots FakeMacros rebuilt.
    std::ranges::fill(state.config.field(layout::macroSlots), 0xEE);
    FakeMacros macros(3);
    RecordingSaver saver;
    KeyEditResult result;
    result.keyPosition = kKeyA;
    result.category = KeyCategory::Macro;
    result.macroNumber = 0;

    ASSERT_EQ(CommitKeyAssignment(result, state.working(), macros, saver), ApplyStatus::Applied);

    // A single macro assignment triggers exactly one rebuild.
    EXPECT_EQ(macros.builds, 1);
    for (int m = 0; m < 3; ++m) {
        const auto slot = state.config.macroSlot(m);
        // FakeMacros writes loop count m + 1 at byte 1 and usage 0x04 + m at byte 3 of slot m.
        EXPECT_EQ(slot[1], m + 1) << m;
        EXPECT_EQ(slot[3], 0x04 + m) << m;
        // From byte 6 on, the rebuilt slot is zero, because FakeMacros clears the slot before
        // writing; no 0xEE remains.
        EXPECT_TRUE(std::all_of(slot.begin() + 6, slot.end(), [](uint8_t b) { return b == 0; })) << m;
    }
    // Slots 3 to 31 of the 32 keep their 0xEE because only three macros are named.
    for (int m = 3; m < 32; ++m) {
        const auto slot = state.config.macroSlot(m);
        EXPECT_TRUE(std::ranges::all_of(slot, [](uint8_t b) { return b == 0xEE; })) << m;
    }
    // Macro number 0 lands in the third byte, as MacroEntry(31) puts 0x1F there.
    EXPECT_EQ(EntryOfSlot(state.config, SlotOfKey(kKeyA)), (KeyMapEntry {0x04, 0x01, 0x00, 0x00}));
}

// Slot 13 (key X) has its enable bit at bit 1 of byte 2; disabling touches
// that bit only, and the saved image carries it.
TEST(ApplyKeyAssignment, EnableBitOfSlotThirteen)
{
    // Precondition that the bit positions below are computed for slot 13.
    ASSERT_EQ(SlotOfKey(kKeyX), 13);
    KeymapState state;
    FakeMacros macros(0);
    RecordingSaver saver;
    KeyEditResult result;
    result.keyPosition = kKeyX;
    result.category = KeyCategory::Reset;
    result.keyEnabled = false;

    ASSERT_EQ(CommitKeyAssignment(result, state.working(), macros, saver), ApplyStatus::Applied);
    // All 21 enable bytes start at 0xFF from KeymapState; clearing bit 1 of byte 2 turns 0xFF into
    // 0xFD, and nothing else may change.
    std::array<uint8_t, 21> expected;
    expected.fill(0xFF);
    expected[2] = 0xFD;
    EXPECT_TRUE(std::ranges::equal(state.config.keyEnableBits(), expected));
    EXPECT_TRUE(std::ranges::equal(saver.saves.back().config.keyEnableBits(), expected));
    // Disabling a reset key sets its mark; re-enabling it below clears the mark again.
    EXPECT_EQ(state.keyChanged[kKeyX], 1);

    // The same result is committed again with only keyEnabled changed.
    result.keyEnabled = true;
    ASSERT_EQ(CommitKeyAssignment(result, state.working(), macros, saver), ApplyStatus::Applied);
    EXPECT_EQ(state.config.keyEnableBits()[2], 0xFF);
    EXPECT_EQ(state.keyChanged[kKeyX], 0);
}

// The apply step alone leaves the mark of a reset key as it found it; only the
// caller's calling order clears it.
TEST(ApplyKeyAssignment, ResetLeavesTheMarkToTheCaller)
{
    KeymapState state;
    state.keyChanged[kKeyA] = 1;
    // Starting disabled and marked shows what Apply alone restores: the bit comes back, the mark
    // does not.
    state.config.setKeyEnabled(kKeyA, false);
    FakeMacros macros(0);
    KeyEditResult result;
    result.keyPosition = kKeyA;
    result.category = KeyCategory::Reset;

    // ApplyKeyAssignment takes no saver; with CommitKeyAssignment, "reset on an ordinary key"
    // expects the mark cleared to 0.
    ASSERT_EQ(ApplyKeyAssignment(result, state.working(), macros), ApplyStatus::Applied);
    EXPECT_EQ(state.keyChanged[kKeyA], 1);
    EXPECT_TRUE(state.config.keyEnabled(kKeyA));
}

// One refusal row: the key, category, macro number, path and keyCount to submit, how many macros
// FakeMacros names, and the status that must come back.
struct RefusedCase {
    const char* name;
    int key;
    KeyCategory category;
    int macroNumber;
    int namedMacros;
    std::u16string path;
    // Set to KeyEditResult::kRestoreCount to show that even a restore is refused for an invalid
    // position.
    int keyCount;
    ApplyStatus status;
};

// Each row trips one check: positions 108 and 254 give NoSuchKey; a path of 256 units or with a
// NUL gives PathRefused; a macro number at or past the named count, at 32 even with 40 named, or
// negative gives MacroUnavailable.
const RefusedCase kRefused[] = {
    {"key position 108", 108, KeyCategory::SingleKey, -1, 0, u"", 1, ApplyStatus::NoSuchKey},
    {"restore of key position 254", 254, KeyCategory::SingleKey, -1, 0, u"", KeyEditResult::kRestoreCount, ApplyStatus::NoSuchKey},
    {"path of 256 units", kKeyA, KeyCategory::PlaySound, -1, 0, std::u16string(256, u'a').replace(0, 1, u"/"), 0, ApplyStatus::PathRefused},
    {"path with a NUL inside", kKeyA, KeyCategory::OpenFile, -1, 0, std::u16string(u"/tmp/a\0/b.txt", 13), 0, ApplyStatus::PathRefused},
    {"macro past the named ones", kKeyA, KeyCategory::Macro, 3, 3, u"", 0, ApplyStatus::MacroUnavailable},
    {"macro without a slot", kKeyA, KeyCategory::Macro, 32, 40, u"", 0, ApplyStatus::MacroUnavailable},
    {"negative macro number", kKeyA, KeyCategory::Macro, -2, 3, u"", 0, ApplyStatus::MacroUnavailable},
};

// A refused result changes nothing and writes nothing, not even the mark.
TEST(ApplyKeyAssignment, RefusedResultsChangeNothing)
{
    for (const auto& c : kRefused) {
        SCOPED_TRACE(c.name);
        KeymapState state;
        // All marks are 1, so a refusal that cleared any mark would show.
        state.keyChanged.fill(1);
        const KeymapState before = state;
        FakeMacros macros(c.namedMacros);
        RecordingSaver saver;
        KeyEditResult result;
        result.keyPosition = static_cast<uint8_t>(c.key);
        result.category = c.category;
        // A key in keyList and keyEnabled false give the result content that would change the
        // entry and the enable bit had it been applied.
        result.keyList[0] = 0x42;
        result.keyCount = c.keyCount;
        result.macroNumber = c.macroNumber;
        result.actionPath = c.path;
        result.keyEnabled = false;

        EXPECT_EQ(CommitKeyAssignment(result, state.working(), macros, saver), c.status);
        EXPECT_EQ(state.config, before.config);
        EXPECT_EQ(state.records, before.records);
        EXPECT_EQ(state.keyChanged, before.keyChanged);
        EXPECT_TRUE(saver.saves.empty());
        // The macro table must not even be rebuilt before a refusal.
        EXPECT_EQ(macros.builds, 0);
    }
}

// The longest path that fits is stored whole and read back unchanged.
TEST(ApplyKeyAssignment, PathOf255UnitsIsStoredWhole)
{
    KeymapState state;
    FakeMacros macros(0);
    RecordingSaver saver;
    KeyEditResult result;
    result.keyPosition = kKeyA;
    result.category = KeyCategory::OpenFile;
    // 1 + 250 + 4 = 255 UTF-16 units; each CJK character counts as one unit, so this is exactly
    // the longest path ActionPathFits accepts.
    result.actionPath = u"/" + std::u16string(250, u'文') + u".txt";
    ASSERT_EQ(result.actionPath.size(), 255u);

    ASSERT_EQ(CommitKeyAssignment(result, state.working(), macros, saver), ApplyStatus::Applied);
    EXPECT_EQ(state.records[kKeyA].actionPath(), result.actionPath);
}

} // namespace
