/*
 * Holds a per-user advisory file lock so that only one process runs under a given instance name.
 * The constructor turns the name into a lock-file path in RuntimeFolder, acquire opens that file
 * and takes an exclusive non-blocking flock, and the destructor closes the descriptor, which drops
 * the lock.
 */
#include "platform/InstanceLock.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace varkel {

std::string RuntimeFolder()
{
    // A relative or empty XDG_RUNTIME_DIR is ignored, and the /tmp fallback is used instead.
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
    // Slashes become underscores so the name stays one file inside the folder; with no folder,
    // m_path stays empty.
    while (!name.empty() && name.front() == ' ')
        name.erase(name.begin());
    for (char& c : name)
        if (c == '/')
            c = '_';
    if (auto folder = RuntimeFolder(); !folder.empty())
        m_path = folder + "/" + name + ".lock";
}

InstanceLock::~InstanceLock()
{
    if (m_fd >= 0)
        ::close(m_fd); // closing drops the lock; the file stays for the next start
}

InstanceLock::Result InstanceLock::acquire()
{
    if (m_fd >= 0)
        return Result::Acquired;
    if (m_path.empty())
        return Result::Unavailable;
    const int fd = ::open(m_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return Result::Unavailable;
    // EWOULDBLOCK means another process holds the lock; any other failure counts as Unavailable.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const bool busy = errno == EWOULDBLOCK;
        ::close(fd);
        return busy ? Result::HeldByAnother : Result::Unavailable;
    }
    m_fd = fd;
    return Result::Acquired;
}

} // namespace varkel
