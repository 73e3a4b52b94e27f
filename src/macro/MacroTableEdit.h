#pragma once

#include "config/DeviceConfig.h"
#include "config/KeyAssignment.h"
#include "macro/MacroRecord.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace varkel {

// Where the macros of the saved table went in an edited table, by their old
// number (the only numbers a key can play are the 32 slots).
struct MacroRenumbering {
    static constexpr int kDeleted = -1;  // the macro is gone
    static constexpr int kNoMacro = -2;  // no macro had this number
    std::array<int, layout::kMacroSlotCount> newNumber {};

    // Every macro keeps its number.
    static MacroRenumbering Identity(const MacroTable& saved);
    bool changesAnything() const;
    bool operator==(const MacroRenumbering&) const = default;
};

// A working copy of the macro table that remembers which saved record each
// of its records came from, so that keys can follow their macro when records
// are inserted, removed or moved.
class WorkingMacroTable {
public:
    WorkingMacroTable() { m_origin.fill(kNew); }
    explicit WorkingMacroTable(const MacroTable& saved);

    const MacroTable& table() const { return m_table; }
    MacroRecord& record(std::size_t index) { return m_table.at(index); }
    const MacroRecord& record(std::size_t index) const { return m_table.at(index); }
    // Named records from index 0 up to the first free one.
    std::size_t macroCount() const;

    // Records at..188 move one place down and the new record takes index at
    // (the last record drops off the end).
    void InsertRecord(std::size_t at, const MacroRecord& record);
    // Records at+1..189 move one place up; the last record becomes zero.
    void RemoveRecord(std::size_t at);
    // The record moves from one index to the other, those in between shift by
    // one place towards where it was.
    void MoveRecord(std::size_t from, std::size_t to);

    MacroRenumbering Renumbering() const;

private:
    static constexpr int16_t kNew = -1;
    MacroTable m_table;
    std::array<int16_t, kMacroTableRecords> m_origin {};
    std::size_t m_savedCount = 0; // macros of the saved table that had a slot
};

// Keys carry a macro by its number. After the table changed order, every key
// whose entry plays a macro of the saved table follows it to its new number
// (entry and record); a key whose macro was deleted, or moved past the last
// slot, gets its initial function back, its changed mark cleared and its
// enable bit set. Keys whose number had no macro are left as they are.
// Returns the number of keys that went back to their initial function.
int FollowMacroRenumbering(const MacroRenumbering& renumbering, DeviceConfig& working, KeyAssignmentTable& records,
                           std::span<uint8_t> keyChanged);

// The slots after the last macro that has one are zeroed, so that no stale
// events stay behind in them.
void ClearUnusedMacroSlots(const MacroTable& table, DeviceConfig& working);

} // namespace varkel
