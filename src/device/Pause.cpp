#include "device/Pause.h"

#include <thread>

namespace varkel {

void Pause(std::chrono::milliseconds duration)
{
    if (duration <= std::chrono::milliseconds::zero()) {
        std::this_thread::yield();
        return;
    }
    const auto deadline = std::chrono::steady_clock::now() + duration;
    for (auto now = std::chrono::steady_clock::now(); now < deadline; now = std::chrono::steady_clock::now())
        std::this_thread::sleep_for(deadline - now);
}

} // namespace varkel
