#include "support/FuzzReplay.h"

#include <cstddef>
#include <cstdint>

namespace varkel::fuzz {
int FuzzReportDescriptor(const uint8_t* data, std::size_t size);
} // namespace varkel::fuzz

// The descriptors the report-descriptor fuzzer kept, run again in every build.
TEST(ReportDescriptorFuzzCorpus, EveryKeptInputPasses)
{
    varkel::test::ReplayCorpus(VARKEL_DESCRIPTOR_FUZZ_CORPUS, varkel::fuzz::FuzzReportDescriptor);
}
