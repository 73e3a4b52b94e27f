/*
 * Lets Tab and Shift+Tab cycle through a dialog's painted buttons and its child widgets as one
 * list of stops. A painted stop has the focus when the window itself holds Qt's focus and
 * m_focusedPainted names it; a widget stop has it when the focus is on that widget or inside it.
 * Step, Click and FocusPainted move the focus, decide whether the keyboard mark shows, request a
 * repaint and, while a screen reader is active, send a Focus event. Painted indices are checked
 * against PaintedControls' current count each time, so an index past the count is treated as
 * unfocused.
 */
#include "controls/FocusMark.h"

#include "controls/ControlsAccessible.h"

#include <QAccessible>
#include <QWidget>

#include <QPainter>
#include <QPen>

namespace varkel {

void PaintFocusMark(QPainter& painter, const QRect& control)
{
    // State is saved and restored around the pen and brush changes; with NoBrush the control stays
    // visible inside the frame.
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

namespace varkel {

int PaintedTabOrder::Current() const
{
    const QWidget* focus = m_window.focusWidget();
    for (std::size_t i = 0; i < m_stops.size(); ++i) {
        const Stop& stop = m_stops[i];
        // The first stop that matches wins; a painted index at or beyond paintedCount() never
        // matches.
        if (stop.widget ? focus && (focus == stop.widget || stop.widget->isAncestorOf(focus))
                        : focus == &m_window && m_focusedPainted == stop.painted && stop.painted < m_painted.paintedCount())
            return static_cast<int>(i);
    }
    return -1;
}

bool PaintedTabOrder::CanTake(const Stop& stop) const
{
    if (!stop.widget)
        return stop.painted < m_painted.paintedCount();
    return stop.widget->isEnabled() && stop.widget->isVisibleTo(&m_window);
}

void PaintedTabOrder::FocusPainted(int painted, Qt::FocusReason reason)
{
    m_focusedPainted = painted;
    // Focus given by a click leaves the mark hidden; Tab or any other reason shows it.
    m_marked = reason != Qt::MouseFocusReason;
    m_window.setFocus(reason);
    m_window.update();
    if (!QAccessible::isActive())
        return;
    if (QAccessibleInterface* window = QAccessible::queryAccessibleInterface(&m_window)) {
        // The painted index is used as the child index of the window's accessible interface.
        if (QAccessibleInterface* part = window->child(painted)) {
            QAccessibleEvent event(part, QAccessible::Focus);
            QAccessible::updateAccessibility(&event);
        }
    }
}

void PaintedTabOrder::Click(const QPoint& at)
{
    for (const Stop& stop : m_stops) {
        if (!stop.widget && CanTake(stop) && m_painted.paintedRect(stop.painted).contains(at)) {
            FocusPainted(stop.painted, Qt::MouseFocusReason);
            return;
        }
    }
    // A click outside every painted button drops the painted focus and hides the mark.
    Forget();
    m_marked = false;
}

void PaintedTabOrder::Step(bool forward)
{
    const int count = static_cast<int>(m_stops.size());
    int at = Current();
    // With no current stop, starting just before the first stop or just after the last makes the
    // first step land on index 0 or count-1.
    if (at < 0)
        at = forward ? -1 : count;
    for (int tried = 0; tried < count; ++tried) {
        // Adding count before the modulo keeps the index non-negative: going back from 0 with 4
        // stops gives 3. At most count stops are tried, so when none can take the focus nothing
        // changes; with no stops the loop never runs.
        at = ((forward ? at + 1 : at - 1) + count) % count;
        const Stop& stop = m_stops[static_cast<std::size_t>(at)];
        if (!CanTake(stop))
            continue;
        if (!stop.widget) {
            FocusPainted(stop.painted, Qt::TabFocusReason);
            return;
        }
        // A widget stop clears any painted focus, so focusedPainted() no longer reports it, and
        // keyboard moves always show the mark.
        m_focusedPainted.reset();
        m_marked = true;
        stop.widget->setFocus(Qt::TabFocusReason);
        m_window.update();
        if (QAccessible::isActive()) {
            QAccessibleEvent event(stop.widget, QAccessible::Focus);
            QAccessible::updateAccessibility(&event);
        }
        return;
    }
}

std::optional<int> PaintedTabOrder::focusedPainted() const
{
    if (m_focusedPainted && m_window.focusWidget() == &m_window && *m_focusedPainted < m_painted.paintedCount())
        return m_focusedPainted;
    return std::nullopt;
}

std::optional<QRect> PaintedTabOrder::focusedRect() const
{
    const int at = Current();
    if (at < 0 || !m_marked)
        return std::nullopt;
    const Stop& stop = m_stops[static_cast<std::size_t>(at)];
    // A widget's rectangle is its geometry, in its parent's coordinates.
    return stop.widget ? stop.widget->geometry() : m_painted.paintedRect(stop.painted);
}

} // namespace varkel
