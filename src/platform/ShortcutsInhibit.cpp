/*
 * Asks a Wayland compositor to hold back its own keyboard shortcuts for one window's surface,
 * through the keyboard-shortcuts-inhibit protocol. A single Inhibitor, made on first use, binds
 * the protocol's manager once on a private event queue. It keeps at most one inhibitor object
 * together with the surface that object covers, and tears everything down when the application is
 * about to quit. The three free functions only forward to it. Off Wayland, or without the
 * protocol, Hold returns false and nothing is requested.
 */
#include "platform/ShortcutsInhibit.h"

#include "platform/keyboard-shortcuts-inhibit-unstable-v1-client-protocol.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QWindow>
#include <qpa/qplatformnativeinterface.h>

#include <wayland-client.h>

#include <cstring>

namespace varkel {

namespace {

// Only warnings and above show by default; the debug lines below need this category enabled.
Q_LOGGING_CATEGORY(lcShortcuts, "varkel.shortcuts", QtWarningMsg)

// The compositor's inhibit manager, bound on a queue of our own so that its
// replies never wait for Qt's event handling. Made on first use; taken down
// when the application is about to quit, while Qt's display connection is
// still open (after that every proxy of it is gone with the connection).
class Inhibitor {
public:
    static Inhibitor& instance()
    {
        static Inhibitor* the = new Inhibitor; // outlives the display on purpose: see TakeDown
        return *the;
    }

    // The window's wl_surface and the seat come from Qt's native interface; a window that has no
    // surface yet gives false.
    bool Hold(QWindow* window)
    {
        if (!window || !Ready())
            return false;
        auto* native = QGuiApplication::platformNativeInterface();
        auto* surface = static_cast<wl_surface*>(native->nativeResourceForWindow("surface", window));
        auto* seat = static_cast<wl_seat*>(native->nativeResourceForIntegration("wl_seat"));
        if (!surface || !seat)
            return false;
        if (m_inhibitor && surface == m_surface)
            return true; // one inhibitor per surface and seat: a second is a protocol error
        // A different surface replaces the old inhibitor, so at most one is ever held.
        Release();
        m_inhibitor = zwp_keyboard_shortcuts_inhibit_manager_v1_inhibit_shortcuts(m_manager, surface, seat);
        m_surface = surface;
        // Wayland requests wait in a buffer until flushed; flushing sends this one now rather than
        // when Qt next writes.
        wl_display_flush(m_display);
        qCDebug(lcShortcuts, "desktop shortcuts inhibited");
        return true;
    }

    void Release()
    {
        if (!m_inhibitor)
            return;
        zwp_keyboard_shortcuts_inhibitor_v1_destroy(m_inhibitor);
        m_inhibitor = nullptr;
        m_surface = nullptr;
        if (m_display)
            wl_display_flush(m_display);
        qCDebug(lcShortcuts, "desktop shortcuts released");
    }

    bool held() const { return m_inhibitor != nullptr; }

private:
    // Binds the manager once; false off Wayland or without the protocol.
    bool Ready()
    {
        // The probe runs once. After a failure m_looked stays set, and every later call returns
        // false without touching the display.
        if (m_looked)
            return m_manager != nullptr;
        m_looked = true;
        if (QGuiApplication::platformName() != QLatin1String("wayland"))
            return false;
        auto* native = QGuiApplication::platformNativeInterface();
        m_display = native ? static_cast<wl_display*>(native->nativeResourceForIntegration("wl_display")) : nullptr;
        if (!m_display)
            return false;
        // The registry is made through a proxy wrapper set to the private queue, so its events,
        // and those of the manager bound from it, are dispatched only by roundtrips on that queue,
        // not by Qt's event loop.
        m_queue = wl_display_create_queue(m_display);
        auto* wrapped = static_cast<wl_display*>(wl_proxy_create_wrapper(m_display));
        wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(wrapped), m_queue);
        m_registry = wl_display_get_registry(wrapped);
        wl_proxy_wrapper_destroy(wrapped);
        wl_registry_add_listener(m_registry, &kRegistryListener, this);
        // The roundtrip delivers the compositor's globals to Global, which binds the manager if it
        // is offered.
        wl_display_roundtrip_queue(m_display, m_queue);
        if (!m_manager) {
            qCWarning(lcShortcuts, "This Wayland compositor cannot hold back its own shortcuts: while Varkel "
                                   "captures or records keys, desktop shortcuts (such as Super or Alt+Tab) may still fire.");
            TakeDown();
            return false;
        }
        // Teardown must run while Qt's display connection is still open, that is, before the quit
        // goes on.
        QObject::connect(qApp, &QCoreApplication::aboutToQuit, [this] { TakeDown(); });
        return true;
    }

    void TakeDown()
    {
        // The inhibitor goes first, then the manager, registry and queue. Clearing m_display
        // afterwards keeps any later Release from flushing a connection that may be gone.
        Release();
        if (m_manager)
            zwp_keyboard_shortcuts_inhibit_manager_v1_destroy(m_manager);
        if (m_registry)
            wl_registry_destroy(m_registry);
        if (m_queue)
            wl_event_queue_destroy(m_queue);
        m_manager = nullptr;
        m_registry = nullptr;
        m_queue = nullptr;
        m_display = nullptr;
    }

    static void Global(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t)
    {
        auto* self = static_cast<Inhibitor*>(data);
        // Only the first advertised manager is bound, at version 1.
        if (std::strcmp(interface, zwp_keyboard_shortcuts_inhibit_manager_v1_interface.name) == 0 && !self->m_manager)
            self->m_manager = static_cast<zwp_keyboard_shortcuts_inhibit_manager_v1*>(
                wl_registry_bind(registry, name, &zwp_keyboard_shortcuts_inhibit_manager_v1_interface, 1));
    }
    // A removed global is ignored.
    static void GlobalRemoved(void*, wl_registry*, uint32_t) {}
    static constexpr wl_registry_listener kRegistryListener {&Global, &GlobalRemoved};

    bool m_looked = false;
    wl_display* m_display = nullptr;
    wl_event_queue* m_queue = nullptr;
    wl_registry* m_registry = nullptr;
    zwp_keyboard_shortcuts_inhibit_manager_v1* m_manager = nullptr;
    zwp_keyboard_shortcuts_inhibitor_v1* m_inhibitor = nullptr;
    wl_surface* m_surface = nullptr;
};

} // namespace

bool InhibitDesktopShortcuts(QWindow* window) { return Inhibitor::instance().Hold(window); }

void ReleaseDesktopShortcuts() { Inhibitor::instance().Release(); }

bool DesktopShortcutsInhibited() { return Inhibitor::instance().held(); }

} // namespace varkel
