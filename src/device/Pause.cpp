/*
 * Pause first shows the duration to the calling thread's innermost PauseWatch, if its observer is
 * set, then sleeps on the steady clock until the deadline; watches stack through thread-local
 * pointers.
 */
#include "device/Pause.h"

#include <thread>

namespace varkel {

namespace {

thread_local PauseWatch::Observer* t_observer = nullptr;
thread_local PauseWatch* t_watch = nullptr;

} // namespace

PauseWatch::PauseWatch(Observer observer)
    : m_observer(std::move(observer))
    , m_previous(t_watch)
{
    t_watch = this;
    t_observer = &m_observer;
}

// Restoring m_previous assumes the watches on a thread are destroyed in reverse order of
// construction.
PauseWatch::~PauseWatch()
{
    t_watch = m_previous;
    t_observer = m_previous ? &m_previous->m_observer : nullptr;
}

void Pause(std::chrono::milliseconds duration)
{
    if (t_observer && *t_observer)
        (*t_observer)(duration);
    if (duration <= std::chrono::milliseconds::zero()) {
        std::this_thread::yield();
        return;
    }
    const auto deadline = std::chrono::steady_clock::now() + duration;
    for (auto now = std::chrono::steady_clock::now(); now < deadline; now = std::chrono::steady_clock::now())
        std::this_thread::sleep_for(deadline - now);
}

} // namespace varkel
