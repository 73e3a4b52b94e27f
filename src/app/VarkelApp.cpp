/*
 * Starts the tool as a single instance per session. It defers to a copy already serving the
 * session bus, takes the instance lock, clears temporaries left by interrupted saves, opens the
 * hardware or simulated keyboard and builds the main window. After that it starts the bus service,
 * the lights-while-locked watcher and following, in that order, since following uses both m_lights
 * and m_service. Each part gets callbacks into the window for the current keyboard channel, the
 * reasons to wait and the refresh after a change. m_serving turns true only after OnInitDialog, so
 * until then every busy or hold check reports that the keyboard is being read.
 */
#include "app/VarkelApp.h"

#include "app/VarkelDlg.h"
#include "app/WebAddress.h"
#include "app/WindowServices.h"
#include "config/FileIo.h"
#include "config/Folders.h"
#include "config/SettingsFiles.h"
#include "app/TrayIcon.h"
#include "controls/Drawing.h"
#include "config/ProfileFolder.h"
#include "desktop/FocusSources.h"
#include "desktop/FollowRules.h"
#include "desktop/FollowService.h"
#include "desktop/Follower.h"
#include "desktop/LightsWhileLocked.h"
#include "desktop/Notifier.h"
#include "desktop/ScreenLockWatch.h"
#include "controls/PictureNames.h"
#include "macro/MacroFile.h"
#include "platform/WindowMessages.h"
#include "service/KeyboardService.h"
#include "device/HidapiBackend.h"
#include "device/HotplugMonitor.h"
#include "device/SimulatedBackend.h"
#include "device/SimulatedKeyboard.h"
#include "device/WireLog.h"
#include "session/KeyboardSetup.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QWidget>

#include <filesystem>

Q_LOGGING_CATEGORY(lcApp, "varkel.app", QtInfoMsg)

namespace varkel {

// Only the two folders are filled. Every other Environment field keeps its default.
CVarkelApp::Environment CVarkelApp::SystemEnvironment()
{
    Environment environment;
    environment.programFolder = ProgramFolder();
    environment.stateFolder = StateFolder();
    return environment;
}

// The lock is only constructed here; it is acquired in InitInstance, after the bus check.
CVarkelApp::CVarkelApp(StartOptions options, WindowServices& services, Environment environment)
    : m_options(std::move(options))
    , m_services(services)
    , m_environment(std::move(environment))
    , m_lock(m_environment.instanceName)
{
}

CVarkelApp::~CVarkelApp() = default;

CVarkelApp::Start CVarkelApp::InitInstance()
{
    // The tool that already serves the keyboard on this session bus shows its
    // window. Without a session bus the instance lock below is the guard.
    if (KeyboardService::ActivateRunning(QDBusConnection::sessionBus())) {
        qCInfo(lcApp, "Varkel is running already: its window was brought to the front");
        return Start::AlreadyRunning;
    }
    // A fallback reason is logged whatever the result, even when the lock was acquired.
    const InstanceLock::Result locked = m_lock.acquire();
    if (!m_lock.fallbackReason().empty())
        qCWarning(lcApp, "%s", m_lock.fallbackReason().c_str());
    switch (locked) {
    case InstanceLock::Result::HeldByAnother:
        m_services.Inform(nullptr, QStringLiteral("Varkel"), QStringLiteral("The Profile is running."));
        return Start::AlreadyRunning;
    // Start-up goes on without a lock, so the session-bus check above is then the only guard
    // against a second copy.
    case InstanceLock::Result::Unavailable:
        qCWarning(lcApp, "No single-instance lock could be taken (%s); starting unguarded", m_lock.path().c_str());
        break;
    case InstanceLock::Result::Acquired: break;
    }
    // Saves that were killed half-way left their temporary files behind:
    // the state files' and the profiles'.
    RemoveStaleTemporaries(m_environment.stateFolder + kKeymapFileName);
    RemoveStaleTemporaries(m_environment.stateFolder + kMacroFileName);
    RemoveStaleTemporariesIn(m_environment.stateFolder + kProfileFolderName);

    // Any result other than Running, such as a busy or unusable simulated file, ends start-up
    // before a window exists.
    if (const Start opened = OpenKeyboard(); opened != Start::Running)
        return opened;
    CVarkelDlg::Setup setup;
    setup.programFolder = m_environment.programFolder;
    setup.pictureRoot = m_environment.pictureRoot;
    setup.stateFolder = m_environment.stateFolder;
    // Non-empty simulated-keyboard and wire-log paths go into ownFiles, which ProfileFolder is
    // later given together with the profile folder.
    for (const std::string& file : {m_options.simulateFile, m_options.wireLog}) {
        if (!file.empty())
            setup.ownFiles.push_back(file);
    }
    setup.backend = &m_keyboard->backend();
    setup.monitor = m_monitor.get();
    setup.services = &m_services;
    setup.pauses = m_environment.pauses;
    setup.webAddress = HelpWebAddress(m_environment.programFolder);
    setup.trayAvailable = m_environment.trayAvailable;
    // Pictures come from pictureRoot when one is set, otherwise from the program folder, in both
    // cases under png/. Only the background picture is probed, and its absence is only a warning.
    const std::string pictureFolder = (setup.pictureRoot.empty() ? setup.programFolder : setup.pictureRoot) + "png/";
    if (QFileInfo::exists(QString::fromStdString(pictureFolder) + ToQString(pictures::mainwnd::kBackground)))
        qCDebug(lcApp, "pictures in %s", pictureFolder.c_str());
    else
        qCWarning(lcApp, "no pictures in %s: the window is drawn without them", pictureFolder.c_str());
    m_dialog = std::make_unique<CVarkelDlg>(std::move(setup));
    // Queued, so quit runs from the event loop after the emitter of ended has returned, not inside
    // it.
    QObject::connect(m_dialog.get(), &CVarkelDlg::ended, QCoreApplication::instance(), &QCoreApplication::quit,
                     Qt::QueuedConnection);
    // StartFollowing reads m_lights and m_service, so these three calls must keep this order.
    StartService();
    StartLightsWhileLocked();
    StartFollowing();
    const bool shown = m_dialog->OnInitDialog();
    // Set only after OnInitDialog, so callbacks that fire while it runs still treat start-up as in
    // progress.
    m_serving = true;
    if (shown)
        m_dialog->show();
    return Start::Running;
}

void CVarkelApp::StartService()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    // With no bus, m_service stays null. StartFollowing and the change callbacks check for that.
    if (!bus.isConnected()) {
        qCInfo(lcApp, "No session bus: the keyboard is not served to other programs");
        return;
    }
    CVarkelDlg* dialog = m_dialog.get();
    KeyboardService::Owner owner;
    // The channel is read anew on each call, so a sequence uses whatever channel the link has at
    // that moment, across reconnects too.
    owner.keyboard = [dialog] { return KeyboardAccess {dialog->link().commandChannel(), dialog->link().reconnecting()}; };
    // The first matching reason wins: start-up read, then updater, then closing. An empty text
    // lets a sequence run.
    owner.busy = [this, dialog]() -> QString {
        if (!m_serving || dialog->startupReadPending())
            return QStringLiteral("Varkel is reading the keyboard; please try again in a moment.");
        if (dialog->updaterRunning())
            return QStringLiteral("The firmware updater is running; please try again once it has finished.");
        if (dialog->ending())
            return QStringLiteral("Varkel is closing.");
        return {};
    };
    // A modal dialog (the key window, the macro or profile manager, a message
    // box, a file chooser) holds a copy of what its user edits, or asks in
    // the middle of one of the window's operations: a client's change then
    // waits until it is closed, so that neither overwrites the other.
    owner.editing = []() -> QString {
        const QWidget* open = QApplication::activeModalWidget();
        if (!open)
            return {};
        const QString title = open->windowTitle();
        return (title.isEmpty() ? QStringLiteral("Varkel's window has a dialog open")
                                : QStringLiteral("Varkel's window has the dialog \"%1\" open").arg(title)) +
               QStringLiteral("; nothing was changed. Close it, then try again.");
    };
    // The window shows what the session holds now, as after the profile manager.
    owner.changed = [dialog] { SendWindowMessage(dialog, WM_CONFIG_LOADED, 0, 1); };
    // Brings the window forward: restore it from minimized first, then raise it and give it focus.
    owner.activate = [dialog] {
        dialog->showNormal();
        dialog->raise();
        dialog->activateWindow();
    };
    owner.profileFolder = m_environment.stateFolder + kProfileFolderName;
    owner.simulated = m_options.simulate;
    // canonical needs the file to exist. On any error the path as given is served instead, so a
    // relative sim.bin that exists becomes its absolute path and one that does not stays
    // "sim.bin".
    if (m_options.simulate && !m_options.simulateFile.empty()) {
        std::error_code error;
        const std::filesystem::path served = std::filesystem::canonical(m_options.simulateFile, error);
        owner.simulatedFile = error ? m_options.simulateFile : served.string();
    }
    owner.devicePath = [dialog] { return dialog->link().devicePath(); };
    m_service = std::make_unique<KeyboardService>(dialog->session(), std::move(owner), KeyboardService::OwnUserOnly(bus));
    // On any result but Registered the service is dropped, and m_service stays null for the rest
    // of the run.
    if (m_service->Register(bus) != KeyboardService::Registration::Registered) {
        // Another program holds the name (the instance lock keeps out a second Varkel).
        qCWarning(lcApp, "%s is taken on the session bus: the keyboard is not served to other programs",
                  KeyboardService::kServiceName);
        m_service.reset();
        return;
    }
    KeyboardService* service = m_service.get();
    DeviceLink* link = &dialog->link();
    const auto notePresence = [service, link] { service->NotePresence(link->IsConnected()); };
    QObject::connect(link, &DeviceLink::deviceChangeHandled, service, notePresence);
    // Presence is noted on every config load. Only a full load (refreshOnly 0) counts as a
    // configuration change for clients, so a refresh alone tells them nothing new.
    QObject::connect(link, &DeviceLink::configLoaded, service, [service, link](int refreshOnly) {
        service->NotePresence(link->IsConnected());
        if (refreshOnly == 0)
            service->NoteConfigurationChanged();
    });
    // Edits made in the window itself reach bus clients through this signal.
    QObject::connect(dialog, &CVarkelDlg::keyboardConfigurationChanged, service, &KeyboardService::NoteConfigurationChanged);
}

void CVarkelApp::StartLightsWhileLocked()
{
    CVarkelDlg* dialog = m_dialog.get();
    LightsWhileLocked::Owner owner;
    owner.keyboard = [dialog] { return KeyboardAccess {dialog->link().commandChannel(), dialog->link().reconnecting()}; };
    // The same four conditions as the service's busy text, as a bool. Modal dialogs are not
    // checked here.
    owner.busy = [this, dialog] {
        return !m_serving || dialog->startupReadPending() || dialog->updaterRunning() || dialog->ending();
    };
    // The window redraws from the session. Bus clients are told only when the service registered.
    owner.changed = [this, dialog] {
        SendWindowMessage(dialog, WM_CONFIG_LOADED, 0, 1);
        if (m_service)
            m_service->NoteConfigurationChanged();
    };
    m_lights = std::make_unique<LightsWhileLocked>(dialog->session(), std::move(owner), m_environment.stateFolder);
    QObject::connect(m_lights.get(), &LightsWhileLocked::problem, dialog, [dialog](const QString& text) {
        if (dialog->trayIconShown())
            dialog->trayIcon().ShowMessage(QStringLiteral("Varkel"), text, QSystemTrayIcon::Warning);
    });
    // A record left behind is dealt with once the keyboard has been read.
    LightsWhileLocked* lights = m_lights.get();
    // Only a full read triggers this. The call is queued, so KeyboardReady runs after the current
    // configLoaded handlers have returned.
    QObject::connect(&dialog->link(), &DeviceLink::configLoaded, lights, [lights](int refreshOnly) {
        if (refreshOnly == 0)
            QMetaObject::invokeMethod(lights, &LightsWhileLocked::KeyboardReady, Qt::QueuedConnection);
    });
    // The watch gets both the system and the session bus. The lights are connected to it through
    // Watch before Start runs.
    m_lockWatch = std::make_unique<ScreenLockWatch>(QDBusConnection::systemBus(), QDBusConnection::sessionBus());
    m_lights->Watch(*m_lockWatch);
    m_lockWatch->Start();
}

void CVarkelApp::StartFollowing()
{
    CVarkelDlg* dialog = m_dialog.get();
    m_followRules = std::make_unique<FollowRules>(m_environment.stateFolder + kFollowFileName);
    FollowRules* rules = m_followRules.get();
    const std::string profileFolder = m_environment.stateFolder + kProfileFolderName;

    Follower::Owner owner;
    owner.keyboard = [dialog] { return KeyboardAccess {dialog->link().commandChannel(), dialog->link().reconnecting()}; };
    // A switch waits for the window's start, the updater and any dialog: a
    // dialog edits a copy of what a switch would change.
    owner.holdReason = [this, dialog]() -> QString {
        if (!m_serving || dialog->startupReadPending())
            return QStringLiteral("the keyboard is being read");
        if (dialog->updaterRunning())
            return QStringLiteral("the firmware updater is running");
        if (dialog->ending())
            return QStringLiteral("Varkel is closing");
        if (const QWidget* open = QApplication::activeModalWidget())
            return QStringLiteral("the window \"%1\" is open").arg(open->windowTitle());
        return {};
    };
    owner.changed = [this, dialog] {
        SendWindowMessage(dialog, WM_CONFIG_LOADED, 0, 1);
        if (m_service)
            m_service->NoteConfigurationChanged();
    };
    owner.profileFolder = profileFolder;
    // The follower gets the rules by reference. m_followRules must outlive m_follower.
    m_follower = std::make_unique<Follower>(dialog->session(), *rules, std::move(owner));
    Follower* follower = m_follower.get();

    // The KWin and GNOME sources report to the service's name: it is owned by now.
    m_focusSource = PickFocusSource();
    // m_focusSource keeps ownership; the follower only holds the raw pointer.
    follower->SetSource(m_focusSource.get());

    // Load runs on every call, so the current file decides, and a failed Load counts as disabled.
    m_lights->SetEnabled([rules] { return rules->Load() && rules->darkWhenLocked(); });
    QObject::connect(m_lights.get(), &LightsWhileLocked::followingDue, follower, &Follower::ApplyNow);
    // The tray's check items switch what `varkelctl follow on|off`, `lock` and `notify` switch.
    using Change = FollowRules::Change;
    // Builds a tray Switch from a member pointer to read and a setter to write. Reading reloads
    // the rules first. A refused change shows its error as a tray warning and skips after, while
    // an accepted one runs after when it is given.
    const auto trayItem = [rules, dialog](bool FollowSettings::*setting, Change (FollowRules::*set)(bool),
                                          std::function<void(bool)> after) {
        return TrayIcon::Switch {[rules, setting] { return rules->Load() && rules->settings().*setting; },
                                 [rules, dialog, set, after](bool on) {
                                     if (const Change change = (rules->*set)(on); !change)
                                         dialog->trayIcon().ShowMessage(QStringLiteral("Varkel"),
                                                                        QString::fromStdString(change.error),
                                                                        QSystemTrayIcon::Warning);
                                     else if (after)
                                         after(on);
                                 }};
    };
    TrayIcon& tray = dialog->trayIcon();
    tray.SetFollowItem(TrayIcon::FollowItem::Following,
                       trayItem(&FollowSettings::following, &FollowRules::SetFollowing, [follower](bool on) {
                           // Turning following on applies it at once. Turning it off runs nothing
                           // further.
                           if (on)
                               follower->ApplyNow();
                       }));
    tray.SetFollowItem(TrayIcon::FollowItem::DarkWhenLocked,
                       trayItem(&FollowSettings::darkWhenLocked, &FollowRules::SetDarkWhenLocked, {}));
    tray.SetFollowItem(TrayIcon::FollowItem::NotifySwitches,
                       trayItem(&FollowSettings::notifySwitches, &FollowRules::SetNotifySwitches, {}));

    QDBusConnection bus = QDBusConnection::sessionBus();
    // Following's bus commands need a registered keyboard service and a connected bus. Without
    // them the tray items above still work.
    if (!m_service || !bus.isConnected())
        return;
    m_followService = std::make_unique<FollowService>(
        *rules, *follower,
        [profileFolder, dialog] {
            std::vector<std::string> names;
            for (const ProfileEntry& entry : ProfileFolder(profileFolder, dialog->session().ownFiles()).List())
                names.push_back(entry.name);
            return names;
        },
        KeyboardService::OwnUserOnly(bus));
    // A failed registration is only logged. The notifier below is still created and watches the
    // follower.
    if (!m_followService->Register(bus))
        qCWarning(lcApp, "Following's commands could not be served on the session bus");
    m_notifier = std::make_unique<Notifier>(bus);
    m_notifier->Watch(*follower, *rules);
}

SimulatedKeyboard* CVarkelApp::simulatedKeyboard() const { return m_keyboard ? m_keyboard->simulatedKeyboard() : nullptr; }

CVarkelApp::Start CVarkelApp::OpenKeyboard()
{
    KeyboardSetup::Surroundings surroundings;
    surroundings.stateFiles = {m_environment.stateFolder + kKeymapFileName, m_environment.stateFolder + kMacroFileName};
    surroundings.hardware = [] { return std::make_unique<HidapiBackend>(); };
    m_keyboard = std::make_unique<KeyboardSetup>();
    // LeftOut: a wire log that cannot be opened is left out rather than stopping the opening,
    // which is why its problem is only warned about above.
    const KeyboardSetup::Result opened = m_keyboard->Open(m_options, surroundings, KeyboardSetup::WireLogTrouble::LeftOut);
    if (!m_keyboard->wireLogProblem().empty())
        qCWarning(lcApp, "Cannot open the wire log %s: it %s; going on without it", m_options.wireLog.c_str(),
                  m_keyboard->wireLogProblem().c_str());
    switch (opened.outcome) {
    case KeyboardSetup::Outcome::Ready: break;
    case KeyboardSetup::Outcome::SimulatedBusy:
        // The simulated keyboard is driven by another process, perhaps of
        // another user or runtime folder: two must never interleave on it.
        m_services.Inform(nullptr, QStringLiteral("Varkel"), QStringLiteral("The Profile is running."));
        return Start::AlreadyRunning;
    case KeyboardSetup::Outcome::SimulatedUnusable:
        // A keyboard in memory instead would take the user's changes and
        // lose them, and keymap.bin would follow it.
        m_services.Inform(nullptr, QStringLiteral("Varkel"),
                          QCoreApplication::translate("CVarkelApp",
                                                      "%1 cannot be used as the simulated keyboard: it %2. It is left "
                                                      "alone and Varkel does not start; name another file or none.")
                              .arg(QString::fromStdString(opened.path), QString::fromStdString(opened.detail)));
        return Start::FileUnusable;
    case KeyboardSetup::Outcome::WireLogRefused: // left out above
    case KeyboardSetup::Outcome::NoAccess:       // hidapi is always there
    case KeyboardSetup::Outcome::NotFound:       // the device link looks for the keyboard
    // Each of these falls through to a normal start. The window runs and waits for a keyboard.
    case KeyboardSetup::Outcome::InterfaceRefused:
        break;
    }
    // A simulated backend gets a hotplug monitor driven by that backend. Real hardware is watched
    // through udev.
    if (SimulatedDeviceBackend* simulated = m_keyboard->simulatedBackend())
        m_monitor = std::make_unique<BackendHotplugMonitor>(*simulated);
    else
        m_monitor = std::make_unique<UdevHotplugMonitor>();
    if (WireLog* log = m_keyboard->wireLog()) {
        // The path is copied into the handler, so the message does not depend on m_options after
        // this point.
        log->setFailureHandler([path = m_options.wireLog](const std::string& reason) {
            qCWarning(lcApp, "The wire log %s stopped: a line could not be written (%s)", path.c_str(), reason.c_str());
        });
    }
    // Running here does not mean a keyboard was found, only that the window may start.
    return Start::Running;
}

} // namespace varkel
