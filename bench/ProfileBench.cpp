#include "config/ProfileFolder.h"
#include "config/SettingsFiles.h"
#include "device/SimulatedKeyboard.h"
#include "session/ProfileCheck.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

using namespace varkel;

namespace {

// A profile folder with six full profiles, in a fresh temporary folder.
struct SixProfiles {
    SixProfiles()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "varkel-bench-XXXXXX").string();
        folder = ::mkdtemp(pattern.data()) ? pattern : std::string();
        auto records = std::make_unique<KeyAssignmentTable>();
        const DeviceConfig config = SimulatedKeyboard::FactorySettings();
        for (int i = 1; i <= 6; ++i)
            (void)SaveProfileFile(folder + "/Profile_" + std::to_string(i) + ".bin", config, *records);
    }
    ~SixProfiles() { std::filesystem::remove_all(folder); }
    std::string folder;
};

} // namespace

// Every step of the profile manager lists the folder afresh.
static void BM_ListSixProfiles(benchmark::State& state)
{
    const SixProfiles six;
    const ProfileFolder folder(six.folder);
    for (auto _ : state)
        benchmark::DoNotOptimize(folder.List());
}
BENCHMARK(BM_ListSixProfiles);

// Loading reads the file over copies of the working data and checks every
// field and key-map entry before anything is taken.
static void BM_ReadAndCheckProfile(benchmark::State& state)
{
    const SixProfiles six;
    const DeviceConfig working = SimulatedKeyboard::FactorySettings();
    auto records = std::make_unique<KeyAssignmentTable>();
    for (auto _ : state) {
        const auto profile = ReadProfileForLoading(six.folder + "/Profile_1.bin", working, *records);
        benchmark::DoNotOptimize(profile.status);
    }
}
BENCHMARK(BM_ReadAndCheckProfile);

static void BM_CheckProfileContent(benchmark::State& state)
{
    const DeviceConfig config = SimulatedKeyboard::FactorySettings();
    for (auto _ : state)
        benchmark::DoNotOptimize(CheckProfileContent(config));
}
BENCHMARK(BM_CheckProfileContent);
