#pragma once

#include "controls/Rects.h"

#include <optional>

namespace varkel {

// How a bitmap is cut into frames of equal size.
struct StripGeometry {
    int frameCount = 0;
    int frameWidth = 0;
    int frameHeight = 0;
    bool vertical = false; // frames stacked top to bottom, else left to right
    constexpr bool operator==(const StripGeometry&) const = default;
};

// Cuts a bitmap of the given size into frames; a frame width or height of 0
// means the bitmap's whole width or height. A strip is vertical when the bitmap
// is taller than wide. An empty bitmap gives a strip without frames.
StripGeometry MakeStrip(int bitmapWidth, int bitmapHeight, int frameWidth, int frameHeight);

// The rectangle of frame i within the bitmap, or none beyond the last frame.
std::optional<PixelBox> FrameRect(const StripGeometry& strip, int frame);

enum class ButtonMode { Push, Toggle };
enum class CommandTiming { OnRelease, OnPress };

// What the window has to do after a mouse event.
struct BitWndReaction {
    bool invalidate = false;  // repaint the shown frame
    bool sendCommand = false; // tell the parent the button was clicked
};

// The frame rules of the bitmap button window: which frame of its strip it
// shows after hover, leave, press and release, and when it reports a click.
// A three-frame strip reads: 0 normal, 1 hovered, 2 pressed (or latched down).
class BitWndModel {
public:
    BitWndModel() = default;
    explicit BitWndModel(int frameCount, ButtonMode mode = ButtonMode::Push,
                         CommandTiming timing = CommandTiming::OnRelease)
        : m_frameCount(frameCount), m_toggleMode(mode == ButtonMode::Toggle), m_commandOnPress(timing == CommandTiming::OnPress)
    {
    }

    int frame() const { return m_frame; }
    bool down() const { return m_down; }
    bool tracking() const { return m_tracking; }
    int frameCount() const { return m_frameCount; }

    // A new strip (0 frames: none) keeps the shown frame index.
    void setFrameCount(int frameCount) { m_frameCount = frameCount; }
    void setMode(ButtonMode mode) { m_toggleMode = mode == ButtonMode::Toggle; }
    void setCommandTiming(CommandTiming timing) { m_commandOnPress = timing == CommandTiming::OnPress; }

    // Returns true when hover and leave notifications have to be requested;
    // the window reports a failed request with trackingFailed().
    bool OnMouseMove();
    void trackingFailed() { m_tracking = false; }

    BitWndReaction OnHover();
    BitWndReaction OnLeave();
    BitWndReaction OnPress();
    BitWndReaction OnRelease();

private:
    int m_frame = 0;
    int m_frameCount = 0;
    bool m_down = false;
    bool m_toggleMode = false;
    bool m_tracking = false;
    bool m_commandOnPress = false;
};

} // namespace varkel
