#pragma once

#include "config/DeviceConfig.h"
#include "config/KeyAssignment.h"
#include "keyassign/ApplyKeyAssignment.h"

namespace varkel {

// Rebuilds the marks of positions 0..107 from the working image and records;
// positions 108..254 are left as they are. Position 100 shares its slot with
// 101 and is never marked.
void RecomputeKeyChanged(const DeviceConfig& working, const KeyAssignmentTable& records, KeyChangedMarks& keyChanged);

} // namespace varkel
