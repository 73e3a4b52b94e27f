#include "app/DialogStacking.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPointer>
#include <QTimer>
#include <QWindow>
#include <qpa/qplatformwindow.h>

namespace varkel {

namespace {

bool IsTransientAncestor(const QWindow* ancestor, const QWindow* window)
{
    for (const QWindow* w = window ? window->transientParent() : nullptr; w; w = w->transientParent())
        if (w == ancestor)
            return true;
    return false;
}

// Whether the modal window keeps input from `window`: an application-modal
// one blocks every window but itself and what is transient for it; a
// window-modal one blocks the windows it is transient for.
bool Blocks(const QWindow* modal, const QWindow* window)
{
    if (window == modal || IsTransientAncestor(modal, window))
        return false;
    if (modal->modality() == Qt::WindowModal)
        return IsTransientAncestor(window, modal);
    return modal->modality() == Qt::ApplicationModal;
}

// A dialog shown anew, until its new surface has the focus: meanwhile the
// compositor may hand the focus to the blocked window once more, which must
// not start it all over again. A compositor that never gives the focus back
// is let off after a second.
QPointer<const QWindow> s_shownAnew;
QElapsedTimer s_shownAnewSince;

bool AwaitingFocusAfterShowingAnew(const QWindow* modal)
{
    constexpr qint64 kSettleMs = 1000;
    if (s_shownAnew == modal && s_shownAnewSince.elapsed() < kSettleMs)
        return true;
    s_shownAnew = modal;
    s_shownAnewSince.start();
    return false;
}

} // namespace

void KeepModalDialogsOnTop()
{
    static bool connected = false;
    if (connected)
        return;
    connected = true;
    QObject::connect(qGuiApp, &QGuiApplication::focusWindowChanged, qGuiApp, [](QWindow* focused) {
        if (focused && focused == s_shownAnew)
            s_shownAnew = nullptr; // settled
        QWindow* modal = QGuiApplication::modalWindow();
        if (!focused || !modal || !modal->isVisible() || !Blocks(modal, focused))
            return;
        // Asked once the focus change is handled.
        QTimer::singleShot(0, modal, [modal] {
            if (!modal->isVisible() || QGuiApplication::focusWindow() == modal)
                return;
            QPlatformWindow* platform = modal->handle();
            if (platform && QGuiApplication::platformName() == QLatin1String("wayland") && !AwaitingFocusAfterShowingAnew(modal)) {
                // Compositors that do not raise a window they activate (sway
                // marks it urgent, or focuses it where it lies) map a window
                // anew on top: the dialog's surface is shown again.
                platform->setVisible(false);
                platform->setVisible(true);
            }
            modal->raise();
            modal->requestActivate();
        });
    });
}

} // namespace varkel
