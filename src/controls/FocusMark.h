#pragma once

#include <QRect>

class QPainter;

namespace varkel {

// The keyboard focus on a painted control: a thin frame in the red of the
// lists' chosen row, lightened so that it shows on the dark pictures, drawn
// just outside the control's rectangle (in the painter's pixels).
void PaintFocusMark(QPainter& painter, const QRect& control);

} // namespace varkel
