/*
 * Holds the slider's range, position and step sizes, and turns clicks, drags and keys into clamped
 * position changes. Clicks, drags and keys all end in setPosition, whose result says whether the
 * position actually changed. Both thumb rectangles are worked out from the position on each call
 * rather than stored, so they cannot go stale after a range or position change.
 */
#include "controls/BitSliderModel.h"

#include <algorithm>
#include <limits>

namespace varkel {

void BitSliderModel::setRange(int minimum, int maximum)
{
    m_min = minimum;
    // A reversed range collapses to its minimum: setRange(10, 5) gives 10..10, and the clamp below
    // then forces the position to 10.
    m_max = std::max(minimum, maximum);
    m_position = std::clamp(m_position, m_min, m_max);
}

bool BitSliderModel::setPosition(int position)
{
    const int clamped = std::clamp(position, m_min, m_max);
    if (clamped == m_position)
        return false;
    m_position = clamped;
    return true;
}

PixelBox BitSliderModel::systemThumbRect() const
{
    const int span = m_max - m_min;
    // 64-bit product: a wide range times the travel must not overflow.
    const int offset = span == 0 ? 0 : static_cast<int>(static_cast<long long>(m_geometry.thumbTravel) * (m_position - m_min) / span);
    // With the default geometry, range 0..100 and position 50, the offset is 205 * 50 / 100 = 102,
    // so left = 10 + 102 = 112 and top = (17 - 14) / 2 = 1; an empty span leaves the thumb at
    // offset 0.
    const int left = m_geometry.thumbDrawOffset + offset;
    const int top = (m_geometry.trackHeight - m_geometry.thumbHeight) / 2;
    return {left, top, left + m_geometry.thumbWidth, top + m_geometry.thumbHeight};
}

PixelBox BitSliderModel::ThumbRect() const
{
    const PixelBox tr = systemThumbRect();
    const int w = m_geometry.thumbWidth;
    const int h = m_geometry.thumbHeight;
    const int left = tr.left + (w - tr.width()) / 2;
    return {left, m_thumbMargin, left + w, m_thumbMargin + h};
}

int BitSliderModel::ClickValue(int x) const
{
    const PixelBox ch = m_geometry.channel;
    const int width = ch.width();
    // A channel with no width cannot be divided by; clicks left of it give the minimum, all others
    // the maximum.
    if (width <= 0)
        return x < ch.left ? m_min : m_max;
    const long long rel = x - ch.left;
    const long long span = static_cast<long long>(m_max) - m_min;
    // Integer quotient truncated toward zero, then the single-precision
    // quotient decides whether a half or more is left over.
    const long long q = span * rel / width;
    const float f = static_cast<float>(span * rel) / static_cast<float>(width);
    long long value = q;
    // For a 205-wide channel and span 100, rel 103 gives 10300 / 205 = 50 with 50.24 as float, so
    // 50; rel 104 gives 50.73, so 51. A negative rel truncates toward zero and is never rounded up
    // here.
    if (f - static_cast<float>(q) >= 0.5f)
        ++value;
    // The 64-bit result can exceed int for very wide ranges, so it is pinned to int's limits
    // before returning.
    return static_cast<int>(std::clamp<long long>(value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

bool BitSliderModel::OnLeftButtonDown(int x)
{
    // Dragging starts even when the click lands on the current value and nothing changes.
    m_dragging = true;
    return setPosition(ClickValue(x));
}

bool BitSliderModel::OnMouseMove(int x, MouseButton left)
{
    // A move that reports the button up ends a drag whose release never arrived.
    if (left == MouseButton::Up)
        m_dragging = false;
    if (!m_dragging)
        return false;
    return setPosition(ClickValue(x));
}

bool BitSliderModel::OnKey(SliderKey key)
{
    switch (key) {
    case SliderKey::StepLeft: return setPosition(m_position - m_lineSize);
    case SliderKey::StepRight: return setPosition(m_position + m_lineSize);
    case SliderKey::PageLeft: return setPosition(m_position - m_pageSize);
    case SliderKey::PageRight: return setPosition(m_position + m_pageSize);
    case SliderKey::Home: return setPosition(m_min);
    case SliderKey::End: return setPosition(m_max);
    }
    return false;
}

} // namespace varkel
