#include "controls/BitSliderModel.h"

#include <gtest/gtest.h>

using namespace varkel;

namespace {

BitSliderModel Slider(int max, int position = 0, SliderGeometry geometry = LinuxSliderGeometry())
{
    BitSliderModel s(geometry);
    s.setRange(0, max);
    s.setLineSize(1);
    s.setPageSize(1);
    s.setPosition(position);
    return s;
}

} // namespace

TEST(BitSlider, ClicksAtAndBeyondTheChannelEnds)
{
    for (int max : {9, 50, 3}) {
        SCOPED_TRACE(max);
        const BitSliderModel probe = Slider(max);
        const PixelBox ch = probe.channelRect();
        struct Case {
            int x;
            int expected;
        };
        const Case cases[] = {
            {ch.left, 0}, {ch.left - 1, 0}, {0, 0}, {-40, 0},
            {ch.right, max}, {ch.right + 1, max}, {219, max}, {500, max},
        };
        for (const Case& c : cases) {
            BitSliderModel s = Slider(max, max / 2);
            s.OnLeftButtonDown(c.x);
            EXPECT_EQ(s.position(), c.expected) << "x " << c.x;
        }
    }
}

// A channel 200 pixels wide over the range 0..50 puts a half step on every
// fourth pixel, odd multiple of two: halves go up.
TEST(BitSlider, HalfStepsRoundUp)
{
    SliderGeometry g;
    g.channel = {10, 0, 210, 17};
    struct Case {
        int rel;
        int expected;
    };
    const Case cases[] = {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {5, 1}, {6, 2}, {198, 50}, {199, 50}, {200, 50}};
    for (const Case& c : cases) {
        BitSliderModel s = Slider(50, 25, g);
        EXPECT_EQ(s.ClickValue(g.channel.left + c.rel), c.expected) << c.rel;
        s.OnLeftButtonDown(g.channel.left + c.rel);
        EXPECT_EQ(s.position(), c.expected) << c.rel;
    }

    // On the Linux channel (205 wide) the range 0..1 turns at 102.5 pixels.
    BitSliderModel two = Slider(1);
    EXPECT_EQ(two.ClickValue(two.channelRect().left + 102), 0);
    EXPECT_EQ(two.ClickValue(two.channelRect().left + 103), 1);
}

// A click on the centre of the drawn thumb gives the thumb's own position, so
// the thumb does not jump when it is grabbed.
TEST(BitSlider, ClickOnTheDrawnThumbKeepsThePosition)
{
    for (int max : {3, 9, 50}) {
        for (int p = 0; p <= max; ++p) {
            BitSliderModel s = Slider(max, p);
            const int centre = s.thumbX() + s.geometry().thumbWidth / 2;
            s.OnLeftButtonDown(centre);
            EXPECT_EQ(s.position(), p) << max << " " << p;
        }
    }
}

TEST(BitSlider, ThumbRunsFromTheLeftEndToTheRightEnd)
{
    for (int max : {3, 9, 50}) {
        BitSliderModel s = Slider(max);
        EXPECT_EQ(s.thumbX(), 0);
        int previous = -1;
        for (int p = 0; p <= max; ++p) {
            s.setPosition(p);
            EXPECT_GT(s.thumbX(), previous);
            previous = s.thumbX();
            EXPECT_EQ(s.thumbY(), 0);
            const PixelBox r = s.ThumbRect();
            EXPECT_EQ(r.width(), 15);
            EXPECT_EQ(r.height(), 14);
            EXPECT_EQ(r.left, s.thumbX() + 10);
        }
        // Flush with the last column of the 220-pixel track.
        EXPECT_EQ(s.thumbX() + 15, 220);
    }
    BitSliderModel margin = Slider(9);
    margin.setThumbMargin(2);
    EXPECT_EQ(margin.thumbY(), 2);
}

TEST(BitSlider, WheelChangesNothing)
{
    BitSliderModel s = Slider(9, 4);
    for (int delta : {120, -120, 240, -1200}) {
        EXPECT_FALSE(s.OnWheel(delta));
        EXPECT_EQ(s.position(), 4);
    }
}

TEST(BitSlider, DragFollowsThePointerWhileTheButtonIsDown)
{
    BitSliderModel s = Slider(50, 10);
    const int x25 = s.channelRect().left + s.channelRect().width() / 2;
    EXPECT_TRUE(s.OnLeftButtonDown(x25));
    EXPECT_EQ(s.position(), 25);
    EXPECT_TRUE(s.OnMouseMove(s.channelRect().right + 30, MouseButton::Down));
    EXPECT_EQ(s.position(), 50);
    s.OnLeftButtonUp();
    EXPECT_FALSE(s.OnMouseMove(s.channelRect().left, MouseButton::Down));
    EXPECT_EQ(s.position(), 50);

    // A move seen with the button up ends a drag whose release was missed.
    s.OnLeftButtonDown(x25);
    EXPECT_FALSE(s.OnMouseMove(s.channelRect().left, MouseButton::Up));
    EXPECT_EQ(s.position(), 25);
    EXPECT_FALSE(s.dragging());
}

TEST(BitSlider, KeysStepByLineAndPageAndStopAtTheEnds)
{
    BitSliderModel s = Slider(50, 10);
    s.setPageSize(5);
    struct Case {
        SliderKey key;
        int expected;
    };
    const Case cases[] = {
        {SliderKey::StepRight, 11}, {SliderKey::StepLeft, 10}, {SliderKey::PageRight, 15}, {SliderKey::PageLeft, 10},
        {SliderKey::End, 50},       {SliderKey::StepRight, 50}, {SliderKey::PageRight, 50}, {SliderKey::Home, 0},
        {SliderKey::StepLeft, 0},   {SliderKey::PageLeft, 0},
    };
    for (const Case& c : cases) {
        s.OnKey(c.key);
        EXPECT_EQ(s.position(), c.expected);
    }
}

TEST(BitSlider, RangeAndPositionAreKeptConsistent)
{
    BitSliderModel s = Slider(50, 40);
    s.setRange(0, 9);
    EXPECT_EQ(s.position(), 9);
    EXPECT_FALSE(s.setPosition(9));
    EXPECT_TRUE(s.setPosition(-3));
    EXPECT_EQ(s.position(), 0);
    // An inverted range is empty: every click and the thumb sit at the minimum.
    s.setRange(5, 2);
    EXPECT_EQ(s.rangeMax(), 5);
    EXPECT_EQ(s.position(), 5);
    s.OnLeftButtonDown(200);
    EXPECT_EQ(s.position(), 5);
    EXPECT_EQ(s.thumbX(), 0);
}
