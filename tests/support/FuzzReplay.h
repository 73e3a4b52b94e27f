#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace varkel::test {

// Runs every input of a committed fuzz corpus through its target, in every
// build, so that a change that breaks one of them fails the ordinary tests. A
// failed check in the target aborts the program.
template<typename Target>
void ReplayCorpus(const std::filesystem::path& corpus, Target target)
{
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(corpus)) {
        std::ifstream in(entry.path(), std::ios::binary);
        const std::vector<uint8_t> input {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        SCOPED_TRACE(entry.path().filename().string());
        EXPECT_EQ(target(input.data(), input.size()), 0);
        ++count;
    }
    EXPECT_GT(count, 0) << "no corpus in " << corpus;
}

} // namespace varkel::test
