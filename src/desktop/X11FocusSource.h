#pragma once

#include "desktop/FocusSource.h"

#include <QAbstractNativeEventFilter>

#include <cstdint>

struct xcb_connection_t;

namespace varkel {

// X11: the window manager names the active window in the root window's
// _NET_ACTIVE_WINDOW; the application is the class part of that window's
// WM_CLASS. Read through the connection Qt already holds, and woken only by
// the root window's property changes (no polling). The window manager's check
// window (_NET_SUPPORTING_WM_CHECK) is watched too: when it is destroyed the
// window manager has gone, and the source stops working until another one
// takes over.
class X11FocusSource : public FocusSource, private QAbstractNativeEventFilter {
    Q_OBJECT
public:
    // Works only on Qt's xcb platform; elsewhere working() stays false.
    explicit X11FocusSource(QObject* parent = nullptr);
    ~X11FocusSource() override;

    QString name() const override { return QStringLiteral("x11"); }

    // The class part of a WM_CLASS value ("instance\0class\0"); empty when it has none.
    static QString ClassPart(const QByteArray& wmClass);

private:
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;
    void CheckWindowManager();
    void ReadActiveWindow();
    QByteArray Property(uint32_t window, uint32_t property, uint32_t type, bool* exists = nullptr) const;

    xcb_connection_t* m_connection = nullptr;
    uint32_t m_root = 0;
    uint32_t m_checkWindow = 0;
    uint32_t m_activeAtom = 0;
    uint32_t m_supportedAtom = 0;
    uint32_t m_checkAtom = 0;
};

} // namespace varkel
