#include "device/EventReader.h"

#include "device/CommandFrame.h"

namespace varkel {

EventReader::EventReader(EventChannel& channel, std::atomic<bool>& ackFlag, KeyEventHandler onKeyEvent)
    : m_channel(channel)
    , m_ackFlag(ackFlag)
    , m_onKeyEvent(std::move(onKeyEvent))
{
}

EventReader::~EventReader() { stop(); }

bool EventReader::start()
{
    if (m_thread.joinable())
        return false;
    m_stop.store(false);
    m_thread = std::thread([this] { run(); });
    return true;
}

void EventReader::requestStop()
{
    {
        std::lock_guard lock(m_wakeLock);
        m_stop.store(true);
    }
    m_wake.notify_all();
    // The read under way ends now rather than at the end of its wait.
    m_channel.Interrupt();
}

void EventReader::join()
{
    if (m_thread.joinable())
        m_thread.join();
}

void EventReader::stop()
{
    requestStop();
    join();
}

bool EventReader::running() const { return m_thread.joinable(); }

void EventReader::run()
{
    while (!m_stop.load()) {
        const auto waitStarted = std::chrono::steady_clock::now();
        EventReport report {};
        switch (m_channel.ReadEvent(report, kWait)) {
        case ReadStatus::Ok:
            if (report[1] == kAcknowledgementKind)
                m_ackFlag.store(true);
            else if (m_onKeyEvent)
                m_onKeyEvent(report[2]);
            break;
        case ReadStatus::Timeout:
            break;
        case ReadStatus::Failed: {
            // A failed read counts as a wait that ran out. It may fail at once
            // (the keyboard is gone), so sit out the rest of the wait instead
            // of spinning; a stop request still ends it.
            std::unique_lock lock(m_wakeLock);
            m_wake.wait_until(lock, waitStarted + kWait, [this] { return m_stop.load(); });
            break;
        }
        }
    }
}

} // namespace varkel
