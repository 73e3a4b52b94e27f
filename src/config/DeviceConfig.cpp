/*
 * Gives typed views into a DeviceConfig's byte image and the table of sections it is written in.
 * Key map entries and macro records are fixed-size spans at slot times entry size, and key enable
 * bits are read and set through BitOfSlot. The Win lock value is kept in step with bit 0 of enable
 * byte 1 in both directions. Sections lists each field with its kind, index and a byte value, and
 * SectionDiffers and CopySection compare or copy one section between two images.
 */
#include "config/DeviceConfig.h"

#include "config/KeyLayout.h"

#include <algorithm>
#include <cassert>

namespace varkel {

std::span<uint8_t, layout::kEntrySize> DeviceConfig::keyMapEntry(int slot)
{
    assert(slot >= 0 && slot < static_cast<int>(layout::kKeyMapSlots));
    // Slot 3 starts at 3 * kEntrySize; the bound is checked only by assert, so builds with NDEBUG
    // do not check it.
    return keyMap().subspan(slot * layout::kEntrySize).first<layout::kEntrySize>();
}

std::span<const uint8_t, layout::kEntrySize> DeviceConfig::keyMapEntry(int slot) const
{
    assert(slot >= 0 && slot < static_cast<int>(layout::kKeyMapSlots));
    return keyMap().subspan(slot * layout::kEntrySize).first<layout::kEntrySize>();
}

std::span<uint8_t, layout::kMacroSlotSize> DeviceConfig::macroSlot(int record)
{
    assert(record >= 0 && record < static_cast<int>(layout::kMacroSlotCount));
    // Record m starts m * kMacroSlotSize bytes into macroSlots, under the same assert-only bound.
    return field(layout::macroSlots).subspan(record * layout::kMacroSlotSize).first<layout::kMacroSlotSize>();
}

std::span<const uint8_t, layout::kMacroSlotSize> DeviceConfig::macroSlot(int record) const
{
    assert(record >= 0 && record < static_cast<int>(layout::kMacroSlotCount));
    return field(layout::macroSlots).subspan(record * layout::kMacroSlotSize).first<layout::kMacroSlotSize>();
}

bool DeviceConfig::slotEnabled(int slot) const
{
    // Slots beyond the enable-bit range have no bit and always read as enabled.
    if (slot < 0 || slot >= static_cast<int>(layout::kSlotsWithEnableBit))
        return true;
    auto bit = BitOfSlot(slot);
    return (keyEnableBits()[bit.byteIndex] & bit.mask) != 0;
}

void DeviceConfig::setSlotEnabled(int slot, bool enabled)
{
    // Setting a slot outside that range changes nothing.
    if (slot < 0 || slot >= static_cast<int>(layout::kSlotsWithEnableBit))
        return;
    auto bit = BitOfSlot(slot);
    auto& byte = keyEnableBits()[bit.byteIndex];
    byte = enabled ? static_cast<uint8_t>(byte | bit.mask) : static_cast<uint8_t>(byte & ~bit.mask);
}

bool DeviceConfig::keyEnabled(int keyPosition) const { return slotEnabled(SlotOfKey(keyPosition)); }

void DeviceConfig::setKeyEnabled(int keyPosition, bool enabled) { setSlotEnabled(SlotOfKey(keyPosition), enabled); }

void DeviceConfig::foldWinLockIntoEnableBits()
{
    auto& byte1 = keyEnableBits()[1];
    // Win lock 1 clears bit 0 and keeps only bits 1 to 5 (mask 0x3E); any other value sets bit 0
    // and leaves the rest as they are.
    byte1 = winLock() == 1 ? static_cast<uint8_t>(byte1 & 0x3E) : static_cast<uint8_t>(byte1 | 0x01);
}

void DeviceConfig::storeReceivedEnableBits(std::span<const uint8_t, layout::keyEnableBits.size> bits)
{
    std::ranges::copy(bits, keyEnableBits().begin());
    // The reverse of the fold: a clear bit 0 in byte 1 means Win lock 1, and a set bit means 0.
    setWinLock((bits[1] & 0x01) == 0 ? 1 : 0);
}

const std::array<Section, kSectionCount>& Sections()
{
    // Built once, on first use; the table and its order are then fixed.
    static const auto sections = [] {
        std::array<Section, kSectionCount> list {{
            {SectionKind::Lighting, 0, layout::lighting, 0x08},
            {SectionKind::GameMode, 0, layout::gameMode, 0x09},
            {SectionKind::ReportRate, 0, layout::reportRate, 0x01},
            {SectionKind::ResponseTime, 0, layout::responseTime, 0x04},
            {SectionKind::KeyMap, 0, layout::keyMap, 0x0D},
            {SectionKind::KeyEnableBits, 0, layout::keyEnableBits, 0x0E},
        }};
        for (int m = 0; m < static_cast<int>(layout::kMacroSlotCount); ++m) {
            Field record {layout::macroSlots.offset + m * layout::kMacroSlotSize, layout::kMacroSlotSize};
            // The six fixed sections take indices 0 to 5, so macro record m sits at 6 + m, each
            // covering its own kMacroSlotSize bytes of macroSlots.
            list[6 + m] = {SectionKind::MacroRecord, m, record, 0x11};
        }
        return list;
    }();
    return sections;
}

bool SectionDiffers(const DeviceConfig& working, const DeviceConfig& shadow, const Section& section)
{
    // Compares only this section's bytes, byte for byte, so a change elsewhere in the image does
    // not count.
    return !std::ranges::equal(working.field(section.field), shadow.field(section.field));
}

void CopySection(const DeviceConfig& from, DeviceConfig& to, const Section& section)
{
    std::ranges::copy(from.field(section.field), to.field(section.field).begin());
}

} // namespace varkel
