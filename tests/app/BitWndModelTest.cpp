/*
 * Tests how bitmaps are cut into button frames and which frame a button model shows. MakeStrip
 * splits a bitmap into equal frames, laid side by side or stacked, and FrameRect gives one frame's
 * box or nothing. BitWndModel is driven through hover, leave, press and release. After each event
 * the tests check the frame, whether a redraw or command is asked for, and when mouse tracking is
 * requested.
 */
#include "controls/BitWndModel.h"

#include <gtest/gtest.h>

using namespace varkel;

TEST(BitmapStrip, CutIntoFrames)
{
    struct Case {
        int width, height, frameWidth, frameHeight;
        StripGeometry expected;
    };
    // A frame size of 0 takes the whole width or height. A 50-high bitmap with 20-high frames
    // gives two frames, and its last 10 rows are dropped.
    const Case cases[] = {
        {15, 14, 15, 14, {1, 15, 14, false}},     // the slider's thumb
        {220, 17, 0, 0, {1, 220, 17, false}},     // a track, whole bitmap
        {60, 20, 20, 0, {3, 20, 20, false}},      // three frames side by side
        {20, 60, 0, 20, {3, 20, 20, true}},       // three frames stacked
        {20, 50, 0, 20, {2, 20, 20, true}},       // a partial last frame is dropped
        {0, 0, 15, 14, {0, 0, 0, false}},         // no bitmap
    };
    for (const Case& c : cases)
        EXPECT_EQ(MakeStrip(c.width, c.height, c.frameWidth, c.frameHeight), c.expected) << c.width << "x" << c.height;
}

TEST(BitmapStrip, FrameRectanglesAndFramesBeyondTheStrip)
{
    const StripGeometry across {3, 20, 10, false};
    // Frames laid across step by the frame width, so frame 2 of 20-wide frames spans x 40..60.
    EXPECT_EQ(FrameRect(across, 0), (PixelBox {0, 0, 20, 10}));
    EXPECT_EQ(FrameRect(across, 2), (PixelBox {40, 0, 60, 10}));
    // An index at or past the count, a negative index and an empty strip all give no box.
    EXPECT_FALSE(FrameRect(across, 3));
    EXPECT_FALSE(FrameRect(across, -1));
    const StripGeometry down {2, 20, 10, true};
    EXPECT_EQ(FrameRect(down, 1), (PixelBox {0, 10, 20, 20}));
    EXPECT_FALSE(FrameRect(down, 2));
    EXPECT_FALSE(FrameRect(StripGeometry {}, 0));
}

namespace {

enum class Event { Hover, Leave, Press, Release };

// Maps each test event to its model call. The final return only covers a value outside the enum.
BitWndReaction Send(BitWndModel& w, Event e)
{
    switch (e) {
    case Event::Hover: return w.OnHover();
    case Event::Leave: return w.OnLeave();
    case Event::Press: return w.OnPress();
    case Event::Release: return w.OnRelease();
    }
    return {};
}

} // namespace

TEST(BitWnd, FramesAfterEachEvent)
{
    struct Case {
        const char* name;
        int frameCount;
        ButtonMode mode;
        std::vector<std::pair<Event, int>> steps; // event, frame afterwards
    };
    // In Toggle mode each press flips the down state. While latched down, release, leave and hover
    // keep the pressed frame 2; the next press releases the latch. With two frames a press never
    // shows a pressed frame.
    const Case cases[] = {
        {"one frame", 1, ButtonMode::Push,
         {{Event::Hover, 0}, {Event::Press, 0}, {Event::Release, 0}, {Event::Leave, 0}}},
        {"two frames never show a pressed frame", 2, ButtonMode::Push,
         {{Event::Hover, 1}, {Event::Press, 0}, {Event::Release, 1}, {Event::Leave, 0}}},
        {"three frames", 3, ButtonMode::Push,
         {{Event::Hover, 1}, {Event::Press, 2}, {Event::Release, 1}, {Event::Leave, 0}}},
        {"three frames, toggle", 3, ButtonMode::Toggle,
         {{Event::Hover, 1}, {Event::Press, 2}, {Event::Release, 2}, {Event::Leave, 2}, {Event::Hover, 2},
          {Event::Press, 0}, {Event::Release, 1}, {Event::Leave, 0}}},
        {"two frames, toggle", 2, ButtonMode::Toggle,
         {{Event::Press, 0}, {Event::Release, 0}, {Event::Leave, 2}, {Event::Press, 0}, {Event::Release, 1}}},
    };
    // Each case starts from a new model, and the frame is checked after every step.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BitWndModel w(c.frameCount, c.mode);
        int step = 0;
        for (const auto& [event, frame] : c.steps) {
            Send(w, event);
            EXPECT_EQ(w.frame(), frame) << "step " << step++;
        }
    }
}

TEST(BitWnd, ToggleFlipsDownAndReleaseLeavesALatchedFrame)
{
    BitWndModel w(3, ButtonMode::Toggle);
    // The press that latches asks for a redraw. The release that follows leaves the latched frame
    // in place and asks for none.
    EXPECT_TRUE(w.OnPress().invalidate);
    EXPECT_TRUE(w.down());
    EXPECT_FALSE(w.OnRelease().invalidate);
    w.OnPress();
    EXPECT_FALSE(w.down());
    EXPECT_TRUE(w.OnRelease().invalidate);
}

TEST(BitWnd, ClickIsReportedOnReleaseOrOnPress)
{
    // By default the command goes out on release; CommandTiming::OnPress moves it to the press.
    BitWndModel onRelease(3);
    EXPECT_FALSE(onRelease.OnPress().sendCommand);
    EXPECT_TRUE(onRelease.OnRelease().sendCommand);

    BitWndModel onPress(3, ButtonMode::Push, CommandTiming::OnPress);
    EXPECT_TRUE(onPress.OnPress().sendCommand);
    EXPECT_FALSE(onPress.OnRelease().sendCommand);
}

TEST(BitWnd, TrackingIsRequestedOnceUntilTheLeave)
{
    BitWndModel w(1);
    // Tracking is asked for on the first move only, and again after a leave or after
    // trackingFailed reports that the request did not take.
    EXPECT_TRUE(w.OnMouseMove());
    EXPECT_FALSE(w.OnMouseMove());
    w.OnLeave();
    EXPECT_TRUE(w.OnMouseMove());
    w.trackingFailed();
    EXPECT_TRUE(w.OnMouseMove());
}
