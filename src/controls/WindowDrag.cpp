/*
 * Moves a frameless window by drag, starting from a remembered press. Press stores the pointer and
 * window positions. Start then hands the move to the window system, or moves by hand when that is
 * refused. Follow moves the window by hand while the button is down. Release and Forget clear the
 * press, so Start does nothing until the next Press.
 */
#include "controls/WindowDrag.h"

#include <QWidget>
#include <QWindow>

#include <utility>

namespace varkel {

namespace {

// A window with no native handle counts as a refusal, so the move goes by hand.
bool AskTheWindowSystem(QWindow* window) { return window && window->startSystemMove(); }

} // namespace

WindowDrag::WindowDrag(QWidget& window) : WindowDrag(window, &AskTheWindowSystem) {}

WindowDrag::WindowDrag(QWidget& window, SystemMove systemMove) : m_window(window), m_systemMove(std::move(systemMove)) {}

void WindowDrag::Press(QPoint global)
{
    m_moving = Moving::No;
    m_pressGlobal = global;
    m_windowAtPress = m_window.pos();
}

void WindowDrag::Forget()
{
    m_moving = Moving::No;
    m_pressGlobal.reset();
}

int WindowDrag::distanceFromPress(QPoint global) const
{
    return m_pressGlobal ? (global - *m_pressGlobal).manhattanLength() : 0;
}

void WindowDrag::Start(QPoint global)
{
    if (!m_pressGlobal || m_moving != Moving::No)
        return;
    if (m_systemMove(m_window.windowHandle())) {
        // The window system has the pointer until the button comes up.
        m_moving = Moving::BySystem;
        return;
    }
    m_moving = Moving::ByHand;
    // The window goes to its position at the press plus the pointer's offset: a window at
    // (100,50), press (10,10), pointer (30,15) gives (120,55).
    m_window.move(m_windowAtPress + global - *m_pressGlobal);
}

bool WindowDrag::Follow(QPoint global, bool leftDown)
{
    if (m_moving != Moving::ByHand)
        return false;
    if (!leftDown) { // the release went elsewhere
        Forget();
        return false;
    }
    m_window.move(m_windowAtPress + global - *m_pressGlobal);
    return true;
}

bool WindowDrag::Release()
{
    // A move by the window system also counts, so its release is not taken as a click.
    const bool moved = m_moving != Moving::No;
    Forget();
    return moved;
}

} // namespace varkel
