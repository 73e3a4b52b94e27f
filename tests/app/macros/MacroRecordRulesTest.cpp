/*
 * Drives MacroRecordRules, the logic behind a macro recording dialog, through a fake host and
 * checks what it shows and what it writes. The fixture copies macros into a saved MacroTable and
 * opens the rules on it with OnInitDialog. It then feeds key presses and releases with timestamps
 * through OnHookKey, the way an installed keyboard hook would. Assertions read the name and event
 * list rows, the two event byte arrays of the working record, and the table and renumbering handed
 * back by Result. The fake host counts hook installs and removals, so each test can check that
 * every path leaving a capture also gives up the hook.
 */
#include "app/macros/MacroRecordRules.h"
#include "config/KeyLayout.h"
#include "keyassign/KeyMapEntry.h"
#include "macro/MacroTableEdit.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace varkel;

namespace {

constexpr uint8_t kA = 0x41; // usage 0x04, name "A "
constexpr uint8_t kB = 0x42; // usage 0x05, name "B "
constexpr uint8_t kC = 0x43; // usage 0x06
// The device array holds these usage numbers wherever the display array holds kA and kB, as the
// paired expectations below show.
constexpr uint8_t kUsageA = 0x04;
constexpr uint8_t kUsageB = 0x05;

using Bytes = std::vector<uint8_t>;
using Rows = std::vector<std::u16string>;

// Fake host. hookWorks decides whether InstallHook succeeds, and hook mirrors whether a hook is in
// place right now. Notices and confirmations are kept so tests can see what the user would have
// been told or asked.
class Host final : public MacroDialogHost {
public:
    bool InstallHook() override
    {
        ++installs;
        // A failed install leaves hook false, which is what AHookThatDoesNotStartRecordsNothing
        // relies on.
        hook = hookWorks;
        return hookWorks;
    }
    void RemoveHook() override
    {
        // Counted on every call, so installs == removals shows each installed hook was taken away
        // exactly once.
        ++removals;
        hook = false;
    }
    // Kept in order so a test can compare the whole sequence of notices, not just the last one.
    void Inform(MacroNotice notice) override { notices.push_back(notice); }
    bool ConfirmDelete() override
    {
        // Counted even when the answer is no, so a test can check the user was asked before
        // anything was deleted.
        ++confirmations;
        return answerOk;
    }
    void RepaintButton(MacroButton button) override { repainted.push_back(button); }

    // Defaults: hook installs succeed and a delete confirmation answers yes.
    bool hookWorks = true;
    bool hook = false;
    bool answerOk = true;
    int installs = 0;
    int removals = 0;
    int confirmations = 0;
    std::vector<MacroNotice> notices;
    std::vector<MacroButton> repainted;
};

// Builds a record with only a name and a loop count set. Everything else, including both event
// arrays, keeps the record's default state.
MacroRecord Named(std::u16string name, uint16_t loops = 1)
{
    MacroRecord record;
    record.setName(name);
    record.setLoopCount(loops);
    return record;
}

// Copies the first count bytes of an event array for whole-prefix comparison. count must not
// exceed kEventArraySize.
Bytes Head(std::span<const uint8_t, kEventArraySize> bytes, std::size_t count) { return Bytes(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(count)); }

// True when every byte from offset to the end is zero. This checks that nothing stale is left
// behind the events. An offset equal to the array size gives true, because all_of of an empty
// range is true.
bool ZeroFrom(std::span<const uint8_t, kEventArraySize> bytes, std::size_t offset)
{
    return std::all_of(bytes.begin() + static_cast<std::ptrdiff_t>(offset), bytes.end(), [](uint8_t b) { return b == 0; });
}

class MacroRecordRulesTest : public ::testing::Test {
protected:
    // A dialog opened on the saved table with the given macros, in table order.
    void Open(std::vector<MacroRecord> macros = {Named(u"宏指令_001")})
    {
        // Fills the first slots of the saved table in order. Any slots beyond macros.size() keep
        // the table's default records.
        for (std::size_t i = 0; i < macros.size(); ++i)
            (*m_saved)[i] = macros[i];
        // Uses the default tick rate. At this rate the tests below read timestamps as
        // milliseconds, for example a press at 5000 and a release at 5300 showing "300 ms".
        m_rules.OnInitDialog(*m_saved);
    }
    // Key events arrive as a hook would deliver them: a key code, an action and a tick count. They
    // are dropped whenever no hook is installed.
    void Press(uint8_t vk, uint64_t at) { m_rules.OnHookKey(vk, KeyAction::Press, at); }
    void Release(uint8_t vk, uint64_t at) { m_rules.OnHookKey(vk, KeyAction::Release, at); }
    // Reads the dialog's working table, so checks see edits that the saved table in m_saved does
    // not receive.
    const MacroRecord& Record(std::size_t i) const { return m_rules.working().record(i); }
    Rows EventRows() const { return m_rules.events().rows(); }
    Rows NameRows() const { return m_rules.names().rows(); }
    // The Record button toggles. A second click stops the recording and removes the hook, as
    // StartingARecordingClearsTheMacroAndStoppingRemovesTheHook shows.
    void StartRecording() { m_rules.Click(MacroButton::Record); }

    std::unique_ptr<MacroTable> m_saved = std::make_unique<MacroTable>();
    Host m_host;
    // Declared after m_host so the host exists before the rules take a reference to it.
    MacroRecordRules m_rules {m_host};
};

} // namespace

TEST_F(MacroRecordRulesTest, OpeningShowsTheFirstMacroWithItsLoopAndDelayOption)
{
    MacroRecord first = Named(u"a", 7);
    first.setFlags(MacroRecord::kFlagRecordDelays);
    // The comma operator makes two assignments: the first event is a press (0x01) of kA.
    first.displayEvents()[0] = 0x01, first.displayEvents()[1] = kA;
    first.deviceEvents()[0] = 0x01, first.deviceEvents()[1] = kUsageA;
    Open({first, Named(u"b", 0)});
    EXPECT_EQ(NameRows(), (Rows {u"a", u"b"}));
    EXPECT_EQ(m_rules.names().selection(), 0);
    EXPECT_TRUE(m_rules.loop());
    EXPECT_EQ(m_rules.loopText(), u"7");
    EXPECT_TRUE(m_rules.recordDelays());
    EXPECT_EQ(EventRows(), (Rows {u"A  dn"}));
    // One two-byte event, so new events would be appended at byte 2.
    EXPECT_EQ(m_rules.appendPos(), 2u);

    // A loop count of 0 is shown as 1 with the loop option off; its record
    // keeps the 0 until something changes.
    m_rules.names().SetCurSel(1);
    // SetCurSel only moves the list selection. The rules reload the loop option and events only
    // when the change is reported.
    m_rules.OnNameSelectionChanged();
    EXPECT_FALSE(m_rules.loop());
    EXPECT_EQ(m_rules.loopText(), u"1");
    EXPECT_EQ(Record(1).loopCount(), 0);
}

TEST_F(MacroRecordRulesTest, WithoutDelaysAKeyGivesItsTwoRowsAndShortEvents)
{
    Open();
    StartRecording();
    ASSERT_TRUE(m_rules.recording());
    EXPECT_TRUE(m_host.hook);
    Press(kA, 1000);
    Release(kA, 1400);
    EXPECT_EQ(EventRows(), (Rows {u"A  dn", u"A  up"}));
    // Each event takes two bytes: 0x01 before a press and 0x81 before a release, with the key in
    // the second byte.
    EXPECT_EQ(Head(Record(0).displayEvents(), 4), (Bytes {0x01, kA, 0x81, kA}));
    EXPECT_EQ(Head(Record(0).deviceEvents(), 4), (Bytes {0x01, kUsageA, 0x81, kUsageA}));
    EXPECT_TRUE(ZeroFrom(Record(0).deviceEvents(), 4));
    // The event list's selection follows the last appended row.
    EXPECT_EQ(m_rules.events().selection(), 1);
}

TEST_F(MacroRecordRulesTest, WithDelaysTheFirstEventHasNoneAndAHeldKeyGetsItsTime)
{
    Open();
    m_rules.Click(MacroButton::RecordDelays);
    StartRecording();
    // Timing starts at the first event, so the 5000 ticks before it give no delay.
    Press(kA, 5000); // the first event: no delay, however long the wait
    Release(kA, 5300);
    Press(kB, 5350);
    Release(kB, 5351); // 1 ms: no delay row
    EXPECT_EQ(EventRows(), (Rows {u"A  dn", u"300 ms", u"A  up", u"50 ms", u"B  dn", u"B  up"}));
    // Trace: A's release comes 300 ms after its press, so it is written 0xFF kA followed by 0x01
    // 0x2C, which is 300 high byte first. B's press comes 50 ms later and carries 0x32 (50) in its
    // own first byte. B's release after 1 ms is a plain 0x81 kB, making 10 bytes in all.
    EXPECT_EQ(Head(Record(0).displayEvents(), 10), (Bytes {0x01, kA, 0xFF, kA, 0x01, 0x2C, 0x32, kB, 0x81, kB}));
    EXPECT_EQ(Head(Record(0).deviceEvents(), 10), (Bytes {0x01, kUsageA, 0xFF, kUsageA, 0x01, 0x2C, 0x32, kUsageB, 0x81, kUsageB}));
    EXPECT_EQ(Record(0).flags(), MacroRecord::kFlagRecordDelays);
}

TEST_F(MacroRecordRulesTest, DelaysAreTakenInWholeMillisecondsFromAnyTickRateAndHeldAtSixtySeconds)
{
    // A separate instance sharing the fixture's host, opened with a tick rate of 10,000,000 per
    // second, so 1 ms is 10,000 ticks.
    MacroRecordRules rules(m_host);
    (*m_saved)[0] = Named(u"m");
    rules.OnInitDialog(*m_saved, 10'000'000); // 100 ns ticks
    rules.Click(MacroButton::RecordDelays);
    rules.Click(MacroButton::Record);
    rules.OnHookKey(kA, KeyAction::Press, 0);
    // 1,279,999 ticks is 127.9999 ms. The row shows 127, so the fraction is dropped rather than
    // rounded.
    rules.OnHookKey(kA, KeyAction::Release, 1'279'999); // 127.9999 ms
    // 10,000 × 70,000 ticks after the release is 70,000 ms, which is held at 60000.
    rules.OnHookKey(kB, KeyAction::Press, 1'279'999 + 10'000ull * 70'000);
    EXPECT_EQ(rules.events().rows(), (Rows {u"A  dn", u"127 ms", u"A  up", u"60000 ms", u"B  dn"}));
    // 127 is written as 0x00 0x7F after 0xFF kA. B's press with 60000 ms carries 0x7F and then
    // 0xEA 0x60, which is 60000.
    EXPECT_EQ(Head(rules.working().record(0).displayEvents(), 10), (Bytes {0x01, kA, 0xFF, kA, 0x00, 0x7F, 0x7F, kB, 0xEA, 0x60}));
}

TEST_F(MacroRecordRulesTest, AKeyHeldDownIsRecordedOnce)
{
    Open();
    m_rules.Click(MacroButton::RecordDelays);
    StartRecording();
    Press(kA, 100);
    // Repeated presses of a key that is already down add nothing. The delay row measures from the
    // first press at 100 to the release at 3100, giving 3000 ms.
    for (uint64_t t = 600; t < 3000; t += 33)
        Press(kA, t); // auto-repeat
    Release(kA, 3100);
    EXPECT_EQ(EventRows(), (Rows {u"A  dn", u"3000 ms", u"A  up"}));
    // A press equal to the last event goes in once another came between.
    Press(kA, 3200);
    // After A's release came between, a new press of A is recorded again.
    EXPECT_EQ(EventRows().back(), u"A  dn");
}

TEST_F(MacroRecordRulesTest, FortySixPairsFillTheArrayAndOnlyAReleaseStillFits)
{
    Open();
    StartRecording();
    // Without delays every event takes two bytes: 46 pairs × 2 events × 2 bytes = 184.
    for (int i = 0; i < 46; ++i) {
        const uint8_t key = i % 2 ? kB : kA;
        Press(key, 0);
        Release(key, 0);
    }
    EXPECT_EQ(m_rules.appendPos(), 184u);
    EXPECT_EQ(EventRows().size(), 92u);
    // A press is refused once the append position reaches 184.
    Press(kC, 0); // dropped at 184
    EXPECT_EQ(EventRows().size(), 92u);
    // A release is taken at 184 even though its press was dropped, moving the position to 186.
    Release(kC, 0); // a release still goes in below 188
    EXPECT_EQ(EventRows().size(), 93u);
    EXPECT_EQ(m_rules.appendPos(), 186u);
    EXPECT_EQ(Head(Record(0).deviceEvents(), 186).back(), 0x06);
    // This press is refused at 186, but its release is taken and moves the position to 188, where
    // B's release is then refused.
    Press(kA, 0);
    Release(kA, 0);
    Release(kB, 0); // 188: dropped
    EXPECT_EQ(m_rules.appendPos(), 188u);
    EXPECT_EQ(EventRows().size(), 94u);
}

TEST_F(MacroRecordRulesTest, RecordingWithoutASelectedMacroOnlyTellsTheUser)
{
    // An empty table means no macro is selected, so Record only raises a notice and never touches
    // the hook.
    Open({});
    StartRecording();
    EXPECT_FALSE(m_rules.recording());
    EXPECT_EQ(m_host.installs, 0);
    EXPECT_EQ(m_host.notices, std::vector<MacroNotice>({MacroNotice::ChooseMacroToRecord}));
}

TEST_F(MacroRecordRulesTest, StartingARecordingClearsTheMacroAndStoppingRemovesTheHook)
{
    MacroRecord old = Named(u"m", 3);
    old.displayEvents()[0] = 0x01, old.displayEvents()[1] = kA;
    old.deviceEvents()[0] = 0x01, old.deviceEvents()[1] = kUsageA;
    Open({old});
    StartRecording();
    // Starting a recording empties the rows and zeroes the whole device array, but the loop count
    // of 3 survives.
    EXPECT_TRUE(EventRows().empty());
    EXPECT_TRUE(ZeroFrom(Record(0).deviceEvents(), 0));
    EXPECT_EQ(Record(0).loopCount(), 3);
    // The second click stops the recording, and its one removal pairs with the one install.
    StartRecording();
    EXPECT_FALSE(m_rules.recording());
    EXPECT_FALSE(m_rules.hookInstalled());
    EXPECT_EQ(m_host.removals, 1);
    // Keys after the stop are not recorded.
    Press(kA, 0);
    EXPECT_TRUE(EventRows().empty());
}

TEST_F(MacroRecordRulesTest, AHookThatDoesNotStartRecordsNothing)
{
    Open();
    m_host.hookWorks = false;
    StartRecording();
    // recording() stays true although no hook is in place, and the key is dropped because no hook
    // delivers it.
    EXPECT_TRUE(m_rules.recording()); // the button says so all the same
    Press(kA, 0);
    EXPECT_TRUE(EventRows().empty());
}

// Scroll Lock is the keyboard's way out of a capture: the recording stops
// as its button would stop it, an insertion waiting for its key is given up,
// and Scroll Lock itself is never put into the macro.
TEST_F(MacroRecordRulesTest, ScrollLockLeavesTheCaptureAndIsNotRecorded)
{
    constexpr uint8_t kScrollLock = 0x91;
    Open();
    StartRecording();
    Press(kA, 0);
    Release(kA, 10);
    Press(kScrollLock, 20);
    EXPECT_FALSE(m_rules.recording());
    EXPECT_FALSE(m_host.hook);
    Release(kScrollLock, 30);
    EXPECT_EQ(EventRows(), (Rows {u"A  dn", u"A  up"}));
    // The Scroll Lock press and release leave bytes 4 and 5 zero.
    EXPECT_EQ(Head(Record(0).deviceEvents(), 6), (Bytes {0x01, kUsageA, 0x81, kUsageA, 0, 0}));

    m_rules.events().SetCurSel(1);
    // Entering before a row starts an insertion and installs the hook again.
    m_rules.OnCommand(macrocmd::kEnterBefore);
    ASSERT_TRUE(m_rules.insertMode());
    Press(kScrollLock, 40);
    EXPECT_FALSE(m_rules.insertMode());
    EXPECT_FALSE(m_host.hook);
    // Keys after the insertion was given up reach nothing.
    Press(kB, 50);
    EXPECT_EQ(EventRows(), (Rows {u"A  dn", u"A  up"}));
}

TEST_F(MacroRecordRulesTest, InsertionPutsPressesAtTheRowAndEndsOnTheFirstRelease)
{
    Open();
    StartRecording();
    Press(kA, 0);
    Release(kA, 0);
    StartRecording(); // stop
    m_rules.events().SetCurSel(1); // "A  up"
    m_rules.OnCommand(macrocmd::kEnterBefore);
    EXPECT_TRUE(m_rules.insertMode());
    EXPECT_TRUE(m_host.hook);
    // Unlike recording, an insertion keeps repeated presses of the same key.
    Press(kB, 0);
    Press(kB, 0); // auto-repeats are inserted too
    Release(kB, 0);
    // The first release ends the insertion and removes the hook.
    EXPECT_FALSE(m_rules.insertMode());
    EXPECT_FALSE(m_host.hook);
    EXPECT_EQ(EventRows(), (Rows {u"A  dn", u"B  dn", u"B  dn", u"B  up", u"A  up"}));
    // The B events sit between A's press and release in the device array too, and A's release
    // moves up by six bytes.
    EXPECT_EQ(Head(Record(0).deviceEvents(), 10), (Bytes {0x01, kUsageA, 0x01, kUsageB, 0x01, kUsageB, 0x81, kUsageB, 0x81, kUsageA}));
    // The hook is gone: later keys go nowhere.
    Press(kC, 0);
    EXPECT_EQ(EventRows().size(), 5u);
}

TEST_F(MacroRecordRulesTest, AnInsertionEndedAnyOtherWayTakesTheHookWithIt)
{
    // Each case names one way an insertion can end, other than a release or Scroll Lock, and how
    // it is triggered.
    struct Case {
        const char* how;
        std::function<void(MacroRecordRules&)> end;
    };
    const Case cases[] = {
        {"a mouse button inserted", [](MacroRecordRules& r) { r.OnCommand(macrocmd::kLeftClick); }},
        {"a row deleted", [](MacroRecordRules& r) { r.OnCommand(macrocmd::kDeleteRow); }},
        {"a delay inserted", [](MacroRecordRules& r) { r.OnCommand(macrocmd::kInsertDelay); }},
        {"a delay edited", [](MacroRecordRules& r) { r.OnListEditBegin(), r.OnDelayEdited(1, 500); }},
        {"another macro selected", [](MacroRecordRules& r) { r.names().SetCurSel(1), r.OnNameSelectionChanged(); }},
        {"a new macro", [](MacroRecordRules& r) { r.NewMacro(); }},
        {"the macro deleted", [](MacroRecordRules& r) { r.DeleteMacro(); }},
        {"the keyboard lost", [](MacroRecordRules& r) { r.OnKeyboardLost(); }},
        {"the window closed", [](MacroRecordRules& r) { r.OnDestroy(); }},
    };
    // Each case builds its own host, rules and table, so no counts or hook state carry over from
    // the case before.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        Host host;
        MacroRecordRules rules(host);
        auto saved = std::make_unique<MacroTable>();
        (*saved)[0] = Named(u"a");
        (*saved)[1] = Named(u"b");
        rules.OnInitDialog(*saved);
        rules.Click(MacroButton::Record);
        rules.OnHookKey(kA, KeyAction::Press, 0);
        rules.OnHookKey(kA, KeyAction::Release, 0);
        // Setup leaves rows "A  dn", "A  up", "B  dn". The insertion then starts after row 0 with
        // the hook installed.
        rules.OnHookKey(kB, KeyAction::Press, 0);
        rules.Click(MacroButton::Record); // stop
        rules.events().SetCurSel(0);
        rules.OnCommand(macrocmd::kEnterAfter);
        ASSERT_TRUE(rules.insertMode());
        ASSERT_TRUE(host.hook);

        c.end(rules);
        EXPECT_FALSE(rules.insertMode());
        EXPECT_FALSE(rules.hookInstalled());
        EXPECT_FALSE(host.hook);
        // Every install was matched by a removal, whichever way the insertion ended.
        EXPECT_EQ(host.installs, host.removals);
        // Keys typed now are nobody's: no row, no byte.
        const Rows rows = rules.events().rows();
        // A copy of the working table taken before the stray keys, for the comparison below.
        const auto table = std::make_unique<MacroTable>(rules.working().table());
        rules.OnHookKey(kC, KeyAction::Press, 0);
        rules.OnHookKey(kC, KeyAction::Release, 0);
        EXPECT_EQ(rules.events().rows(), rows);
        EXPECT_TRUE(rules.working().table() == *table);
    }
}

TEST_F(MacroRecordRulesTest, LosingTheKeyboardStopsARecording)
{
    Open();
    StartRecording();
    Press(kA, 0);
    m_rules.OnKeyboardLost();
    EXPECT_FALSE(m_rules.recording());
    EXPECT_FALSE(m_host.hook);
    Release(kA, 10);
    EXPECT_EQ(EventRows(), (Rows {u"A  dn"}));
    // Recording again starts afresh with the hook.
    StartRecording();
    EXPECT_TRUE(m_host.hook);
}

// Positions are event list rows. An insertion before an event goes ahead of that event's delay
// row. An insertion after a delay row goes behind the event that the delay belongs to.
TEST_F(MacroRecordRulesTest, InsertionPositionsStepOverDelayRows)
{
    struct Case {
        int command;
        int selected;
        int position;
    };
    // Rows: 0 "A dn", 1 "300 ms", 2 "A up", 3 "B dn".
    const Case cases[] = {
        {macrocmd::kEnterBefore, 0, 0}, {macrocmd::kEnterBefore, 1, 1}, {macrocmd::kEnterBefore, 2, 1},
        {macrocmd::kEnterBefore, 3, 3}, {macrocmd::kEnterAfter, 0, 1},  {macrocmd::kEnterAfter, 1, 3},
        {macrocmd::kEnterAfter, 3, 4},
    };
    Open();
    m_rules.Click(MacroButton::RecordDelays);
    StartRecording();
    Press(kA, 0);
    Release(kA, 300);
    // The press of B at the same tick as A's release gives no delay row, which leaves four rows.
    Press(kB, 300);
    StartRecording();
    ASSERT_EQ(EventRows(), (Rows {u"A  dn", u"300 ms", u"A  up", u"B  dn"}));
    // The insertion started by one case is not ended before the next command. Only the position
    // each command sets is checked.
    for (const Case& c : cases) {
        m_rules.events().SetCurSel(c.selected);
        m_rules.OnCommand(c.command);
        EXPECT_EQ(m_rules.insertPos(), c.position) << c.command << " " << c.selected;
    }
}

TEST_F(MacroRecordRulesTest, AClickAfterAPressGoesRightAfterItInBothArrays)
{
    Open();
    StartRecording();
    Press(kA, 0);
    Release(kA, 0);
    StartRecording();
    m_rules.events().SetCurSel(0);
    // A click inserts a press and a release. Mouse events use the same bytes in both arrays, so
    // 0xF0 appears in each.
    m_rules.OnCommand(macrocmd::kLeftClick);
    EXPECT_EQ(EventRows(), (Rows {u"A  dn", u"MsLB dn", u"MsLB up", u"A  up"}));
    EXPECT_EQ(Head(Record(0).displayEvents(), 8), (Bytes {0x01, kA, 0x01, 0xF0, 0x81, 0xF0, 0x81, kA}));
    EXPECT_EQ(Head(Record(0).deviceEvents(), 8), (Bytes {0x01, kUsageA, 0x01, 0xF0, 0x81, 0xF0, 0x81, kUsageA}));
}

TEST_F(MacroRecordRulesTest, AMouseButtonOnADelayRowFollowsTheEventOfThatDelay)
{
    Open();
    m_rules.Click(MacroButton::RecordDelays);
    StartRecording();
    Press(kA, 0);
    Release(kA, 300);
    StartRecording();
    m_rules.events().SetCurSel(1); // "300 ms"
    // On a delay row, the mouse press follows "A  up", the event that the delay belongs to, here
    // at the end.
    m_rules.OnCommand(macrocmd::kRightPress);
    EXPECT_EQ(EventRows(), (Rows {u"A  dn", u"300 ms", u"A  up", u"MsRB dn"}));
    m_rules.events().SetCurSel(0);
    // On row 0 the release goes right after A's press, ahead of the 300 ms delay row.
    m_rules.OnCommand(macrocmd::kMiddleRelease);
    EXPECT_EQ(EventRows(), (Rows {u"A  dn", u"MsMB up", u"300 ms", u"A  up", u"MsRB dn"}));
    // Traced: A press, the mouse release, A release with 300 as 0x01 0x2C, then the mouse press,
    // and zero after byte 10.
    EXPECT_EQ(Head(Record(0).deviceEvents(), 12), (Bytes {0x01, kUsageA, 0x81, 0xF2, 0xFF, kUsageA, 0x01, 0x2C, 0x01, 0xF1, 0, 0}));
}

TEST_F(MacroRecordRulesTest, InsertDelayGivesTheNextEventFiftyAndIsRefusedWhereItCannotGo)
{
    Open();
    m_rules.Click(MacroButton::RecordDelays);
    StartRecording();
    Press(kA, 0);
    Release(kA, 300);
    // 1 ms after the release: no delay row, so B's press is a plain 0x01 kUsageB.
    Press(kB, 301);
    StartRecording();
    ASSERT_EQ(EventRows(), (Rows {u"A  dn", u"300 ms", u"A  up", u"B  dn"}));

    m_rules.events().SetCurSel(3); // the last row: nothing
    // The last row has no following event to delay, so nothing is added and no notice is shown.
    m_rules.OnCommand(macrocmd::kInsertDelay);
    EXPECT_EQ(EventRows().size(), 4u);
    EXPECT_TRUE(m_host.notices.empty());

    m_rules.events().SetCurSel(1); // a delay row: edit it instead
    // On a delay row the user is told to edit the delay instead, and the rows stay as they were.
    m_rules.OnCommand(macrocmd::kInsertDelay);
    EXPECT_EQ(m_host.notices, std::vector<MacroNotice>({MacroNotice::EditCurrentDelay}));
    EXPECT_EQ(EventRows().size(), 4u);

    m_rules.events().SetCurSel(2); // after "A up": B gets 50 ms
    m_rules.OnCommand(macrocmd::kInsertDelay);
    EXPECT_EQ(EventRows(), (Rows {u"A  dn", u"300 ms", u"A  up", u"50 ms", u"B  dn"}));
    // B's press now carries 0x32 (50) in its first byte instead of 0x01.
    EXPECT_EQ(Head(Record(0).deviceEvents(), 8), (Bytes {0x01, kUsageA, 0xFF, kUsageA, 0x01, 0x2C, 0x32, kUsageB}));

    m_rules.events().SetCurSel(0); // after "A dn": the 300 of A's release becomes 50
    // The next event already had a delay, so Insert Delay replaces the 300 with 50 rather than
    // adding a row.
    m_rules.OnCommand(macrocmd::kInsertDelay);
    EXPECT_EQ(EventRows(), (Rows {u"A  dn", u"50 ms", u"A  up", u"50 ms", u"B  dn"}));
}

TEST_F(MacroRecordRulesTest, DeletingADelayOfThreeHundredShortensItsEvent)
{
    Open();
    m_rules.Click(MacroButton::RecordDelays);
    StartRecording();
    Press(kA, 0);
    Release(kA, 300);
    StartRecording();
    m_rules.events().SetCurSel(1);
    // Removing the delay turns A's 0xFF release back into 0x81, drops the two delay bytes and
    // zeroes the tail.
    m_rules.OnCommand(macrocmd::kDeleteRow);
    EXPECT_EQ(EventRows(), (Rows {u"A  dn", u"A  up"}));
    EXPECT_EQ(Head(Record(0).deviceEvents(), 4), (Bytes {0x01, kUsageA, 0x81, kUsageA}));
    EXPECT_TRUE(ZeroFrom(Record(0).deviceEvents(), 4));
    // Deleting a press leaves its release.
    m_rules.events().SetCurSel(0);
    m_rules.OnCommand(macrocmd::kDeleteRow);
    // A press deleted on its own leaves its release in place.
    EXPECT_EQ(EventRows(), (Rows {u"A  up"}));
}

TEST_F(MacroRecordRulesTest, ContextCommandsDuringARecordingStopItAndLaterKeysGoAfterTheEvents)
{
    Open();
    StartRecording();
    Press(kA, 0);
    Release(kA, 0);
    m_rules.events().SetCurSel(1);
    // A context command during a recording stops it, removes the hook and then applies its edit.
    m_rules.OnCommand(macrocmd::kLeftClick);
    EXPECT_FALSE(m_rules.recording());
    EXPECT_FALSE(m_host.hook);
    // 4 bytes for A's press and release plus 4 for the inserted click.
    EXPECT_EQ(m_rules.appendPos(), 8u);
    // A new recording clears the earlier events, so B's press is the only row.
    StartRecording(); // starts afresh
    Press(kB, 0);
    EXPECT_EQ(EventRows(), (Rows {u"B  dn"}));
}

TEST_F(MacroRecordRulesTest, ADelayEditSetsTheDelayAndStopsARecordingWhenItBegins)
{
    Open();
    m_rules.Click(MacroButton::RecordDelays);
    StartRecording();
    Press(kA, 0);
    Release(kA, 50);
    // Beginning a list edit stops the recording before any value is typed.
    m_rules.OnListEditBegin();
    EXPECT_FALSE(m_rules.recording());
    EXPECT_FALSE(m_host.hook);
    m_rules.OnDelayEdited(1, 1000);
    // Row 1 now holds 1000, written 0x03 0xE8 after 0xFF kUsageA.
    EXPECT_EQ(Head(Record(0).deviceEvents(), 6), (Bytes {0x01, kUsageA, 0xFF, kUsageA, 0x03, 0xE8}));
    EXPECT_FALSE(m_rules.renderPending());
}

TEST_F(MacroRecordRulesTest, OkStoresTheLoopCountOnlyWithTheLoopOption)
{
    Open();
    m_rules.Click(MacroButton::Loop);
    // With the loop option on, the typed count is echoed back and goes to the record.
    EXPECT_EQ(m_rules.OnLoopEditChanged(u"25"), u"25");
    EXPECT_EQ(m_rules.Click(MacroButton::Ok), MacroDialogEnd::Ok);
    // Result hands over the table that OK confirmed.
    EXPECT_EQ((*m_rules.Result().table)[0].loopCount(), 25);

    MacroRecordRules other(m_host);
    other.OnInitDialog(*m_saved);
    // Typed while the option is off, so it is not taken.
    other.OnLoopEditChanged(u"25"); // the edit is disabled without the option
    other.Click(MacroButton::Loop);
    // Turning the option off again shows 1, and OK stores 1.
    other.Click(MacroButton::Loop); // off again: the edit shows 1
    EXPECT_EQ(other.loopText(), u"1");
    EXPECT_EQ(other.Click(MacroButton::Ok), MacroDialogEnd::Ok);
    EXPECT_EQ((*other.Result().table)[0].loopCount(), 1);
}

TEST_F(MacroRecordRulesTest, ATableLookedAtAndConfirmedGoesBackAsItCame)
{
    // Stored out of name order by another program: the lists show it
    // sorted, but OK without an edit hands back the very table.
    Open({Named(u"b", 2), Named(u"a", 3)});
    EXPECT_EQ(NameRows(), (Rows {u"a", u"b"}));
    m_rules.names().SetCurSel(1);
    m_rules.OnNameSelectionChanged();
    // Looking at a macro and letting the timer run count as no edit.
    m_rules.OnTimer();
    ASSERT_EQ(m_rules.Click(MacroButton::Ok), MacroDialogEnd::Ok);
    const MacroTableChange unchanged = m_rules.Result();
    // An unedited OK hands back the saved table in its stored order, with a renumbering that moves
    // nothing.
    EXPECT_TRUE(*unchanged.table == *m_saved);
    EXPECT_FALSE(unchanged.renumbering.changesAnything());

    // Any edit hands over the edited table in the lists' order.
    m_rules.OnLoopEditChanged(u"4");
    const MacroTableChange edited = m_rules.Result();
    EXPECT_EQ((*edited.table)[0].name(), u"a");
    EXPECT_EQ((*edited.table)[1].loopCount(), 4);
    EXPECT_TRUE(edited.renumbering.changesAnything());
}

TEST_F(MacroRecordRulesTest, AZeroOrEmptyLoopCountBecomesOne)
{
    Open();
    m_rules.Click(MacroButton::Loop);
    // Both 0 and an empty edit are replaced by "1".
    EXPECT_EQ(m_rules.OnLoopEditChanged(u"0"), u"1");
    EXPECT_EQ(m_rules.OnLoopEditChanged(u""), u"1");
    EXPECT_EQ(m_rules.OnLoopEditChanged(u"999"), u"999");
    // A valid count goes into the working record at once, without waiting for OK.
    EXPECT_EQ(Record(0).loopCount(), 999);
}

TEST_F(MacroRecordRulesTest, NewTakesTheFirstFreeNumberAndItsRecordFollowsTheRow)
{
    Open({Named(u"宏指令_001", 4), Named(u"宏指令_003", 9)});
    // New takes the lowest number not in use, 002, and sorts it into row 1. The records shift so
    // that each one stays with its row.
    m_rules.Click(MacroButton::New);
    EXPECT_EQ(NameRows(), (Rows {u"宏指令_001", u"宏指令_002", u"宏指令_003"}));
    EXPECT_EQ(m_rules.names().selection(), 1);
    EXPECT_EQ(Record(0).name(), u"宏指令_001");
    EXPECT_EQ(Record(1).name(), u"宏指令_002");
    // A new macro starts with a loop count of 1, no events and the loop option off.
    EXPECT_EQ(Record(1).loopCount(), 1);
    EXPECT_EQ(Record(2).name(), u"宏指令_003");
    EXPECT_EQ(Record(2).loopCount(), 9);
    EXPECT_TRUE(EventRows().empty());
    EXPECT_FALSE(m_rules.loop());
    const MacroRenumbering renumbering = m_rules.working().Renumbering();
    EXPECT_EQ(renumbering.newNumber[0], 0);
    EXPECT_EQ(renumbering.newNumber[1], 2);
    // Old macro 0 stays at 0 and old macro 1 ("宏指令_003") becomes 2. Old slot 2 held no macro.
    EXPECT_EQ(renumbering.newNumber[2], MacroRenumbering::kNoMacro);
}

TEST_F(MacroRecordRulesTest, NewGoesOnToTwoDigitsAndStopsAtThirtyTwo)
{
    Open({});
    // Clicks past 32 add nothing.
    for (int i = 0; i < 40; ++i)
        m_rules.Click(MacroButton::New);
    EXPECT_EQ(m_rules.names().count(), 32);
    // Numbers are padded to three digits, so 009 is followed by 010.
    EXPECT_EQ(NameRows()[8], u"宏指令_009");
    EXPECT_EQ(NameRows()[9], u"宏指令_010");
    EXPECT_EQ(NameRows()[31], u"宏指令_032");
    EXPECT_EQ(m_rules.working().macroCount(), 32u);
}

TEST_F(MacroRecordRulesTest, DeletingTheOnlyMacroLeavesNothingSelectedAndNewStartsAgainAtOne)
{
    Open();
    m_rules.Click(MacroButton::Delete);
    // Delete asks once before removing the macro.
    EXPECT_EQ(m_host.confirmations, 1);
    EXPECT_TRUE(NameRows().empty());
    EXPECT_TRUE(EventRows().empty());
    // With no macros left, no row is selected (-1) and slot 0 is free. New then starts again at
    // 001.
    EXPECT_EQ(m_rules.names().selection(), -1);
    EXPECT_TRUE(Record(0).isFree());
    m_rules.Click(MacroButton::New);
    EXPECT_EQ(NameRows(), (Rows {u"宏指令_001"}));
}

TEST_F(MacroRecordRulesTest, DeleteAsksFirstAndNeedsASelection)
{
    Open({Named(u"a"), Named(u"b"), Named(u"c")});
    m_host.answerOk = false;
    // A declined confirmation leaves all three macros and shows no notice.
    m_rules.Click(MacroButton::Delete);
    EXPECT_EQ(NameRows().size(), 3u);
    EXPECT_TRUE(m_host.notices.empty());

    m_host.answerOk = true;
    m_rules.names().SetCurSel(-1);
    // With nothing selected, Delete only raises ChooseMacroToDelete.
    m_rules.Click(MacroButton::Delete);
    EXPECT_EQ(m_host.notices, std::vector<MacroNotice>({MacroNotice::ChooseMacroToDelete}));
    EXPECT_EQ(NameRows().size(), 3u);

    m_rules.names().SetCurSel(2);
    m_rules.Click(MacroButton::Delete);
    EXPECT_EQ(NameRows(), (Rows {u"a", u"b"}));
    // Deleting the last row selects the row that now ends the list.
    EXPECT_EQ(m_rules.names().selection(), 1); // the row before the last one
    EXPECT_TRUE(Record(2).isFree());
}

TEST_F(MacroRecordRulesTest, ARenameThatSortsLastMovesTheRecordAndItsKeysFollow)
{
    MacroRecord first = Named(u"a", 5);
    first.displayEvents()[0] = 0x01, first.displayEvents()[1] = kA;
    first.deviceEvents()[0] = 0x01, first.deviceEvents()[1] = kUsageA;
    Open({first, Named(u"b"), Named(u"c")});
    // The name list renames row 0 to "z": it moves to row 2.
    struct ToRules final : ListParent {
        explicit ToRules(MacroRecordRules& r) : rules(r) { }
        void ListEditBegin() override { rules.OnListEditBegin(); }
        void ListItemEdited(uintptr_t, intptr_t) override { }
        void ListItemChanged(int newIndex, const std::u16string& oldText) override { rules.OnListItemChanged(newIndex, oldText); }
        MacroRecordRules& rules;
    } parent(m_rules);
    m_rules.names().SetCurSel(0);
    ASSERT_TRUE(m_rules.names().BeginEdit(parent));
    // Renaming "a" to "z" sorts it last, and its record goes with it, keeping loop count 5 and its
    // event.
    m_rules.names().EndEdit(true, u"z", parent);
    EXPECT_EQ(NameRows(), (Rows {u"b", u"c", u"z"}));
    EXPECT_EQ(Record(0).name(), u"b");
    EXPECT_EQ(Record(1).name(), u"c");
    EXPECT_EQ(Record(2).name(), u"z");
    EXPECT_EQ(Record(2).loopCount(), 5);
    EXPECT_EQ(Head(Record(2).deviceEvents(), 2), (Bytes {0x01, kUsageA}));

    // A key on macro 0 and one on macro 2 follow them to 2 and 1.
    DeviceConfig config;
    KeyAssignmentTable records {};
    std::array<uint8_t, 255> marks {};
    const int keyA = 63;
    const int keyB = 83;
    // Keys assigned to macro 0 ("a", now "z") and to macro 2 ("c", now row 1) are mapped through
    // the dialog's renumbering.
    SetEntryOfSlot(config, SlotOfKey(keyA), MacroEntry(0));
    SetEntryOfSlot(config, SlotOfKey(keyB), MacroEntry(2));
    EXPECT_EQ(FollowMacroRenumbering(m_rules.Result().renumbering, config, records, marks), 0);
    EXPECT_EQ(EntryOfSlot(config, SlotOfKey(keyA)), MacroEntry(2));
    // The assignments follow their macros: 0 becomes 2 and 2 becomes 1.
    EXPECT_EQ(EntryOfSlot(config, SlotOfKey(keyB)), MacroEntry(1));
}

TEST_F(MacroRecordRulesTest, RenamesToNothingOrToAnotherMacrosNameAreRefused)
{
    Open({Named(u"a"), Named(u"b")});
    struct ToRules final : ListParent {
        explicit ToRules(MacroRecordRules& r) : rules(r) { }
        void ListEditBegin() override { rules.OnListEditBegin(); }
        void ListItemEdited(uintptr_t, intptr_t) override { }
        void ListItemChanged(int newIndex, const std::u16string& oldText) override { rules.OnListItemChanged(newIndex, oldText); }
        MacroRecordRules& rules;
    } parent(m_rules);
    // An empty name and the name of the other macro are each refused. The rows, the selection and
    // both records stay as they were.
    for (const std::u16string& typed : {std::u16string(u""), std::u16string(u"b")}) {
        m_rules.names().SetCurSel(0);
        ASSERT_TRUE(m_rules.names().BeginEdit(parent));
        m_rules.names().EndEdit(true, typed, parent);
        EXPECT_EQ(NameRows(), (Rows {u"a", u"b"}));
        EXPECT_EQ(m_rules.names().selection(), 0);
        EXPECT_EQ(Record(0).name(), u"a");
        EXPECT_EQ(Record(1).name(), u"b");
    }
    // One notice for each refused rename, in the order they were tried.
    EXPECT_EQ(m_host.notices, (std::vector<MacroNotice> {MacroNotice::EmptyName, MacroNotice::DuplicateName}));
    // The table never ends early.
    EXPECT_EQ(m_rules.working().macroCount(), 2u);
}

TEST_F(MacroRecordRulesTest, ButtonsLightUnderThePointerAndTheBackgroundDragsTheWindow)
{
    Open();
    // Over a button the move reports false, so no drag, and the button is lit with state 1.
    EXPECT_FALSE(m_rules.OnMouseMove(300, 110)); // record button
    EXPECT_EQ(m_rules.hoverButton(), MacroButton::Record);
    EXPECT_EQ(m_rules.buttonState(MacroButton::Record), 1);
    EXPECT_FALSE(m_rules.OnMouseMove(30, 380)); // new
    EXPECT_EQ(m_rules.buttonState(MacroButton::Record), 0);
    EXPECT_EQ(m_rules.buttonState(MacroButton::New), 1);
    // The move that leaves a button reports false and clears its light. Only a later move over the
    // background reports true.
    EXPECT_FALSE(m_rules.OnMouseMove(5, 5)); // leaves
    EXPECT_EQ(m_rules.buttonState(MacroButton::New), 0);
    EXPECT_TRUE(m_rules.OnMouseMove(6, 5)); // still the background
    // Edges count as inside.
    EXPECT_EQ(MacroRecordRules::ButtonAt(397, 424), MacroButton::Cancel);
    EXPECT_EQ(MacroRecordRules::ButtonAt(398, 424), MacroButton::None);
    // Releasing the left button over Cancel ends the dialog with Cancel.
    EXPECT_EQ(m_rules.OnLeftButtonUp(350, 410), MacroDialogEnd::Cancel);
}
