#pragma once

#include <QObject>

#include <deque>
#include <functional>
#include <mutex>

class QSocketNotifier;

namespace varkel {

// Runs calls posted from any thread on the thread that owns the mailbox (the
// user-interface thread). Posting never blocks on that thread: the call is
// queued under a std::mutex and an eventfd wakes the owner's event loop,
// whose QSocketNotifier runs the queue. No Qt object is touched by the poster.
class ThreadMailbox final : public QObject {
    Q_OBJECT
public:
    explicit ThreadMailbox(QObject* parent = nullptr);
    ~ThreadMailbox() override;

    // Any thread.
    void Post(std::function<void()> call);
    // Owner thread: runs what is queued now (also done by the event loop).
    void RunPending();

private:
    int m_eventFd = -1;
    QSocketNotifier* m_notifier = nullptr;
    std::mutex m_mutex;
    std::deque<std::function<void()>> m_calls;
};

} // namespace varkel
