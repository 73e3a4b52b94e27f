#include "platform/InstanceLock.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace varkel {

std::string RuntimeFolder()
{
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && runtime[0] == '/')
        return runtime;
    std::string folder = "/tmp/varkel-" + std::to_string(::getuid());
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return {};
    // Someone else's folder of that name must not decide whether we run.
    struct stat info {};
    if (::lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::getuid())
        return {};
    return folder;
}

InstanceLock::InstanceLock(std::string name)
{
    while (!name.empty() && name.front() == ' ')
        name.erase(name.begin());
    for (char& c : name)
        if (c == '/')
            c = '_';
    m_name = name;
    if (auto folder = RuntimeFolder(); !folder.empty())
        m_path = folder + "/" + name + ".lock";
}

InstanceLock::~InstanceLock()
{
    if (m_fd >= 0)
        ::close(m_fd); // closing drops the lock; the file stays for the next start
}

std::string InstanceLock::FallbackPath(const std::string& name)
{
    std::error_code error;
    std::string folder = std::filesystem::temp_directory_path(error).string();
    if (error || folder.empty() || folder.front() != '/')
        folder = "/tmp";
    if (folder.back() != '/')
        folder += '/';
    return folder + "varkel-" + std::to_string(::getuid()) + "-" + name + ".lock";
}

InstanceLock::Result InstanceLock::lockAt(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
    if (fd < 0)
        return Result::Unavailable;
    // In a shared folder someone else's file of that name must not decide
    // whether we run.
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::getuid()) {
        ::close(fd);
        errno = EPERM;
        return Result::Unavailable;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const bool busy = errno == EWOULDBLOCK;
        ::close(fd);
        return busy ? Result::HeldByAnother : Result::Unavailable;
    }
    m_fd = fd;
    return Result::Acquired;
}

InstanceLock::Result InstanceLock::acquire()
{
    if (m_fd >= 0)
        return Result::Acquired;
    if (!m_path.empty()) {
        const Result result = lockAt(m_path);
        if (result != Result::Unavailable)
            return result;
        m_fallbackReason = "the lock file " + m_path + " cannot be created (" + std::strerror(errno) + ")";
    } else {
        m_fallbackReason = "there is no usable runtime folder for the lock file";
    }
    m_path = FallbackPath(m_name);
    m_fallbackReason += "; using " + m_path + " instead";
    return lockAt(m_path);
}

} // namespace varkel
