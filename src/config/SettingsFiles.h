#pragma once

#include "config/DeviceConfig.h"
#include "config/FileIo.h"
#include "config/KeyAssignment.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace varkel {

// File names; the callers put the folder in front (Folders.h decides which).
inline constexpr const char* kKeymapFileName = "keymap.bin";  // state folder
inline constexpr const char* kVersionFileName = "VER.bin";    // program folder
inline constexpr const char* kProfileFolderName = "Configure"; // state folder, no trailing '/'
inline constexpr const char* kProfileExtension = ".bin";

// keymap.bin and a profile file: the configuration image followed by the 255
// key assignment records, each byte for byte. A new profile holds the image only.
namespace keymapfile {
inline constexpr std::size_t kConfigOffset = 0;
inline constexpr std::size_t kRecordsOffset = DeviceConfig::kSize;
inline constexpr std::size_t kRecordsSize = kKeyAssignmentCount * KeyAssignment::kSize;
inline constexpr std::size_t kSize = kRecordsOffset + kRecordsSize;
inline constexpr std::size_t kNewProfileSize = DeviceConfig::kSize;
static_assert(kRecordsOffset == 7480);
static_assert(kRecordsSize == 196860);
static_assert(kSize == 204340);
} // namespace keymapfile

enum class KeymapLoadMode : uint8_t {
    Full,        // the image and the records
    RecordsOnly, // the records; the image in the file is skipped
};

// Writes each key position's own virtual-key code into byte 0 of its record
// (records 0..107); every load of keymap.bin ends with this.
void RefreshDefaultKeys(KeyAssignmentTable& records);

// Loads keymap.bin. A short file fills only what it holds and leaves the rest
// as it was; a longer one is read up to its layout's size. A missing file is
// created from the working image with all records zero (with
// WhenMissing::Leave it is not created: Missing), and the records in memory
// are then zero too. A file that exists but cannot be read is left alone and
// counts as holding zero records. In every case byte 0 of records 0..107 ends
// up holding the keys' own codes.
[[nodiscard]] LoadStatus LoadKeymapFile(const std::string& path, KeymapLoadMode mode, DeviceConfig& working,
                                        KeyAssignmentTable& records, WhenMissing missing = WhenMissing::Create);

// Replaces keymap.bin with the given image and records: the working pair while
// the tool runs, the shadow pair when it closes. False when it could not be
// written; the previous file is then unchanged.
[[nodiscard]] bool SaveKeymapFile(const std::string& path, const DeviceConfig& config, const KeyAssignmentTable& records);

// Reads a profile file into the image and records; a short file fills only
// what it holds (a new profile replaces only the image). Missing files are
// not created.
[[nodiscard]] LoadStatus LoadProfileFile(const std::string& path, DeviceConfig& config, KeyAssignmentTable& records);

// Replaces a profile file with the full layout.
[[nodiscard]] bool SaveProfileFile(const std::string& path, const DeviceConfig& config, const KeyAssignmentTable& records);

// Writes a new profile: an all-zero image and no records.
[[nodiscard]] bool SaveNewProfileFile(const std::string& path);

// The firmware version the tool was delivered for, from bytes 5 and 7 of
// VER.bin (ASCII digits). 0.0 when the file is missing, shorter than 8 bytes,
// or either byte is not a digit; 0.0 is never newer than a keyboard's version.
struct FileVersion {
    uint8_t major = 0;
    uint8_t minor = 0;
    bool operator==(const FileVersion&) const = default;
};

namespace versionfile {
inline constexpr std::size_t kReadSize = 12;
inline constexpr std::size_t kMajorOffset = 5;
inline constexpr std::size_t kMinorOffset = 7;
inline constexpr std::size_t kMinimumSize = kMinorOffset + 1;
} // namespace versionfile

FileVersion ReadVersionFile(const std::string& path);

} // namespace varkel
