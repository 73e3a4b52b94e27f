#pragma once

#include "device/Transport.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

namespace varkel {

// The reader thread of the event interface. An acknowledgement (byte 1 = 4)
// sets the acknowledgement flag that write-back polls; any other report is a
// key event whose byte 2 goes to the key-event handler. The handler runs on
// the reader thread and must never block: write-back holds the user-interface
// thread while it waits for the acknowledgements this thread delivers.
// start, requestStop, join and stop belong to one thread (the user interface).
class EventReader {
public:
    using KeyEventHandler = std::function<void(uint8_t keyId)>;

    // Each wait for a report is bounded, so that a stop request is seen
    // within one wait.
    static constexpr std::chrono::milliseconds kWait {200};

    EventReader(EventChannel& channel, std::atomic<bool>& ackFlag, KeyEventHandler onKeyEvent);
    // Stops and joins the thread.
    ~EventReader();

    EventReader(const EventReader&) = delete;
    EventReader& operator=(const EventReader&) = delete;

    // Starts the thread unless there is one (running, or ended and not yet
    // joined); false when there is.
    bool start();
    // Asks the thread to end and interrupts the read it waits in: it ends at
    // once, or within one wait on a channel that cannot be interrupted.
    void requestStop();
    // Waits for the thread to end. Call after requestStop.
    void join();
    // requestStop and join: the event channel may be closed afterwards.
    void stop();
    bool running() const;

private:
    void run();

    EventChannel& m_channel;
    std::atomic<bool>& m_ackFlag;
    KeyEventHandler m_onKeyEvent;
    std::atomic<bool> m_stop {false};
    std::mutex m_wakeLock;
    std::condition_variable m_wake;
    std::thread m_thread;
};

} // namespace varkel
