/*
 * Keeps the macro manager's rules apart from any widget. It holds a name-sorted working copy of
 * the macro table, the name and event list models, the selected macro's event arrays and the
 * recording, insertion, loop and delay flags. The dialog feeds it clicks, hook keys, list edits
 * and menu commands, and it calls back through MacroDialogHost to install or remove the hook, ask,
 * inform and repaint. Row i of the name list is kept paired with working record i, and Commit
 * writes the current arrays and options back to the selected record after each hook key and array
 * edit. Result compares the working table with the one opened to tell whether anything changed.
 */
#include "app/macros/MacroRecordRules.h"

#include "app/CaptureKeys.h"

#include <algorithm>
#include <string>

namespace varkel {

namespace {

// Any event row whose text contains this mark counts as a delay row.
constexpr std::u16string_view kDelayRowMark = u" ms";

// ASCII digits widened to UTF-16: 12 gives u"12".
std::u16string Decimal(unsigned value)
{
    const std::string digits = std::to_string(value);
    return std::u16string(digits.begin(), digits.end());
}

// Reads leading digits and stops at the first non-digit, never exceeding 100000, so long input
// cannot overflow. Example: "25x" gives 25, while "" and "x" give 0.
unsigned ReadDecimal(std::u16string_view text)
{
    unsigned value = 0;
    for (char16_t c : text) {
        if (c < u'0' || c > u'9')
            break;
        value = std::min(value * 10 + static_cast<unsigned>(c - u'0'), 100000u);
    }
    return value;
}

// press and release tell which halves a command inserts; a click sets both.
struct MouseInsertion {
    int command;
    uint8_t code;
    bool press;
    bool release;
};

constexpr MouseInsertion kMouseInsertions[] = {
    {macrocmd::kLeftPress, kMouseLeft, true, false},     {macrocmd::kLeftRelease, kMouseLeft, false, true},
    {macrocmd::kLeftClick, kMouseLeft, true, true},      {macrocmd::kRightPress, kMouseRight, true, false},
    {macrocmd::kRightRelease, kMouseRight, false, true}, {macrocmd::kRightClick, kMouseRight, true, true},
    {macrocmd::kMiddlePress, kMouseMiddle, true, false}, {macrocmd::kMiddleRelease, kMouseMiddle, false, true},
    {macrocmd::kMiddleClick, kMouseMiddle, true, true},
};

std::size_t Index(MacroButton button) { return static_cast<std::size_t>(button); }

} // namespace

MacroRecordRules::MacroRecordRules(MacroDialogHost& host)
    : m_host(host)
{
}

void MacroRecordRules::OnInitDialog(const MacroTable& saved, uint64_t ticksPerSecond)
{
    // At least 1, so the millisecond conversion never divides by zero.
    m_frequency = std::max<uint64_t>(1, ticksPerSecond);
    m_buttonStates.fill(0);
    m_szLastEvent.clear();
    m_bHookInstalled = m_bRecordDelays = m_bLoop = m_bRecording = m_bInsertMode = false;
    // Record i belongs to row i of the sorted name list: a table stored in
    // another order is put in the list's order first (keys follow on OK).
    m_working = WorkingMacroTable(saved);
    m_working.SortByName();
    // m_saved keeps the table as stored and m_opened the sorted copy, so Result can tell an
    // untouched table from an edited one.
    m_saved = std::make_shared<const MacroTable>(saved);
    m_opened = std::make_shared<const MacroTable>(m_working.table());
    m_listMacros.ResetContent();
    m_listEvents.ResetContent();
    for (std::size_t i = 0; i < m_working.macroCount(); ++i)
        m_listMacros.AddItem(m_working.record(i).name());
    // With names present the first is selected and shown; with none the event list stays empty.
    if (m_listMacros.count() > 0) {
        m_listMacros.SetCurSel(0);
        Show();
    }
}

// --- showing and committing ------------------------------------------------------

void MacroRecordRules::LoadCurrent(const MacroRecord& record)
{
    m_current = EventArraysOf(record);
    // Appending resumes at the end of the loaded events.
    m_iAppendPos = EndOffset(m_current);
}

void MacroRecordRules::RenderEvents()
{
    m_listEvents.ResetContent();
    for (const std::u16string& item : RenderMacroList(m_current))
        m_listEvents.AddItem(item);
    // Also clears the flag a refused delay edit set.
    m_renderPending = false;
}

void MacroRecordRules::Show()
{
    // An insertion belongs to the macro it was started on.
    EndInsertion();
    const int row = m_listMacros.selection();
    if (row < 0)
        return;
    m_listEvents.ResetContent();
    const MacroRecord& record = m_working.record(static_cast<std::size_t>(row));
    m_bRecordDelays = (record.flags() & MacroRecord::kFlagRecordDelays) != 0;
    // A stored count of 0 shows as 1, and looping counts as on only above 1: count 3 gives m_bLoop
    // true and text "3".
    const uint16_t loops = std::max<uint16_t>(record.loopCount(), 1);
    m_bLoop = loops > 1;
    m_loopText = Decimal(loops);
    LoadCurrent(record);
    RenderEvents();
    SetCheck(MacroButton::RecordDelays, m_bRecordDelays);
    SetCheck(MacroButton::Loop, m_bLoop);
}

uint16_t MacroRecordRules::LoopValue() const
{
    // "" or "0" gives 1; anything above kLongestLoop gives kLongestLoop.
    return static_cast<uint16_t>(std::clamp<unsigned>(ReadDecimal(m_loopText), 1, kLongestLoop));
}

// With looping off the stored count is 1; the flags keep only the record-delays bit.
void MacroRecordRules::Commit()
{
    const int row = m_listMacros.selection();
    if (row < 0)
        return;
    MacroRecord& record = m_working.record(static_cast<std::size_t>(row));
    record.setName(m_listMacros.text(row));
    record.setLoopCount(m_bLoop ? LoopValue() : 1);
    record.setFlags(m_bRecordDelays ? MacroRecord::kFlagRecordDelays : 0);
    StoreEventArrays(m_current, record);
}

// Copies each list name into the record of the same row, which depends on rows and records staying
// in one order.
void MacroRecordRules::OnTimer()
{
    for (int i = 0; i < m_listMacros.count(); ++i)
        m_working.record(static_cast<std::size_t>(i)).setName(m_listMacros.text(i));
}

void MacroRecordRules::SetCheck(MacroButton box, bool on)
{
    m_buttonStates[Index(box)] = on ? 1 : 0;
    m_host.RepaintButton(box);
}

bool MacroRecordRules::IsDelayRow(int row) const
{
    return row >= 0 && row < m_listEvents.count() && m_listEvents.text(row).find(kDelayRowMark) != std::u16string::npos;
}

// --- recording -------------------------------------------------------------------

void MacroRecordRules::StopHook()
{
    // Safe to call repeatedly; the host is asked only when a hook is counted as installed.
    if (m_bHookInstalled) {
        m_host.RemoveHook();
        m_bHookInstalled = false;
    }
}

void MacroRecordRules::EndInsertion()
{
    // The hook serves a recording or an insertion; with neither it goes.
    if (!m_bInsertMode)
        return;
    m_bInsertMode = false;
    if (!m_bRecording)
        StopHook();
}

void MacroRecordRules::OnKeyboardLost()
{
    m_bInsertMode = false;
    StopHook();
    if (m_bRecording) {
        m_bRecording = false;
        m_host.RepaintButton(MacroButton::Record);
    }
}

// Starting clears the selected macro's events both here and in its record, so a new recording
// replaces the old events.
void MacroRecordRules::ToggleRecording()
{
    const int row = m_listMacros.selection();
    if (row < 0) {
        m_host.Inform(MacroNotice::ChooseMacroToRecord);
        return;
    }
    m_bRecording = !m_bRecording;
    if (m_bRecording) {
        if (!m_bHookInstalled)
            m_bHookInstalled = m_host.InstallHook();
        m_current = EventArrays {};
        m_iAppendPos = 0;
        m_szLastEvent.clear();
        m_listEvents.ResetContent();
        MacroRecord& record = m_working.record(static_cast<std::size_t>(row));
        StoreEventArrays(EventArrays {}, record);
    } else {
        StopHook();
    }
    m_host.RepaintButton(MacroButton::Record);
}

void MacroRecordRules::OnHookKey(uint8_t virtualKey, KeyAction action, uint64_t stamp)
{
    if (virtualKey == kLeaveCaptureKey) {
        // Never recorded: it stops the recording as the button does, and
        // gives up an insertion that waits for its key.
        if (action == KeyAction::Press) {
            m_bInsertMode = false;
            StopRecordingForEdit();
            StopHook();
        }
        return;
    }
    // An insertion takes strokes at m_iInsertPos instead of appending.
    if (m_bInsertMode) {
        const auto position = static_cast<std::size_t>(m_iInsertPos);
        if (action == KeyAction::Release) {
            // The first release ends the mode and takes the hook with it.
            m_bInsertMode = false;
            StopHook();
        }
        if (InsertEvent(m_current, position, action, virtualKey)) {
            m_listEvents.InsertItem(m_iInsertPos, EventText(virtualKey, action));
            // A press moves the insertion point past itself, so the release that follows lands
            // after it.
            if (action == KeyAction::Press)
                ++m_iInsertPos;
        }
        // An insertion shifts the end of the arrays, so appending must resume from the new end.
        m_iAppendPos = EndOffset(m_current);
    } else if (m_bHookInstalled) {
        const std::u16string text = EventText(virtualKey, action);
        // A press equal to the last recorded text neither moves the delay clock nor is added; a
        // repeated release still moves the clock but is not added.
        const bool repeated = text == m_szLastEvent;
        uint64_t elapsed = 0;
        if (action == KeyAction::Release) {
            m_qpcNow = stamp;
            elapsed = m_qpcNow - m_qpcPrev;
            m_qpcPrev = m_qpcNow;
        } else if (m_listEvents.count() == 0) {
            m_qpcPrev = m_qpcNow = stamp;
        } else if (!repeated) {
            m_qpcNow = stamp;
            elapsed = m_qpcNow - m_qpcPrev;
            m_qpcPrev = m_qpcNow;
        }
        // Stamps that run backwards (a wrapped server clock) count as no delay.
        if (elapsed > (uint64_t {1} << 62))
            elapsed = 0;
        // With 1000 ticks per second, 250 ticks gives 250 × 1000000 / 1000 / 1000 = 250 ms, then
        // capped at kLongestDelay.
        const uint64_t milliseconds = elapsed * 1000000 / m_frequency / 1000;
        const auto delay = static_cast<uint32_t>(std::min<uint64_t>(milliseconds, macroevent::kLongestDelay));
        // Presses and releases have separate limits on the append position; strokes past them are
        // dropped.
        const std::size_t limit = action == KeyAction::Press ? kPressLimit : kReleaseLimit;
        if (!repeated && m_iAppendPos < limit)
            InsertMacroToList(virtualKey, action, delay);
    }
    Commit();
}

void MacroRecordRules::InsertMacroToList(uint8_t virtualKey, KeyAction action, uint32_t delayMilliseconds)
{
    // The first event of a list carries no delay; the others carry one only while delays are
    // recorded.
    const bool carriesDelay = m_bRecordDelays && m_listEvents.count() > 0;
    const std::optional<std::size_t> end =
        AppendEvent(m_current, action, virtualKey, carriesDelay ? std::optional(delayMilliseconds) : std::nullopt);
    if (!end)
        return; // no room, or a key the keyboard has no usage for
    // A delay row is shown only from kShownDelay upward, though a smaller delay is still stored
    // with the event.
    if (carriesDelay && delayMilliseconds >= macroevent::kShownDelay)
        m_listEvents.AddItem(DelayText(std::min<uint32_t>(delayMilliseconds, macroevent::kLongestDelay)));
    m_szLastEvent = EventText(virtualKey, action);
    m_listEvents.AddItem(m_szLastEvent);
    m_listEvents.SetCurSel(m_listEvents.count() - 1);
    m_iAppendPos = *end;
}

void MacroRecordRules::OnListEditBegin()
{
    // No RepaintButton here: the dialog repaints the Record area after calling this.
    m_bInsertMode = false;
    StopHook();
    m_bRecording = false;
}

// --- the context menu --------------------------------------------------------------

void MacroRecordRules::StopRecordingForEdit()
{
    // Editing the events while they are being recorded would leave the append
    // position inside or past them: the recording stops first.
    if (!m_bRecording)
        return;
    StopHook();
    m_bRecording = false;
    m_host.RepaintButton(MacroButton::Record);
}

void MacroRecordRules::AfterArrayChange()
{
    EndInsertion();
    m_iAppendPos = EndOffset(m_current);
    Commit();
}

void MacroRecordRules::OnCommand(int command)
{
    StopRecordingForEdit();
    switch (command) {
    case macrocmd::kEnterBefore:
    case macrocmd::kEnterAfter: StartInsertion(command); break;
    case macrocmd::kInsertDelay: InsertDelay(); break;
    case macrocmd::kDeleteRow: DeleteRow(); break;
    // Commands absent from kMouseInsertions are ignored there.
    default: InsertMouseButton(command); break;
    }
    m_iAppendPos = EndOffset(m_current);
}

void MacroRecordRules::StartInsertion(int command)
{
    const int s = m_listEvents.selection();
    if (s < 0)
        return;
    int position = 0;
    if (command == macrocmd::kEnterBefore) {
        if (s == 0)
            position = 0;
        else if (IsDelayRow(s))
            position = s;
        else if (IsDelayRow(s - 1))
            position = s - 1;
        else
            position = s;
    } else {
        if (s == m_listEvents.count() - 1)
            position = m_listEvents.count();
        else
            position = IsDelayRow(s) ? s + 2 : s + 1;
    }
    m_iInsertPos = position;
    m_bInsertMode = true;
    // An insertion can start while no recording holds the hook.
    if (!m_bHookInstalled)
        m_bHookInstalled = m_host.InstallHook();
}

void MacroRecordRules::InsertMouseButton(int command)
{
    const auto found = std::ranges::find(kMouseInsertions, command, &MouseInsertion::command);
    if (found == std::end(kMouseInsertions))
        return;
    const int s = m_listEvents.selection();
    if (m_listMacros.selection() < 0 || s < 0)
        return;
    // Insertion goes after the selected row, or past the key that follows a selected delay row.
    int position = IsDelayRow(s) ? s + 2 : s + 1;
    if (found->press) {
        if (InsertEvent(m_current, static_cast<std::size_t>(position), KeyAction::Press, found->code)) {
            m_listEvents.InsertItem(position, EventText(found->code, KeyAction::Press));
            ++position;
        } else if (found->release) {
            return; // a click whose press did not fit gets no lone release
        }
        // Each half is committed on its own, and the append end moves between them.
        AfterArrayChange();
    }
    if (found->release) {
        if (InsertEvent(m_current, static_cast<std::size_t>(position), KeyAction::Release, found->code))
            m_listEvents.InsertItem(position, EventText(found->code, KeyAction::Release));
        AfterArrayChange();
    }
}

void MacroRecordRules::InsertDelay()
{
    const int s = m_listEvents.selection();
    // Nothing happens on the last row; a selected delay row is edited in place instead.
    if (m_listMacros.selection() < 0 || s < 0 || s == m_listEvents.count() - 1)
        return;
    if (IsDelayRow(s)) {
        m_host.Inform(MacroNotice::EditCurrentDelay);
        return;
    }
    (void)SetDelayFifty(m_current, static_cast<std::size_t>(s + 1));
    AfterArrayChange();
    RenderEvents();
}

void MacroRecordRules::DeleteRow()
{
    const int s = m_listEvents.selection();
    if (m_listMacros.selection() < 0 || s < 0)
        return;
    (void)RemoveItem(m_current, static_cast<std::size_t>(s));
    AfterArrayChange();
    RenderEvents();
}

void MacroRecordRules::OnDelayEdited(int row, uint32_t delay)
{
    // A refused edit flags a rebuild from the arrays for after the list's edit ends; the record is
    // committed either way.
    if (row < 0 || !SetDelay(m_current, static_cast<std::size_t>(row), delay))
        m_renderPending = true; // the row keeps showing what the events hold
    AfterArrayChange();
}

// --- macros ------------------------------------------------------------------------

void MacroRecordRules::NewMacro()
{
    // At kMaxMacros names, New does nothing and says nothing.
    if (static_cast<std::size_t>(m_listMacros.count()) >= kMaxMacros)
        return;
    const std::u16string name = NewMacroName([&](std::u16string_view n) { return m_listMacros.FindStringExact(n) >= 0; },
                                             m_host.NewMacroNamePrefix());
    m_listMacros.AddItem(name);
    // The row is found after adding because AddItem need not put the name last, and the record is
    // inserted at that same row.
    const int row = m_listMacros.FindStringExact(name);
    m_listMacros.SetCurSel(row);
    MacroRecord record;
    record.setName(name);
    m_working.InsertRecord(static_cast<std::size_t>(row), record);
    m_listEvents.ResetContent();
    m_current = EventArrays {};
    m_iAppendPos = 0;
    m_szLastEvent.clear();
    m_bRecording = false;
    m_bRecordDelays = false;
    (void)OnLoopEditChanged(u"1");
    m_bInsertMode = false;
    StopHook();
    m_host.RepaintButton(MacroButton::Record);
    SetCheck(MacroButton::RecordDelays, false);
    m_bLoop = false;
    SetCheck(MacroButton::Loop, false);
}

void MacroRecordRules::DeleteMacro()
{
    // The question comes before the selection check, so "no macro chosen" is told only after a
    // confirmation.
    if (!m_host.ConfirmDelete())
        return;
    const int s = m_listMacros.selection();
    if (s < 0) {
        m_host.Inform(MacroNotice::ChooseMacroToDelete);
        return;
    }
    m_listMacros.DeleteItem(s);
    m_listEvents.ResetContent();
    m_working.RemoveRecord(static_cast<std::size_t>(s));
    m_current = EventArrays {};
    m_iAppendPos = 0;
    const int remaining = m_listMacros.count();
    if (remaining > 0) {
        // The row below moves up into the deleted place, or the new last row is chosen: deleting
        // row 4 of 5 selects row 3.
        m_listMacros.SetCurSel(std::min(s, remaining - 1));
        Show();
    }
    m_bInsertMode = false;
    StopHook();
    m_bRecording = false;
    m_host.RepaintButton(MacroButton::Record);
}

void MacroRecordRules::OnListItemChanged(int newIndex, const std::u16string& oldText)
{
    // Only renames of the name list move records; a delay edit of the event
    // list reports its change as well.
    if (!m_listMacros.editing() || newIndex < 0 || newIndex >= m_listMacros.count())
        return;
    const int oldIndex = m_listMacros.oldIndex();
    const std::u16string name = m_listMacros.text(newIndex);
    const bool empty = name.empty();
    bool taken = false;
    // Compares the new name with every other row.
    for (int i = 0; i < m_listMacros.count(); ++i)
        taken = taken || (i != newIndex && m_listMacros.text(i) == name);
    if (empty || taken) {
        // An empty name would end the table there, a second one would make
        // keys and lists ambiguous: the row gets its old name back.
        m_listMacros.DeleteItem(newIndex);
        // AddItem returns the row where the old name lands, which becomes the selection.
        m_listMacros.SetCurSel(m_listMacros.AddItem(oldText));
        m_host.Inform(empty ? MacroNotice::EmptyName : MacroNotice::DuplicateName);
        return;
    }
    // The rename moved the row in the list, so the record moves with it to keep rows and records
    // paired.
    m_working.MoveRecord(static_cast<std::size_t>(oldIndex), static_cast<std::size_t>(newIndex));
    m_working.record(static_cast<std::size_t>(newIndex)).setName(name);
}

std::u16string MacroRecordRules::OnLoopEditChanged(std::u16string_view text)
{
    // "007" stays as typed and stores 7; "" or "0" becomes "1".
    std::u16string shown = ReadDecimal(text) == 0 ? std::u16string(u"1") : std::u16string(text);
    m_loopText.swap(shown);
    const int row = m_listMacros.selection();
    if (row >= 0)
        m_working.record(static_cast<std::size_t>(row)).setLoopCount(LoopValue());
    return m_loopText;
}

// --- mouse -------------------------------------------------------------------------

MacroButton MacroRecordRules::ButtonAt(int x, int y)
{
    // Rectangles are checked in enum order and the first containing one wins.
    for (std::size_t i = 0; i < kButtonRects.size(); ++i)
        if (kButtonRects[i].contains(x, y))
            return static_cast<MacroButton>(i);
    return MacroButton::None;
}

bool MacroRecordRules::OnMouseMove(int x, int y)
{
    static constexpr MacroButton kHovering[] = {MacroButton::Record, MacroButton::New, MacroButton::Delete,
                                                MacroButton::Ok, MacroButton::Cancel};
    const MacroButton at = ButtonAt(x, y);
    // Returns true only for a second move in a row over no button.
    if (at == m_iHoverButton)
        return at == MacroButton::None; // dragged by the background
    m_iHoverButton = at;
    // The check boxes get no hover picture, but the hover button is still updated.
    if (at == MacroButton::RecordDelays || at == MacroButton::Loop)
        return false;
    // The button under the pointer lights up, the others go back to normal.
    for (MacroButton b : kHovering) {
        const int state = b == at ? 1 : 0;
        const bool changed = m_buttonStates[Index(b)] != state;
        m_buttonStates[Index(b)] = state;
        // The button under the pointer is repainted even when its state did not change.
        if (changed || b == at)
            m_host.RepaintButton(b);
    }
    return false;
}

MacroDialogEnd MacroRecordRules::OnLeftButtonUp(int x, int y)
{
    // The released-over button also becomes the hover button.
    m_iHoverButton = ButtonAt(x, y);
    return Click(m_iHoverButton);
}

MacroDialogEnd MacroRecordRules::Click(MacroButton button)
{
    switch (button) {
    case MacroButton::Record: ToggleRecording(); break;
    case MacroButton::RecordDelays:
        m_bRecordDelays = !m_bRecordDelays;
        SetCheck(MacroButton::RecordDelays, m_bRecordDelays);
        break;
    case MacroButton::Loop:
        m_bLoop = !m_bLoop;
        SetCheck(MacroButton::Loop, m_bLoop);
        // Turning looping off puts the text and the record's count back to 1.
        if (!m_bLoop)
            (void)OnLoopEditChanged(u"1");
        break;
    case MacroButton::New: NewMacro(); break;
    case MacroButton::Delete: DeleteMacro(); break;
    case MacroButton::Ok: {
        // Any hook still held goes before the dialog ends; with looping on, the loop count is
        // stored once more.
        StopHook();
        const int row = m_listMacros.selection();
        if (m_bLoop && row >= 0)
            m_working.record(static_cast<std::size_t>(row)).setLoopCount(LoopValue());
        return MacroDialogEnd::Ok;
    }
    case MacroButton::Cancel: return MacroDialogEnd::Cancel;
    case MacroButton::None: break;
    }
    return MacroDialogEnd::None;
}

MacroTableChange MacroRecordRules::Result() const
{
    // Looked at and confirmed: the table goes back as it came, even one that
    // was stored in another order, so that no file and no key changes.
    if (m_saved && m_working.table() == *m_opened)
        return {m_saved, MacroRenumbering::Identity(*m_saved)};
    // Otherwise the new table and the renumbering are derived from the working copy.
    return ChangeOf(m_working);
}

void MacroRecordRules::OnDestroy()
{
    m_bInsertMode = false;
    StopHook();
}

} // namespace varkel
