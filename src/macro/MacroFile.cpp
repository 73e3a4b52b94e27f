/*
 * Reads and writes the whole macro table as the bytes of its 190 records back to back, with
 * nothing before or between them.
 */
#include "macro/MacroFile.h"

#include <algorithm>
#include <span>
#include <vector>

namespace varkel {

LoadStatus LoadMacroTable(const std::string& path, MacroTable& saved, WhenMissing missing)
{
    saved.fill(MacroRecord {});
    const auto file = ReadFileUpTo(path, kMacroTableSize);
    switch (file.status) {
    case LoadStatus::Read: {
        // Each record takes the next 894 bytes or whatever is left, so records past a short file's
        // end stay zero.
        std::span<const uint8_t> rest = file.bytes;
        for (auto& record : saved) {
            const auto count = std::min(rest.size(), MacroRecord::kSize);
            std::copy_n(rest.begin(), count, record.bytes().begin());
            rest = rest.subspan(count);
        }
        return LoadStatus::Read;
    }
    case LoadStatus::Missing:
        if (missing == WhenMissing::Leave)
            return LoadStatus::Missing;
        // The table is all zero here, so a created file holds 190 free records.
        return SaveMacroTable(path, saved) ? LoadStatus::Created : LoadStatus::NotCreated;
    default:
        // Other statuses are returned as they are, with the table still zero.
        return file.status;
    }
}

SaveResult SaveMacroTable(const std::string& path, const MacroTable& saved, const ReplaceOptions& options)
{
    std::vector<uint8_t> bytes;
    bytes.reserve(kMacroTableSize);
    for (const auto& record : saved)
        bytes.insert(bytes.end(), record.bytes().begin(), record.bytes().end());
    return ReplaceFile(path, bytes, options);
}

} // namespace varkel
