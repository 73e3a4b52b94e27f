/*
 * Follows the focused application on X11 through Qt's own xcb connection. The constructor interns
 * three EWMH atoms, adds property-change events to the root window's event mask and installs
 * itself as a native event filter. CheckWindowManager then decides whether a live EWMH window
 * manager advertises _NET_ACTIVE_WINDOW. When one does, ReadActiveWindow turns the active window's
 * WM_CLASS into the focused app. Later root property changes and the destruction of the check
 * window rerun these steps from nativeEventFilter, which lets every event through to Qt unchanged.
 */
#include "desktop/X11FocusSource.h"

#include <QGuiApplication>
#include <QLoggingCategory>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

namespace varkel {

namespace {

Q_LOGGING_CATEGORY(lcX11Focus, "varkel.focus.x11", QtWarningMsg)

uint32_t InternAtom(xcb_connection_t* connection, const char* name)
{
    // The call blocks for the server's reply; a failed request gives XCB_ATOM_NONE instead of an
    // atom.
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, uint16_t(std::strlen(name)), name), nullptr);
    const uint32_t atom = reply ? reply->atom : uint32_t(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

// Reads the first 32-bit value of a property; a value shorter than four bytes gives 0, which the
// callers treat as no window.
uint32_t FirstWindow(const QByteArray& value)
{
    uint32_t window = 0;
    if (value.size() >= int(sizeof window))
        std::memcpy(&window, value.constData(), sizeof window);
    return window;
}

} // namespace

X11FocusSource::X11FocusSource(QObject* parent)
    : FocusSource(parent)
{
    // qGuiApp is null without a QGuiApplication, and the native interface is null on any other Qt
    // platform; both cases end in the not-working state.
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    m_connection = x11 ? x11->connection() : nullptr;
    if (!m_connection) {
        SetWorking(false, QStringLiteral("Not an X11 session: the application is not drawn through X11."));
        return;
    }
    // Only the first screen's root window is watched.
    m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
    m_activeAtom = InternAtom(m_connection, "_NET_ACTIVE_WINDOW");
    m_supportedAtom = InternAtom(m_connection, "_NET_SUPPORTED");
    m_checkAtom = InternAtom(m_connection, "_NET_SUPPORTING_WM_CHECK");

    // The root's event mask is per client: Qt's own selection is kept and
    // property changes are added to it.
    xcb_get_window_attributes_reply_t* attributes =
        xcb_get_window_attributes_reply(m_connection, xcb_get_window_attributes(m_connection, m_root), nullptr);
    // Setting the mask without the current bits would replace Qt's own root selection; if the
    // query fails, only property changes are selected.
    const uint32_t mask = (attributes ? attributes->your_event_mask : 0) | XCB_EVENT_MASK_PROPERTY_CHANGE;
    std::free(attributes);
    xcb_change_window_attributes(m_connection, m_root, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(m_connection);

    // From here every xcb event Qt receives also passes through nativeEventFilter.
    QCoreApplication::instance()->installNativeEventFilter(this);
    CheckWindowManager();
}

X11FocusSource::~X11FocusSource()
{
    // The filter was installed only when a connection was found, and the application may already
    // be gone when this object is destroyed.
    if (m_connection && QCoreApplication::instance())
        QCoreApplication::instance()->removeNativeEventFilter(this);
}

QString X11FocusSource::ClassPart(const QByteArray& wmClass)
{
    // For "xterm\0XTerm\0" the first NUL is at 5, mid(6) gives "XTerm\0" and the truncation leaves
    // "XTerm"; a value with no NUL has no class part.
    const qsizetype end = wmClass.indexOf('\0');
    if (end < 0)
        return {};
    QByteArray classPart = wmClass.mid(end + 1);
    if (const qsizetype close = classPart.indexOf('\0'); close >= 0)
        classPart.truncate(close);
    return QString::fromUtf8(classPart);
}

QByteArray X11FocusSource::Property(uint32_t window, uint32_t property, uint32_t type, bool* exists) const
{
    // A window that is already gone answers with an error, taken here so
    // that it does not reach Qt's error log.
    xcb_generic_error_t* error = nullptr;
    // Reads at most 1024 32-bit units from the start of the property and leaves the property in
    // place.
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        m_connection, xcb_get_property(m_connection, 0, window, property, type, 0, 1024), &error);
    std::free(error);
    QByteArray value;
    if (reply && reply->type != XCB_ATOM_NONE)
        value = QByteArray(static_cast<const char*>(xcb_get_property_value(reply)), xcb_get_property_value_length(reply));
    if (exists)
        *exists = reply && reply->type != XCB_ATOM_NONE;
    std::free(reply);
    return value;
}

void X11FocusSource::CheckWindowManager()
{
    // An EWMH window manager names its check window on the root and on the
    // window itself; a stale root property of a departed one names a window
    // that is gone or that no longer names itself.
    const uint32_t check = FirstWindow(Property(m_root, m_checkAtom, XCB_ATOM_WINDOW));
    // The check window must name itself; for example, the root names 0x1a00003 and 0x1a00003 names
    // 0x1a00003.
    const bool alive = check != 0 && FirstWindow(Property(check, m_checkAtom, XCB_ATOM_WINDOW)) == check;
    if (!alive) {
        m_checkWindow = 0;
        SetWorking(false, QStringLiteral("No window manager tells which window is active (_NET_ACTIVE_WINDOW); "
                                         "following needs one that follows the EWMH rules (openbox, KWin, xfwm4 and most others)."));
        return;
    }
    if (check != m_checkWindow) {
        // Told when the window manager leaves: its check window goes with it.
        const uint32_t structure = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
        // The reply of the checked request is discarded, so an error from a check window that is
        // already gone does not reach Qt's error log.
        xcb_discard_reply(m_connection,
                          xcb_change_window_attributes_checked(m_connection, check, XCB_CW_EVENT_MASK, &structure).sequence);
        xcb_flush(m_connection);
        m_checkWindow = check;
    }
    const QByteArray supported = Property(m_root, m_supportedAtom, XCB_ATOM_ATOM);
    bool activeSupported = false;
    // _NET_SUPPORTED is a list of 32-bit atoms; each 4-byte slice is compared with the
    // active-window atom, and a partial slice at the end is skipped.
    for (qsizetype at = 0; at + 4 <= supported.size(); at += 4)
        activeSupported = activeSupported || FirstWindow(supported.mid(at, 4)) == m_activeAtom;
    if (!activeSupported) {
        SetWorking(false, QStringLiteral("The window manager does not tell which window is active (_NET_ACTIVE_WINDOW); "
                                         "following needs one that does (openbox, KWin, xfwm4 and most others)."));
        return;
    }
    SetWorking(true, {});
    ReadActiveWindow();
}

void X11FocusSource::ReadActiveWindow()
{
    const uint32_t active = FirstWindow(Property(m_root, m_activeAtom, XCB_ATOM_WINDOW));
    const QString app = active ? ClassPart(Property(active, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING)) : QString();
    if (app != focusedApp())
        qCDebug(lcX11Focus) << "active window" << Qt::hex << active << "class" << app;
    SetFocusedApp(app);
}

bool X11FocusSource::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*)
{
    if (eventType != "xcb_generic_event_t")
        return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    // The top bit of response_type marks events that another client sent; masking it treats those
    // like the server's own events.
    switch (event->response_type & 0x7f) {
    case XCB_PROPERTY_NOTIFY: {
        const auto* change = static_cast<const xcb_property_notify_event_t*>(message);
        if (change->window != m_root)
            break;
        // Active-window changes are read only while the source is working, whereas changes to the
        // check or supported atoms can switch working on or off.
        if (change->atom == m_activeAtom && working())
            ReadActiveWindow();
        else if (change->atom == m_checkAtom || change->atom == m_supportedAtom)
            CheckWindowManager();
        break;
    }
    case XCB_DESTROY_NOTIFY:
        // The test for 0 keeps a destroy event from matching when no window manager is known.
        if (static_cast<const xcb_destroy_notify_event_t*>(message)->window == m_checkWindow && m_checkWindow != 0)
            CheckWindowManager();
        break;
    default:
        break;
    }
    return false; // Qt handles every event as before
}

} // namespace varkel
