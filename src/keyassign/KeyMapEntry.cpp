/*
 * Builds the four-byte entries the keyboard executes from a usage or a key position, and copies
 * entries to and from a slot of a DeviceConfig image.
 */
#include "keyassign/KeyMapEntry.h"

#include "config/DeviceConfig.h"
#include "config/KeyLayout.h"

#include <algorithm>

namespace varkel {

KeyMapEntry EntryForSingleUsage(uint8_t usage)
{
    switch (usage) {
    // 0x83 gets back its high byte as consumer 0x0183; the other three media usages have a zero
    // high byte, so 0xE9 gives {03 00 E9 00}.
    case 0x83: // media player, consumer 0x0183
        return ConsumerEntry(0x0183);
    case 0xCD: // play/pause
    case 0xE9: // volume up
    case 0xEA: // volume down
        return ConsumerEntry(usage);
    default:
        return SingleKeyEntry(usage);
    }
}

KeyMapEntry InitialEntry(int keyPosition) { return EntryForSingleUsage(UsageOf(keyVirtualKey(keyPosition))); }

KeyMapEntry EntryOfSlot(const DeviceConfig& config, int slot)
{
    KeyMapEntry entry;
    std::ranges::copy(config.keyMapEntry(slot), entry.begin());
    return entry;
}

void SetEntryOfSlot(DeviceConfig& config, int slot, const KeyMapEntry& entry)
{
    std::ranges::copy(entry, config.keyMapEntry(slot).begin());
}

} // namespace varkel
