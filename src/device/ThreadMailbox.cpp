/*
 * Posts closures from any thread into a mutex-guarded deque and wakes the owner thread's event
 * loop, through an eventfd watched by a QSocketNotifier or, when eventfd creation fails, through a
 * queued invocation of RunPending. RunPending drains the counter, takes the whole queue under the
 * lock and runs the calls after releasing it, so a call may itself Post.
 */
#include "device/ThreadMailbox.h"

#include <QSocketNotifier>

#include <cstdint>

#include <sys/eventfd.h>
#include <unistd.h>

namespace varkel {

ThreadMailbox::ThreadMailbox(QObject* parent)
    : QObject(parent)
    , m_eventFd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
{
    if (m_eventFd >= 0) {
        m_notifier = new QSocketNotifier(m_eventFd, QSocketNotifier::Read, this);
        connect(m_notifier, &QSocketNotifier::activated, this, &ThreadMailbox::RunPending);
    }
}

ThreadMailbox::~ThreadMailbox()
{
    // The notifier goes before the descriptor is closed, so it never watches a closed or reused
    // fd.
    delete m_notifier;
    if (m_eventFd >= 0)
        ::close(m_eventFd);
}

void ThreadMailbox::Post(std::function<void()> call)
{
    {
        std::lock_guard lock(m_mutex);
        m_calls.push_back(std::move(call));
    }
    if (m_eventFd >= 0) {
        const uint64_t one = 1;
        // A full counter (never in practice) still leaves the fd readable.
        [[maybe_unused]] const ssize_t written = ::write(m_eventFd, &one, sizeof one);
    } else {
        // Without an eventfd, Qt's own queue carries the wake-up.
        QMetaObject::invokeMethod(this, &ThreadMailbox::RunPending, Qt::QueuedConnection);
    }
}

void ThreadMailbox::RunPending()
{
    if (m_eventFd >= 0) {
        uint64_t count = 0;
        // Reading resets the counter to zero so the notifier stops firing; with EFD_NONBLOCK an
        // empty counter just fails with EAGAIN and is ignored.
        [[maybe_unused]] const ssize_t read = ::read(m_eventFd, &count, sizeof count);
    }
    std::deque<std::function<void()>> calls;
    {
        std::lock_guard lock(m_mutex);
        // Calls posted while this batch runs land in the fresh queue and wait for their own
        // wake-up.
        calls.swap(m_calls);
    }
    for (auto& call : calls)
        call();
}

} // namespace varkel
