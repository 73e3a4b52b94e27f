// Parses arbitrary report descriptors (what sysfs hands over for any hidraw
// node, the kernel caps them at 4096 bytes). The parser must stay inside the
// bytes, give the same answer twice, list each (report id, kind) once, point
// only at collections it lists, and treat a cut-off descriptor as what came
// before the cut: every prefix parses to a beginning of the whole one.

#include "device/ReportDescriptor.h"
#include "support/Fuzzing.h"

#include <algorithm>
#include <span>

namespace varkel::fuzz {

namespace {

void CheckConsistent(const DescriptorSummary& summary)
{
    for (std::size_t i = 0; i < summary.reports.size(); ++i) {
        const ReportInfo& report = summary.reports[i];
        FUZZ_CHECK(report.collection <= summary.collections.size());
        FUZZ_CHECK(summary.find(report.id, report.kind) == &summary.reports[i]); // listed once
        if (summary.numbered())
            FUZZ_CHECK(summary.wireSize(report.id, report.kind) >= 1);
    }
}

} // namespace

int FuzzReportDescriptor(const uint8_t* data, std::size_t size)
{
    const std::span<const uint8_t> descriptor(data, std::min<std::size_t>(size, 4096));
    const DescriptorSummary whole = ParseReportDescriptor(descriptor);
    CheckConsistent(whole);
    const DescriptorSummary again = ParseReportDescriptor(descriptor);
    FUZZ_CHECK(again.reports == whole.reports && again.collections == whole.collections && again.fault == whole.fault);

    // A cut somewhere in the middle, chosen by the input.
    if (!descriptor.empty()) {
        const std::size_t cut = descriptor[0] % (descriptor.size() + 1);
        const DescriptorSummary prefix = ParseReportDescriptor(descriptor.first(cut));
        CheckConsistent(prefix);
        FUZZ_CHECK(prefix.collections.size() <= whole.collections.size());
        FUZZ_CHECK(std::equal(prefix.collections.begin(), prefix.collections.end(), whole.collections.begin()));
        FUZZ_CHECK(prefix.reports.size() <= whole.reports.size());
        for (std::size_t i = 0; i < prefix.reports.size(); ++i) {
            FUZZ_CHECK(prefix.reports[i].id == whole.reports[i].id && prefix.reports[i].kind == whole.reports[i].kind);
            FUZZ_CHECK(prefix.reports[i].bits <= whole.reports[i].bits);
        }
    }
    return 0;
}

} // namespace varkel::fuzz

VARKEL_FUZZ_ENTRY(varkel::fuzz::FuzzReportDescriptor)
