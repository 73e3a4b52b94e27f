// varkelctl as a user runs it: the real program, started as a process against
// a simulated keyboard kept in a file, timed from the start of the process to
// its end. Each command is held against its floor, the sum of the keyboard's
// own pauses in what it sends (the start-up read alone is 95 ms); the
// "vs_floor" counter is the ratio, which we keep under 1.15.

#include "QuietSpawn.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;

struct Command {
    std::vector<std::string> words;
    double floorMs;
};

// The floors, from the protocol's pauses: the start-up read (95 ms), the two
// lighting frames of a write-back with the wait before the first test of the
// acknowledgement (30 ms), the key map's frame and packets (110 ms), and a
// factory reset (940 ms) with its read-all (85 ms).
const Command kCommands[] = {
    {{"status"}, 95},
    {{"dump"}, 95},
    {{"set", "effect", "wave"}, 95 + 30},
    {{"key", "A", "single", "B"}, 95 + 30 + 110},
    {{"reset", "--yes"}, 95 + 940 + 85},
};

class Scratch {
public:
    Scratch()
    {
        m_folder = fs::temp_directory_path() / ("varkel-ctl-bench-" + std::to_string(::getpid()));
        fs::create_directories(m_folder / "state");
    }
    ~Scratch()
    {
        std::error_code ignored;
        fs::remove_all(m_folder, ignored);
    }
    fs::path keyboardFile() const { return m_folder / "keyboard.bin"; }
    fs::path stateFolder() const { return m_folder / "state"; }

    fs::path factoryFile() const { return m_folder / "factory.bin"; }

    // The keyboard back at its factory settings, the state files as the last
    // run left them: a user's usual start, and every run sends the same frames.
    void FactoryKeyboard() const { fs::copy_file(factoryFile(), keyboardFile(), fs::copy_options::overwrite_existing); }

private:
    fs::path m_folder;
};

// Runs the program with its output thrown away; its exit status.
int Run(const std::vector<std::string>& arguments, const fs::path& stateFolder)
{
    const pid_t child = varkel::bench::SpawnQuiet(arguments, {"VARKEL_STATE_DIR=" + stateFolder.string()}, {"VARKEL_"});
    return child > 0 ? varkel::bench::Wait(child) : -1;
}

void BM_Varkelctl(benchmark::State& state)
{
    const Command& command = kCommands[state.range(0)];
    Scratch scratch;
    // VARKELCTL names another build of the program, to compare against.
    const char* program = std::getenv("VARKELCTL");
    std::vector<std::string> arguments = {program && *program ? program : VARKELCTL_PATH,
                                          "--simulate=" + scratch.keyboardFile().string()};
    arguments.insert(arguments.end(), command.words.begin(), command.words.end());

    std::string label;
    for (const auto& word : command.words)
        label += (label.empty() ? "" : " ") + word;
    state.SetLabel(label);

    // A first run creates the keyboard's file (factory settings) and the
    // state files; later runs start from them.
    if (Run({arguments[0], arguments[1], "status"}, scratch.stateFolder()) != 0) {
        state.SkipWithError("varkelctl failed");
        return;
    }
    fs::copy_file(scratch.keyboardFile(), scratch.factoryFile());

    double total = 0;
    for (auto _ : state) {
        state.PauseTiming();
        scratch.FactoryKeyboard();
        state.ResumeTiming();
        const auto started = std::chrono::steady_clock::now();
        const int exit = Run(arguments, scratch.stateFolder());
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - started;
        state.SetIterationTime(took.count());
        total += took.count();
        if (exit != 0) {
            state.SkipWithError("varkelctl failed");
            break;
        }
    }
    state.counters["floor_ms"] = command.floorMs;
    if (state.iterations() > 0)
        state.counters["vs_floor"] = total * 1000.0 / static_cast<double>(state.iterations()) / command.floorMs;
}

BENCHMARK(BM_Varkelctl)->DenseRange(0, 4)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace
