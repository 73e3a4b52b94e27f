/*
 * Reduces a HID report descriptor to a DescriptorSummary in one pass. Parser::run steps over the
 * bytes, skips long items whole and decodes each short item's little-endian data, and item then
 * routes it by type to mainItem, globalItem or the local Usage slot. Global values persist across
 * items and are saved and restored as a whole by Push and Pop, while the first Usage holds only
 * until the next main item. Input, Output and Feature items add their bits to one entry per (id,
 * kind), depth-0 Collections are recorded with their usage, and only the first fault is kept.
 */
#include "device/ReportDescriptor.h"

#include <algorithm>
#include <limits>
#include <optional>

namespace varkel {

namespace {

// Item prefix: bits 0-1 data size (3 means 4 bytes), bits 2-3 type, bits 4-7 tag.
constexpr uint8_t kLongItemPrefix = 0xFE;
constexpr std::size_t kLongItemHeader = 3; // prefix, data size, long tag

enum class ItemType : uint8_t { Main = 0, Global = 1, Local = 2, Reserved = 3 };

namespace main_tag {
constexpr uint8_t kInput = 0x8;
constexpr uint8_t kOutput = 0x9;
constexpr uint8_t kCollection = 0xA;
constexpr uint8_t kFeature = 0xB;
constexpr uint8_t kEndCollection = 0xC;
} // namespace main_tag

namespace global_tag {
constexpr uint8_t kUsagePage = 0x0;
constexpr uint8_t kReportSize = 0x7;
constexpr uint8_t kReportId = 0x8;
constexpr uint8_t kReportCount = 0x9;
constexpr uint8_t kPush = 0xA;
constexpr uint8_t kPop = 0xB;
} // namespace global_tag

namespace local_tag {
constexpr uint8_t kUsage = 0x0;
} // namespace local_tag

// Maps the two low prefix bits to a byte count, with code 3 meaning four bytes: prefix 0x27 has 4
// data bytes, 0x26 has 2.
constexpr std::size_t DataSize(uint8_t prefix)
{
    constexpr std::size_t sizes[] = {0, 1, 2, 4};
    return sizes[prefix & 0x03];
}

// The global values that Push saves and Pop restores as a whole; reportId stays 0 until an
// accepted Report ID item.
struct GlobalState {
    uint16_t usagePage = 0;
    uint32_t reportSize = 0;
    uint32_t reportCount = 0;
    uint32_t reportId = 0;
};

class Parser {
public:
    explicit Parser(std::span<const uint8_t> bytes) : m_bytes(bytes) { }

    DescriptorSummary run()
    {
        std::size_t pos = 0;
        while (pos < m_bytes.size()) {
            const uint8_t prefix = m_bytes[pos];
            if (prefix == kLongItemPrefix) {
                // Long items carry no state we need; skip them whole.
                if (m_bytes.size() - pos < kLongItemHeader) {
                    noteFault(DescriptorFault::Truncated);
                    break;
                }
                const std::size_t dataSize = m_bytes[pos + 1];
                // Cannot underflow: the check above left at least three bytes from pos.
                if (m_bytes.size() - pos - kLongItemHeader < dataSize) {
                    noteFault(DescriptorFault::Truncated);
                    break;
                }
                pos += kLongItemHeader + dataSize;
                continue;
            }
            const std::size_t size = DataSize(prefix);
            // pos < size leaves at least the prefix byte, so this does not underflow; a 0x27
            // prefix with only three bytes after it is truncated.
            if (m_bytes.size() - pos - 1 < size) {
                noteFault(DescriptorFault::Truncated);
                break;
            }
            uint32_t value = 0;
            // Little-endian: data bytes 0x34 0x12 give 0x1234.
            for (std::size_t i = 0; i < size; ++i)
                value |= static_cast<uint32_t>(m_bytes[pos + 1 + i]) << (8 * i);
            // Bits 2-3 give the type and bits 4-7 the tag, e.g. 0x85 is a Global item with tag 8,
            // Report ID.
            item(static_cast<ItemType>((prefix >> 2) & 0x03), static_cast<uint8_t>(prefix >> 4), size, value);
            pos += 1 + size;
        }
        // After a truncation this adds nothing, since the first fault is the one kept.
        if (m_depth != 0)
            noteFault(DescriptorFault::UnbalancedCollection);
        return std::move(m_summary);
    }

private:
    void item(ItemType type, uint8_t tag, std::size_t size, uint32_t value)
    {
        switch (type) {
        case ItemType::Main:
            mainItem(tag);
            m_usage.reset(); // local items apply to the next main item only
            break;
        case ItemType::Global:
            globalItem(tag, value);
            break;
        case ItemType::Local:
            // Only the first Usage before a main item counts. A 4-byte Usage carries its page in
            // the high half; shorter ones take the current page, e.g. page 0x0C with usage 0x01
            // gives 0x000C0001.
            if (tag == local_tag::kUsage && !m_usage)
                m_usage = size == 4 ? value : (static_cast<uint32_t>(m_global.usagePage) << 16) | value;
            break;
        case ItemType::Reserved:
            break;
        }
    }

    void mainItem(uint8_t tag)
    {
        switch (tag) {
        case main_tag::kInput:
            addReport(ReportKind::Input);
            break;
        case main_tag::kOutput:
            addReport(ReportKind::Output);
            break;
        case main_tag::kFeature:
            addReport(ReportKind::Feature);
            break;
        case main_tag::kCollection:
            // Only top-level collections are recorded; with no Usage item the usage is 0 under the
            // current page.
            if (m_depth == 0) {
                const uint32_t usage = m_usage.value_or(static_cast<uint32_t>(m_global.usagePage) << 16);
                m_summary.collections.push_back({static_cast<uint16_t>(usage >> 16), static_cast<uint16_t>(usage & 0xFFFF)});
            }
            ++m_depth;
            break;
        case main_tag::kEndCollection:
            if (m_depth == 0)
                noteFault(DescriptorFault::UnbalancedCollection);
            else
                --m_depth;
            break;
        default:
            break;
        }
    }

    void globalItem(uint8_t tag, uint32_t value)
    {
        switch (tag) {
        case global_tag::kUsagePage:
            m_global.usagePage = static_cast<uint16_t>(value);
            break;
        case global_tag::kReportSize:
            m_global.reportSize = value;
            break;
        case global_tag::kReportCount:
            m_global.reportCount = value;
            break;
        case global_tag::kReportId:
            // A rejected id leaves the previous one in force for later reports.
            if (value == 0 || value > 0xFF) {
                noteFault(DescriptorFault::BadReportId);
                break;
            }
            m_global.reportId = value;
            break;
        case global_tag::kPush:
            m_stack.push_back(m_global);
            break;
        // Pop restores every global value, the report id included.
        case global_tag::kPop:
            if (m_stack.empty()) {
                noteFault(DescriptorFault::PopWithoutPush);
                break;
            }
            m_global = m_stack.back();
            m_stack.pop_back();
            break;
        default:
            break;
        }
    }

    void addReport(ReportKind kind)
    {
        // The id check in globalItem keeps reportId within a byte, so this cast loses nothing.
        const auto id = static_cast<uint8_t>(m_global.reportId);
        // The 64-bit product of two 32-bit values cannot overflow, e.g. size 8 and count 3 give 24
        // bits.
        const uint64_t bits = static_cast<uint64_t>(m_global.reportSize) * m_global.reportCount;
        // The entry takes the most recently recorded top-level collection, or 0 before any; a
        // repeated (id, kind) keeps the collection of its first appearance and only grows its
        // bits.
        const std::size_t collection = m_summary.collections.empty() ? 0 : m_summary.collections.size() - 1;
        auto& reports = m_summary.reports;
        auto it = std::find_if(reports.begin(), reports.end(), [&](const ReportInfo& r) { return r.id == id && r.kind == kind; });
        if (it == reports.end())
            reports.push_back({id, kind, bits, collection});
        else // sizes and counts up to 2^32 each: a long descriptor could wrap the sum, so it stops at the top
            it->bits = bits > std::numeric_limits<uint64_t>::max() - it->bits ? std::numeric_limits<uint64_t>::max()
                                                                                : it->bits + bits;
    }

    void noteFault(DescriptorFault fault)
    {
        if (m_summary.fault == DescriptorFault::None)
            m_summary.fault = fault;
    }

    std::span<const uint8_t> m_bytes;
    DescriptorSummary m_summary;
    GlobalState m_global;
    std::vector<GlobalState> m_stack;
    std::optional<uint32_t> m_usage;
    std::size_t m_depth = 0;
};

} // namespace

bool DescriptorSummary::numbered() const
{
    return std::any_of(reports.begin(), reports.end(), [](const ReportInfo& r) { return r.id != 0; });
}

const ReportInfo* DescriptorSummary::find(uint8_t id, ReportKind kind) const
{
    auto it = std::find_if(reports.begin(), reports.end(), [&](const ReportInfo& r) { return r.id == id && r.kind == kind; });
    return it == reports.end() ? nullptr : &*it;
}

std::size_t DescriptorSummary::wireSize(uint8_t id, ReportKind kind) const
{
    const ReportInfo* report = find(id, kind);
    if (!report)
        return 0;
    // Rounds up without adding 7 first, e.g. 20 bits give 3 bytes, and 4 with the id byte when the
    // reports are numbered.
    const uint64_t bytes = report->bits / 8 + (report->bits % 8 != 0 ? 1 : 0); // no wrap near the top
    return static_cast<std::size_t>(bytes) + (numbered() ? 1 : 0);
}

DescriptorSummary ParseReportDescriptor(std::span<const uint8_t> descriptor)
{
    return Parser(descriptor).run();
}

} // namespace varkel
