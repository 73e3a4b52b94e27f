#pragma once

#include <chrono>
#include <functional>

namespace varkel {

// A protocol pause: never shorter than asked for, measured on the steady
// clock (a sleep may wake early on a signal). A pause of 0 only yields.
void Pause(std::chrono::milliseconds duration);

// Shows a test every pause the calling thread keeps, before it is kept, so
// that the pauses of a sequence can be checked exactly rather than timed.
// While it lives it replaces the watch the thread had.
class PauseWatch {
public:
    using Observer = std::function<void(std::chrono::milliseconds)>;

    explicit PauseWatch(Observer observer);
    ~PauseWatch();
    PauseWatch(const PauseWatch&) = delete;
    PauseWatch& operator=(const PauseWatch&) = delete;

private:
    Observer m_observer;
    PauseWatch* m_previous;
};

} // namespace varkel
