#include "device/ConfigTransfer.h"
#include "device/EventReader.h"
#include "device/SimulatedKeyboard.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>

using namespace varkel;
using namespace std::chrono_literals;

namespace {

// The protocol's own pauses set the floor of each sequence; what we measure
// is how close to it we stay.
//
// Start-up read: fixed game mode 20, version 10 + 10, lighting 10, game mode
// 5, report rate 10 + 10, response time 10 + 10 = 95 ms, plus 32 yields.
constexpr std::chrono::milliseconds kStartupReadFloor {95};
// One changed key: opening lighting frame 10 and the further 10 before its
// acknowledgement is tested, key map 50 before and 60 after its packets,
// closing lighting frame 10 = 140 ms.
constexpr std::chrono::milliseconds kOneKeyWriteBackFloor {10 + 10 + 50 + 60 + 10};

void Report(benchmark::State& state, std::chrono::nanoseconds total, std::chrono::milliseconds floor,
            const SimulatedKeyboard& keyboard)
{
    const double iterations = static_cast<double>(state.iterations());
    state.counters["floor_ms"] = static_cast<double>(floor.count());
    state.counters["ratio"] = std::chrono::duration<double>(total).count() /
                              (iterations * std::chrono::duration<double>(floor).count());
    // Staying near the floor is only worth something while every pause is kept.
    state.counters["violations"] = static_cast<double>(keyboard.violations().size());
}

void BM_StartupRead(benchmark::State& state)
{
    SimulatedKeyboard keyboard;
    DeviceConfig working;
    DeviceConfig shadow;
    std::atomic<bool> ackFlag {false};
    ConfigTransfer transfer(working, shadow, ackFlag);

    std::chrono::nanoseconds total {0};
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const auto result = transfer.StartupRead(keyboard, {});
        total += std::chrono::steady_clock::now() - start;
        if (!result)
            state.SkipWithError("start-up read failed");
    }
    Report(state, total, kStartupReadFloor, keyboard);
}
BENCHMARK(BM_StartupRead)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(30);

void BM_WriteBackOneKey(benchmark::State& state)
{
    SimulatedKeyboard keyboard;
    DeviceConfig working = SimulatedKeyboard::FactorySettings();
    DeviceConfig shadow = working;
    std::atomic<bool> ackFlag {false};
    ConfigTransfer transfer(working, shadow, ackFlag);
    EventReader reader(keyboard, ackFlag, {});
    reader.start();

    std::chrono::nanoseconds total {0};
    for (auto _ : state) {
        working.keyMapEntry(40)[2] ^= 0x01;
        const auto start = std::chrono::steady_clock::now();
        const auto result = transfer.WriteBack(keyboard);
        total += std::chrono::steady_clock::now() - start;
        if (!result)
            state.SkipWithError("write-back failed");
    }
    reader.stop();
    Report(state, total, kOneKeyWriteBackFloor, keyboard);
}
BENCHMARK(BM_WriteBackOneKey)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

} // namespace
