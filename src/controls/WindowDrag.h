#pragma once

// Moving a frameless window by dragging its background. The window system
// moves it where it can (QWindow::startSystemMove: the window manager on X11,
// the compositor on Wayland, which alone may place a Wayland window); where it
// refuses, the window follows the pointer from the press point by hand.
//
// The window forwards its left-button press, pointer moves and release, and
// decides itself when a drag starts (its own rules say which points are
// background).

#include <QPoint>

#include <functional>
#include <optional>

class QWidget;
class QWindow;

namespace varkel {

class WindowDrag {
public:
    // Asks the window system to move the window; false when it refuses.
    using SystemMove = std::function<bool(QWindow*)>;

    explicit WindowDrag(QWidget& window);
    // For tests: a window system that grants or refuses the move.
    WindowDrag(QWidget& window, SystemMove systemMove);

    // The left button went down at the global point: a drag may start from here.
    void Press(QPoint global);
    // The press was not on the background: no drag starts from it.
    void Forget();
    // A press is remembered and no move is under way.
    bool mayStart() const { return m_pressGlobal.has_value() && m_moving == Moving::No; }
    // How far the pointer is from the press point, in pixels (0 without a press).
    int distanceFromPress(QPoint global) const;

    // Starts moving with the pointer at the global point: the window
    // system's move, or by hand from the press point where it refuses.
    void Start(QPoint global);
    // A pointer move. During a move by hand the window follows while the
    // left button is down, and the move is over without it. True when the
    // move took the event.
    bool Follow(QPoint global, bool leftDown);
    // The left button came up. True when it ended a move (the release is no click).
    bool Release();

    bool moving() const { return m_moving != Moving::No; }
    bool movingByHand() const { return m_moving == Moving::ByHand; }

private:
    enum class Moving { No, BySystem, ByHand };

    QWidget& m_window;
    SystemMove m_systemMove;
    std::optional<QPoint> m_pressGlobal;
    QPoint m_windowAtPress;
    Moving m_moving = Moving::No;
};

} // namespace varkel
