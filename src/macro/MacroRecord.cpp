/*
 * Reads and writes the fields of a macro record inside its byte array, and builds the device slots
 * and the name list from the used records at the front of the table.
 */
#include "macro/MacroRecord.h"

#include "config/Bytes.h"

#include <algorithm>

namespace varkel {

namespace {

bool IsHighSurrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }

// Where a name of this many units is cut: at 254, one earlier when the 254th
// unit would be the first half of a pair.
std::size_t KeptLength(std::u16string_view name)
{
    // Example: a 300-unit name whose unit at index 253 is a high surrogate keeps 253 units.
    if (name.size() <= MacroRecord::kNameCharacters)
        return name.size();
    return IsHighSurrogate(name[MacroRecord::kNameCharacters - 1]) ? MacroRecord::kNameCharacters - 1
                                                                     : MacroRecord::kNameCharacters;
}

} // namespace

std::u16string MacroRecord::name() const
{
    std::u16string name;
    for (std::size_t i = 0; i < kNameUnits; ++i) {
        // Units are little-endian; reading stops at the first 0 unit or after all 255 units.
        const char16_t unit = GetLe16(m_bytes, kName + 2 * i);
        if (unit == 0)
            break;
        name.push_back(unit);
    }
    // A stored name with no terminator is still cut to 254 units.
    name.resize(KeptLength(name));
    return name;
}

void MacroRecord::setName(std::u16string_view name)
{
    name = name.substr(0, KeptLength(name));
    // All 510 name bytes are zeroed first, so the kept name of at most 254 units always has a zero
    // unit after it.
    std::fill_n(m_bytes.begin() + kName, 2 * kNameUnits, 0);
    for (std::size_t i = 0; i < name.size(); ++i)
        PutLe16(m_bytes, kName + 2 * i, name[i]);
}

uint16_t MacroRecord::loopCount() const { return GetLe16(m_bytes, kLoopCount); }

void MacroRecord::setLoopCount(uint16_t count) { PutLe16(m_bytes, kLoopCount, count); }

void EncodeMacroSlot(const MacroRecord& record, MacroSlot slot)
{
    const uint16_t loops = record.loopCount();
    // The slot holds the loop count big-endian while the record holds it little-endian: 300
    // becomes 0x01 0x2C.
    slot[macroslot::kLoopHigh] = static_cast<uint8_t>(loops >> 8);
    slot[macroslot::kLoopLow] = static_cast<uint8_t>(loops & 0xFF);
    std::ranges::copy(record.deviceEvents(), slot.begin() + macroslot::kEvents);
}

std::size_t SlottedMacroCount(const MacroTable& table)
{
    std::size_t count = 0;
    // Counting stops at the first free record or at the slot count, whichever comes first.
    while (count < layout::kMacroSlotCount && !table[count].isFree())
        ++count;
    return count;
}

std::size_t BuildMacroSlots(const MacroTable& table, DeviceConfig& working)
{
    const std::size_t count = SlottedMacroCount(table);
    // Slots from count on are not touched.
    for (std::size_t m = 0; m < count; ++m)
        EncodeMacroSlot(table[m], working.macroSlot(static_cast<int>(m)));
    return count;
}

std::vector<std::u16string> MacroNames(const MacroTable& table)
{
    std::vector<std::u16string> names;
    const std::size_t count = SlottedMacroCount(table);
    names.reserve(count);
    for (std::size_t m = 0; m < count; ++m)
        names.push_back(table[m].name());
    return names;
}

} // namespace varkel
