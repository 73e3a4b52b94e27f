/*
 * Tests for the macro event arrays: a display array that holds virtual-key codes and a device
 * array that holds the same events with key usages. Each event is two bytes, a flag-and-delay byte
 * and a key byte, or four bytes when a long delay follows. The tests check how AppendEvent,
 * InsertEvent, RemoveItem, SetDelay, SetDelayFifty and NormaliseFirst edit both arrays, and how
 * RenderMacroList, BoundaryOffset and EventOfItem turn the same bytes into list items and back.
 * They also check that every edit keeps the arrays within their 190 bytes and clears the bytes it
 * vacates.
 */
#include "config/KeyLayout.h"
#include "macro/MacroEvents.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

using namespace varkel;

namespace {

constexpr uint8_t kA = 0x41; // usage 0x04, name "A "
constexpr uint8_t kB = 0x42; // usage 0x05, name "B "
constexpr uint8_t kUnnamed = 0xA6; // a virtual key without a usage

using Bytes = std::vector<uint8_t>;

// Both arrays from events given in their display form; the device array gets
// the key's usage in place of its virtual-key code.
EventArrays Make(std::initializer_list<Bytes> events)
{
    // Events are laid end to end, and byte 1 of each is its key, so only that byte is swapped for
    // the usage; a long event's two delay bytes are copied unchanged. Example: {0xFF, kA, 0x01,
    // 0x2C} after a two-byte event fills offsets 2 to 5 of both arrays, with device[3] = 0x04.
    EventArrays arrays;
    std::size_t offset = 0;
    for (const auto& event : events) {
        for (std::size_t i = 0; i < event.size(); ++i) {
            arrays.display[offset + i] = event[i];
            arrays.device[offset + i] = i == 1 ? UsageOf(event[i]) : event[i];
        }
        offset += event.size();
    }
    return arrays;
}

// Used to compare only the written prefix; the ZeroFrom checks cover the rest.
Bytes Head(const std::array<uint8_t, kEventArraySize>& bytes, std::size_t count)
{
    return Bytes(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(count));
}

// True when every byte from offset to the end is zero, which shows that an operation cleared the
// tail it vacated and wrote nothing past its end.
bool ZeroFrom(const std::array<uint8_t, kEventArraySize>& bytes, std::size_t offset)
{
    return std::all_of(bytes.begin() + static_cast<std::ptrdiff_t>(offset), bytes.end(), [](uint8_t b) { return b == 0; });
}

using Texts = std::vector<std::u16string>;

} // namespace

TEST(MacroEvents, DelaysEncodeInTheShortOrTheLongForm)
{
    struct Case {
        KeyAction action;
        uint32_t delay;
        Bytes expected;
    };
    // The first byte holds the release bit 0x80 and a delay of 0 to 126 in its low seven bits. 127
    // in those bits marks the long form, whose next two bytes hold the delay high byte first, for
    // example 300 = 0x01 0x2C. Delays above 60000 (0xEA60) are clamped to it.
    const Case cases[] = {
        {KeyAction::Press, 1, {0x01, kA}},
        {KeyAction::Release, 1, {0x81, kA}},
        {KeyAction::Press, 0, {0x00, kA}},
        {KeyAction::Press, 126, {0x7E, kA}},
        {KeyAction::Release, 126, {0xFE, kA}},
        {KeyAction::Press, 127, {0x7F, kA, 0x00, 0x7F}},
        {KeyAction::Release, 127, {0xFF, kA, 0x00, 0x7F}},
        {KeyAction::Release, 300, {0xFF, kA, 0x01, 0x2C}},
        {KeyAction::Press, 60000, {0x7F, kA, 0xEA, 0x60}},
        {KeyAction::Release, 60000, {0xFF, kA, 0xEA, 0x60}},
        {KeyAction::Press, 60001, {0x7F, kA, 0xEA, 0x60}},
        {KeyAction::Release, 4000000, {0xFF, kA, 0xEA, 0x60}},
    };
    for (const auto& c : cases) {
        const auto encoded = EncodeEvent(c.action, kA, c.delay);
        EXPECT_EQ(Bytes(encoded.bytes.begin(), encoded.bytes.begin() + static_cast<std::ptrdiff_t>(encoded.length)),
                  c.expected)
            << c.delay;
    }
}

TEST(MacroEvents, AppendingWithoutDelaysGivesDelayOneAndNoDelayItems)
{
    EventArrays arrays;
    // AppendEvent returns the new end offset. With no delay given, each event gets delay 1 in the
    // short form, and the list shows no delay item for it.
    EXPECT_EQ(AppendEvent(arrays, KeyAction::Press, kA, std::nullopt), 2u);
    EXPECT_EQ(AppendEvent(arrays, KeyAction::Release, kA, std::nullopt), 4u);

    EXPECT_EQ(Head(arrays.display, 4), (Bytes {0x01, 0x41, 0x81, 0x41}));
    EXPECT_EQ(Head(arrays.device, 4), (Bytes {0x01, 0x04, 0x81, 0x04}));
    EXPECT_TRUE(ZeroFrom(arrays.display, 4) && ZeroFrom(arrays.device, 4));
    EXPECT_EQ(RenderMacroList(arrays), (Texts {u"A  dn", u"A  up"}));
}

TEST(MacroEvents, AppendingWithDelaysNeverDelaysTheFirstEvent)
{
    EventArrays arrays;
    // The first event's 900 is dropped to delay 1. The 300 needs the long form and 60 fits the
    // short form 0x3C, so the four events take 2 + 4 + 2 + 2 = 10 bytes.
    ASSERT_TRUE(AppendEvent(arrays, KeyAction::Press, kA, 900));
    ASSERT_TRUE(AppendEvent(arrays, KeyAction::Release, kA, 300));
    ASSERT_TRUE(AppendEvent(arrays, KeyAction::Press, kB, 60));
    ASSERT_TRUE(AppendEvent(arrays, KeyAction::Release, kB, 1));

    EXPECT_EQ(Head(arrays.display, 12), (Bytes {0x01, 0x41, 0xFF, 0x41, 0x01, 0x2C, 0x3C, 0x42, 0x81, 0x42, 0, 0}));
    EXPECT_EQ(Head(arrays.device, 10), (Bytes {0x01, 0x04, 0xFF, 0x04, 0x01, 0x2C, 0x3C, 0x05, 0x81, 0x05}));
    EXPECT_EQ(RenderMacroList(arrays), (Texts {u"A  dn", u"300 ms", u"A  up", u"60 ms", u"B  dn", u"B  up"}));
}

TEST(MacroEvents, AppendStopsWhereTheEventWouldNotFit)
{
    EventArrays arrays;
    // 46 pairs of two-byte events fill 184 of the 190 bytes.
    for (int pair = 0; pair < 46; ++pair) {
        ASSERT_TRUE(AppendEvent(arrays, KeyAction::Press, kA, std::nullopt));
        ASSERT_TRUE(AppendEvent(arrays, KeyAction::Release, kA, std::nullopt));
    }
    ASSERT_EQ(EndOffset(arrays), 184u);
    ASSERT_EQ(AppendEvent(arrays, KeyAction::Press, kB, 500), 188u); // long form, 4 bytes
    const auto full = arrays;
    // A refused append leaves both arrays exactly as they were.
    EXPECT_FALSE(AppendEvent(arrays, KeyAction::Release, kB, 500)); // 4 bytes into 2
    EXPECT_EQ(arrays, full);
    EXPECT_EQ(AppendEvent(arrays, KeyAction::Release, kB, std::nullopt), 190u);
    EXPECT_FALSE(AppendEvent(arrays, KeyAction::Press, kA, std::nullopt));
    // 92 event items, plus the 500 ms item and B dn, plus B up.
    EXPECT_EQ(RenderMacroList(arrays).size(), 92u + 3u);
}

TEST(MacroEvents, KeysWithoutUsageAreNeverWritten)
{
    // The next test shows that a device key byte of 0 ends the events, so append and insert refuse
    // a key whose usage is 0, and key 0 itself, without touching the arrays.
    ASSERT_EQ(UsageOf(kUnnamed), 0);
    auto arrays = Make({{0x01, kA}, {0x81, kA}});
    const auto before = arrays;
    EXPECT_FALSE(AppendEvent(arrays, KeyAction::Press, kUnnamed, std::nullopt));
    EXPECT_FALSE(InsertEvent(arrays, 1, KeyAction::Press, kUnnamed));
    EXPECT_FALSE(InsertEvent(arrays, 1, KeyAction::Press, 0));
    EXPECT_EQ(arrays, before);
}

// An event whose device key byte is 0 (a file written by an older tool may
// hold one) ends the events for the list and for every operation alike.
TEST(MacroEvents, DeviceKeyZeroEndsTheEventsForListAndOperations)
{
    auto arrays = Make({{0x01, kA}, {0x81, kA}});
    // Offsets 4 and 5 form an event in the display array only. device[5] stays 0, so everything
    // from offset 4 on, including the B release at 6, lies past the end.
    arrays.display[4] = 0x01;
    arrays.display[5] = kUnnamed; // device bytes 4 and 5 stay 0
    arrays.display[6] = 0x81;
    arrays.display[7] = kB;
    arrays.device[6] = 0x81;
    arrays.device[7] = 0x05;

    EXPECT_EQ(RenderMacroList(arrays), (Texts {u"A  dn", u"A  up"}));
    EXPECT_EQ(EndOffset(arrays), 4u);
    // Position 2, just after the last item, maps to the end offset 4; position 3 lies beyond it.
    EXPECT_EQ(BoundaryOffset(arrays, 2), 4u);
    EXPECT_FALSE(BoundaryOffset(arrays, 3));
    EXPECT_FALSE(EventOfItem(arrays, 2));
    EXPECT_FALSE(SetDelayFifty(arrays, 2));
    EXPECT_FALSE(RemoveItem(arrays, 2));

    // The append writes at offset 4 over the stale bytes. The check below shows that the old B
    // release at 6 and 7 was cleared in both arrays.
    ASSERT_TRUE(AppendEvent(arrays, KeyAction::Press, kB, std::nullopt));
    EXPECT_EQ(RenderMacroList(arrays), (Texts {u"A  dn", u"A  up", u"B  dn"}));
    EXPECT_TRUE(ZeroFrom(arrays.display, 6) && ZeroFrom(arrays.device, 6));
}

TEST(MacroEvents, ListItemsAndMouseButtonTexts)
{
    // The fourth event is a release with long delay 127 and the fifth a press with short delay 2.
    // Each delay shows as its own ms item before its event.
    const auto arrays = Make({{0x01, kMouseLeft}, {0x81, kMouseLeft}, {0x01, kMouseRight}, {0xFF, kMouseRight, 0x00, 0x7F},
                              {0x02, kMouseMiddle}, {0x81, kMouseMiddle}, {0x01, 0x30}, {0x81, 0x0D}});
    EXPECT_EQ(RenderMacroList(arrays), (Texts {u"MsLB dn", u"MsLB up", u"MsRB dn", u"127 ms", u"MsRB up", u"2 ms",
                                               u"MsMB dn", u"MsMB up", u"0 dn", u"Enter  up"}));
    EXPECT_EQ(arrays.device[1], 0xF0); // the mouse codes are their own usages
    EXPECT_EQ(arrays.device[7], 0xF1);
}

TEST(MacroEvents, ListPositionsMapToEventOffsets)
{
    // Items: 0 "A dn" | 1 "300 ms", 2 "A up" | 3 "5 ms", 4 "B dn" | 5 "B up"
    const auto arrays = Make({{0x01, kA}, {0xFF, kA, 0x01, 0x2C}, {0x05, kB}, {0x81, kB}});
    struct Boundary {
        std::size_t position;
        std::optional<std::size_t> offset;
    };
    // A position is an insertion point in the list and maps to an offset only before an event's
    // first item. Positions 2 and 4, between a delay and its event, have none. Position 6, after
    // the last item, is the end offset 10, and 7 lies past it.
    const Boundary boundaries[] = {{0, 0}, {1, 2}, {2, std::nullopt}, {3, 6}, {4, std::nullopt}, {5, 8}, {6, 10}, {7, std::nullopt}};
    for (const auto& b : boundaries)
        EXPECT_EQ(BoundaryOffset(arrays, b.position), b.offset) << b.position;

    struct Item {
        std::size_t index;
        std::size_t offset;
        ItemKind kind;
    };
    // A delay item and the event it belongs to give the same offset and differ only in kind.
    const Item items[] = {{0, 0, ItemKind::Event}, {1, 2, ItemKind::Delay}, {2, 2, ItemKind::Event},
                          {3, 6, ItemKind::Delay}, {4, 6, ItemKind::Event}, {5, 8, ItemKind::Event}};
    for (const auto& i : items) {
        const auto found = EventOfItem(arrays, i.index);
        ASSERT_TRUE(found) << i.index;
        EXPECT_EQ(found->event.offset, i.offset) << i.index;
        EXPECT_EQ(found->kind, i.kind) << i.index;
    }
    EXPECT_FALSE(EventOfItem(arrays, 6));
    // On empty arrays only position 0 exists, at offset 0.
    EXPECT_EQ(BoundaryOffset(EventArrays {}, 0), 0u);
    EXPECT_FALSE(BoundaryOffset(EventArrays {}, 1));
}

TEST(MacroEvents, RemovingTheFirstEventMakesALongSecondOneShortWithDelayOne)
{
    // The B press moves to the first place, so its long 300 ms form shrinks to the short 0x01 with
    // delay 1. The arrays go from 10 to 6 bytes, and the freed tail is zeroed.
    auto arrays = Make({{0x01, kA}, {0x7F, kB, 0x01, 0x2C}, {0x81, kA}, {0x81, kB}});
    ASSERT_TRUE(RemoveItem(arrays, 0));
    EXPECT_EQ(Head(arrays.display, 8), (Bytes {0x01, kB, 0x81, kA, 0x81, kB, 0, 0}));
    EXPECT_EQ(Head(arrays.device, 8), (Bytes {0x01, 0x05, 0x81, 0x04, 0x81, 0x05, 0, 0}));
    EXPECT_TRUE(ZeroFrom(arrays.display, 6) && ZeroFrom(arrays.device, 6));
    EXPECT_EQ(RenderMacroList(arrays), (Texts {u"B  dn", u"A  up", u"B  up"}));
}

TEST(MacroEvents, RemovingADelayItemKeepsTheEventWithDelayOne)
{
    auto arrays = Make({{0x01, kA}, {0xFF, kA, 0x01, 0x2C}, {0x01, kB}});
    ASSERT_EQ(RenderMacroList(arrays), (Texts {u"A  dn", u"300 ms", u"A  up", u"B  dn"}));
    // Item 1 is the 300 ms delay of A up. Removing it rewrites A up in the short form 0x81 and
    // moves B back by 2 bytes.
    ASSERT_TRUE(RemoveItem(arrays, 1));
    EXPECT_EQ(Head(arrays.display, 8), (Bytes {0x01, kA, 0x81, kA, 0x01, kB, 0, 0}));
    EXPECT_TRUE(ZeroFrom(arrays.device, 6));
    EXPECT_EQ(RenderMacroList(arrays), (Texts {u"A  dn", u"A  up", u"B  dn"}));

    auto shortDelay = Make({{0x01, kA}, {0x85, kA}});
    // A short delay (0x85 is a release with delay 5) is reset to 1 in place, with no bytes moved.
    ASSERT_TRUE(RemoveItem(shortDelay, 1));
    EXPECT_EQ(shortDelay, Make({{0x01, kA}, {0x81, kA}}));
}

TEST(MacroEvents, RemovingAnEventItemRemovesItsDelayToo)
{
    auto arrays = Make({{0x01, kA}, {0xFF, kA, 0x01, 0x2C}, {0x01, kB}});
    // Item 2 is A up, which owns the 300 ms item before it, so both go. The list is then A dn, B
    // dn, and a second removal of item 2 finds nothing.
    ASSERT_TRUE(RemoveItem(arrays, 2));
    EXPECT_EQ(arrays, Make({{0x01, kA}, {0x01, kB}}));
    EXPECT_FALSE(RemoveItem(arrays, 2));
    EXPECT_EQ(arrays, Make({{0x01, kA}, {0x01, kB}}));
}

TEST(MacroEvents, SetDelayChangesTheFormAsTheValueNeeds)
{
    auto arrays = Make({{0x01, kA}, {0x85, kA}, {0x01, kB}});
    // Item 1 is the delay item of A up. The short 0x85 grows to four bytes, and B moves on by 2.
    ASSERT_TRUE(SetDelay(arrays, 1, 300)); // short made long
    EXPECT_EQ(arrays, Make({{0x01, kA}, {0xFF, kA, 0x01, 0x2C}, {0x01, kB}}));
    ASSERT_TRUE(SetDelay(arrays, 1, 60000));
    EXPECT_EQ(arrays, Make({{0x01, kA}, {0xFF, kA, 0xEA, 0x60}, {0x01, kB}}));
    ASSERT_TRUE(SetDelay(arrays, 1, 126)); // long made short
    EXPECT_EQ(arrays, Make({{0x01, kA}, {0xFE, kA}, {0x01, kB}}));
    ASSERT_TRUE(SetDelay(arrays, 1, 2));
    EXPECT_EQ(arrays, Make({{0x01, kA}, {0x82, kA}, {0x01, kB}}));

    const auto before = arrays;
    // A value of 1 is refused, as is 60001, one above the long form's cap, and an index past the
    // four items. Refused calls change nothing.
    EXPECT_FALSE(SetDelay(arrays, 1, 1));
    EXPECT_FALSE(SetDelay(arrays, 1, 60001));
    EXPECT_FALSE(SetDelay(arrays, 4, 300));
    EXPECT_EQ(arrays, before);
}

TEST(MacroEvents, SetDelayFiftyGivesTheFollowingEventFiftyInTheShortForm)
{
    auto arrays = Make({{0x01, kA}, {0x81, kA}, {0x7F, kB, 0x01, 0x2C}, {0x81, kB}});
    // Position 1 is the boundary before A up. A up gets 50 in the short form, 0x80 | 0x32 = 0xB2,
    // and a 50 ms item appears.
    ASSERT_TRUE(SetDelayFifty(arrays, 1));
    EXPECT_EQ(arrays, Make({{0x01, kA}, {0xB2, kA}, {0x7F, kB, 0x01, 0x2C}, {0x81, kB}}));
    EXPECT_EQ(RenderMacroList(arrays), (Texts {u"A  dn", u"50 ms", u"A  up", u"300 ms", u"B  dn", u"B  up"}));
    // Position 3 is now the boundary before B dn's 300 ms item. The arrays shrink by 2 as the long
    // form becomes the short 0x32.
    ASSERT_TRUE(SetDelayFifty(arrays, 3)); // replaces the long delay
    EXPECT_EQ(arrays, Make({{0x01, kA}, {0xB2, kA}, {0x32, kB}, {0x81, kB}}));

    const auto before = arrays;
    EXPECT_FALSE(SetDelayFifty(arrays, 6)); // after the last item: no event there
    EXPECT_FALSE(SetDelayFifty(arrays, 2)); // between a delay and its event
    EXPECT_EQ(arrays, before);
    // The call reports success although nothing changes.
    ASSERT_TRUE(SetDelayFifty(arrays, 0)); // the first event keeps delay 1
    EXPECT_EQ(arrays, before);
}

TEST(MacroEvents, NormaliseFirstMakesTheFirstEventShortWithDelayOne)
{
    // Only the first event changes, and its action bit is kept: 0xFF becomes 0x81, the press 0x40
    // becomes 0x01, and the long form drops its two delay bytes.
    auto arrays = Make({{0xFF, kA, 0x01, 0x2C}, {0x01, kB}});
    NormaliseFirst(arrays);
    EXPECT_EQ(arrays, Make({{0x81, kA}, {0x01, kB}}));
    auto shortOne = Make({{0x40, kA}});
    NormaliseFirst(shortOne);
    EXPECT_EQ(shortOne, Make({{0x01, kA}}));
    EventArrays empty;
    NormaliseFirst(empty);
    EXPECT_EQ(empty, EventArrays {});
}

TEST(MacroEvents, InsertingAMouseClickAfterAPressRow)
{
    auto arrays = Make({{0x01, kA}, {0x81, kA}});
    // Positions count list items: 1 is after A dn, and after the first insertion 2 is after MsLB
    // dn. Inserted events get delay 1, and a mouse code is written to both arrays unchanged.
    ASSERT_TRUE(InsertEvent(arrays, 1, KeyAction::Press, kMouseLeft));
    ASSERT_TRUE(InsertEvent(arrays, 2, KeyAction::Release, kMouseLeft));
    EXPECT_EQ(Head(arrays.display, 10), (Bytes {0x01, kA, 0x01, 0xF0, 0x81, 0xF0, 0x81, kA, 0, 0}));
    EXPECT_EQ(Head(arrays.device, 10), (Bytes {0x01, 0x04, 0x01, 0xF0, 0x81, 0xF0, 0x81, 0x04, 0, 0}));
    EXPECT_EQ(RenderMacroList(arrays), (Texts {u"A  dn", u"MsLB dn", u"MsLB up", u"A  up"}));
}

TEST(MacroEvents, InsertingAfterADelayedEventAndIntoAnEmptyMacro)
{
    auto arrays = Make({{0x01, kA}, {0xFF, kA, 0x01, 0x2C}});
    EXPECT_FALSE(InsertEvent(arrays, 2, KeyAction::Press, kB)); // inside the delayed event's items
    // Position 3, after the last item, puts B at offset 6 with delay 1.
    ASSERT_TRUE(InsertEvent(arrays, 3, KeyAction::Press, kB));
    EXPECT_EQ(arrays, Make({{0x01, kA}, {0xFF, kA, 0x01, 0x2C}, {0x01, kB}}));

    EventArrays empty;
    // Position 0 of an empty macro is valid, and the release is written with delay 1.
    ASSERT_TRUE(InsertEvent(empty, 0, KeyAction::Release, kB));
    EXPECT_EQ(empty, Make({{0x81, kB}}));
}

// Full arrays: an insertion or a short delay made long would push the last
// event out of the 190 bytes. Both are refused and change nothing.
TEST(MacroEvents, ChangesWithoutTwoFreeBytesAreRefused)
{
    EventArrays full;
    ASSERT_TRUE(AppendEvent(full, KeyAction::Press, kA, std::nullopt));
    ASSERT_TRUE(AppendEvent(full, KeyAction::Release, kA, 5));
    // A dn and A up with 5 ms take 4 bytes, and 93 two-byte B presses then bring the end to 190.
    while (AppendEvent(full, KeyAction::Press, kB, std::nullopt)) {
    }
    ASSERT_EQ(EndOffset(full), 190u);
    ASSERT_EQ(RenderMacroList(full)[1], u"5 ms");
    const auto before = full;

    // Each insertion would need two more bytes, and a delay of 127 or 20000 needs the long form,
    // so all four calls are refused.
    EXPECT_FALSE(InsertEvent(full, 0, KeyAction::Press, kA));
    EXPECT_FALSE(InsertEvent(full, 3, KeyAction::Press, kA));
    EXPECT_FALSE(SetDelay(full, 1, 127));
    EXPECT_FALSE(SetDelay(full, 3, 20000));
    EXPECT_EQ(full, before);

    // Short delays still fit, and removing an event makes room again.
    EXPECT_TRUE(SetDelay(full, 1, 126));
    // Removing item 3, the first B press, frees two bytes. The long form of 127 then uses them and
    // brings the end back to 190.
    ASSERT_TRUE(RemoveItem(full, 3));
    EXPECT_EQ(EndOffset(full), 188u);
    ASSERT_TRUE(SetDelay(full, 1, 127));
    EXPECT_EQ(EndOffset(full), 190u);
    EXPECT_EQ(Head(full.display, 6), (Bytes {0x01, kA, 0xFF, kA, 0x00, 0x7F}));
    EXPECT_EQ(full.display[189], kB); // the last event is still whole
}

// A long event whose delay bytes would lie past the end of the array is no
// event: nothing reads beyond the 190 bytes.
TEST(MacroEvents, LongEventCutOffByTheEndIsNotAnEvent)
{
    EventArrays arrays;
    // 94 short presses fill offsets 0 to 187. At 188 a long-form header is written whose delay
    // bytes would sit at 190 and 191.
    for (std::size_t offset = 0; offset < 188; offset += 2) {
        arrays.display[offset] = 0x01;
        arrays.display[offset + 1] = kA;
        arrays.device[offset] = 0x01;
        arrays.device[offset + 1] = 0x04;
    }
    arrays.display[188] = arrays.device[188] = 0x7F;
    arrays.display[189] = kB;
    arrays.device[189] = 0x05;
    // So the events end at 188, the list has 94 items and item 94 names nothing.
    EXPECT_EQ(EndOffset(arrays), 188u);
    EXPECT_EQ(RenderMacroList(arrays).size(), 94u);
    EXPECT_FALSE(EventOfItem(arrays, 94));
}
