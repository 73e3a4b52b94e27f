// The main window's close: from the "退出" command to the end of the dialog
// (the link shut down, the reader joined, the interfaces closed) and the
// window gone, against the simulated keyboard on the offscreen platform.
// The floor is the link's shutdown pause: 1000 ms as the window ships, and 0
// with the pauses scaled away, where what remains is the cost of ending the
// threads.

#include "MainWindowBench.h"

#include "device/HotplugMonitor.h"
#include "device/SimulatedBackend.h"
#include "device/SimulatedKeyboard.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

using namespace varkel;
using namespace varkel::bench;

namespace {

void BM_WindowClose(benchmark::State& state)
{
    EnsureApplication("bench_window");
    const std::chrono::milliseconds shutdownPause(state.range(0));
    QTemporaryDir stateDir;
    SimulatedKeyboard keyboard;
    QuietServices services;

    for (auto _ : state) {
        SimulatedDeviceBackend backend(keyboard);
        BackendHotplugMonitor monitor(backend);
        CVarkelDlg::Setup setup = QuietSetup(stateDir, backend, monitor, services);
        setup.pauses.shutdown = shutdownPause;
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
