#include "macro/MacroTableEdit.h"

#include "config/KeyLayout.h"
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
    for (std::size_t n = 0; n < newNumber.size(); ++n)
        if (newNumber[n] != kNoMacro && newNumber[n] != static_cast<int>(n))
            return true;
    return false;
}

WorkingMacroTable::WorkingMacroTable(const MacroTable& saved)
    : m_table(saved)
    , m_savedCount(SlottedMacroCount(saved))
{
    const std::size_t count = m_savedCount;
    for (std::size_t i = 0; i < m_origin.size(); ++i)
        m_origin[i] = i < count ? static_cast<int16_t>(i) : kNew;
}

std::size_t WorkingMacroTable::macroCount() const
{
    const auto firstFree = std::ranges::find_if(m_table, [](const MacroRecord& r) { return r.isFree(); });
    return static_cast<std::size_t>(firstFree - m_table.begin());
}

void WorkingMacroTable::InsertRecord(std::size_t at, const MacroRecord& record)
{
    if (at >= m_table.size())
        return;
    std::move_backward(m_table.begin() + static_cast<std::ptrdiff_t>(at), m_table.end() - 1, m_table.end());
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
    m_table.back() = MacroRecord();
    m_origin.back() = kNew;
}

void WorkingMacroTable::MoveRecord(std::size_t from, std::size_t to)
{
    if (from >= m_table.size() || to >= m_table.size() || from == to)
        return;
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
    const std::size_t count = std::min(macroCount(), layout::kMacroSlotCount);
    for (std::size_t i = 0; i < count; ++i)
        if (m_origin[i] >= 0 && static_cast<std::size_t>(m_origin[i]) < result.newNumber.size())
            result.newNumber[static_cast<std::size_t>(m_origin[i])] = static_cast<int>(i);
    return result;
}

int FollowMacroRenumbering(const MacroRenumbering& renumbering, DeviceConfig& working, KeyAssignmentTable& records,
                           std::span<uint8_t> keyChanged)
{
    int reset = 0;
    std::array<uint8_t, kKeyChangedCount> marks {};
    std::ranges::copy(keyChanged.first(std::min(keyChanged.size(), marks.size())), marks.begin());
    for (int k = 0; k < kKeyPositions; ++k) {
        const int slot = SlotOfKey(k);
        const KeyMapEntry entry = EntryOfSlot(working, slot);
        if (entry[0] != static_cast<uint8_t>(EntryType::Macro) || entry[2] >= renumbering.newNumber.size())
            continue;
        const int now = renumbering.newNumber[entry[2]];
        if (now == MacroRenumbering::kNoMacro || now == entry[2])
            continue;
        if (now >= 0) {
            const KeyMapEntry moved = MacroEntry(static_cast<uint8_t>(now));
            SetEntryOfSlot(working, slot, moved);
            KeyAssignment& record = records[static_cast<std::size_t>(k)];
            if (record.category() == static_cast<uint8_t>(KeyCategory::Macro))
                std::ranges::copy(moved, record.values().begin());
            continue;
        }
        KeyEditResult restore;
        restore.keyPosition = static_cast<uint8_t>(k);
        restore.category = KeyCategory::Reset;
        const ApplyStatus status = ApplyKeyAssignment(restore, {working, records, marks}, NoMacros());
        if (status == ApplyStatus::Applied) {
            marks[static_cast<std::size_t>(k)] = 0;
            ++reset;
        }
    }
    std::ranges::copy(std::span(marks).first(std::min(keyChanged.size(), marks.size())), keyChanged.begin());
    return reset;
}

void ClearUnusedMacroSlots(const MacroTable& table, DeviceConfig& working)
{
    for (std::size_t m = SlottedMacroCount(table); m < layout::kMacroSlotCount; ++m)
        std::ranges::fill(working.macroSlot(static_cast<int>(m)), 0);
}

} // namespace varkel
