/*
 * Marks each key position whose working state differs from the key's initial function, so that the
 * changed keys can be shown.
 */
#include "session/KeyChanged.h"

#include "config/KeyLayout.h"

namespace varkel {

void RecomputeKeyChanged(const DeviceConfig& working, const KeyAssignmentTable& records, KeyChangedMarks& keyChanged)
{
    const auto keyMap = working.keyMap();
    // A key is marked when its key code differs from the default, its record has a category, its
    // single value is not its default key, or it is disabled.
    for (int k = 0; k < kKeyPositions; ++k) {
        const std::size_t o = keyMapOffset(k);
        const KeyAssignment& record = records[static_cast<std::size_t>(k)];
        // Byte 2 of a key-map entry is its key code.
        bool changed = keyMap[o + 2] != defaultKeyMap[o + 2];
        if (!changed)
            changed = record.category() != 0;
        if (!changed)
            changed = record.values()[0] != record.defaultKey() && record.valueCount() == 1;
        if (!working.keyEnabled(k))
            changed = true;
        keyChanged[static_cast<std::size_t>(k)] = changed ? 1 : 0;
    }
    // Cleared after the loop because it shares 101's slot and would otherwise copy 101's mark.
    keyChanged[100] = 0;
}

} // namespace varkel
