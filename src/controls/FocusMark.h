#pragma once

#include <QRect>

#include <optional>
#include <vector>

class QPainter;
class QWidget;

namespace varkel {

class PaintedControls;

// The keyboard focus on a painted control: a thin frame in the red of the
// lists' chosen row, lightened so that it shows on the dark pictures, drawn
// just outside the control's rectangle (in the painter's pixels).
void PaintFocusMark(QPainter& painter, const QRect& control);

// The Tab order of a dialog painted from pictures: its painted buttons and
// its widgets, in reading order. A painted button has no widget: while it
// has the focus the window itself holds Qt's focus and marks the button.
class PaintedTabOrder {
public:
    struct Stop {
        int painted = -1;          // a PaintedControls index, or
        QWidget* widget = nullptr; // a child widget of the window
    };

    PaintedTabOrder(QWidget& window, PaintedControls& painted) : m_window(window), m_painted(painted) {}
    void setStops(std::vector<Stop> stops) { m_stops = std::move(stops); }

    // Tab (forward) or Shift+Tab: the next stop that can take the focus
    // (disabled and hidden widgets are passed over); from none, the first or last.
    void Step(bool forward);
    // The painted button with the focus, if the window holds it.
    std::optional<int> focusedPainted() const;
    // Where the focus mark goes, in window pixels; none when no stop has the
    // focus, or when a click gave it (the mark is for keyboard use).
    std::optional<QRect> focusedRect() const;
    // The mouse or a screen reader moved the focus elsewhere.
    void Forget() { m_focusedPainted.reset(); }
    // The painted button takes the focus (a click on it, or the window's rules).
    void FocusPainted(int painted, Qt::FocusReason reason);
    // A click at a point of the window: the painted button there takes the
    // focus, so that Tab goes on from it; elsewhere the focus is the widgets'.
    void Click(const QPoint& at);

private:
    int Current() const;
    bool CanTake(const Stop& stop) const;

    QWidget& m_window;
    PaintedControls& m_painted;
    std::vector<Stop> m_stops;
    std::optional<int> m_focusedPainted;
    bool m_marked = false;
};

} // namespace varkel
