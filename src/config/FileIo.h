#pragma once

#include "config/FileCause.h"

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
    Unreadable, // it exists but could not be read, is not a regular file or is
                // a dangling symbolic link; it was left as it is
};

// What a loader does when its state file does not exist: the tool creates it
// at start-up; a read-only command leaves the folder as it found it.
enum class WhenMissing : uint8_t { Create, Leave };

struct FileContents {
    LoadStatus status = LoadStatus::Missing;
    std::vector<uint8_t> bytes; // at most the number of bytes asked for
};

// An open descriptor that closes when it goes out of scope.
class FileDescriptor {
public:
    FileDescriptor() = default;
    explicit FileDescriptor(int fd) : m_fd(fd) {}
    ~FileDescriptor();
    FileDescriptor(FileDescriptor&& other) noexcept : m_fd(other.release()) {}
    FileDescriptor& operator=(FileDescriptor&& other) noexcept;
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;

    int get() const { return m_fd; }
    bool valid() const { return m_fd >= 0; }
    int release();
    // Closes now and reports whether the close succeeded: on some file
    // systems a failed write only shows up here.
    bool close();

private:
    int m_fd = -1;
};

// Reads at most maxBytes from the start of a regular file, without ever
// waiting for a writer: a FIFO or a device in its place is not opened for
// long and counts as Unreadable, as does a file that cannot be read and a
// symbolic link that points nowhere, so that callers never replace it. A
// file that does not exist is Missing.
FileContents ReadFileUpTo(const std::string& path, std::size_t maxBytes);

// Why a file cannot be read; none when nothing is found wrong.
FileCause FileCauseOf(const std::string& path);

// A cause in the terminal tool's words, for a message after the file's name
// ("is a FIFO, not a regular file", "is a symbolic link to nothing", or the
// system's reason); windows show SentenceOf(cause) instead.
std::string CauseWords(const FileCause& cause);

// CauseWords(FileCauseOf(path)): empty when nothing is found wrong.
std::string FileProblem(const std::string& path);

// True when both paths name the same file (after symbolic links), or would
// once the missing one is created.
bool SameFile(const std::string& a, const std::string& b);

struct SaveResult {
    bool saved = false;
    std::string problem; // why not, in the terminal tool's words for a message after the file's name
    FileCause cause;     // why not, for a window to say in its language

    explicit operator bool() const { return saved; }
    static SaveResult Saved() { return {true, {}, {}}; }
    static SaveResult Refused(FileCause cause) { return {false, CauseWords(cause), std::move(cause)}; }
    static SaveResult Refused(std::string why, FileCause cause) { return {false, std::move(why), std::move(cause)}; }
};

struct ReplaceOptions {
    // Files this save must never replace under another name (the tool's
    // other state files), compared by identity, not by name.
    std::vector<std::string> ownFiles;
    // When given, receives the new file open and under an exclusive advisory
    // lock taken before the file appeared under its name, so that a lock on
    // the file is never let go across a save.
    FileDescriptor* lockedNewFile = nullptr;
    // Create the file only when there is none: a file that appears under the
    // name meanwhile is kept and the save is refused.
    bool onlyIfMissing = false;
};

// Replaces the regular file at path with the given bytes so that the old
// content stays whole until the new one is complete: the bytes go to a hidden
// temporary file in the same folder, which is flushed to disk and then renamed
// over the old file. A symbolic link stays one: the file it points to is
// replaced, in that file's own folder. Refused, with the old file as it was
// and no temporary left behind, when path is not a regular file (a FIFO, a
// device, a folder), is a link that points nowhere, may not be written by
// this process (although the rename could replace it), is one of
// options.ownFiles, or when any step fails.
[[nodiscard]] SaveResult ReplaceFile(const std::string& path, std::span<const uint8_t> bytes,
                                     const ReplaceOptions& options = {});

// Why ReplaceFile would refuse path (ownFiles aside), found without writing
// anything: it is no regular file, may not be written, or its folder takes
// no new file beside it; empty when a save would go ahead.
std::string ReplaceProblem(const std::string& path);

enum class FileLockStatus : uint8_t {
    Locked,     // the descriptor holds the lock on the file now under path
    Busy,       // another open file holds it
    Missing,    // there is no file
    Unusable,   // not a regular file, or it cannot be opened
};

// Opens path without waiting for anyone and takes an exclusive advisory lock
// on it without waiting either. The file may be replaced by ReplaceFile at
// any time (with lockedNewFile, so the lock passes to the new file before its
// name does): the lock counts only once path still names the locked file.
[[nodiscard]] FileLockStatus LockFile(const std::string& path, FileDescriptor& locked);

// The name of a temporary file ReplaceFile uses for target: hidden, beside
// it, and naming the process that writes it.
std::string TemporaryNameFor(const std::string& target, long processId, unsigned serial);

// Removes the temporary files a save of target left behind when it was killed,
// once the process that wrote each one is gone. Returns how many were removed.
int RemoveStaleTemporaries(const std::string& target);

// The same for every file of a folder whose saves use ReplaceFile (the
// profile folder, the state folder): each temporary of a writer that is gone
// is removed, whatever file it was written for. Returns how many were removed.
int RemoveStaleTemporariesIn(const std::string& folder);

} // namespace varkel
