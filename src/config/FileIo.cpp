#include "config/FileIo.h"

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace varkel {

namespace {

// Closes a descriptor when it goes out of scope, unless released first.
class Descriptor {
public:
    explicit Descriptor(int fd) : m_fd(fd) {}
    ~Descriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;

    int get() const { return m_fd; }
    bool valid() const { return m_fd >= 0; }
    // Closes now and reports whether the close succeeded: on some file
    // systems a failed write only shows up here.
    bool close()
    {
        const int fd = m_fd;
        m_fd = -1;
        return ::close(fd) == 0;
    }

private:
    int m_fd;
};

bool WriteAll(int fd, std::span<const uint8_t> bytes)
{
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (written == 0)
            return false;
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

// Creates a new temporary file next to path. The name starts with a dot so
// that folder listings by extension (the profile list) never show it.
Descriptor CreateTemporary(const std::string& path, std::string& temporaryPath)
{
    static std::atomic<unsigned> counter {0};
    const std::string prefix = FolderOf(path) + "/." + FileNameOf(path) + ".tmp-" + std::to_string(::getpid()) + "-";
    for (int attempt = 0; attempt < 100; ++attempt) {
        temporaryPath = prefix + std::to_string(counter++);
        // Mode 0666 lets the umask decide, as for any file the tool creates.
        const int fd = ::open(temporaryPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST)
            return Descriptor(fd);
    }
    return Descriptor(-1);
}

void SyncFolder(const std::string& path)
{
    // Makes the rename itself durable. The new file is complete whatever
    // happens here, so a failure is not reported.
    Descriptor folder(::open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.valid())
        ::fsync(folder.get());
}

} // namespace

FileContents ReadFileUpTo(const std::string& path, std::size_t maxBytes)
{
    FileContents result;
    Descriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!file.valid()) {
        result.status = errno == ENOENT ? LoadStatus::Missing : LoadStatus::Unreadable;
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

bool ReplaceFile(const std::string& path, std::span<const uint8_t> bytes)
{
    std::string temporaryPath;
    Descriptor file = CreateTemporary(path, temporaryPath);
    if (!file.valid())
        return false;
    // The replacement keeps the permissions the user gave the old file.
    struct stat old {};
    if (::stat(path.c_str(), &old) == 0 && S_ISREG(old.st_mode))
        ::fchmod(file.get(), old.st_mode & 07777);
    const bool complete = WriteAll(file.get(), bytes) && ::fsync(file.get()) == 0;
    if (!file.close() || !complete || ::rename(temporaryPath.c_str(), path.c_str()) != 0) {
        ::unlink(temporaryPath.c_str());
        return false;
    }
    SyncFolder(path);
    return true;
}

} // namespace varkel
