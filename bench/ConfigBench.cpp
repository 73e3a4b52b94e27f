/*
 * Times one pass of the per-section comparison between a working DeviceConfig and its shadow,
 * counting the sections that differ.
 */
#include "config/DeviceConfig.h"

#include <benchmark/benchmark.h>

using namespace varkel;

// Write-back compares all 38 sections on every save.
static void BM_CompareAllSections(benchmark::State& state)
{
    DeviceConfig working;
    DeviceConfig shadow;
    // Only the working copy gets this byte, so the two configurations differ and every pass does
    // the same work.
    working.macroSlot(31)[191] = 1;
    for (auto _ : state) {
        int differing = 0;
        for (const auto& section : Sections())
            differing += SectionDiffers(working, shadow, section);
        benchmark::DoNotOptimize(differing);
    }
}
BENCHMARK(BM_CompareAllSections);
