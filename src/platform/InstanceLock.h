#pragma once

#include <string>

namespace varkel {

// The per-user single-instance lock: an advisory lock on a file in the
// user's runtime folder, named after the instance name. The kernel drops it
// when the process ends, however it ends, so a crash never leaves a stale lock.
class InstanceLock {
public:
    // The name both the GUI and varkelctl lock; the leading blank of the
    // historical mutex name is dropped from the file name.
    static constexpr const char* kName = " {6B2E94A0-5c71-0318-9F2D-41CDB706E5C3}";

    enum class Result { Acquired, HeldByAnother, Unavailable };

    explicit InstanceLock(std::string name = kName);
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    // Takes the lock without waiting. Unavailable means the lock file could
    // not be created (no usable runtime folder); callers then go on unguarded.
    [[nodiscard]] Result acquire();
    bool held() const { return m_fd >= 0; }
    const std::string& path() const { return m_path; }

private:
    std::string m_path;
    int m_fd = -1;
};

// $XDG_RUNTIME_DIR, or a private folder under /tmp owned by this user
// (created with mode 0700; refused when someone else owns it).
std::string RuntimeFolder();

} // namespace varkel
