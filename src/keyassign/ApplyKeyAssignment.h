#pragma once

#include "config/KeyAssignment.h"
#include "keyassign/KeyEditResult.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace varkel {

class DeviceConfig;

// One changed mark per key position (and the unused rest up to 255), owned by
// the main window: 1 = the key carries a non-initial assignment or is disabled.
inline constexpr std::size_t kKeyChangedCount = 255;
using KeyChangedMarks = std::array<uint8_t, kKeyChangedCount>;

// The working copies an assignment is applied to. The caller owns them.
struct WorkingKeymap {
    DeviceConfig& config;
    KeyAssignmentTable& records;
    std::span<uint8_t, kKeyChangedCount> keyChanged;
};

// The saved macro table as a macro assignment needs it.
class MacroSlotSource {
public:
    virtual ~MacroSlotSource() = default;
    // Number of named macros, in the order the key assignment window lists them.
    virtual int NamedMacroCount() const = 0;
    // Rebuilds the device macro slots of the image from the saved table.
    virtual void BuildMacroSlots(DeviceConfig& working) const = 0;
};

// Writes keymap.bin from the working images. Failures are not reported: the
// images in memory stay as they are and go out with the next save.
class KeymapSaver {
public:
    virtual ~KeymapSaver() = default;
    virtual void SaveKeymap(const DeviceConfig& working, const KeyAssignmentTable& records) = 0;
};

enum class ApplyStatus : uint8_t {
    Applied,          // the result is in the images; an unknown category changes nothing and counts as applied
    NoSuchKey,        // keyPosition is not one of the 108 key positions
    PathRefused,      // a PC action whose path does not fit the record (see ActionPathFits)
    MacroUnavailable, // macroNumber is neither -1 nor one of the named macros that have a device slot
};

// Why a key cannot be what a key sends (single key or combination), or None.
enum class ChosenKeyProblem : uint8_t {
    None,
    NoKeyCode,             // no usage in the key code table: the entry would be empty
    MouseCode,             // 240..249 stand for mouse buttons and movements, not keys
    MediaKeyInCombination, // a combination entry holds keyboard usages only, where a
                           // media key's byte would name an unrelated key
};

// The rule the key assignment window applies to each captured key and
// varkelctl to each key it is given. The apply step itself takes any code.
[[nodiscard]] ChosenKeyProblem CheckChosenKey(KeyCategory category, uint8_t virtualKey);

// Whether a result can be applied at all. Refused results change nothing.
[[nodiscard]] ApplyStatus CheckKeyEditResult(const KeyEditResult& result, const MacroSlotSource& macros);

// Writes the key's entry, its record, its changed mark, for restore and reset
// its enable bit, and for a macro the device macro slots. Touches nothing else.
// Does not save: CommitKeyAssignment does, once everything is in place.
[[nodiscard]] ApplyStatus ApplyKeyAssignment(const KeyEditResult& result, WorkingKeymap working, const MacroSlotSource& macros);

// What the main window and varkelctl do when the key assignment window ends
// with OK: clear the key's changed mark, apply, set or clear the key's enable
// bit (a disabled key is always marked changed), then save keymap.bin. A
// refused result leaves everything untouched and saves nothing.
[[nodiscard]] ApplyStatus CommitKeyAssignment(const KeyEditResult& result, WorkingKeymap working, const MacroSlotSource& macros,
                                              KeymapSaver& saver);

} // namespace varkel
