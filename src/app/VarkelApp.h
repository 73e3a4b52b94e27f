#pragma once

#include "app/CommandLine.h"
#include "device/DeviceLink.h"
#include "platform/InstanceLock.h"

#include <functional>
#include <memory>
#include <string>

namespace varkel {

class CVarkelDlg;
class FocusSource;
class Follower;
class FollowRules;
class FollowService;
class HotplugMonitor;
class Notifier;
class KeyboardService;
class LightsWhileLocked;
class ScreenLockWatch;
class KeyboardSetup;
class SimulatedKeyboard;
class WindowServices;

// The application: one instance per user, the keyboard (real or simulated,
// with the wire log between), and the main window for the whole run. The
// window's end ends the event loop.
class CVarkelApp {
public:
    // Where things are; the running program takes them from the system.
    struct Environment {
        std::string programFolder;
        std::string pictureRoot; // the folder whose png/ holds the pictures; empty: programFolder
        std::string stateFolder;
        std::string instanceName = InstanceLock::kName;
        DeviceLink::Pauses pauses {};
        std::function<bool()> trayAvailable; // empty: ask Qt
    };
    static Environment SystemEnvironment();

    CVarkelApp(StartOptions options, WindowServices& services, Environment environment = SystemEnvironment());
    ~CVarkelApp();
    CVarkelApp(const CVarkelApp&) = delete;
    CVarkelApp& operator=(const CVarkelApp&) = delete;

    enum class Start {
        Running,
        AlreadyRunning,
        FileUnusable, // the simulated keyboard's file cannot be used: told, nothing started
    };
    // A tool already serving the keyboard on the session bus is asked to
    // show its window, and nothing else happens. Otherwise takes the
    // single-instance lock; another instance holding it is told with "The
    // Profile is running." and nothing else happens. Otherwise
    // opens the keyboard's backend, initialises the main window and shows it
    // when it is to be seen. A simulated keyboard's file that cannot hold
    // the keyboard is named with its fault, and nothing is written.
    [[nodiscard]] Start InitInstance();

    CVarkelDlg* dialog() const { return m_dialog.get(); }
    // The simulated keyboard of --simulate, none otherwise.
    SimulatedKeyboard* simulatedKeyboard() const;
    // The bus service, when a session bus was there to serve on.
    KeyboardService* service() const { return m_service.get(); }
    // The keyboard dark while the screen is locked (off until its SetEnabled
    // is given `follow lock`), and whole again after a suspend; its
    // followingDue asks following to apply its profile.
    LightsWhileLocked* lightsWhileLocked() const { return m_lights.get(); }
    // Profiles that follow the focused application (and its commands on the bus).
    Follower* follower() const { return m_follower.get(); }

private:
    // Opens the keyboard's backend and the wire log; Running, or why not (told).
    [[nodiscard]] Start OpenKeyboard();
    void StartService();
    void StartLightsWhileLocked();
    void StartFollowing();

    StartOptions m_options;
    WindowServices& m_services;
    Environment m_environment;
    InstanceLock m_lock;
    std::unique_ptr<KeyboardSetup> m_keyboard;
    std::unique_ptr<HotplugMonitor> m_monitor;
    std::unique_ptr<CVarkelDlg> m_dialog; // goes before the above: its link uses them
    std::unique_ptr<KeyboardService> m_service; // goes before the dialog: it serves the dialog's session
    std::unique_ptr<ScreenLockWatch> m_lockWatch;
    std::unique_ptr<LightsWhileLocked> m_lights; // goes before the dialog: it writes through the dialog's session
    std::unique_ptr<FollowRules> m_followRules;
    std::unique_ptr<FocusSource> m_focusSource;
    std::unique_ptr<Follower> m_follower; // goes before the dialog and the source: it writes through the session
    std::unique_ptr<FollowService> m_followService;
    std::unique_ptr<Notifier> m_notifier;
    bool m_serving = false; // the dialog has finished its start and takes calls
};

} // namespace varkel
