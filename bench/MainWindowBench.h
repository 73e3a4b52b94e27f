#pragma once

// What the benchmarks of the main window share: the application on the
// offscreen platform, services that ask nobody, and the window's set-up
// against the simulated keyboard with the link's pauses scaled away.

#include "app/VarkelDlg.h"
#include "app/WindowServices.h"
#include "config/Folders.h"

#include <QApplication>
#include <QTemporaryDir>

#include <chrono>
#include <functional>
#include <string>

namespace varkel::bench {

// Made once, by the first benchmark that needs it; `program` is its name.
inline void EnsureApplication(const char* program)
{
    static int argc = 1;
    static std::string name;
    static char* argv[] = {nullptr, nullptr};
    if (!QApplication::instance()) {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        name = program;
        argv[0] = name.data();
        new QApplication(argc, argv);
        QApplication::setQuitOnLastWindowClosed(false);
    }
}

// Nothing asks a person and nothing is started.
class QuietServices final : public WindowServices {
public:
    Answer AskOkCancel(QWidget*, const QString&, const QString&) override { return Answer::Cancel; }
    void Inform(QWidget*, const QString&, const QString&) override { }
    void ShowAbout(QWidget*) override { }
    bool StartWatched(const QString&, std::function<void()>) override { return false; }
    void OpenWebAddress(const QString&) override { }
    Shell& shell() override { return m_shell; }

private:
    DesktopShell m_shell;
};

inline bool ProcessEventsUntil(const std::function<bool()>& done)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 10);
    }
    return true;
}

// The window's set-up: its state in `stateDir`, no pauses on the link and no
// notification area.
inline CVarkelDlg::Setup QuietSetup(const QTemporaryDir& stateDir, DeviceBackend& backend, HotplugMonitor& monitor,
                                    WindowServices& services)
{
    CVarkelDlg::Setup setup;
    setup.programFolder = ProgramFolder();
    setup.stateFolder = stateDir.path().toStdString() + "/";
    setup.backend = &backend;
    setup.monitor = &monitor;
    setup.services = &services;
    setup.pauses = DeviceLink::Pauses {}.scaled(0);
    setup.trayAvailable = [] { return false; };
    return setup;
}

} // namespace varkel::bench
