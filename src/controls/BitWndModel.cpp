/*
 * Cuts a bitmap into equal frames and decides, from the pointer events the window reports, which
 * frame to show and when a click counts. The model keeps a toggle's down state between presses and
 * returns each decision as a BitWndReaction for the window to carry out.
 */
#include "controls/BitWndModel.h"

namespace varkel {

StripGeometry MakeStrip(int bitmapWidth, int bitmapHeight, int frameWidth, int frameHeight)
{
    StripGeometry strip;
    if (bitmapWidth <= 0 || bitmapHeight <= 0)
        return strip;
    strip.frameWidth = frameWidth > 0 ? frameWidth : bitmapWidth;
    strip.frameHeight = frameHeight > 0 ? frameHeight : bitmapHeight;
    strip.vertical = bitmapWidth < bitmapHeight;
    // A 45 x 14 bitmap cut at width 15 and height 0 is horizontal, 15 x 14 per frame, 3 frames; a
    // partial frame left over at the end is dropped.
    strip.frameCount = strip.vertical ? bitmapHeight / strip.frameHeight : bitmapWidth / strip.frameWidth;
    return strip;
}

std::optional<PixelBox> FrameRect(const StripGeometry& strip, int frame)
{
    if (frame < 0 || frame >= strip.frameCount)
        return std::nullopt;
    const int w = strip.frameWidth;
    const int h = strip.frameHeight;
    if (strip.vertical)
        return PixelBox {0, frame * h, w, frame * h + h};
    // Frame 2 of that strip is the box 30..45 by 0..14.
    return PixelBox {frame * w, 0, frame * w + w, h};
}

bool BitWndModel::OnMouseMove()
{
    // True only for the first move after a leave; OnLeave clears the flag again.
    if (m_tracking)
        return false;
    m_tracking = true;
    return true;
}

BitWndReaction BitWndModel::OnHover()
{
    m_frame = m_frameCount > 1 ? 1 : 0;
    if (m_down)
        m_frame = 2;
    return {.invalidate = true};
}

BitWndReaction BitWndModel::OnLeave()
{
    m_frame = m_down && m_frameCount > 1 ? 2 : 0;
    m_tracking = false;
    return {.invalidate = true};
}

BitWndReaction BitWndModel::OnPress()
{
    // The state before the toggle decides the frame.
    m_frame = !m_down && m_frameCount > 2 ? 2 : 0;
    // Pressing a latched toggle shows frame 0 and unlatches it; a push button never latches, so
    // each press shows frame 2 when the strip has more than two frames.
    if (m_toggleMode)
        m_down = !m_down;
    return {.invalidate = true, .sendCommand = m_commandOnPress};
}

BitWndReaction BitWndModel::OnRelease()
{
    BitWndReaction reaction;
    // A latched toggle keeps the frame its press set.
    if (!m_down) {
        m_frame = m_frameCount > 1 ? 1 : 0;
        reaction.invalidate = true;
    }
    // The click is reported either here or on the press, never both.
    reaction.sendCommand = !m_commandOnPress;
    return reaction;
}

} // namespace varkel
