#pragma once

#include "config/DeviceConfig.h"

#include <array>
#include <cstdint>

namespace varkel {

// The 4 bytes the keyboard executes for one key-map slot; byte 0 is the type.
using KeyMapEntry = std::array<uint8_t, 4>;

enum class EntryType : uint8_t {
    Keys = 0x00,     // keyboard-page usages in bytes 1..3, 0 = none
    Consumer = 0x03, // consumer-page usage, little-endian in bytes 2..3
    Macro = 0x04,    // byte 1 = 1, byte 2 = macro slot
    PcAction = layout::kPcActionEntryType, // byte 2 = the key's identifier, reported to the PC
};

constexpr KeyMapEntry KeysEntry(uint8_t first, uint8_t second, uint8_t third)
{
    return {static_cast<uint8_t>(EntryType::Keys), first, second, third};
}

// A single key sits in byte 2, the bytes around it stay empty.
constexpr KeyMapEntry SingleKeyEntry(uint8_t usage) { return KeysEntry(0, usage, 0); }

constexpr KeyMapEntry ConsumerEntry(uint16_t usage)
{
    return {static_cast<uint8_t>(EntryType::Consumer), 0, static_cast<uint8_t>(usage & 0xFF), static_cast<uint8_t>(usage >> 8)};
}

constexpr KeyMapEntry MacroEntry(uint8_t macroNumber) { return {static_cast<uint8_t>(EntryType::Macro), 1, macroNumber, 0}; }

constexpr KeyMapEntry PcActionEntry(uint8_t identifier) { return {static_cast<uint8_t>(EntryType::PcAction), 0, identifier, 0}; }

// The four media keys (volume down, volume up, play/pause, media): their
// usage byte is the low byte of a consumer usage, not a keyboard key.
constexpr bool IsMediaKey(uint8_t virtualKey)
{
    return virtualKey == 0xAE || virtualKey == 0xAF || virtualKey == 0xB3 || virtualKey == 0xB5;
}

// The entry for one chosen key given its usage from the key code table. The
// four media keys carry the low byte of a consumer usage there, so they get
// the consumer form; every other usage is a plain keyboard key.
KeyMapEntry EntryForSingleUsage(uint8_t usage);

// What "初始值" restores for key position k (0..107): the key's own key, with
// the media keys 16..19 in their consumer form.
KeyMapEntry InitialEntry(int keyPosition);

KeyMapEntry EntryOfSlot(const DeviceConfig& config, int slot);
void SetEntryOfSlot(DeviceConfig& config, int slot, const KeyMapEntry& entry);

} // namespace varkel
