#pragma once

#include "config/DeviceConfig.h"
#include "config/KeyAssignment.h"
#include "macro/MacroRecord.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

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

    // Puts the named records in name order (config/Text.h), keeping the
    // order of equal names: the order of the macro manager's sorted list.
    void SortByName();

    // The first named record with exactly this name.
    std::optional<std::size_t> Find(std::u16string_view name) const;

    MacroRenumbering Renumbering() const;

private:
    static constexpr int16_t kNew = -1;
    MacroTable m_table;
    std::array<int16_t, kMacroTableRecords> m_origin {};
    std::size_t m_savedCount = 0; // macros of the saved table that had a slot
};

// Edits by name, as the macro manager makes them and varkelctl offers them.
// Each keeps the named records contiguous and in name order.
enum class MacroEdit { Done, TableFull, EmptyName, NameTooLong, NameTaken, NoSuchMacro };
inline constexpr std::size_t kMaxMacros = layout::kMacroSlotCount;

// The name "新建" gives: "宏指令_00n" for n up to 9, "宏指令_0n" from 10 on,
// the first n whose name is not taken. A window in another language gives its
// own word in place of "宏指令_".
inline constexpr std::u16string_view kNewMacroNamePrefix = u"宏指令_";
std::u16string NewMacroName(const std::function<bool(std::u16string_view)>& taken,
                            std::u16string_view prefix = kNewMacroNamePrefix);
// A new empty macro (loop count 1) at its place in name order; at receives its index.
MacroEdit AddMacro(WorkingMacroTable& table, std::u16string_view name, std::size_t* at = nullptr);
MacroEdit DeleteMacro(WorkingMacroTable& table, std::u16string_view name);
// The record moves to the place of its new name; at receives its new index.
MacroEdit RenameMacro(WorkingMacroTable& table, std::u16string_view from, std::u16string_view to,
                      std::size_t* at = nullptr);
// Where a name goes among the named records: after every one that does not
// sort after it.
std::size_t SortedPosition(const WorkingMacroTable& table, std::u16string_view name);

// Keys carry a macro by its number. After the table changed order, every key
// whose entry plays a macro of the saved table follows it to its new number
// (entry and record); a key whose macro was deleted, or moved past the last
// slot, gets its initial function back, its changed mark cleared and its
// enable bit set. Keys whose number had no macro are left as they are.
// Returns the number of keys that went back to their initial function.
int FollowMacroRenumbering(const MacroRenumbering& renumbering, DeviceConfig& working, KeyAssignmentTable& records,
                           std::span<uint8_t> keyChanged);

// A new saved table and where each macro of the old one went: what the macro
// manager hands over on OK and what a varkelctl macro command makes.
struct MacroTableChange {
    std::shared_ptr<const MacroTable> table;
    MacroRenumbering renumbering;
};
MacroTableChange ChangeOf(const WorkingMacroTable& working);

// The commit of a changed macro table into the saved table and the working
// images: the slots follow the change (CommitMacroSlots) and keys follow
// their macros. Returns the number of keys whose macro was deleted (they went
// back to their initial function). Writes no file: keymap.bin and then
// MacroDefine.bin are the caller's.
int CommitMacroTable(const MacroTableChange& change, MacroTable& saved, DeviceConfig& working,
                     KeyAssignmentTable& records, std::span<uint8_t> keyChanged);

// Writes into the working image only what the change from one table to the
// other asks for: slot m takes the new macro m when that macro is new there
// or encodes differently from the old one; a slot whose macro went away
// (the table now ends before it) is cleared. Every other slot keeps what it
// holds, so a table confirmed unchanged changes no slot, and a slot this
// tool never filled (another program's macro, the firmware's own) is kept.
// Returns the numbers of the slots written.
std::vector<int> CommitMacroSlots(const MacroTable& before, const MacroTable& after, DeviceConfig& working);

} // namespace varkel
