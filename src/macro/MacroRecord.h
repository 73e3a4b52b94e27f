#pragma once

#include "config/DeviceConfig.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace varkel {

inline constexpr std::size_t kEventArraySize = 190;

// The PC-side record of one macro, the same bytes in memory and in
// MacroDefine.bin. An empty name marks a free record.
class MacroRecord {
public:
    static constexpr std::size_t kSize = 894;
    static constexpr std::size_t kNameUnits = 255;     // UTF-16 units including the terminator
    static constexpr std::size_t kNameCharacters = 254; // the longest name kept
    static constexpr uint8_t kFlagRecordDelays = 0x01;

    enum Offset : std::size_t {
        kName = 0,
        kLoopCount = 510, // little-endian
        kFlags = 512,
        kDeviceEvents = 513,
        kDisplayEvents = 703,
        kPad = 893,
    };
    static_assert(kName + 2 * kNameUnits == kLoopCount);
    static_assert(kDeviceEvents + kEventArraySize == kDisplayEvents);
    static_assert(kDisplayEvents + kEventArraySize == kPad);
    static_assert(kPad + 1 == kSize);

    MacroRecord() { m_bytes.fill(0); }

    std::span<uint8_t, kSize> bytes() { return m_bytes; }
    std::span<const uint8_t, kSize> bytes() const { return m_bytes; }

    bool isFree() const { return m_bytes[kName] == 0 && m_bytes[kName + 1] == 0; }

    // The name up to its terminator, at most 254 characters even when the
    // stored units carry no terminator.
    std::u16string name() const;
    // Stores the name with zeros after it. Longer names are cut at 254
    // characters (one less when that would split a surrogate pair).
    void setName(std::u16string_view name);

    uint16_t loopCount() const;
    void setLoopCount(uint16_t count);
    uint8_t flags() const { return m_bytes[kFlags]; }
    void setFlags(uint8_t flags) { m_bytes[kFlags] = flags; }

    std::span<uint8_t, kEventArraySize> deviceEvents() { return std::span(m_bytes).subspan<kDeviceEvents, kEventArraySize>(); }
    std::span<const uint8_t, kEventArraySize> deviceEvents() const { return std::span(m_bytes).subspan<kDeviceEvents, kEventArraySize>(); }
    std::span<uint8_t, kEventArraySize> displayEvents() { return std::span(m_bytes).subspan<kDisplayEvents, kEventArraySize>(); }
    std::span<const uint8_t, kEventArraySize> displayEvents() const { return std::span(m_bytes).subspan<kDisplayEvents, kEventArraySize>(); }

    bool operator==(const MacroRecord&) const = default;

private:
    std::array<uint8_t, kSize> m_bytes;
};

// The macro table: 190 records, used ones contiguous from index 0; the index
// of a macro is its number and its slot. There is a saved and a working copy.
inline constexpr std::size_t kMacroTableRecords = 190;
inline constexpr std::size_t kMacroTableSize = kMacroTableRecords * MacroRecord::kSize;
static_assert(kMacroTableSize == 169860);
using MacroTable = std::array<MacroRecord, kMacroTableRecords>;

// The device form of one macro in DeviceConfig's macroSlots: the loop count
// big-endian, then the device array byte for byte. No terminator.
namespace macroslot {
inline constexpr std::size_t kLoopHigh = 0;
inline constexpr std::size_t kLoopLow = 1;
inline constexpr std::size_t kEvents = 2;
static_assert(kEvents + kEventArraySize == layout::kMacroSlotSize);
} // namespace macroslot
using MacroSlot = std::span<uint8_t, layout::kMacroSlotSize>;

void EncodeMacroSlot(const MacroRecord& record, MacroSlot slot);

// Number of macros that get a slot: the named records from index 0 up to the
// first free one, at most 32. Later named records get no slot.
std::size_t SlottedMacroCount(const MacroTable& table);

// Rewrites slot m for each macro that gets one; the slots after them keep
// what they held. Returns the number of slots written.
std::size_t BuildMacroSlots(const MacroTable& table, DeviceConfig& working);

// The names of the macros that get a slot, in index order: what a key can be
// given, the list index being the macro number.
std::vector<std::u16string> MacroNames(const MacroTable& table);

} // namespace varkel
