/*
 * Follows the focused application on a wlroots compositor over a Wayland connection of its own.
 * The constructor binds the foreign toplevel manager during two round trips, and from then on a
 * socket notifier runs ReadEvents whenever the compositor sends something. Each toplevel's
 * listener stages its app id and activated state in the pending fields and commits them on done. A
 * closed toplevel destroys its handle and nulls it, so ReadEvents can drop the entry once the
 * dispatch returns. UpdateFocus then takes the activated toplevel's app id, and a lost connection
 * or a finished manager goes through Disconnect, which tears everything down and reports the
 * source as not working.
 */
#include "desktop/WlrFocusSource.h"

#include "desktop/wlr-foreign-toplevel-management-unstable-v1-client-protocol.h"

#include <QLoggingCategory>
#include <QSocketNotifier>

#include <wayland-client.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace varkel {

namespace {

Q_LOGGING_CATEGORY(lcWlrFocus, "varkel.focus.wlroots", QtWarningMsg)

// Version 2 holds every event this source reads; a newer compositor speaks it too.
constexpr uint32_t kManagerVersion = 2;

// Titles and outputs play no part in the focus, but every event the handle can send needs a
// function in the listener table, so these two take their events and drop them.
void OnTitle(void*, zwlr_foreign_toplevel_handle_v1*, const char*) { }
void OnOutput(void*, zwlr_foreign_toplevel_handle_v1*, wl_output*) { }

void OnAppId(void* data, zwlr_foreign_toplevel_handle_v1*, const char* appId)
{
    static_cast<WlrFocusSource::Toplevel*>(data)->pendingAppId = QString::fromUtf8(appId);
}

// The state array is a run of uint32_t values, and activated is set when any of them is the
// activated state; for example, a size of 8 bytes gives two entries to test.
void OnState(void* data, zwlr_foreign_toplevel_handle_v1*, wl_array* states)
{
    bool activated = false;
    const auto* state = static_cast<const uint32_t*>(states->data);
    for (size_t at = 0; at < states->size / sizeof(uint32_t); ++at)
        activated = activated || state[at] == ZWLR_FOREIGN_TOPLEVEL_HANDLE_V1_STATE_ACTIVATED;
    static_cast<WlrFocusSource::Toplevel*>(data)->pendingActivated = activated;
}

// done closes one batch of changes for this toplevel; only now do the staged app id and state
// become the values UpdateFocus reads.
void OnDone(void* data, zwlr_foreign_toplevel_handle_v1*)
{
    auto* toplevel = static_cast<WlrFocusSource::Toplevel*>(data);
    toplevel->appId = toplevel->pendingAppId;
    toplevel->activated = toplevel->pendingActivated;
}

void OnClosed(void* data, zwlr_foreign_toplevel_handle_v1*)
{
    // Taken out of the list after the dispatch; inert until then.
    auto* toplevel = static_cast<WlrFocusSource::Toplevel*>(data);
    // Clearing both flags keeps the entry out of UpdateFocus until it is erased; the destroy
    // request goes out with the flush in ReadEvents.
    toplevel->activated = toplevel->pendingActivated = false;
    zwlr_foreign_toplevel_handle_v1_destroy(toplevel->handle);
    toplevel->handle = nullptr;
}

const zwlr_foreign_toplevel_handle_v1_listener kHandleListener {
    .title = OnTitle,
    .app_id = OnAppId,
    .output_enter = OnOutput,
    .output_leave = OnOutput,
    .state = OnState,
    .done = OnDone,
    .closed = OnClosed,
};

} // namespace

WlrFocusSource::WlrFocusSource(QObject* parent)
    : FocusSource(parent)
{
    m_display = wl_display_connect(nullptr);
    if (!m_display) {
        SetWorking(false, QStringLiteral("No Wayland compositor to ask (WAYLAND_DISPLAY names none that answers)."));
        return;
    }
    // The listener is static because libwayland keeps a pointer to it, so it must outlive the
    // constructor.
    static const wl_registry_listener registryListener {
        .global = &WlrFocusSource::OnGlobal,
        .global_remove = &WlrFocusSource::OnGlobalRemove,
    };
    m_registry = wl_display_get_registry(m_display);
    wl_registry_add_listener(m_registry, &registryListener, this);
    // The first round trip lists the globals; the second brings the toplevels
    // that exist already, with their app ids and states.
    if (wl_display_roundtrip(m_display) < 0 || (m_manager && wl_display_roundtrip(m_display) < 0)) {
        Disconnect(QStringLiteral("The Wayland compositor closed the connection."));
        return;
    }
    // Without the manager global after the first round trip, the second round trip is skipped and
    // no toplevels can arrive.
    if (!m_manager) {
        Disconnect(QStringLiteral("The compositor does not list its windows to other programs "
                                  "(zwlr_foreign_toplevel_manager_v1); sway, Hyprland, labwc and other wlroots compositors do."));
        return;
    }
    // From here the Qt event loop calls ReadEvents when the Wayland socket turns readable, and
    // UpdateFocus reports the toplevels that the second round trip brought.
    m_notifier = new QSocketNotifier(wl_display_get_fd(m_display), QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &WlrFocusSource::ReadEvents);
    SetWorking(true, {});
    UpdateFocus();
}

WlrFocusSource::~WlrFocusSource()
{
    TearDown();
}

void WlrFocusSource::OnGlobal(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t version)
{
    auto* self = static_cast<WlrFocusSource*>(data);
    // Only the first manager global is bound; a later one, or any other interface, is ignored.
    if (self->m_manager || std::strcmp(interface, zwlr_foreign_toplevel_manager_v1_interface.name) != 0)
        return;
    static const zwlr_foreign_toplevel_manager_v1_listener managerListener {
        .toplevel = &WlrFocusSource::OnToplevel,
        .finished = &WlrFocusSource::OnFinished,
    };
    // The bound version is the lower of what the compositor offers and kManagerVersion; an offer
    // of 3, for example, binds 2.
    self->m_manager = static_cast<zwlr_foreign_toplevel_manager_v1*>(
        wl_registry_bind(registry, name, &zwlr_foreign_toplevel_manager_v1_interface, std::min(version, kManagerVersion)));
    zwlr_foreign_toplevel_manager_v1_add_listener(self->m_manager, &managerListener, self);
}

void WlrFocusSource::OnGlobalRemove(void*, wl_registry*, uint32_t) { }

void WlrFocusSource::OnToplevel(void* data, zwlr_foreign_toplevel_manager_v1*, zwlr_foreign_toplevel_handle_v1* handle)
{
    auto* self = static_cast<WlrFocusSource*>(data);
    // Each toplevel lives on the heap and its address is the listener's data, so growing
    // m_toplevels never moves it under a callback.
    auto toplevel = std::make_unique<Toplevel>();
    toplevel->handle = handle;
    zwlr_foreign_toplevel_handle_v1_add_listener(handle, &kHandleListener, toplevel.get());
    self->m_toplevels.push_back(std::move(toplevel));
}

void WlrFocusSource::OnFinished(void* data, zwlr_foreign_toplevel_manager_v1* manager)
{
    auto* self = static_cast<WlrFocusSource*>(data);
    // After finished no more toplevels come; ReadEvents sees the null manager once the dispatch
    // returns and disconnects.
    zwlr_foreign_toplevel_manager_v1_destroy(manager);
    self->m_manager = nullptr;
}

void WlrFocusSource::ReadEvents()
{
    // The notifier says the socket is readable, so the read does not block.
    if (wl_display_dispatch(m_display) < 0) {
        qCWarning(lcWlrFocus, "the compositor's connection ended: %s", std::strerror(errno));
        Disconnect(QStringLiteral("The Wayland compositor closed the connection."));
        return;
    }
    if (!m_manager) {
        Disconnect(QStringLiteral("The compositor stopped listing its windows."));
        return;
    }
    // Entries are erased only after the dispatch, so every Toplevel stays alive while its
    // callbacks may still run.
    std::erase_if(m_toplevels, [](const std::unique_ptr<Toplevel>& toplevel) { return !toplevel->handle; });
    wl_display_flush(m_display); // the closed toplevels' destroy requests
    UpdateFocus();
}

void WlrFocusSource::UpdateFocus()
{
    // Read once the whole batch is in: a move of the focus is two toplevels'
    // changes, and the moment between them (none active) is not a focus.
    QString app;
    // If more than one toplevel reports activated, the last one in the list wins; when none does,
    // the app id is empty.
    for (const std::unique_ptr<Toplevel>& toplevel : m_toplevels)
        if (toplevel->handle && toplevel->activated)
            app = toplevel->appId;
    if (app != focusedApp())
        qCDebug(lcWlrFocus) << "activated" << app;
    SetFocusedApp(app);
}

void WlrFocusSource::TearDown()
{
    // The notifier goes first so that no read can reach a disconnected display, and the handles,
    // the manager and the registry are destroyed before the display they belong to.
    delete m_notifier;
    m_notifier = nullptr;
    if (m_display) {
        for (const std::unique_ptr<Toplevel>& toplevel : m_toplevels)
            if (toplevel->handle)
                zwlr_foreign_toplevel_handle_v1_destroy(toplevel->handle);
        if (m_manager)
            zwlr_foreign_toplevel_manager_v1_destroy(m_manager);
        if (m_registry)
            wl_registry_destroy(m_registry);
        wl_display_disconnect(m_display);
    }
    // The fields are reset even without a display, so TearDown can run again, as it does from
    // Disconnect and then from the destructor.
    m_toplevels.clear();
    m_manager = nullptr;
    m_registry = nullptr;
    m_display = nullptr;
}

void WlrFocusSource::Disconnect(const QString& hint)
{
    TearDown();
    SetWorking(false, hint);
}

} // namespace varkel
