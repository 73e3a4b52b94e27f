#include "support/FuzzReplay.h"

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
