// Applies random sequences of the event-array operations to random arrays.
//
// Mode "valid": the arrays are built from random events and a reference model
// (a list of events) follows every operation; after each step the arrays must
// encode exactly the model, stay within 190 bytes with zeros after the last
// event, keep the first event short with delay 1, and the list texts and the
// item mapping must agree with the model item for item. Refusals must match
// the model's (no room, no such item or position, a key without usage).
//
// Mode "raw": the arrays are random bytes, as from a damaged file. Every
// operation must stay inside the arrays, a refused one must change nothing,
// and the list and the item mapping must agree with each other.

#include "config/KeyLayout.h"
#include "macro/MacroEvents.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

using namespace varkel;

namespace {

#define FUZZ_CHECK(condition)                                                                                          \
    do {                                                                                                               \
        if (!(condition)) {                                                                                            \
            std::fprintf(stderr, "check failed at line %d: %s\n", __LINE__, #condition);                              \
            std::abort();                                                                                              \
        }                                                                                                              \
    } while (0)

class Input {
public:
    Input(const uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}
    bool empty() const { return m_position >= m_size; }
    uint8_t byte() { return empty() ? 0 : m_data[m_position++]; }
    uint16_t word() { return static_cast<uint16_t>(byte() << 8 | byte()); }

private:
    const uint8_t* m_data;
    std::size_t m_size;
    std::size_t m_position = 0;
};

// The reference model: events as plain values.
struct Event {
    KeyAction action;
    uint8_t key;
    uint16_t delay;
};

std::size_t LengthOf(const Event& event) { return event.delay >= 127 ? 4 : 2; }
std::size_t ItemsOf(const Event& event) { return event.delay >= 2 ? 2 : 1; }

std::size_t SizeOf(const std::vector<Event>& events)
{
    std::size_t size = 0;
    for (const auto& event : events)
        size += LengthOf(event);
    return size;
}

struct ModelItem {
    std::size_t event;
    ItemKind kind;
};

std::vector<ModelItem> ItemsOf(const std::vector<Event>& events)
{
    std::vector<ModelItem> items;
    for (std::size_t i = 0; i < events.size(); ++i) {
        if (ItemsOf(events[i]) == 2)
            items.push_back({i, ItemKind::Delay});
        items.push_back({i, ItemKind::Event});
    }
    return items;
}

// The event index in front of which list position P lies, if P lies between events.
std::optional<std::size_t> EventAtBoundary(const std::vector<Event>& events, std::size_t position)
{
    std::size_t items = 0;
    for (std::size_t i = 0; i <= events.size(); ++i) {
        if (items == position)
            return i;
        if (i < events.size())
            items += ItemsOf(events[i]);
    }
    return std::nullopt;
}

std::u16string Text(const std::string& ascii) { return std::u16string(ascii.begin(), ascii.end()); }

std::vector<std::u16string> TextsOf(const std::vector<Event>& events)
{
    std::vector<std::u16string> texts;
    for (const auto& event : events) {
        if (ItemsOf(event) == 2)
            texts.push_back(Text(std::to_string(event.delay) + " ms"));
        texts.push_back(NameOf(event.key) + Text(event.action == KeyAction::Release ? " up" : " dn"));
    }
    return texts;
}

EventArrays Encode(const std::vector<Event>& events)
{
    EventArrays arrays;
    std::size_t offset = 0;
    for (const auto& event : events) {
        const uint8_t release = event.action == KeyAction::Release ? 0x80 : 0;
        for (auto* bytes : {&arrays.display, &arrays.device}) {
            const bool isLong = LengthOf(event) == 4;
            (*bytes)[offset] = static_cast<uint8_t>(release | (isLong ? 0x7F : event.delay));
            (*bytes)[offset + 1] = bytes == &arrays.display ? event.key : UsageOf(event.key);
            if (isLong) {
                (*bytes)[offset + 2] = static_cast<uint8_t>(event.delay >> 8);
                (*bytes)[offset + 3] = static_cast<uint8_t>(event.delay & 0xFF);
            }
        }
        offset += LengthOf(event);
    }
    return arrays;
}

void NormaliseModel(std::vector<Event>& events)
{
    if (!events.empty())
        events.front().delay = 1;
}

uint8_t KeyFrom(Input& input) { return input.byte(); }

// A small deterministic generator (xorshift), so that runs can be repeated.
class Generator {
public:
    explicit Generator(uint32_t seed) : m_state(seed | 1) {}
    uint32_t next()
    {
        m_state ^= m_state << 13;
        m_state ^= m_state >> 17;
        m_state ^= m_state << 5;
        return m_state;
    }
    uint8_t usableKey()
    {
        for (;;) {
            const auto key = static_cast<uint8_t>(next());
            if (key != 0 && UsageOf(key) != 0)
                return key;
        }
    }
    // The mix of delays is part of the input: none, short, long or any.
    uint16_t delay(uint8_t shape)
    {
        switch ((shape >> 4 & 3) == 3 ? next() % 3 : (shape >> 4 & 3)) {
        case 0:
            return 1;
        case 1:
            return static_cast<uint16_t>(next() % 127);
        default:
            return static_cast<uint16_t>(127 + next() % (60000 - 126));
        }
    }

private:
    uint32_t m_state;
};

// Checks that list texts, item mapping and boundaries agree with each other
// and stay inside the arrays, whatever the arrays hold.
void CheckSelfConsistent(const EventArrays& arrays)
{
    const auto events = DecodeEvents(arrays);
    const auto texts = RenderMacroList(arrays);
    std::size_t items = 0;
    std::size_t end = 0;
    for (const auto& event : events) {
        FUZZ_CHECK(event.offset == end);
        FUZZ_CHECK(event.offset + event.length <= kEventArraySize);
        FUZZ_CHECK(event.displayKey != 0 && event.deviceKey != 0);
        items += event.itemCount();
        end = event.offset + event.length;
    }
    FUZZ_CHECK(end == EndOffset(arrays));
    FUZZ_CHECK(texts.size() == items);
    for (std::size_t i = 0; i < texts.size(); ++i) {
        const auto found = EventOfItem(arrays, i);
        FUZZ_CHECK(found.has_value());
        const auto& event = found->event;
        if (found->kind == ItemKind::Delay)
            FUZZ_CHECK(texts[i] == DelayText(event.delay));
        else
            FUZZ_CHECK(texts[i] == EventText(event.displayKey, event.action));
    }
    FUZZ_CHECK(!EventOfItem(arrays, texts.size()).has_value());
    FUZZ_CHECK(BoundaryOffset(arrays, texts.size()) == end);
}

void CheckFirstEventNormal(const EventArrays& arrays)
{
    const auto events = DecodeEvents(arrays);
    if (!events.empty())
        FUZZ_CHECK(events.front().length == 2 && events.front().delayBits == 1);
}

void CheckAgainstModel(const EventArrays& arrays, const std::vector<Event>& model)
{
    FUZZ_CHECK(SizeOf(model) <= kEventArraySize);
    FUZZ_CHECK(arrays == Encode(model)); // the same events, zeros after them
    CheckFirstEventNormal(arrays);
    FUZZ_CHECK(EndOffset(arrays) == SizeOf(model));
    FUZZ_CHECK(RenderMacroList(arrays) == TextsOf(model));
    std::vector<std::size_t> offsets;
    std::size_t offset = 0;
    for (const auto& event : model) {
        offsets.push_back(offset);
        offset += LengthOf(event);
    }
    offsets.push_back(offset);
    const auto items = ItemsOf(model);
    for (std::size_t i = 0; i < items.size(); ++i) {
        const auto found = EventOfItem(arrays, i);
        FUZZ_CHECK(found && found->kind == items[i].kind);
        FUZZ_CHECK(found->event.offset == offsets[items[i].event]);
    }
    FUZZ_CHECK(!EventOfItem(arrays, items.size()).has_value());
    for (std::size_t p = 0; p <= items.size() + 1; ++p) {
        const auto at = EventAtBoundary(model, p);
        const auto boundary = BoundaryOffset(arrays, p);
        FUZZ_CHECK(boundary.has_value() == at.has_value());
        FUZZ_CHECK(!at || *boundary == offsets[*at]);
    }
}

void RunValid(Input& input)
{
    // A few input bytes can describe a full array: the events come from a
    // generator seeded by the input, until the count or the room runs out.
    const uint8_t shape = input.byte();
    Generator generator(input.word() << 16 | input.word());
    const std::size_t count = shape & 0x80 ? kEventArraySize : shape % 100;
    std::vector<Event> model;
    for (std::size_t i = 0; i < count; ++i) {
        Event event {generator.next() & 1 ? KeyAction::Release : KeyAction::Press, generator.usableKey(),
                     generator.delay(shape)};
        if (SizeOf(model) + LengthOf(event) > kEventArraySize) {
            event.delay = 1; // try to fill the last two bytes as well
            if (SizeOf(model) + LengthOf(event) > kEventArraySize)
                break;
        }
        model.push_back(event);
    }
    NormaliseModel(model);
    EventArrays arrays = Encode(model);
    CheckAgainstModel(arrays, model);

    while (!input.empty()) {
        const uint8_t operation = input.byte() % 6;
        const auto items = ItemsOf(model);
        const std::size_t index = input.byte() % (items.size() + 2);
        const KeyAction action = (input.byte() & 1) ? KeyAction::Release : KeyAction::Press;
        const uint8_t key = KeyFrom(input);
        const bool keyUsable = key != 0 && UsageOf(key) != 0;
        bool applied = false;
        bool expected = false;
        switch (operation) {
        case 0: {
            const auto at = EventAtBoundary(model, index);
            expected = keyUsable && at && SizeOf(model) + 2 <= kEventArraySize;
            applied = InsertEvent(arrays, index, action, key);
            if (expected)
                model.insert(model.begin() + static_cast<std::ptrdiff_t>(*at), Event {action, key, 1});
            break;
        }
        case 1:
            expected = index < items.size();
            applied = RemoveItem(arrays, index);
            if (expected) {
                if (items[index].kind == ItemKind::Delay)
                    model[items[index].event].delay = 1;
                else
                    model.erase(model.begin() + static_cast<std::ptrdiff_t>(items[index].event));
                NormaliseModel(model);
            }
            break;
        case 2: {
            const uint32_t value = input.word() % 60010;
            expected = value >= 2 && value <= 60000 && index < items.size();
            if (expected && value >= 127 && LengthOf(model[items[index].event]) == 2)
                expected = SizeOf(model) + 2 <= kEventArraySize;
            applied = SetDelay(arrays, index, value);
            if (expected) {
                model[items[index].event].delay = static_cast<uint16_t>(value);
                NormaliseModel(model);
            }
            break;
        }
        case 3: {
            const auto at = EventAtBoundary(model, index);
            expected = at && *at < model.size();
            applied = SetDelayFifty(arrays, index);
            if (expected) {
                model[*at].delay = 50;
                NormaliseModel(model);
            }
            break;
        }
        case 4:
            NormaliseFirst(arrays);
            NormaliseModel(model);
            applied = expected = true;
            break;
        default: {
            const bool withDelay = input.byte() & 1;
            const uint32_t given = static_cast<uint32_t>(input.word()) * (input.byte() % 3 + 1);
            const uint16_t delay = withDelay && !model.empty() ? static_cast<uint16_t>(std::min<uint32_t>(given, 60000)) : 1;
            const Event event {action, key, delay};
            expected = keyUsable && SizeOf(model) + LengthOf(event) <= kEventArraySize;
            const auto end = AppendEvent(arrays, action, key, withDelay ? std::optional<uint32_t>(given) : std::nullopt);
            applied = end.has_value();
            if (expected) {
                model.push_back(event);
                FUZZ_CHECK(*end == SizeOf(model));
            }
            break;
        }
        }
        FUZZ_CHECK(applied == expected);
        CheckAgainstModel(arrays, model);
    }
}

void RunRaw(Input& input)
{
    // Random bytes from a generator seeded by the input, as a damaged file
    // may hold them; optionally with a device array that mirrors the display
    // array, and with zeros from some offset on.
    const uint8_t shape = input.byte();
    Generator generator(input.word() << 16 | input.word());
    EventArrays arrays;
    for (auto& b : arrays.display)
        b = static_cast<uint8_t>(generator.next());
    for (std::size_t i = 0; i < kEventArraySize; ++i)
        arrays.device[i] = shape & 1 ? static_cast<uint8_t>(generator.next())
                                     : (i % 2 ? UsageOf(arrays.display[i]) : arrays.display[i]);
    if (shape & 2) {
        const std::size_t from = input.byte() % kEventArraySize;
        std::fill(arrays.display.begin() + static_cast<std::ptrdiff_t>(from), arrays.display.end(), 0);
        std::fill(arrays.device.begin() + static_cast<std::ptrdiff_t>(from), arrays.device.end(), 0);
    }
    CheckSelfConsistent(arrays);

    while (!input.empty()) {
        const EventArrays before = arrays;
        const std::size_t items = RenderMacroList(arrays).size();
        const uint8_t operation = input.byte() % 6;
        const std::size_t index = input.byte() % (items + 2);
        const KeyAction action = (input.byte() & 1) ? KeyAction::Release : KeyAction::Press;
        const uint8_t key = KeyFrom(input);
        bool applied = true;
        bool normalises = true;
        switch (operation) {
        case 0:
            applied = InsertEvent(arrays, index, action, key);
            normalises = false;
            break;
        case 1:
            applied = RemoveItem(arrays, index);
            break;
        case 2:
            applied = SetDelay(arrays, index, input.word());
            break;
        case 3:
            applied = SetDelayFifty(arrays, index);
            break;
        case 4:
            NormaliseFirst(arrays);
            break;
        default:
            applied = AppendEvent(arrays, action, key, input.byte() & 1 ? std::optional<uint32_t>(input.word()) : std::nullopt)
                          .has_value();
            normalises = false;
            break;
        }
        if (!applied)
            FUZZ_CHECK(arrays == before);
        else if (normalises)
            CheckFirstEventNormal(arrays);
        CheckSelfConsistent(arrays);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    Input input(data, size);
    if (input.byte() & 1)
        RunRaw(input);
    else
        RunValid(input);
    return 0;
}
