#pragma once

#include "desktop/FocusSource.h"

#include <memory>
#include <vector>

struct wl_display;
struct wl_registry;
struct zwlr_foreign_toplevel_manager_v1;
struct zwlr_foreign_toplevel_handle_v1;
class QSocketNotifier;

namespace varkel {

// wlroots compositors (sway, Hyprland, labwc, ...): the foreign toplevel
// management protocol lists every toplevel with its app id and its states;
// the focused application is the app id of the one whose state holds
// `activated`. A Wayland connection of its own (not Qt's), read when its
// socket has something to say: no polling.
class WlrFocusSource : public FocusSource {
    Q_OBJECT
public:
    // Connects to the compositor named by WAYLAND_DISPLAY.
    explicit WlrFocusSource(QObject* parent = nullptr);
    ~WlrFocusSource() override;

    QString name() const override { return QStringLiteral("wlroots"); }

    // One toplevel as the compositor describes it; `pending` collects the
    // changes until the compositor's `done`.
    struct Toplevel {
        zwlr_foreign_toplevel_handle_v1* handle = nullptr;
        QString appId, pendingAppId;
        bool activated = false, pendingActivated = false;
    };

private:
    void ReadEvents();
    void TearDown();
    void Disconnect(const QString& hint);
    void UpdateFocus();

    static void OnGlobal(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t version);
    static void OnGlobalRemove(void* data, wl_registry* registry, uint32_t name);
    static void OnToplevel(void* data, zwlr_foreign_toplevel_manager_v1* manager, zwlr_foreign_toplevel_handle_v1* handle);
    static void OnFinished(void* data, zwlr_foreign_toplevel_manager_v1* manager);

    wl_display* m_display = nullptr;
    wl_registry* m_registry = nullptr;
    zwlr_foreign_toplevel_manager_v1* m_manager = nullptr;
    QSocketNotifier* m_notifier = nullptr;
    std::vector<std::unique_ptr<Toplevel>> m_toplevels;
};

} // namespace varkel
