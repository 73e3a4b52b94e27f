#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace varkel {

// A HID report descriptor reduced to what interface selection needs: which
// reports it defines, under which report ids, and how long they are. The
// parser walks the item stream (short and long items), keeps the global state
// with Push and Pop, follows nested collections and never reads past the end:
// a truncated or garbled descriptor yields what was parsed before the fault.

enum class ReportKind : uint8_t { Input, Output, Feature };

struct ReportInfo {
    uint8_t id = 0; // 0 when the descriptor does not number its reports
    ReportKind kind = ReportKind::Input;
    uint64_t bits = 0; // total size of the report's fields, without the id byte
    std::size_t collection = 0; // the top-level collection it lies in (0 when outside any)
    bool operator==(const ReportInfo&) const = default;
};

struct TopLevelCollection {
    uint16_t usagePage = 0;
    uint16_t usage = 0;
    bool operator==(const TopLevelCollection&) const = default;
};

enum class DescriptorFault : uint8_t {
    None,
    Truncated,           // an item ran past the end; parsing stopped there
    UnbalancedCollection, // End Collection without Collection, or a collection left open
    PopWithoutPush,
    BadReportId,         // Report ID 0 or wider than a byte
};

struct DescriptorSummary {
    std::vector<ReportInfo> reports; // one per (id, kind), in order of first appearance
    std::vector<TopLevelCollection> collections;
    DescriptorFault fault = DescriptorFault::None; // the first fault met

    // True when any report carries a report id: reads then return the id byte.
    bool numbered() const;
    const ReportInfo* find(uint8_t id, ReportKind kind) const;
    bool definesInput(uint8_t id) const { return find(id, ReportKind::Input) != nullptr; }
    // Size on the wire, the id byte included when the reports are numbered;
    // 0 when there is no such report.
    std::size_t wireSize(uint8_t id, ReportKind kind) const;
};

[[nodiscard]] DescriptorSummary ParseReportDescriptor(std::span<const uint8_t> descriptor);

} // namespace varkel
