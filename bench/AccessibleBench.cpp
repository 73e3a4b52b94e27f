// The main window with accessibility active, as when a screen reader runs:
// opening it (shown, painted, and its whole tree of accessible objects read
// once: every control's name, role, state, value and description, the 108
// keys included) against opening it without, on the offscreen platform
// against the simulated keyboard; and the resident memory the tree adds.

#include "app/VarkelDlg.h"
#include "app/WindowServices.h"
#include "config/Folders.h"
#include "device/HotplugMonitor.h"
#include "device/SimulatedBackend.h"
#include "device/SimulatedKeyboard.h"

#include <QAccessible>
#include <QApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

using namespace varkel;

namespace {

void EnsureApplication()
{
    static int argc = 1;
    static char name[] = "bench_accessible";
    static char* argv[] = {name, nullptr};
    if (!QApplication::instance()) {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        new QApplication(argc, argv);
        QApplication::setQuitOnLastWindowClosed(false);
    }
}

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

// What a screen reader asks of every object when a window appears.
int ReadTree(QAccessibleInterface* node)
{
    int read = 1;
    (void)node->text(QAccessible::Name);
    (void)node->text(QAccessible::Description);
    (void)node->text(QAccessible::Value);
    (void)node->role();
    (void)node->state();
    (void)node->rect();
    for (int i = 0; i < node->childCount(); ++i) {
        if (QAccessibleInterface* child = node->child(i))
            read += ReadTree(child);
    }
    return read;
}

double ResidentMegabytes()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stod(line.substr(6)) / 1024.0;
    }
    return 0;
}

struct OpenWindow {
    QTemporaryDir stateDir;
    SimulatedKeyboard keyboard;
    QuietServices services;
    SimulatedDeviceBackend backend {keyboard};
    BackendHotplugMonitor monitor {backend};
    std::unique_ptr<CVarkelDlg> dialog;

    bool Open()
    {
        CVarkelDlg::Setup setup;
        setup.programFolder = ProgramFolder();
        setup.stateFolder = stateDir.path().toStdString() + "/";
        setup.backend = &backend;
        setup.monitor = &monitor;
        setup.services = &services;
        setup.pauses = DeviceLink::Pauses {}.scaled(0);
        setup.trayAvailable = [] { return false; };
        dialog = std::make_unique<CVarkelDlg>(std::move(setup));
        (void)dialog->OnInitDialog();
        return ProcessEventsUntil([&] { return !dialog->startupReadPending(); });
    }
};

// Arg 0: accessibility off; 1: on (an update handler makes it active, as the
// bus bridge does when a screen reader listens).
void BM_OpenMainWindow(benchmark::State& state)
{
    EnsureApplication();
    const bool accessible = state.range(0) != 0;
    QAccessible::installUpdateHandler(accessible ? [](QAccessibleEvent*) {} : QAccessible::UpdateHandler(nullptr));
    OpenWindow window;
    if (!window.Open()) {
        state.SkipWithError("the start-up read did not finish");
        return;
    }
    CVarkelDlg& dialog = *window.dialog;
    // Once before timing, so that both runs find the pictures decoded.
    dialog.show();
    dialog.repaint();
    int objects = 0;
    for (auto _ : state) {
        dialog.hide();
        QCoreApplication::processEvents();
        const auto started = std::chrono::steady_clock::now();
        dialog.show();
        dialog.repaint();
        if (accessible)
            objects = ReadTree(QAccessible::queryAccessibleInterface(&dialog));
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - started;
        state.SetIterationTime(took.count());
    }
    state.counters["objects"] = objects;
    state.counters["bound_ms"] = 30;
    QAccessible::installUpdateHandler(nullptr);
}
BENCHMARK(BM_OpenMainWindow)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

// The resident memory the accessible objects add: the window open and
// idle, then its whole tree made and read.
void BM_AccessibleTreeMemory(benchmark::State& state)
{
    EnsureApplication();
    OpenWindow window;
    if (!window.Open()) {
        state.SkipWithError("the start-up read did not finish");
        return;
    }
    window.dialog->show();
    QCoreApplication::processEvents();
    double growth = 0;
    for (auto _ : state) {
        const double before = ResidentMegabytes();
        QAccessible::installUpdateHandler([](QAccessibleEvent*) {});
        benchmark::DoNotOptimize(ReadTree(QAccessible::queryAccessibleInterface(window.dialog.get())));
        QCoreApplication::processEvents();
        growth = ResidentMegabytes() - before;
        QAccessible::installUpdateHandler(nullptr);
    }
    state.counters["rss_growth_mb"] = growth;
    state.counters["bound_mb"] = 5;
}
BENCHMARK(BM_AccessibleTreeMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
