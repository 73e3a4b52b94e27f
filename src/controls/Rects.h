#pragma once

#include <cstdint>

namespace varkel {

// A rectangle for hit tests: a point on any of its four edges is inside.
struct HitRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    constexpr bool contains(int x, int y) const { return left <= x && x <= right && top <= y && y <= bottom; }
    constexpr bool operator==(const HitRect&) const = default;
};

// A rectangle of pixels for drawing: right and bottom are the first column and
// row outside it, so its size is (right - left) x (bottom - top).
struct PixelBox {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    constexpr int width() const { return right - left; }
    constexpr int height() const { return bottom - top; }
    constexpr bool empty() const { return width() <= 0 || height() <= 0; }
    constexpr bool operator==(const PixelBox&) const = default;
};

struct Rgb {
    uint8_t red = 0;
    uint8_t green = 0;
    uint8_t blue = 0;
    constexpr bool operator==(const Rgb&) const = default;
};

} // namespace varkel
