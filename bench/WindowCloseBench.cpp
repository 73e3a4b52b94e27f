// The main window's close: from the "退出" command to the end of the dialog
// (the link shut down, the reader joined, the interfaces closed) and the
// window gone, against the simulated keyboard on the offscreen platform.
// The floor is the link's shutdown pause: 1000 ms as the window ships, and 0
// with the pauses scaled away, where what remains is the cost of ending the
// threads.

#include "app/VarkelDlg.h"
#include "app/WindowServices.h"
#include "config/Folders.h"
#include "device/HotplugMonitor.h"
#include "device/SimulatedBackend.h"
#include "device/SimulatedKeyboard.h"

#include <QApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <functional>
#include <memory>

using namespace varkel;

namespace {

void EnsureApplication()
{
    static int argc = 1;
    static char name[] = "bench_window";
    static char* argv[] = {name, nullptr};
    if (!QApplication::instance()) {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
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

bool ProcessEventsUntil(const std::function<bool()>& done)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 10);
    }
    return true;
}

void BM_WindowClose(benchmark::State& state)
{
    EnsureApplication();
    const std::chrono::milliseconds shutdownPause(state.range(0));
    QTemporaryDir stateDir;
    SimulatedKeyboard keyboard;
    QuietServices services;

    for (auto _ : state) {
        SimulatedDeviceBackend backend(keyboard);
        BackendHotplugMonitor monitor(backend);
        CVarkelDlg::Setup setup;
        setup.programFolder = ProgramFolder();
        setup.stateFolder = stateDir.path().toStdString() + "/";
        setup.backend = &backend;
        setup.monitor = &monitor;
        setup.services = &services;
        setup.pauses = DeviceLink::Pauses {}.scaled(0);
        setup.pauses.shutdown = shutdownPause;
        setup.trayAvailable = [] { return false; };
        auto dialog = std::make_unique<CVarkelDlg>(std::move(setup));
        if (dialog->OnInitDialog())
            dialog->show();
        if (!ProcessEventsUntil([&] { return !dialog->startupReadPending(); })) {
            state.SkipWithError("the start-up read did not finish");
            break;
        }
        bool ended = false;
        QObject::connect(dialog.get(), &CVarkelDlg::ended, [&] { ended = true; });

        const auto started = std::chrono::steady_clock::now();
        dialog->ExitCommand();
        const bool finished = ProcessEventsUntil([&] { return ended; });
        dialog.reset();
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - started;
        state.SetIterationTime(took.count());
        if (!finished) {
            state.SkipWithError("the window did not end");
            break;
        }
    }
    state.counters["floor_ms"] = static_cast<double>(state.range(0));
}

BENCHMARK(BM_WindowClose)->Arg(1000)->Arg(0)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(8);

} // namespace
