/*
 * Reads and writes the keymap and profile files, which hold a configuration image followed by key
 * assignment records, and reads the version file. Loading reads at most the layout's size and
 * pours the bytes in order over the image and then record by record through FillFrom, so a short
 * file changes only a prefix. Saving joins the same parts through FileImage and hands them to
 * ReplaceFile. Every keymap load ends in RefreshDefaultKeys, which writes each key position's
 * default key after the file's bytes are in place.
 */
#include "config/SettingsFiles.h"

#include "config/KeyLayout.h"

#include <algorithm>
#include <vector>

namespace varkel {

namespace {

// Copies as much of source as there is into destination, from its start.
std::span<const uint8_t> FillFrom(std::span<const uint8_t> source, std::span<uint8_t> destination)
{
    // Returns what is left of source, so the next call continues where this destination ended.
    const auto count = std::min(source.size(), destination.size());
    std::copy_n(source.begin(), count, destination.begin());
    return source.subspan(count);
}

void FillRecords(std::span<const uint8_t> source, KeyAssignmentTable& records)
{
    for (auto& record : records) {
        // Once the file runs out, the remaining records keep their old contents.
        if (source.empty())
            break;
        source = FillFrom(source, record.bytes());
    }
}

// Spreads a file's bytes over the image (when wanted) and the records.
void FillFromFile(std::span<const uint8_t> file, KeymapLoadMode mode, DeviceConfig& config, KeyAssignmentTable& records)
{
    // The image part is cut off even in RecordsOnly mode, so records always start at
    // kRecordsOffset (7480). A file of exactly 7480 bytes, such as a new profile, leaves the
    // records untouched; one of 8000 bytes gives them 520 bytes from the start of the first
    // record.
    auto imagePart = file.first(std::min(file.size(), keymapfile::kRecordsOffset));
    if (mode == KeymapLoadMode::Full)
        FillFrom(imagePart, config.bytes());
    FillRecords(file.subspan(imagePart.size()), records);
}

std::vector<uint8_t> FileImage(const DeviceConfig& config, const KeyAssignmentTable& records)
{
    std::vector<uint8_t> bytes;
    bytes.reserve(keymapfile::kSize);
    bytes.insert(bytes.end(), config.bytes().begin(), config.bytes().end());
    for (const auto& record : records)
        bytes.insert(bytes.end(), record.bytes().begin(), record.bytes().end());
    return bytes;
}

bool IsDigit(uint8_t byte) { return byte >= '0' && byte <= '9'; }

} // namespace

void RefreshDefaultKeys(KeyAssignmentTable& records)
{
    // Only the first kKeyPositions records get a default key; later records are not touched.
    for (int k = 0; k < kKeyPositions; ++k)
        records[static_cast<std::size_t>(k)].setDefaultKey(keyVirtualKey(k));
}

LoadStatus LoadKeymapFile(const std::string& path, KeymapLoadMode mode, DeviceConfig& working,
                          KeyAssignmentTable& records, WhenMissing missing)
{
    const auto file = ReadFileUpTo(path, keymapfile::kSize);
    LoadStatus status = file.status;
    switch (file.status) {
    case LoadStatus::Read:
        FillFromFile(file.bytes, mode, working, records);
        break;
    case LoadStatus::Missing:
        // Records are zeroed before the save, so a created file holds the working image and
        // all-zero records.
        records.fill(KeyAssignment {});
        if (missing == WhenMissing::Create)
            status = SaveKeymapFile(path, working, records) ? LoadStatus::Created : LoadStatus::NotCreated;
        break;
    default:
        // Treated as missing, except that a file we cannot read is never replaced.
        records.fill(KeyAssignment {});
        break;
    }
    // Runs for every status, so even a file that was read has its default-key bytes replaced by
    // the keys' own codes.
    RefreshDefaultKeys(records);
    return status;
}

SaveResult SaveKeymapFile(const std::string& path, const DeviceConfig& config, const KeyAssignmentTable& records,
                          const ReplaceOptions& options)
{
    return ReplaceFile(path, FileImage(config, records), options);
}

LoadStatus LoadProfileFile(const std::string& path, DeviceConfig& config, KeyAssignmentTable& records)
{
    const auto file = ReadFileUpTo(path, keymapfile::kSize);
    // Any status other than Read leaves both config and records as they were.
    if (file.status == LoadStatus::Read)
        FillFromFile(file.bytes, KeymapLoadMode::Full, config, records);
    return file.status;
}

SaveResult SaveProfileFile(const std::string& path, const DeviceConfig& config, const KeyAssignmentTable& records,
                           const ReplaceOptions& options)
{
    return ReplaceFile(path, FileImage(config, records), options);
}

SaveResult SaveNewProfileFile(const std::string& path, const ReplaceOptions& options)
{
    // Exactly one image's worth of zeros; LoadProfileFile on this file replaces the image and
    // leaves the records alone.
    const std::vector<uint8_t> zeros(keymapfile::kNewProfileSize, 0);
    return ReplaceFile(path, zeros, options);
}

FileVersion ReadVersionFile(const std::string& path)
{
    const auto file = ReadFileUpTo(path, versionfile::kReadSize);
    // At most 12 bytes are read, and at least 8 are needed so that the minor digit at offset 7
    // exists.
    if (file.status != LoadStatus::Read || file.bytes.size() < versionfile::kMinimumSize)
        return {};
    const uint8_t major = file.bytes[versionfile::kMajorOffset];
    const uint8_t minor = file.bytes[versionfile::kMinorOffset];
    if (!IsDigit(major) || !IsDigit(minor))
        return {};
    // Example: '1' at offset 5 and '3' at offset 7 give version 1.3; because each part is a single
    // ASCII digit, it ranges over 0..9.
    return {static_cast<uint8_t>(major - '0'), static_cast<uint8_t>(minor - '0')};
}

} // namespace varkel
