#pragma once

#include "app/PanelLayout.h"
#include "controls/Rects.h"

#include <string>
#include <variant>
#include <vector>

namespace varkel {

// The main window is painted from a list of drawing operations that the rules
// produce from the window state and the working image; the widget runs them
// in order on a canvas made from the background picture, then copies the
// canvas to the window. Picture names are relative to the image folder; texts
// are UTF-8.

// DrawImageFile: the whole picture with its top-left corner at (x, y).
struct DrawImageOp {
    std::string file;
    int x = 0;
    int y = 0;
    bool operator==(const DrawImageOp&) const = default;
};

// DrawImagePart: the part of the picture from (left, top) to (right, bottom),
// right and bottom exclusive, copied to (originX + left, originY + top).
struct DrawImagePartOp {
    std::string file;
    PixelBox part;
    int originX = 0;
    int originY = 0;
    bool operator==(const DrawImagePartOp&) const = default;
};

// The same for an embedded bitmap, by its resource id.
struct DrawBitmapPartOp {
    int bitmapId = 0;
    PixelBox part;
    int originX = 0;
    int originY = 0;
    bool operator==(const DrawBitmapPartOp&) const = default;
};

inline constexpr int kEmptyTrackBitmap = 139;
inline constexpr int kFilledTrackBitmap = 140;
inline constexpr const char* kMainWindowFace = "黑体";

// DrawLabel: one line of text, its cell's top-left corner at (x, y), cell
// height in pixels, weight 300, transparent background, never clipped.
struct DrawLabelOp {
    std::string text;
    int x = 0;
    int y = 0;
    Rgb colour;
    int height = 0;
    std::string face = kMainWindowFace;
    // For a label on a button, the button's left and right edges: a text too
    // wide to end inside it is centred on it. Both 0 for other labels.
    int buttonLeft = 0;
    int buttonRight = 0;
    bool operator==(const DrawLabelOp&) const = default;
};

// FillBox: a solid box, right and bottom exclusive.
struct FillBoxOp {
    PixelBox box;
    Rgb colour;
    bool operator==(const FillBoxOp&) const = default;
};

// DrawSlider: the filled track up to column t, the empty track from t, and the
// thumb picture at t. The slider's position has already been stored into its
// DeviceConfig field when this is produced.
struct SliderDrawing {
    SliderControl control = SliderControl::Speed;
    int position = 0;
    PixelBox sliderRect; // the slider window in main-window pixels
    int t = 0;           // thumb start, relative to sliderRect.left
    DrawBitmapPartOp filledTrack;
    DrawBitmapPartOp emptyTrack;
    DrawImagePartOp thumb;
    bool operator==(const SliderDrawing&) const = default;
};

struct DrawSliderOp {
    SliderDrawing drawing;
    bool operator==(const DrawSliderOp&) const = default;
};

enum class Visibility { Hidden, Shown };

// Show or hide a slider window; sliders paint nothing themselves, but a hidden
// one takes no clicks.
struct SetSliderVisibleOp {
    SliderControl control = SliderControl::Speed;
    Visibility visibility = Visibility::Hidden;
    bool operator==(const SetSliderVisibleOp&) const = default;
};

// Move a slider window to a new rectangle (main-window pixels) and repaint it.
struct PlaceSliderOp {
    SliderControl control = SliderControl::ReportRate;
    PixelBox rect;
    bool operator==(const PlaceSliderOp&) const = default;
};

using PaintOp = std::variant<DrawImageOp, DrawImagePartOp, DrawBitmapPartOp, DrawLabelOp, FillBoxOp, DrawSliderOp,
                             SetSliderVisibleOp, PlaceSliderOp>;

struct DisplayList {
    std::string background = "main.png"; // the canvas, also the window's size
    std::vector<PaintOp> ops;
    // Picture names found without regard to case (the key assignment window's folder).
    bool namesIgnoreCase = false;
};

} // namespace varkel
