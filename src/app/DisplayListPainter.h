#pragma once

#include "app/DisplayList.h"
#include "controls/Drawing.h"

#include <QImage>
#include <QPainter>
#include <QString>

#include <span>

namespace varkel {

// The slider windows a display list shows, hides and moves. The window that
// runs the list provides them; without them those operations are skipped.
class SliderWindows {
public:
    virtual ~SliderWindows() = default;
    virtual void SetSliderVisible(SliderControl control, Visibility visibility) = 0;
    virtual void PlaceSlider(SliderControl control, PixelBox rect) = 0;
};

// Runs the operations in order on the surface with the drawing layer;
// picture names are looked up in imageFolder.
void RunPaintOps(QPainter& surface, const QString& imageFolder, std::span<const PaintOp> ops, SliderWindows* sliders,
                 NameCase nameCase = NameCase::Exact);

// One slider's track and thumb, as the full repaint and WM_SLIDER_MOVED draw it.
void PaintSliderDrawing(QPainter& surface, const QString& imageFolder, const SliderDrawing& drawing);

// The whole repaint: the background picture as canvas, the operations on it,
// then one copy of the canvas to the window at (0, 0). On a window at device
// pixel ratio 2 the same operations run on the window itself.
void PaintDisplayList(QPainter& window, const QString& imageFolder, const DisplayList& list, SliderWindows* sliders);

// The same, giving the finished canvas instead of copying it; scale is the
// picture scale of the window it is for (see PictureScaleFor).
[[nodiscard]] QImage RenderDisplayList(const QString& imageFolder, const DisplayList& list, SliderWindows* sliders,
                                       int scale = 1);

} // namespace varkel
