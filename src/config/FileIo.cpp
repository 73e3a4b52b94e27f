#include "config/FileIo.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <filesystem>
#include <memory>
#include <fcntl.h>
#include <signal.h>
#include <string_view>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace varkel {

FileDescriptor::~FileDescriptor()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept
{
    if (this != &other) {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = other.release();
    }
    return *this;
}

int FileDescriptor::release()
{
    const int fd = m_fd;
    m_fd = -1;
    return fd;
}

bool FileDescriptor::close()
{
    const int fd = release();
    return fd < 0 || ::close(fd) == 0;
}

namespace {

bool WriteAll(int fd, std::span<const uint8_t> bytes)
{
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (written == 0) {
            errno = ENOSPC;
            return false;
        }
        bytes = bytes.subspan(static_cast<std::size_t>(written));
    }
    return true;
}

std::string FolderOf(const std::string& path)
{
    const auto slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}

std::string FileNameOf(const std::string& path)
{
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string SystemReason(int error) { return std::strerror(error); }

// A file that is there but is not a regular file.
FileCause KindCause(mode_t mode)
{
    if (S_ISDIR(mode))
        return {FileCauseKind::Folder, 0, {}};
    if (S_ISFIFO(mode))
        return {FileCauseKind::Fifo, 0, {}};
    if (S_ISCHR(mode))
        return {FileCauseKind::CharacterDevice, 0, {}};
    if (S_ISBLK(mode))
        return {FileCauseKind::BlockDevice, 0, {}};
    if (S_ISSOCK(mode))
        return {FileCauseKind::Socket, 0, {}};
    return {FileCauseKind::NotRegular, 0, {}};
}

FileCause LinkCause(int error)
{
    return error == ENOENT ? FileCause {FileCauseKind::DanglingLink, 0, {}} : SystemCause(error);
}

bool IsDanglingLink(const std::string& path)
{
    struct stat link {};
    struct stat target {};
    return ::lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode) && ::stat(path.c_str(), &target) != 0
        && errno == ENOENT;
}

// The file a save of path replaces: path itself, or the end of its chain of
// symbolic links. Empty when path is a link that points nowhere.
std::string SaveTarget(const std::string& path, FileCause& cause)
{
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode))
        return path;
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (!resolved) {
        cause = LinkCause(errno);
        return {};
    }
    std::string target = resolved;
    std::free(resolved);
    return target;
}

bool ProcessAlive(long pid)
{
    if (pid <= 0)
        return false;
    return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

constexpr std::string_view kTemporaryMark = ".tmp-";

bool AllDigits(std::string_view text)
{
    return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

// The writer of a file named as TemporaryNameFor names it:
// ".<file>.tmp-<process>-<serial>". Zero when the name is no such file's.
long TemporaryOwner(std::string_view name)
{
    if (!name.starts_with('.'))
        return 0;
    const auto mark = name.rfind(kTemporaryMark);
    if (mark == std::string_view::npos || mark == 0)
        return 0;
    const std::string_view rest = name.substr(mark + kTemporaryMark.size());
    const auto dash = rest.find('-');
    if (dash == std::string_view::npos || !AllDigits(rest.substr(0, dash)) || !AllDigits(rest.substr(dash + 1)))
        return 0;
    const std::string pid(rest.substr(0, dash));
    return std::strtol(pid.c_str(), nullptr, 10);
}

bool RemoveIfRegularFile(const std::string& path)
{
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::unlink(path.c_str()) == 0;
}

// Creates a new temporary file next to path, hidden so that folder listings
// by extension (the profile list) never show it.
FileDescriptor CreateTemporary(const std::string& path, std::string& temporaryPath)
{
    static std::atomic<unsigned> counter {0};
    for (int attempt = 0; attempt < 100; ++attempt) {
        temporaryPath = TemporaryNameFor(path, ::getpid(), counter++);
        // Mode 0666 lets the umask decide, as for any file the tool creates.
        const int fd = ::open(temporaryPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (fd >= 0 || errno != EEXIST)
            return FileDescriptor(fd);
    }
    return FileDescriptor(-1);
}

void SyncFolder(const std::string& path)
{
    // Makes the rename itself durable. The new file is complete whatever
    // happens here, so a failure is not reported.
    FileDescriptor folder(::open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.valid())
        ::fsync(folder.get());
}

// Checks that target may be replaced: it is missing, or it is a regular file
// this process may open for writing, as the save would if it wrote in place.
// Nothing is truncated or created here. Fills `old` when the file exists.
SaveResult CheckReplaceable(const std::string& target, struct stat& old, bool& exists)
{
    exists = false;
    if (::lstat(target.c_str(), &old) != 0)
        return errno == ENOENT ? SaveResult::Saved() : SaveResult::Refused(SystemCause(errno));
    if (!S_ISREG(old.st_mode))
        return SaveResult::Refused(KindCause(old.st_mode));
    exists = true;
    // Non-blocking and without following a link: the file was a regular one
    // a moment ago, and whatever replaced it since is not opened for long.
    FileDescriptor probe(::open(target.c_str(), O_WRONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC));
    if (!probe.valid()) {
        const int error = errno;
        if (error == EACCES || error == EPERM || error == EROFS)
            return SaveResult::Refused("may not be written (" + SystemReason(error) + ")", SystemCause(error));
        return SaveResult::Refused(SystemCause(error));
    }
    struct stat opened {};
    if (::fstat(probe.get(), &opened) != 0 || !S_ISREG(opened.st_mode))
        return SaveResult::Refused(KindCause(opened.st_mode));
    return SaveResult::Saved();
}

} // namespace

FileContents ReadFileUpTo(const std::string& path, std::size_t maxBytes)
{
    FileContents result;
    // O_NONBLOCK: opening a FIFO for reading does not wait for a writer.
    FileDescriptor file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!file.valid()) {
        result.status = errno == ENOENT && !IsDanglingLink(path) ? LoadStatus::Missing : LoadStatus::Unreadable;
        return result;
    }
    struct stat info {};
    if (::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode)) {
        result.status = LoadStatus::Unreadable;
        return result;
    }
    result.bytes.resize(maxBytes);
    std::size_t filled = 0;
    while (filled < maxBytes) {
        const ssize_t got = ::read(file.get(), result.bytes.data() + filled, maxBytes - filled);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            result.bytes.clear();
            result.status = LoadStatus::Unreadable;
            return result;
        }
        if (got == 0)
            break;
        filled += static_cast<std::size_t>(got);
    }
    result.bytes.resize(filled);
    result.status = LoadStatus::Read;
    return result;
}

FileCause FileCauseOf(const std::string& path)
{
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0)
        return SystemCause(errno);
    if (S_ISLNK(info.st_mode) && ::stat(path.c_str(), &info) != 0)
        return LinkCause(errno);
    if (!S_ISREG(info.st_mode))
        return KindCause(info.st_mode);
    // Opened as a read would open it, with this process's effective ids (which
    // access() does not use); a regular file is not waited for.
    if (FileDescriptor probe(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC)); !probe.valid())
        return SystemCause(errno);
    return {};
}

std::string FileProblem(const std::string& path) { return CauseWords(FileCauseOf(path)); }

std::string CauseWords(const FileCause& cause)
{
    switch (cause.kind) {
    case FileCauseKind::None: return {};
    case FileCauseKind::System: return SystemReason(cause.error);
    case FileCauseKind::Folder: return "is a folder, not a regular file";
    case FileCauseKind::Fifo: return "is a FIFO, not a regular file";
    case FileCauseKind::CharacterDevice: return "is a character device, not a regular file";
    case FileCauseKind::BlockDevice: return "is a block device, not a regular file";
    case FileCauseKind::Socket: return "is a socket, not a regular file";
    case FileCauseKind::NotRegular: return "is not a regular file";
    case FileCauseKind::DanglingLink: return "is a symbolic link to nothing";
    case FileCauseKind::OwnFile: return "is " + cause.file + ", one of Varkel's own files";
    case FileCauseKind::AppearedMeanwhile: return "appeared meanwhile";
    case FileCauseKind::ForeignContent: return "holds values that Varkel never writes";
    }
    return {};
}

bool SameFile(const std::string& a, const std::string& b)
{
    struct stat first {};
    struct stat second {};
    if (::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0)
        return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
    // One of them is missing: the same name, once links and dots are resolved,
    // is still the same file to be.
    std::error_code error;
    const auto resolvedA = std::filesystem::weakly_canonical(a, error);
    if (error)
        return false;
    const auto resolvedB = std::filesystem::weakly_canonical(b, error);
    return !error && resolvedA == resolvedB;
}

SaveResult ReplaceFile(const std::string& path, std::span<const uint8_t> bytes, const ReplaceOptions& options)
{
    FileCause linkCause;
    const std::string target = SaveTarget(path, linkCause);
    if (target.empty())
        return SaveResult::Refused(linkCause);
    for (const auto& own : options.ownFiles) {
        if (SameFile(target, own))
            return SaveResult::Refused(FileCause {FileCauseKind::OwnFile, 0, own});
    }
    struct stat old {};
    bool exists = false;
    if (SaveResult replaceable = CheckReplaceable(target, old, exists); !replaceable)
        return replaceable;

    std::string temporaryPath;
    FileDescriptor file = CreateTemporary(target, temporaryPath);
    if (!file.valid()) {
        const int error = errno;
        return SaveResult::Refused("cannot be written beside (" + SystemReason(error) + ")", SystemCause(error));
    }
    // The replacement keeps the permissions the user gave the old file.
    if (exists)
        ::fchmod(file.get(), old.st_mode & 07777);
    if (options.lockedNewFile)
        ::flock(file.get(), LOCK_EX | LOCK_NB); // nobody else can know this file yet
    const bool complete = WriteAll(file.get(), bytes) && ::fsync(file.get()) == 0;
    int error = errno;
    bool renamed = false;
    if (complete) {
        // The locked descriptor stays open (reopened for reading) so that the
        // lock outlives this function; otherwise closing reports late errors.
        if (options.lockedNewFile || file.close()) {
            // link() puts the file under its name only when the name is free.
            renamed = options.onlyIfMissing ? ::link(temporaryPath.c_str(), target.c_str()) == 0
                                            : ::rename(temporaryPath.c_str(), target.c_str()) == 0;
        }
        error = errno;
    }
    if (!renamed || options.onlyIfMissing)
        ::unlink(temporaryPath.c_str());
    if (!renamed) {
        if (options.onlyIfMissing && error == EEXIST)
            return SaveResult::Refused(FileCause {FileCauseKind::AppearedMeanwhile, 0, {}});
        return SaveResult::Refused("could not be written (" + SystemReason(error) + ")", SystemCause(error));
    }
    SyncFolder(target);
    if (options.lockedNewFile)
        *options.lockedNewFile = std::move(file);
    return SaveResult::Saved();
}

std::string ReplaceProblem(const std::string& path)
{
    FileCause linkCause;
    const std::string target = SaveTarget(path, linkCause);
    if (target.empty())
        return CauseWords(linkCause);
    struct stat old {};
    bool exists = false;
    if (const SaveResult replaceable = CheckReplaceable(target, old, exists); !replaceable)
        return replaceable.problem;
    // The new content is written beside the file and renamed over it.
    if (::faccessat(AT_FDCWD, FolderOf(target).c_str(), W_OK | X_OK, AT_EACCESS) != 0)
        return "lies in a folder where no file can be written (" + SystemReason(errno) + ")";
    return {};
}

FileLockStatus LockFile(const std::string& path, FileDescriptor& locked)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        FileDescriptor file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
        if (!file.valid())
            return errno == ENOENT && !IsDanglingLink(path) ? FileLockStatus::Missing : FileLockStatus::Unusable;
        struct stat opened {};
        if (::fstat(file.get(), &opened) != 0 || !S_ISREG(opened.st_mode))
            return FileLockStatus::Unusable;
        if (::flock(file.get(), LOCK_EX | LOCK_NB) != 0)
            return errno == EWOULDBLOCK ? FileLockStatus::Busy : FileLockStatus::Unusable;
        // A save by the holder may have renamed a new file over the one
        // opened here just before this lock was granted: try the new one.
        struct stat named {};
        if (::stat(path.c_str(), &named) == 0 && named.st_dev == opened.st_dev && named.st_ino == opened.st_ino) {
            locked = std::move(file);
            return FileLockStatus::Locked;
        }
    }
    return FileLockStatus::Busy;
}

std::string TemporaryNameFor(const std::string& target, long processId, unsigned serial)
{
    return FolderOf(target) + "/." + FileNameOf(target) + std::string(kTemporaryMark) + std::to_string(processId) + "-" +
           std::to_string(serial);
}

int RemoveStaleTemporariesIn(const std::string& folder)
{
    std::unique_ptr<DIR, int (*)(DIR*)> listing(::opendir(folder.c_str()), ::closedir);
    if (!listing)
        return 0;
    int removed = 0;
    while (const dirent* entry = ::readdir(listing.get())) {
        const long owner = TemporaryOwner(entry->d_name);
        if (owner > 0 && !ProcessAlive(owner) && RemoveIfRegularFile(folder + "/" + entry->d_name))
            ++removed;
    }
    return removed;
}

int RemoveStaleTemporaries(const std::string& target)
{
    const std::string folder = FolderOf(target);
    const std::string hidden = "." + FileNameOf(target) + ".tmp-";
    // Earlier versions of the simulated keyboard wrote "<name>.tmp<digits>"
    // and name no owner: those go once nobody could still be writing them.
    const std::string visible = FileNameOf(target) + ".tmp";
    constexpr auto kWriterGone = std::chrono::minutes(1);
    DIR* listing = ::opendir(folder.c_str());
    if (!listing)
        return 0;
    int removed = 0;
    while (const dirent* entry = ::readdir(listing)) {
        const std::string_view name = entry->d_name;
        const std::string path = folder + "/" + std::string(name);
        bool stale = false;
        if (name.starts_with(hidden)) {
            const std::string_view rest = name.substr(hidden.size());
            const auto dash = rest.find('-');
            if (dash == std::string_view::npos || dash == 0)
                continue;
            char* end = nullptr;
            const std::string pid(rest.substr(0, dash));
            const long owner = std::strtol(pid.c_str(), &end, 10);
            stale = end && *end == '\0' && !ProcessAlive(owner);
        } else if (name.starts_with(visible) && name.size() > visible.size()
                   && name.find_first_not_of("0123456789", visible.size()) == std::string_view::npos) {
            struct stat info {};
            stale = ::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode)
                 && std::chrono::system_clock::now() - std::chrono::system_clock::from_time_t(info.st_mtime) > kWriterGone;
        }
        struct stat info {};
        if (stale && ::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::unlink(path.c_str()) == 0)
            ++removed;
    }
    ::closedir(listing);
    return removed;
}

} // namespace varkel
