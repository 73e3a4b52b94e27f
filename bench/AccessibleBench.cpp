// The main window with accessibility active, as when a screen reader runs:
// opening it (shown, painted, and its whole tree of accessible objects read
// once: every control's name, role, state, value and description, the 108
// keys included) against opening it without, on the offscreen platform
// against the simulated keyboard; and the resident memory the tree adds.

#include "MainWindowBench.h"

#include "device/HotplugMonitor.h"
#include "device/SimulatedBackend.h"
#include "device/SimulatedKeyboard.h"

#include <QAccessible>

#include <benchmark/benchmark.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <string>

using namespace varkel;
using namespace varkel::bench;

namespace {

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
        dialog = std::make_unique<CVarkelDlg>(QuietSetup(stateDir, backend, monitor, services));
        (void)dialog->OnInitDialog();
        return ProcessEventsUntil([&] { return !dialog->startupReadPending(); });
    }
};

// Arg 0: accessibility off; 1: on (an update handler makes it active, as the
// bus bridge does when a screen reader listens).
void BM_OpenMainWindow(benchmark::State& state)
{
    EnsureApplication("bench_accessible");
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
    EnsureApplication("bench_accessible");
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
