#include "fuzz/SeedFiles.h"
#include "support/FuzzReplay.h"

#include "session/ProfileCheck.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace varkel::fuzz {
int FuzzKeymapFile(const uint8_t* data, std::size_t size);
int FuzzProfileFile(const uint8_t* data, std::size_t size);
} // namespace varkel::fuzz

// The inputs the keymap.bin and profile fuzzers kept, run again in every build.
TEST(SettingsFilesFuzzCorpus, EveryKeptKeymapInputPasses)
{
    varkel::test::ReplayCorpus(VARKEL_FUZZ_CORPORA "/keymap_corpus", varkel::fuzz::FuzzKeymapFile);
}

TEST(SettingsFilesFuzzCorpus, EveryKeptProfileInputPasses)
{
    varkel::test::ReplayCorpus(VARKEL_FUZZ_CORPORA "/profile_corpus", varkel::fuzz::FuzzProfileFile);
}

// The full-size seeds the build writes for the fuzzers pass both targets.
TEST(SettingsFilesFuzzCorpus, TheFullSizeSeedsPass)
{
    const auto seeds = varkel::fuzz::SeedFiles();
    ASSERT_EQ(seeds.size(), 3u);
    for (const auto& [name, bytes] : seeds) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(bytes.size() == 204340u || bytes.size() == 7480u);
        EXPECT_EQ(varkel::fuzz::FuzzKeymapFile(bytes.data(), bytes.size()), 0);
        EXPECT_EQ(varkel::fuzz::FuzzProfileFile(bytes.data(), bytes.size()), 0);
    }
}

// The sound seed is taken as a profile, the other refused for its values: the
// fuzzers start on both sides of the check.
TEST(SettingsFilesFuzzCorpus, TheSeedsLieOnBothSidesOfTheProfileCheck)
{
    const auto seeds = varkel::fuzz::SeedFiles();
    varkel::DeviceConfig config;
    std::copy_n(seeds[0].second.begin(), varkel::DeviceConfig::kSize, config.bytes().begin());
    EXPECT_TRUE(varkel::CheckProfileContent(config).empty());
    std::copy_n(seeds[2].second.begin(), varkel::DeviceConfig::kSize, config.bytes().begin());
    const std::vector<std::string> problems = varkel::CheckProfileContent(config);
    EXPECT_EQ(problems, (std::vector<std::string> {"effect 88 (allowed 1..6)", "brightness 51 (allowed 0..50)"}));
}
