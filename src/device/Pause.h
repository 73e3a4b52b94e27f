#pragma once

#include <chrono>

namespace varkel {

// A protocol pause: never shorter than asked for, measured on the steady
// clock (a sleep may wake early on a signal). A pause of 0 only yields.
void Pause(std::chrono::milliseconds duration);

} // namespace varkel
