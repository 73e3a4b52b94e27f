// varkelctl while the varkel program runs, as a user runs both: the program
// on a simulated keyboard kept in a file and on a bus of this benchmark's own,
// varkelctl started as a process for each command and timed from its start to
// its end. Side by side in one run, each row with its median ("median_ms"):
//   - `status` through the program's service against the direct run on a twin
//     keyboard file (the "vs_direct" counter of the service's row: the ratio
//     of the medians, which we keep at most 0.2, and under 20 ms), and
//     against the least a Qt Core + Qt D-Bus client costs: a program that
//     starts, connects to the same bus and ends ("vs_client_floor"), and
//     against the same without Qt, over sd-bus as varkelctl's front speaks
//     ("vs_plain_client_floor");
//   - a set against the write floor of the simulated keyboard. The floor is
//     the same change done in this process without any service: one panel
//     field sent by the editing session's write-back to a simulated keyboard
//     that keeps its memory in a file, stored as a save stores it (the two
//     lighting frames, the wait before the first test of the
//     acknowledgement, the keyboard's file and keymap.bin each replaced and
//     synced). The service's call is timed as a client already connected to
//     the bus sees it ("SetConnected") and as a whole varkelctl process
//     ("Set/0"); "vs_floor" is each one's median over the floor's, kept at
//     most 1.1 for the call.

#include "QuietSpawn.h"

#include "device/EventReader.h"
#include "device/SimulatedKeyboard.h"
#include "session/EditSession.h"
#include "session/PanelFields.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QString>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;

double Median(std::vector<double> samples)
{
    if (samples.empty())
        return 0;
    std::ranges::sort(samples);
    const std::size_t middle = samples.size() / 2;
    return samples.size() % 2 ? samples[middle] : (samples[middle - 1] + samples[middle]) / 2;
}

using varkel::bench::Wait;

pid_t Spawn(const std::vector<std::string>& arguments, const std::vector<std::string>& environment, const fs::path& folder)
{
    return varkel::bench::SpawnQuiet(arguments, environment,
                                     {"VARKEL_", "DBUS_SESSION_BUS_ADDRESS=", "XDG_RUNTIME_DIR=", "QT_QPA_PLATFORM="}, folder);
}

void Stop(pid_t& child)
{
    if (child > 0) {
        ::kill(child, SIGTERM);
        (void)Wait(child);
        child = -1;
    }
}

// The bus, the program serving keyboard.bin from "served", and a twin folder
// "direct" whose keyboard varkelctl drives itself.
class Setting {
public:
    Setting()
    {
        m_folder = fs::temp_directory_path() / ("varkel-service-bench-" + std::to_string(::getpid()));
        for (const char* side : {"served", "direct"}) {
            fs::create_directories(m_folder / side / "state");
            fs::create_directories(m_folder / side / "runtime");
            fs::permissions(m_folder / side / "runtime", fs::perms::owner_all);
        }
        const std::string address = "unix:path=" + (m_folder / "bus").string();
        m_bus = Spawn({"dbus-daemon", "--session", "--nofork", "--nopidfile", "--address=" + address}, {}, m_folder);
        for (int i = 0; i < 100 && !fs::exists(m_folder / "bus"); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        m_address = address;
        m_tool = Spawn({VARKEL_PATH, "--lang=zh", "--simulate=" + (m_folder / "served" / "keyboard.bin").string()},
                       Environment("served"), m_folder / "served");
        // Serving once the program answers on the bus: a varkelctl started
        // before that would open the keyboard file itself and keep the
        // program from it. The direct side then starts as its twin.
        for (int i = 0; i < 200 && !m_ready; ++i) {
            m_ready = Served() && Ctl("served", {"status"}) == 0;
            if (!m_ready)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        std::error_code ignored;
        fs::copy_file(m_folder / "served" / "keyboard.bin", m_folder / "direct" / "keyboard.bin", ignored);
    }
    ~Setting()
    {
        Stop(m_tool);
        Stop(m_bus);
        std::error_code ignored;
        fs::remove_all(m_folder, ignored);
    }
    Setting(const Setting&) = delete;
    Setting& operator=(const Setting&) = delete;

    bool ready() const { return m_ready; }
    const std::string& address() const { return m_address; }

    // Whether the program owns its name on the bus and answers there.
    bool Served() const
    {
        const pid_t child = Spawn({"dbus-send", "--bus=" + m_address, "--print-reply", "--dest=io.github.varkel.Varkel1",
                                   "/io/github/varkel/Varkel1", "io.github.varkel.Varkel1.ServedKeyboard"},
                                  {}, m_folder);
        return child > 0 && Wait(child) == 0;
    }

    std::vector<std::string> Environment(const std::string& side) const
    {
        return {"DBUS_SESSION_BUS_ADDRESS=" + m_address, "VARKEL_STATE_DIR=" + (m_folder / side / "state").string() + "/",
                "XDG_RUNTIME_DIR=" + (m_folder / side / "runtime").string(), "QT_QPA_PLATFORM=offscreen"};
    }

    // The least Qt D-Bus client, or the least sd-bus client, on the served side's bus.
    int ClientFloor(const char* program) const
    {
        const pid_t child = Spawn({program}, Environment("served"), m_folder / "served");
        return child > 0 ? Wait(child) : -1;
    }

    // varkelctl on the side's keyboard.bin: through the program for "served",
    // by itself for "direct".
    int Ctl(const std::string& side, const std::vector<std::string>& words) const
    {
        std::vector<std::string> arguments {VARKELCTL_PATH, "--simulate=keyboard.bin"};
        arguments.insert(arguments.end(), words.begin(), words.end());
        const pid_t child = Spawn(arguments, Environment(side), m_folder / side);
        return child > 0 ? Wait(child) : -1;
    }

private:
    fs::path m_folder;
    std::string m_address;
    pid_t m_bus = -1;
    pid_t m_tool = -1;
    bool m_ready = false;
};

Setting& TheSetting()
{
    static Setting setting;
    return setting;
}

// Whole-process milliseconds of one command, as a manual time.
double Timed(benchmark::State& state, const std::string& side, const std::vector<std::string>& words)
{
    const auto started = std::chrono::steady_clock::now();
    const int exit = TheSetting().Ctl(side, words);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - started;
    state.SetIterationTime(took.count());
    if (exit != 0)
        state.SkipWithError("varkelctl failed");
    return took.count() * 1000.0;
}

double g_directStatusMs = 0;
double g_clientFloorMs = 0;
double g_plainClientFloorMs = 0;
double g_writeFloorMs = 0;

bool Ready(benchmark::State& state)
{
    if (TheSetting().ready())
        return true;
    state.SkipWithError("the program did not serve (is dbus-daemon installed?)");
    return false;
}

void BM_StatusDirect(benchmark::State& state)
{
    if (!Ready(state))
        return;
    std::vector<double> samples;
    for (auto _ : state)
        samples.push_back(Timed(state, "direct", {"status"}));
    g_directStatusMs = Median(samples);
    state.counters["median_ms"] = g_directStatusMs;
}

double ClientFloorMs(benchmark::State& state, const char* program)
{
    std::vector<double> samples;
    for (auto _ : state) {
        const auto started = std::chrono::steady_clock::now();
        const int exit = TheSetting().ClientFloor(program);
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - started;
        state.SetIterationTime(took.count());
        samples.push_back(took.count() * 1000.0);
        if (exit != 0)
            state.SkipWithError("the client did not connect");
    }
    state.counters["median_ms"] = Median(samples);
    return Median(samples);
}

void BM_BusClientFloor(benchmark::State& state)
{
    if (Ready(state))
        g_clientFloorMs = ClientFloorMs(state, BUS_CLIENT_FLOOR_PATH);
}

void BM_PlainBusClientFloor(benchmark::State& state)
{
    if (Ready(state))
        g_plainClientFloorMs = ClientFloorMs(state, PLAIN_BUS_CLIENT_FLOOR_PATH);
}

void BM_StatusThroughService(benchmark::State& state)
{
    if (!Ready(state))
        return;
    std::vector<double> samples;
    for (auto _ : state)
        samples.push_back(Timed(state, "served", {"status"}));
    state.counters["median_ms"] = Median(samples);
    if (g_directStatusMs > 0)
        state.counters["vs_direct"] = Median(samples) / g_directStatusMs;
    if (g_clientFloorMs > 0)
        state.counters["vs_client_floor"] = Median(samples) / g_clientFloorMs;
    if (g_plainClientFloorMs > 0)
        state.counters["vs_plain_client_floor"] = Median(samples) / g_plainClientFloorMs;
}

// The write floor: in this process, on a keyboard file of its own, one
// lighting field changed and saved by the editing session, as the service's
// call does without the bus and the window around it.
void BM_WriteFloor(benchmark::State& state)
{
    const fs::path folder = fs::temp_directory_path() / ("varkel-write-floor-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    {
        varkel::SimulatedKeyboard keyboard(folder / "keyboard.bin");
        varkel::EditSession session({(folder / "keymap.bin").string(), (folder / "MacroDefine.bin").string()},
                                    varkel::KeymapTiming::AfterKeyboardTook);
        (void)session.Open();
        varkel::EventReader reader(keyboard, session.ackFlag(), nullptr);
        reader.start();
        if (!session.StartupRead(keyboard))
            state.SkipWithError("the simulated keyboard was not read");
        (void)session.AfterRead(nullptr);
        std::vector<double> samples;
        bool wave = false;
        for (auto _ : state) {
            wave = !wave;
            const auto started = std::chrono::steady_clock::now();
            (void)session.SetPanel(varkel::PanelField::Effect, wave ? 3 : 1);
            const varkel::SequenceResult saved = session.Save({&keyboard, false});
            const std::chrono::duration<double> took = std::chrono::steady_clock::now() - started;
            state.SetIterationTime(took.count());
            samples.push_back(took.count() * 1000.0);
            if (!saved || saved.keymap != varkel::FileWrite::Written)
                state.SkipWithError("the save failed");
        }
        reader.stop();
        g_writeFloorMs = Median(samples);
        state.counters["median_ms"] = g_writeFloorMs;
    }
    std::error_code ignored;
    fs::remove_all(folder, ignored);
}

void SetVsFloor(benchmark::State& state, const std::vector<double>& samples)
{
    state.counters["median_ms"] = Median(samples);
    if (g_writeFloorMs > 0)
        state.counters["vs_floor"] = Median(samples) / g_writeFloorMs;
}

// The service's SetPanelField as a client that is connected already sees it:
// from the call to its answer.
void BM_SetConnected(benchmark::State& state)
{
    if (!Ready(state))
        return;
    static int argc = 1;
    static char name[] = "bench_service";
    static char* argv[] = {name, nullptr};
    static QCoreApplication application(argc, argv);
    QDBusConnection bus = QDBusConnection::connectToBus(QString::fromStdString(TheSetting().address()),
                                                        QStringLiteral("bench"));
    std::vector<double> samples;
    bool wave = false;
    for (auto _ : state) {
        wave = !wave;
        QDBusMessage call = QDBusMessage::createMethodCall(
            QStringLiteral("io.github.varkel.Varkel1"), QStringLiteral("/io/github/varkel/Varkel1"),
            QStringLiteral("io.github.varkel.Varkel1"), QStringLiteral("SetPanelField"));
        call.setArguments({QStringLiteral("effect"), wave ? QStringLiteral("wave") : QStringLiteral("steady")});
        const auto started = std::chrono::steady_clock::now();
        const QDBusMessage reply = bus.call(call);
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - started;
        state.SetIterationTime(took.count());
        samples.push_back(took.count() * 1000.0);
        if (reply.type() != QDBusMessage::ReplyMessage)
            state.SkipWithError("the call failed");
    }
    QDBusConnection::disconnectFromBus(QStringLiteral("bench"));
    SetVsFloor(state, samples);
}

// A set as a whole varkelctl process, through the service (range 0) or
// direct on the twin (range 1, which reads the whole keyboard first: its own
// floor is 95 ms more).
void BM_Set(benchmark::State& state)
{
    if (!Ready(state))
        return;
    const bool served = state.range(0) == 0;
    state.SetLabel(served ? "through the service" : "direct");
    std::vector<double> samples;
    bool wave = false;
    for (auto _ : state) {
        // Each run changes the lighting, so that each one sends it.
        wave = !wave;
        samples.push_back(Timed(state, served ? "served" : "direct", {"set", "effect", wave ? "wave" : "steady"}));
    }
    SetVsFloor(state, samples);
}

BENCHMARK(BM_StatusDirect)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(15);
BENCHMARK(BM_BusClientFloor)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);
BENCHMARK(BM_PlainBusClientFloor)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);
BENCHMARK(BM_StatusThroughService)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);
BENCHMARK(BM_WriteFloor)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_SetConnected)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_Set)->DenseRange(0, 1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace
