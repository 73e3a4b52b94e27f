#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size);

// Every input the fuzzer kept runs again here, in every build, so that a
// change that breaks one of them fails the ordinary tests. A failed check in
// the fuzz target aborts the program.
TEST(MacroEventsFuzzCorpus, EveryKeptInputPasses)
{
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(VARKEL_MACRO_FUZZ_CORPUS)) {
        std::ifstream in(entry.path(), std::ios::binary);
        const std::vector<uint8_t> input {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        SCOPED_TRACE(entry.path().filename().string());
        EXPECT_EQ(LLVMFuzzerTestOneInput(input.data(), input.size()), 0);
        ++count;
    }
    EXPECT_GT(count, 0);
}

namespace varkel::fuzz {
int FuzzMacroFile(const uint8_t* data, std::size_t size);
} // namespace varkel::fuzz

// The MacroDefine.bin files the loader's fuzzer kept.
TEST(MacroFileFuzzCorpus, EveryKeptInputPasses)
{
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(VARKEL_MACRO_FILE_FUZZ_CORPUS)) {
        std::ifstream in(entry.path(), std::ios::binary);
        const std::vector<uint8_t> input {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        SCOPED_TRACE(entry.path().filename().string());
        EXPECT_EQ(varkel::fuzz::FuzzMacroFile(input.data(), input.size()), 0);
        ++count;
    }
    EXPECT_GT(count, 0);
}
