#pragma once

#include "controls/Rects.h"

namespace varkel {

// The slider's geometry in its own client pixels. The owner draws the track
// from two 220 x 17 bitmaps and a 15 x 14 thumb; the value logic below maps the
// channel (the span that clicks are measured against) onto the range, and the
// position onto the thumb rectangle.
struct SliderGeometry {
    int trackWidth = 220;
    int trackHeight = 17;
    int thumbWidth = 15;
    int thumbHeight = 14;
    // Clicks are measured from channel.left to channel.right.
    PixelBox channel {7, 7, 212, 10};
    // How far the thumb travels from the minimum to the maximum.
    int thumbTravel = 205;
    // The system thumb rectangle sits this far right of where the owner draws
    // the thumb: the owner starts its thumb at ThumbRect().left - 10.
    int thumbDrawOffset = 10;
};

// The geometry used on Linux: the drawn thumb runs from the left end of the
// track (thumbX 0) to its right end (thumbX 205, thumb flush with column 219),
// and the channel runs under the thumb's centre, so that a click on the drawn
// thumb's centre gives the thumb's own position back.
constexpr SliderGeometry LinuxSliderGeometry() { return {}; }

// Keyboard steps: left and up arrows step left, right and down arrows step
// right (by the line size), Page Up and Page Down by the page size.
enum class SliderKey { StepLeft, StepRight, PageLeft, PageRight, Home, End };
enum class MouseButton { Up, Down };

// The value logic of the bitmap slider: range, position, line and page steps,
// a click that moves the thumb straight to the clicked value, dragging, keys,
// and the thumb rectangle the owner draws from. The mouse wheel does nothing.
class BitSliderModel {
public:
    explicit BitSliderModel(SliderGeometry geometry = LinuxSliderGeometry()) : m_geometry(geometry) {}

    const SliderGeometry& geometry() const { return m_geometry; }

    // A range whose maximum lies below its minimum is taken as empty (max = min).
    void setRange(int minimum, int maximum);
    void setLineSize(int size) { m_lineSize = size; }
    void setPageSize(int size) { m_pageSize = size; }
    void setThumbMargin(int margin) { m_thumbMargin = margin; }
    // Clamps to the range. Returns whether the position changed.
    bool setPosition(int position);

    int rangeMin() const { return m_min; }
    int rangeMax() const { return m_max; }
    int lineSize() const { return m_lineSize; }
    int pageSize() const { return m_pageSize; }
    int thumbMargin() const { return m_thumbMargin; }
    int position() const { return m_position; }

    // The channel and the thumb rectangle as the system slider reports them.
    PixelBox channelRect() const { return m_geometry.channel; }
    PixelBox systemThumbRect() const;
    // The thumb rectangle the owner draws from: the thumb window's 15 x 14
    // centred on the system thumb, thumbMargin from the top.
    PixelBox ThumbRect() const;
    // Where the owner ends the filled track and starts the thumb, and the top
    // of the thumb; always those of the current position.
    int thumbX() const { return ThumbRect().left - m_geometry.thumbDrawOffset; }
    int thumbY() const { return ThumbRect().top; }

    // The value a click at client x stands for: the share of the channel,
    // with halves rounded up. Not clamped; the minimum is not added.
    int ClickValue(int x) const;

    // Press: the thumb jumps to the clicked value and follows the pointer
    // while the button stays down. Each returns whether the position changed.
    bool OnLeftButtonDown(int x);
    bool OnMouseMove(int x, MouseButton left);
    void OnLeftButtonUp() { m_dragging = false; }
    bool OnWheel(int /*delta*/) { return false; }
    bool OnKey(SliderKey key);

    bool dragging() const { return m_dragging; }

private:
    SliderGeometry m_geometry;
    int m_min = 0;
    int m_max = 100;
    int m_lineSize = 1;
    int m_pageSize = 20;
    int m_thumbMargin = 0;
    int m_position = 0;
    bool m_dragging = false;
};

} // namespace varkel
