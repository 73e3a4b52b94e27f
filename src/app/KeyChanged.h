#pragma once

#include "config/DeviceConfig.h"
#include "keyassign/KeyAssignment.h"

#include <array>
#include <cstdint>
#include <span>

namespace varkel {

// One flag per key position: 1 for a key that carries a non-initial
// assignment or is disabled. Only positions 0..107 are drawn.
using KeyChangedFlags = std::array<uint8_t, kKeyAssignmentCount>;

// Rebuilds the flags of positions 0..107 from the working image and records;
// positions 108..254 are left as they are. Position 100 shares its slot with
// 101 and is never marked.
void RecomputeKeyChanged(const DeviceConfig& working, const KeyAssignmentTable& records, KeyChangedFlags& keyChanged);

} // namespace varkel
