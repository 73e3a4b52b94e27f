/*
 * Decodes, renders and edits a macro's pair of event arrays in place. DecodeAt reads one event at
 * a byte offset, and ForEachEvent walks events from offset 0 until DecodeAt fails, so every public
 * function sees the same event list and stops at the same end. BoundaryOffset and EventOfItem map
 * list positions and items to byte offsets. A list item is a delay item before any event whose
 * delay bits are 2 or more, then the event item. The editing functions use those offsets to shift,
 * shrink or grow both arrays together through the private helpers. RemoveItem, SetDelay and
 * SetDelayFifty end with NormaliseFirst, so the first event is left with delay 1.
 */
#include "macro/MacroEvents.h"

#include "config/KeyLayout.h"

#include <algorithm>
#include <string>

namespace varkel {

using namespace macroevent;

namespace {

// The release flag as byte-0 bits, ready to be or-ed with the delay bits.
uint8_t ReleaseBit(KeyAction action) { return action == KeyAction::Release ? kReleaseBit : 0; }

// Returns nothing when fewer than two bytes remain at offset, when either key byte is 0, or when a
// long-form head has no room for its four bytes; ForEachEvent relies on each of these to stop.
// Example: head 0x85 is a short release with delay 5; head 0xFF with bytes 0x01 0xF4 after the key
// is a long release with delay 500. The head and the long delay are read from the display array
// only.
std::optional<MacroEvent> DecodeAt(const EventArrays& arrays, std::size_t offset)
{
    if (offset + kShortLength > kEventArraySize)
        return std::nullopt;
    MacroEvent event;
    event.offset = offset;
    event.displayKey = arrays.display[offset + 1];
    event.deviceKey = arrays.device[offset + 1];
    if (event.displayKey == 0 || event.deviceKey == 0)
        return std::nullopt;
    const uint8_t head = arrays.display[offset];
    event.action = (head & kReleaseBit) ? KeyAction::Release : KeyAction::Press;
    event.delayBits = head & kDelayMask;
    if (event.delayBits == kLongForm) {
        // A long event cut off by the end of the array is not an event.
        if (offset + kLongLength > kEventArraySize)
            return std::nullopt;
        event.length = kLongLength;
        event.delay = static_cast<uint16_t>(arrays.display[offset + 2] << 8 | arrays.display[offset + 3]);
    } else {
        event.length = kShortLength;
        event.delay = event.delayBits;
    }
    return event;
}

// Calls visit(event) for each event in order until it returns false.
template<typename Visit>
void ForEachEvent(const EventArrays& arrays, Visit visit)
{
    std::size_t offset = 0;
    // Each event advances the offset by 2 or 4, so the walk ends within 95 events.
    while (const auto event = DecodeAt(arrays, offset)) {
        if (!visit(*event))
            return;
        offset = event->offset + event->length;
    }
}

// EndOffset walks all events, so this costs a full decode; true means an insertion or a
// short-to-long change cannot push any event byte past 190.
bool HasRoomForTwoBytes(const EventArrays& arrays) { return EndOffset(arrays) + 2 <= kEventArraySize; }

// Moves the bytes from offset on two places towards the end in both arrays;
// the last two bytes, free whenever there is room, drop off.
void OpenTwoBytes(EventArrays& arrays, std::size_t offset)
{
    // copy_backward because source and target overlap; the two bytes at offset keep their old
    // values until the caller writes the new ones.
    for (auto* bytes : {&arrays.display, &arrays.device})
        std::copy_backward(bytes->begin() + offset, bytes->end() - 2, bytes->end());
}

// Closes up count bytes at offset in both arrays; the freed end becomes zero.
void CloseUp(EventArrays& arrays, std::size_t offset, std::size_t count)
{
    for (auto* bytes : {&arrays.display, &arrays.device}) {
        // A forward copy suits a shift towards the start; zeroing the tail gives zero key bytes
        // there, so the moved-out bytes are not read as events later.
        std::copy(bytes->begin() + offset + count, bytes->end(), bytes->begin() + offset);
        std::fill(bytes->end() - count, bytes->end(), 0);
    }
}

// Both arrays share the head byte; only the key bytes differ.
void SetHead(EventArrays& arrays, std::size_t offset, uint8_t head)
{
    arrays.display[offset] = head;
    arrays.device[offset] = head;
}

// Makes an event short with the given delay bits, keeping its release bit.
void MakeShort(EventArrays& arrays, const MacroEvent& event, uint8_t delayBits)
{
    // From a long event the two delay bytes are closed up, so everything after it moves two places
    // earlier.
    SetHead(arrays, event.offset, static_cast<uint8_t>(ReleaseBit(event.action) | delayBits));
    if (event.isLong())
        CloseUp(arrays, event.offset + kShortLength, kLongLength - kShortLength);
}

} // namespace

EventArrays EventArraysOf(const MacroRecord& record)
{
    EventArrays arrays;
    // Both spans are exactly kEventArraySize bytes, so each copy fills its whole array.
    std::ranges::copy(record.displayEvents(), arrays.display.begin());
    std::ranges::copy(record.deviceEvents(), arrays.device.begin());
    return arrays;
}

void StoreEventArrays(const EventArrays& arrays, MacroRecord& record)
{
    // All 190 bytes of each array are written back, including those past the last event.
    std::ranges::copy(arrays.display, record.displayEvents().begin());
    std::ranges::copy(arrays.device, record.deviceEvents().begin());
}

std::vector<MacroEvent> DecodeEvents(const EventArrays& arrays)
{
    std::vector<MacroEvent> events;
    // 95 is the most events 190 bytes can hold, all of them short.
    events.reserve(kMaxEvents);
    ForEachEvent(arrays, [&](const MacroEvent& event) {
        events.push_back(event);
        return true;
    });
    return events;
}

std::size_t EndOffset(const EventArrays& arrays)
{
    // Stays 0 when no event decodes at offset 0, so an empty macro appends at the start.
    std::size_t end = 0;
    ForEachEvent(arrays, [&](const MacroEvent& event) {
        end = event.offset + event.length;
        return true;
    });
    return end;
}

std::u16string DelayText(uint32_t milliseconds)
{
    // The digits are ASCII, so widening each char to char16_t gives the same text: 500 becomes
    // "500 ms".
    const std::string digits = std::to_string(milliseconds);
    return std::u16string(digits.begin(), digits.end()) + u" ms";
}

std::u16string EventText(uint8_t virtualKey, KeyAction action)
{
    return NameOf(virtualKey) + (action == KeyAction::Release ? u" up" : u" dn");
}

std::vector<std::u16string> RenderMacroList(const EventArrays& arrays)
{
    std::vector<std::u16string> items;
    ForEachEvent(arrays, [&](const MacroEvent& event) {
        // The delay item comes before its event's item; events with delay bits 0 or 1 get none.
        if (event.itemCount() == 2)
            items.push_back(DelayText(event.delay));
        items.push_back(EventText(event.displayKey, event.action));
        return true;
    });
    return items;
}

std::optional<std::size_t> BoundaryOffset(const EventArrays& arrays, std::size_t position)
{
    // Position 0 has offset 0 even in an empty macro, so inserting into an empty list works.
    if (position == 0)
        return 0;
    std::size_t items = 0;
    std::optional<std::size_t> boundary;
    ForEachEvent(arrays, [&](const MacroEvent& event) {
        items += event.itemCount();
        // The boundary is set only when the running item count lands exactly on position. Example:
        // events of 1 and 2 items give position 1 the offset after the first event, while position
        // 2 falls between the second event's delay and key items and gets none. The walk stops
        // once the count reaches position, and a position past the list is never reached.
        if (items == position)
            boundary = event.offset + event.length;
        return items < position;
    });
    return boundary;
}

std::optional<EventItem> EventOfItem(const EventArrays& arrays, std::size_t item)
{
    std::size_t first = 0;
    std::optional<EventItem> found;
    ForEachEvent(arrays, [&](const MacroEvent& event) {
        // first is the list index of this event's first item; of two items the first is the delay.
        if (item < first + event.itemCount()) {
            const bool delayItem = event.itemCount() == 2 && item == first;
            found = EventItem {event, delayItem ? ItemKind::Delay : ItemKind::Event};
            return false;
        }
        first += event.itemCount();
        return true;
    });
    return found;
}

EncodedEvent EncodeEvent(KeyAction action, uint8_t keyCode, uint32_t delayMilliseconds)
{
    // Example: 500 ms is above 126, so the long form with bytes 0x01 0xF4; 50 ms stays short with
    // delay bits 50. A delay of 0 is stored as delay bits 0.
    const uint32_t delay = std::min<uint32_t>(delayMilliseconds, kLongestDelay);
    EncodedEvent encoded;
    encoded.bytes[1] = keyCode;
    if (delay > kLongestShortDelay) {
        encoded.bytes[0] = static_cast<uint8_t>(ReleaseBit(action) | kLongForm);
        encoded.bytes[2] = static_cast<uint8_t>(delay >> 8);
        encoded.bytes[3] = static_cast<uint8_t>(delay & 0xFF);
        encoded.length = kLongLength;
    } else {
        encoded.bytes[0] = static_cast<uint8_t>(ReleaseBit(action) | delay);
        encoded.length = kShortLength;
    }
    return encoded;
}

bool InsertEvent(EventArrays& arrays, std::size_t position, KeyAction action, uint8_t virtualKey)
{
    const uint8_t usage = UsageOf(virtualKey);
    // A zero usage would write a zero device key byte and end the events there.
    if (virtualKey == 0 || usage == 0)
        return false;
    const auto offset = BoundaryOffset(arrays, position);
    // Both checks come before any write, so a refusal leaves the arrays as they were.
    if (!offset || !HasRoomForTwoBytes(arrays))
        return false;
    OpenTwoBytes(arrays, *offset);
    // Delay 1 gives the new event a single list item, so every later position shifts by one.
    SetHead(arrays, *offset, static_cast<uint8_t>(ReleaseBit(action) | kNoDelay));
    arrays.display[*offset + 1] = virtualKey;
    arrays.device[*offset + 1] = usage;
    return true;
}

bool RemoveItem(EventArrays& arrays, std::size_t item)
{
    const auto found = EventOfItem(arrays, item);
    if (!found)
        return false;
    // A delay item keeps the event but drops its delay, shrinking a long event by two bytes; an
    // event item removes its 2 or 4 bytes.
    if (found->kind == ItemKind::Delay)
        MakeShort(arrays, found->event, kNoDelay);
    else
        CloseUp(arrays, found->event.offset, found->event.length);
    // Removing the first event makes the next one first, and that one may carry a delay.
    NormaliseFirst(arrays);
    return true;
}

bool SetDelay(EventArrays& arrays, std::size_t item, uint32_t delay)
{
    // Delays 0 and 1 are refused: they would leave the event without a delay item.
    if (delay < kShownDelay || delay > kLongestDelay)
        return false;
    const auto found = EventOfItem(arrays, item);
    if (!found)
        return false;
    const MacroEvent& event = found->event;
    // A delay of 126 or less is stored short, closing up a long event.
    if (delay <= kLongestShortDelay) {
        MakeShort(arrays, event, static_cast<uint8_t>(delay));
    } else {
        if (!event.isLong()) {
            if (!HasRoomForTwoBytes(arrays))
                return false;
            // Room is opened right after the key byte, where the two delay bytes go; a long event
            // already has them.
            OpenTwoBytes(arrays, event.offset + kShortLength);
        }
        SetHead(arrays, event.offset, static_cast<uint8_t>(ReleaseBit(event.action) | kLongForm));
        for (auto* bytes : {&arrays.display, &arrays.device}) {
            (*bytes)[event.offset + 2] = static_cast<uint8_t>(delay >> 8);
            (*bytes)[event.offset + 3] = static_cast<uint8_t>(delay & 0xFF);
        }
    }
    // When the item belongs to the first event, this puts its delay back to 1 although the call
    // returns true.
    NormaliseFirst(arrays);
    return true;
}

bool SetDelayFifty(EventArrays& arrays, std::size_t position)
{
    const auto offset = BoundaryOffset(arrays, position);
    if (!offset)
        return false;
    // At the offset of the position after the last item no event decodes, so the call refuses.
    const auto event = DecodeAt(arrays, *offset);
    if (!event)
        return false;
    // kInsertedDelay fits the short form; a long event is shrunk to it.
    MakeShort(arrays, *event, kInsertedDelay);
    NormaliseFirst(arrays);
    return true;
}

void NormaliseFirst(EventArrays& arrays)
{
    // Without any event nothing changes.
    if (const auto first = DecodeAt(arrays, 0))
        MakeShort(arrays, *first, kNoDelay);
}

std::optional<std::size_t> AppendEvent(EventArrays& arrays, KeyAction action, uint8_t virtualKey,
                                       std::optional<uint32_t> delayMilliseconds)
{
    const uint8_t usage = UsageOf(virtualKey);
    if (virtualKey == 0 || usage == 0)
        return std::nullopt;
    const std::size_t offset = EndOffset(arrays);
    // The first event never carries a delay.
    const uint32_t delay = delayMilliseconds && offset > 0 ? *delayMilliseconds : kNoDelay;
    // The same delay gives both encodings the same length, so one fit check covers both arrays.
    const auto display = EncodeEvent(action, virtualKey, delay);
    const auto device = EncodeEvent(action, usage, delay);
    if (offset + display.length > kEventArraySize)
        return std::nullopt;
    // Whatever lay after the events is no part of them; the new event is then
    // the last one.
    std::fill(arrays.display.begin() + offset, arrays.display.end(), 0);
    std::fill(arrays.device.begin() + offset, arrays.device.end(), 0);
    std::copy_n(display.bytes.begin(), display.length, arrays.display.begin() + offset);
    std::copy_n(device.bytes.begin(), device.length, arrays.device.begin() + offset);
    // This is the new EndOffset.
    return offset + display.length;
}

} // namespace varkel
