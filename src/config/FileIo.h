#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace varkel {

// What became of a state file on loading.
enum class LoadStatus : uint8_t {
    Read,       // the file was read; a short one filled only what it holds
    Missing,    // there is no such file (and none was asked for)
    Created,    // it was missing and has been created
    NotCreated, // it was missing and could not be created
    Unreadable, // it exists but could not be read; it was left as it is
};

// What a loader does when its state file does not exist: the tool creates it
// at start-up; a read-only command leaves the folder as it found it.
enum class WhenMissing : uint8_t { Create, Leave };

struct FileContents {
    LoadStatus status = LoadStatus::Missing;
    std::vector<uint8_t> bytes; // at most the number of bytes asked for
};

// Reads at most maxBytes from the start of a regular file. A file that does
// not exist is Missing; one that exists but cannot be opened or read (or is
// not a regular file) is Unreadable, so that callers never replace it.
FileContents ReadFileUpTo(const std::string& path, std::size_t maxBytes);

// Replaces the file at path with the given bytes so that the old content stays
// whole until the new one is complete: the bytes go to a temporary file in the
// same folder, which is flushed to disk and then renamed over the old file.
// Returns false when any step failed; the old file is then as it was and no
// temporary file is left behind.
[[nodiscard]] bool ReplaceFile(const std::string& path, std::span<const uint8_t> bytes);

} // namespace varkel
