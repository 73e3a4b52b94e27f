#pragma once

#include "macro/MacroRecord.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace varkel {

// The two event arrays of a macro. They have the same layout and differ only
// in the key byte of each event: the virtual-key code in the display array,
// the keyboard's usage code in the device array. Every operation below
// changes both in the same way.
//
// An event is 2 bytes (short form: byte 0 = release bit 7 | delay 0..126,
// then the key) or 4 bytes (long form: byte 0 = release bit 7 | 0x7F, the
// key, the delay 127..60000 big-endian). Events lie back to back from offset
// 0 and end at the first position whose key byte is 0 in either array, or
// where the next event would not fit in the 190 bytes. Every list and array
// operation uses this one definition, so none of them looks past the events,
// whatever the arrays hold. A key whose usage is 0 is never written: its
// device key byte would end the events there.
struct EventArrays {
    std::array<uint8_t, kEventArraySize> display {};
    std::array<uint8_t, kEventArraySize> device {};
    bool operator==(const EventArrays&) const = default;
};

EventArrays EventArraysOf(const MacroRecord& record);
void StoreEventArrays(const EventArrays& arrays, MacroRecord& record);

namespace macroevent {
inline constexpr uint8_t kReleaseBit = 0x80;
inline constexpr uint8_t kDelayMask = 0x7F;
inline constexpr uint8_t kLongForm = 0x7F; // delay bits all set
inline constexpr std::size_t kShortLength = 2;
inline constexpr std::size_t kLongLength = 4;
inline constexpr uint16_t kNoDelay = 1;
inline constexpr uint16_t kLongestShortDelay = 126;
inline constexpr uint16_t kLongestDelay = 60000;
inline constexpr uint16_t kInsertedDelay = 50; // "insert a delay"
inline constexpr uint16_t kShownDelay = 2;     // delays from here on get a list item
inline constexpr std::size_t kMaxEvents = kEventArraySize / kShortLength;
} // namespace macroevent

enum class KeyAction : uint8_t { Press, Release };

// Mouse buttons use pseudo key codes, the same in both arrays.
inline constexpr uint8_t kMouseLeft = 0xF0;
inline constexpr uint8_t kMouseRight = 0xF1;
inline constexpr uint8_t kMouseMiddle = 0xF2;

// One decoded event.
struct MacroEvent {
    std::size_t offset = 0;
    std::size_t length = 0; // 2 or 4
    KeyAction action = KeyAction::Press;
    uint16_t delay = 0;      // as stored: bits 0..6 of byte 0, or the long form's two bytes
    uint8_t delayBits = 0;   // bits 0..6 of byte 0
    uint8_t displayKey = 0;
    uint8_t deviceKey = 0;
    bool isLong() const { return length == macroevent::kLongLength; }
    // One list item for the event, preceded by a delay item when its delay
    // bits say 2 or more (always so in the long form).
    std::size_t itemCount() const { return delayBits >= macroevent::kShownDelay ? 2 : 1; }
};

// The events in order, at most 95.
std::vector<MacroEvent> DecodeEvents(const EventArrays& arrays);

// The offset just past the last event: where a recorded event is appended.
std::size_t EndOffset(const EventArrays& arrays);

// Texts of the list items: "%d ms" and "%s dn" / "%s up" with the key's name
// from the key-name table, taken as it is (names carry their own blank).
std::u16string DelayText(uint32_t milliseconds);
std::u16string EventText(uint8_t virtualKey, KeyAction action);

// The list items of a macro, in order.
std::vector<std::u16string> RenderMacroList(const EventArrays& arrays);

// The byte offset of list position P (0 = before the first item, the item
// count = after the last). Only positions between two events have one;
// positions inside an event's items or past the list have none.
std::optional<std::size_t> BoundaryOffset(const EventArrays& arrays, std::size_t position);

enum class ItemKind : uint8_t { Delay, Event };

struct EventItem {
    MacroEvent event;
    ItemKind kind;
};

// The event that list item I belongs to, and which of its items I is.
std::optional<EventItem> EventOfItem(const EventArrays& arrays, std::size_t item);

// The bytes of one event, as recording writes them: with a delay of 127 ms or
// more the long form, else the short one. Delays above 60000 are stored as
// 60000.
struct EncodedEvent {
    std::array<uint8_t, macroevent::kLongLength> bytes {};
    std::size_t length = 0;
};
EncodedEvent EncodeEvent(KeyAction action, uint8_t keyCode, uint32_t delayMilliseconds);

// The operations below refuse (return false and leave both arrays exactly as
// they were) when the change does not fit: an insertion, or a short delay
// made long, needs two free bytes after the last event. They also refuse
// positions and items that do not exist and keys whose usage is 0.

// Inserts the key's event with delay 1 at list position P.
[[nodiscard]] bool InsertEvent(EventArrays& arrays, std::size_t position, KeyAction action, uint8_t virtualKey);

// Removes list item I: a delay item takes the event's delay away (delay 1,
// short form), an event item the whole event. Then NormaliseFirst.
[[nodiscard]] bool RemoveItem(EventArrays& arrays, std::size_t item);

// Gives the event of list item I the delay v (2..60000). Then NormaliseFirst.
[[nodiscard]] bool SetDelay(EventArrays& arrays, std::size_t item, uint32_t delay);

// Gives the event at list position P a delay of 50 ms in the short form.
// Then NormaliseFirst.
[[nodiscard]] bool SetDelayFifty(EventArrays& arrays, std::size_t position);

// The first event becomes short with delay 1, its release bit kept.
void NormaliseFirst(EventArrays& arrays);

// Appends a recorded event after the last event. Without a delay (or as the
// first event of the macro, which never carries one) the event gets delay 1;
// otherwise the given delay. Returns the new end offset, or nothing when the
// event does not fit or the key's usage is 0.
[[nodiscard]] std::optional<std::size_t> AppendEvent(EventArrays& arrays, KeyAction action, uint8_t virtualKey,
                                                     std::optional<uint32_t> delayMilliseconds);

} // namespace varkel
