#include "controls/FocusMark.h"

#include <QPainter>
#include <QPen>

namespace varkel {

void PaintFocusMark(QPainter& painter, const QRect& control)
{
    painter.save();
    QPen pen(QColor(230, 40, 40));
    pen.setWidth(2);
    pen.setJoinStyle(Qt::MiterJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(control.adjusted(-2, -2, 1, 1));
    painter.restore();
}

} // namespace varkel
