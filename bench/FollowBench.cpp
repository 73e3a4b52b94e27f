// Following the focus, against the simulated keyboard with the real settling
// time: a switch from the focus event to the last byte on the keyboard, and
// what following costs while the focus stays put.

#include "FollowerFixture.h"

#include <QEventLoop>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/syscall.h>
#include <unistd.h>

using namespace varkel;
using namespace varkel::test;

namespace {

constexpr std::chrono::milliseconds kSettle {300};
// A switch between profiles that differ in the lighting only: the opening
// lighting frame (10 ms and 10 ms more before its acknowledgement is tested)
// and the closing one (10 ms).
constexpr std::chrono::milliseconds kLightingWriteFloor {10 + 10 + 10};

const std::vector<std::string> kListed {"Same", "Dim", "Bright"};

long VoluntarySwitches(const std::string& statusFile)
{
    std::ifstream status(statusFile);
    std::string line;
    while (std::getline(status, line)) {
        if (line.starts_with("voluntary_ctxt_switches:"))
            return std::stol(line.substr(line.find(':') + 1));
    }
    return -1;
}

// Every thread of the process: the keyboard's event reader waits on its own
// bound, which following neither adds nor changes.
long ProcessVoluntarySwitches()
{
    long total = 0;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task"))
        total += std::max(0L, VoluntarySwitches((task.path() / "status").string()));
    return total;
}

void BM_FollowSwitch(benchmark::State& state)
{
    FollowerFixture m({kSettle, std::chrono::milliseconds(1000)});
    if (!m.ready || !m.rules.Add("dim.app", "Dim", kListed) || !m.rules.Add("bright.app", "Bright", kListed) ||
        !m.rules.SetFollowing(true)) {
        state.SkipWithError("the fixture could not be made");
        return;
    }
    std::chrono::steady_clock::time_point switched;
    QObject::connect(m.follower.get(), &Follower::switched, [&] { switched = std::chrono::steady_clock::now(); });
    std::chrono::nanoseconds total {0};
    std::chrono::nanoseconds applied {0};
    bool bright = false;
    for (auto _ : state) {
        bright = !bright;
        const uint8_t wanted = bright ? FollowerFixture::kBright : FollowerFixture::kDim;
        const auto start = std::chrono::steady_clock::now();
        switched = {};
        m.source.Focus(bright ? QStringLiteral("bright.app") : QStringLiteral("dim.app"));
        // The switch's save returns once the closing frame is on the keyboard.
        if (!ProcessEventsUntil([&] { return switched != std::chrono::steady_clock::time_point {}; }, std::chrono::seconds(5)) ||
            m.keyboard.memory().lightBrightness() != wanted) {
            state.SkipWithError("the switch did not happen");
            return;
        }
        // The figure ends at the last byte on the keyboard; keymap.bin, which
        // the save writes (and flushes to disk) after it, is shown apart.
        total += m.channel.lastSent() - start;
        applied += switched - start;
    }
    const std::chrono::duration<double, std::milli> floor = kSettle + kLightingWriteFloor;
    const double mean = std::chrono::duration<double, std::milli>(total).count() / static_cast<double>(state.iterations());
    state.counters["mean_ms"] = mean;
    state.counters["with_keymap_ms"] =
        std::chrono::duration<double, std::milli>(applied).count() / static_cast<double>(state.iterations());
    state.counters["floor_ms"] = floor.count();
    state.counters["ratio"] = mean / floor.count(); // held to at most 1.1
    state.counters["writes"] = m.follower->writesInLastHour();
    state.counters["violations"] = static_cast<double>(m.keyboard.violations().size());
}
BENCHMARK(BM_FollowSwitch)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

// With the focus put, following keeps no timer and the event loop's thread
// sleeps: its voluntary context switches over ten seconds are the bench's own
// end-of-wait timer and nothing of following's.
void BM_FollowIdle(benchmark::State& state)
{
    FollowerFixture m({kSettle, std::chrono::milliseconds(1000)});
    if (!m.ready || !m.rules.Add("dim.app", "Dim", kListed) || !m.rules.SetFollowing(true)) {
        state.SkipWithError("the fixture could not be made");
        return;
    }
    m.source.Focus(QStringLiteral("dim.app"));
    if (!ProcessEventsUntil([&] { return m.follower->writesInLastHour() == 1 && !m.follower->timerActive(); })) {
        state.SkipWithError("the switch did not happen");
        return;
    }
    const std::string thread = "/proc/self/task/" + std::to_string(::syscall(SYS_gettid)) + "/status";
    constexpr std::chrono::seconds kIdle {10};
    for (auto _ : state) {
        const long before = VoluntarySwitches(thread);
        const long processBefore = ProcessVoluntarySwitches();
        QEventLoop loop;
        QTimer::singleShot(kIdle, &loop, &QEventLoop::quit);
        loop.exec();
        const long after = VoluntarySwitches(thread);
        state.counters["process_wakeups_per_s"] =
            static_cast<double>(ProcessVoluntarySwitches() - processBefore) / static_cast<double>(kIdle.count());
        state.counters["timer_active"] = m.follower->timerActive() ? 1 : 0;
        state.counters["wakeups"] = static_cast<double>(after - before);
        state.counters["wakeups_per_s"] = static_cast<double>(after - before) / static_cast<double>(kIdle.count());
    }
}
BENCHMARK(BM_FollowIdle)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

} // namespace
