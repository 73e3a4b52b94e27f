/*
 * Edits a working copy of the macro table and carries the result into the saved table, the device
 * macro slots and the key assignments. WorkingMacroTable keeps beside each record the saved index
 * it came from, or kNew. It moves that origin in step with every insert, removal, move and sort,
 * so Renumbering can give each saved macro number its new number or mark it gone. The add and
 * rename functions place named records by SortsBefore. ChangeOf snapshots the working table with
 * its renumbering. CommitMacroTable then rewrites changed slots, replaces the saved table, and
 * moves or resets keys whose macro number changed or vanished.
 */
#include "macro/MacroTableEdit.h"

#include "config/KeyLayout.h"
#include "config/Text.h"
#include "keyassign/ApplyKeyAssignment.h"
#include "keyassign/KeyEditResult.h"
#include "keyassign/KeyMapEntry.h"

#include <algorithm>

namespace varkel {

namespace {

// The reset below never looks at macros.
class NoMacros final : public MacroSlotSource {
public:
    int NamedMacroCount() const override { return 0; }
    void BuildMacroSlots(DeviceConfig&) const override { }
};

} // namespace

// Saved macros keep their own numbers; numbers past the slotted count map to no macro.
MacroRenumbering MacroRenumbering::Identity(const MacroTable& saved)
{
    MacroRenumbering identity;
    const std::size_t count = SlottedMacroCount(saved);
    for (std::size_t n = 0; n < identity.newNumber.size(); ++n)
        identity.newNumber[n] = n < count ? static_cast<int>(n) : kNoMacro;
    return identity;
}

bool MacroRenumbering::changesAnything() const
{
    // kNoMacro entries are numbers no saved macro had, so they never count as a change.
    for (std::size_t n = 0; n < newNumber.size(); ++n)
        if (newNumber[n] != kNoMacro && newNumber[n] != static_cast<int>(n))
            return true;
    return false;
}

WorkingMacroTable::WorkingMacroTable(const MacroTable& saved)
    : m_table(saved)
    , m_savedCount(SlottedMacroCount(saved))
{
    // m_origin[i] is the saved index of working record i, or kNew for a record added since.
    const std::size_t count = m_savedCount;
    for (std::size_t i = 0; i < m_origin.size(); ++i)
        m_origin[i] = i < count ? static_cast<int16_t>(i) : kNew;
}

std::size_t WorkingMacroTable::macroCount() const
{
    // A table with no free record gives 190.
    const auto firstFree = std::ranges::find_if(m_table, [](const MacroRecord& r) { return r.isFree(); });
    return static_cast<std::size_t>(firstFree - m_table.begin());
}

void WorkingMacroTable::InsertRecord(std::size_t at, const MacroRecord& record)
{
    // To make room the last record and its origin drop off; an index at or past the end does
    // nothing.
    if (at >= m_table.size())
        return;
    std::move_backward(m_table.begin() + static_cast<std::ptrdiff_t>(at), m_table.end() - 1, m_table.end());
    // Origins move with the records, so Renumbering can still find each saved macro.
    std::move_backward(m_origin.begin() + static_cast<std::ptrdiff_t>(at), m_origin.end() - 1, m_origin.end());
    m_table[at] = record;
    m_origin[at] = kNew;
}

void WorkingMacroTable::RemoveRecord(std::size_t at)
{
    if (at >= m_table.size())
        return;
    std::move(m_table.begin() + static_cast<std::ptrdiff_t>(at) + 1, m_table.end(), m_table.begin() + static_cast<std::ptrdiff_t>(at));
    std::move(m_origin.begin() + static_cast<std::ptrdiff_t>(at) + 1, m_origin.end(), m_origin.begin() + static_cast<std::ptrdiff_t>(at));
    // The freed last record is all zero, so it reads as free.
    m_table.back() = MacroRecord();
    m_origin.back() = kNew;
}

void WorkingMacroTable::MoveRecord(std::size_t from, std::size_t to)
{
    if (from >= m_table.size() || to >= m_table.size() || from == to)
        return;
    // Example: from 1 to 3 turns a b c d into a c d b; from 3 to 1 turns it into a d b c.
    const auto rotate = [&](auto& array) {
        auto first = array.begin();
        if (from < to)
            std::rotate(first + static_cast<std::ptrdiff_t>(from), first + static_cast<std::ptrdiff_t>(from) + 1,
                        first + static_cast<std::ptrdiff_t>(to) + 1);
        else
            std::rotate(first + static_cast<std::ptrdiff_t>(to), first + static_cast<std::ptrdiff_t>(from),
                        first + static_cast<std::ptrdiff_t>(from) + 1);
    };
    rotate(m_table);
    rotate(m_origin);
}

MacroRenumbering WorkingMacroTable::Renumbering() const
{
    MacroRenumbering result;
    result.newNumber.fill(MacroRenumbering::kNoMacro);
    // Every saved macro counts as deleted until it is found.
    for (std::size_t n = 0; n < std::min(m_savedCount, result.newNumber.size()); ++n)
        result.newNumber[n] = MacroRenumbering::kDeleted;
    // Saved macros now at index 32 or later stay deleted because they get no slot; new records are
    // skipped by the origin check.
    const std::size_t count = std::min(macroCount(), layout::kMacroSlotCount);
    for (std::size_t i = 0; i < count; ++i)
        if (m_origin[i] >= 0 && static_cast<std::size_t>(m_origin[i]) < result.newNumber.size())
            result.newNumber[static_cast<std::size_t>(m_origin[i])] = static_cast<int>(i);
    return result;
}

void WorkingMacroTable::SortByName()
{
    const std::size_t count = macroCount();
    // Sorting indices and copying afterwards keeps each record paired with its origin; stable_sort
    // keeps equal names in their current order.
    std::array<std::size_t, kMacroTableRecords> order {};
    for (std::size_t i = 0; i < count; ++i)
        order[i] = i;
    std::stable_sort(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(count), [&](std::size_t a, std::size_t b) {
        return SortsBefore(m_table[a].name(), m_table[b].name());
    });
    // Records from count on are copied unchanged.
    MacroTable sorted = m_table;
    std::array<int16_t, kMacroTableRecords> origin = m_origin;
    for (std::size_t i = 0; i < count; ++i) {
        sorted[i] = m_table[order[i]];
        origin[i] = m_origin[order[i]];
    }
    m_table = sorted;
    m_origin = origin;
}

std::optional<std::size_t> WorkingMacroTable::Find(std::u16string_view name) const
{
    // Only used records are searched, and names must match unit for unit.
    for (std::size_t i = 0, count = macroCount(); i < count; ++i)
        if (m_table[i].name() == name)
            return i;
    return std::nullopt;
}

std::u16string NewMacroName(const std::function<bool(std::u16string_view)>& taken, std::u16string_view prefix)
{
    for (unsigned n = 1;; ++n) {
        const std::string digits = std::to_string(n);
        // Example: prefix M gives M001 through M009, then M010; the first name that taken rejects
        // is returned.
        const std::u16string name = std::u16string(prefix) + (n <= 9 ? u"00" : u"0") + std::u16string(digits.begin(), digits.end());
        if (!taken(name))
            return name;
    }
}

std::size_t SortedPosition(const WorkingMacroTable& table, std::u16string_view name)
{
    std::size_t at = 0;
    // The new name goes before the first name it sorts before, so it follows any equal names; past
    // all of them the result is the count.
    for (std::size_t count = table.macroCount(); at < count; ++at)
        if (SortsBefore(name, table.record(at).name()))
            break;
    return at;
}

namespace {

MacroEdit CheckName(const WorkingMacroTable& table, std::u16string_view name)
{
    // The length limit is counted in UTF-16 units.
    if (name.empty())
        return MacroEdit::EmptyName;
    if (name.size() > MacroRecord::kNameCharacters)
        return MacroEdit::NameTooLong;
    if (table.Find(name))
        return MacroEdit::NameTaken;
    return MacroEdit::Done;
}

} // namespace

MacroEdit AddMacro(WorkingMacroTable& table, std::u16string_view name, std::size_t* at)
{
    // A full table is refused before the name is checked.
    if (table.macroCount() >= kMaxMacros)
        return MacroEdit::TableFull;
    if (const MacroEdit refused = CheckName(table, name); refused != MacroEdit::Done)
        return refused;
    const std::size_t index = SortedPosition(table, name);
    MacroRecord record;
    record.setName(name);
    // A new macro starts with loop count 1 and no events.
    record.setLoopCount(1);
    table.InsertRecord(index, record);
    if (at)
        *at = index;
    return MacroEdit::Done;
}

MacroEdit DeleteMacro(WorkingMacroTable& table, std::u16string_view name)
{
    const auto found = table.Find(name);
    if (!found)
        return MacroEdit::NoSuchMacro;
    // Records after it move up one place, so their numbers change; Renumbering reports that.
    table.RemoveRecord(*found);
    return MacroEdit::Done;
}

MacroEdit RenameMacro(WorkingMacroTable& table, std::u16string_view from, std::u16string_view to, std::size_t* at)
{
    const auto found = table.Find(from);
    if (!found)
        return MacroEdit::NoSuchMacro;
    // Renaming to the same name succeeds without the taken check, which would find the macro
    // itself.
    if (from == to) {
        if (at)
            *at = *found;
        return MacroEdit::Done;
    }
    if (const MacroEdit refused = CheckName(table, to); refused != MacroEdit::Done)
        return refused;
    // Its place among the others, counted without it.
    MacroRecord renamed = table.record(*found);
    renamed.setName(to);
    std::size_t index = 0;
    // Example: names A C D with A renamed to E: A is skipped, and E sorts before neither C nor D,
    // so index is 2 and the record moves to the end.
    for (std::size_t i = 0, count = table.macroCount(); i < count; ++i) {
        if (i == *found)
            continue;
        if (SortsBefore(to, table.record(i).name()))
            break;
        ++index;
    }
    table.MoveRecord(*found, index);
    // The copy taken before the move is written at its new place, so the record keeps its loop
    // count and events.
    table.record(index) = renamed;
    if (at)
        *at = index;
    return MacroEdit::Done;
}

int FollowMacroRenumbering(const MacroRenumbering& renumbering, DeviceConfig& working, KeyAssignmentTable& records,
                           std::span<uint8_t> keyChanged)
{
    int reset = 0;
    std::array<uint8_t, kKeyChangedCount> marks {};
    // Marks are worked on in a local array of kKeyChangedCount entries; a shorter keyChanged fills
    // only its part and gets only that part back.
    std::ranges::copy(keyChanged.first(std::min(keyChanged.size(), marks.size())), marks.begin());
    for (int k = 0; k < kKeyPositions; ++k) {
        const int slot = SlotOfKey(k);
        const KeyMapEntry entry = EntryOfSlot(working, slot);
        // Only macro entries whose number lies within the renumbering are followed.
        if (entry[0] != static_cast<uint8_t>(EntryType::Macro) || entry[2] >= renumbering.newNumber.size())
            continue;
        const int now = renumbering.newNumber[entry[2]];
        if (now == MacroRenumbering::kNoMacro || now == entry[2])
            continue;
        // A new number rewrites the key's entry, and also its record's values when that record is
        // in the macro category.
        if (now >= 0) {
            const KeyMapEntry moved = MacroEntry(static_cast<uint8_t>(now));
            SetEntryOfSlot(working, slot, moved);
            KeyAssignment& record = records[static_cast<std::size_t>(k)];
            if (record.category() == static_cast<uint8_t>(KeyCategory::Macro))
                std::ranges::copy(moved, record.values().begin());
            continue;
        }
        // Any other negative number means the macro is gone, so the key is reset through
        // ApplyKeyAssignment with NoMacros as the slot source.
        KeyEditResult restore;
        restore.keyPosition = static_cast<uint8_t>(k);
        restore.category = KeyCategory::Reset;
        const ApplyStatus status = ApplyKeyAssignment(restore, {working, records, marks}, NoMacros());
        if (status == ApplyStatus::Applied) {
            // A key that was reset counts as unchanged, so its mark is cleared.
            marks[static_cast<std::size_t>(k)] = 0;
            ++reset;
        }
    }
    std::ranges::copy(std::span(marks).first(std::min(keyChanged.size(), marks.size())), keyChanged.begin());
    return reset;
}

MacroTableChange ChangeOf(const WorkingMacroTable& working)
{
    // The table is copied into a shared snapshot, so later working edits leave the change as it
    // was.
    return {std::make_shared<const MacroTable>(working.table()), working.Renumbering()};
}

int CommitMacroTable(const MacroTableChange& change, MacroTable& saved, DeviceConfig& working,
                     KeyAssignmentTable& records, std::span<uint8_t> keyChanged)
{
    // A change without a table does nothing and resets no key.
    if (!change.table)
        return 0;
    (void)CommitMacroSlots(saved, *change.table, working);
    // Slots are compared against the old saved table first, so the saved table may only be
    // replaced afterwards.
    saved = *change.table;
    return FollowMacroRenumbering(change.renumbering, working, records, keyChanged);
}

std::vector<int> CommitMacroSlots(const MacroTable& before, const MacroTable& after, DeviceConfig& working)
{
    using SlotBytes = std::array<uint8_t, layout::kMacroSlotSize>;
    const std::size_t had = SlottedMacroCount(before);
    const std::size_t has = SlottedMacroCount(after);
    std::vector<int> written;
    // The loop runs to the larger count, so slots left behind by a shorter table are cleared too.
    for (std::size_t m = 0; m < std::max(had, has); ++m) {
        const MacroSlot slot = working.macroSlot(static_cast<int>(m));
        if (m >= has) {
            // The user deleted a macro: the last slot this table filled is free now.
            std::ranges::fill(slot, 0);
            written.push_back(static_cast<int>(m));
            continue;
        }
        SlotBytes now {};
        EncodeMacroSlot(after[m], now);
        // A slot whose encoded bytes are the same in both tables is left alone and not reported.
        if (m < had) {
            SlotBytes was {};
            EncodeMacroSlot(before[m], was);
            if (was == now)
                continue;
        }
        std::ranges::copy(now, slot.begin());
        written.push_back(static_cast<int>(m));
    }
    // The numbers of every slot cleared or rewritten, in ascending order.
    return written;
}

} // namespace varkel
