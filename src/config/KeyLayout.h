#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace varkel {

inline constexpr int kKeyPositions = 108;

// Rectangle of a key in the keyboard picture, inclusive on all four edges.
struct KeyRect {
    int32_t left;
    int32_t top;
    int32_t right;
    int32_t bottom;
};

struct KeyPosition {
    uint8_t virtualKey; // the key's own Windows virtual-key code
    uint16_t mapOffset; // byte offset of its entry in keyMap; slot = offset / 4
    KeyRect rect;
};

// The 108 key positions as the main window draws them.
extern const std::array<KeyPosition, kKeyPositions> keyLayout;

inline uint8_t keyVirtualKey(int k) { return keyLayout[static_cast<std::size_t>(k)].virtualKey; }
inline uint16_t keyMapOffset(int k) { return keyLayout[static_cast<std::size_t>(k)].mapOffset; }
inline const KeyRect& keyRect(int k) { return keyLayout[static_cast<std::size_t>(k)].rect; }
inline int SlotOfKey(int k) { return keyMapOffset(k) / 4; }

// Factory content of keyMap: 128 entries of 4 bytes, slot by slot.
extern const std::array<uint8_t, 512> defaultKeyMap;

// Where the keyboard picture sits in the main window.
inline constexpr int kKeyboardPictureX = 325;
inline constexpr int kKeyboardPictureY = 90;

// Positions 96 (left Windows key, governed by Win lock) and 100 (one of the
// two Apps positions, which share slot 66) are drawn but can never be chosen
// for an assignment.
constexpr bool IsSelectableKey(int k) { return k >= 0 && k < kKeyPositions && k != 96 && k != 100; }

// The key position under a point of the main window; never a position that
// is not selectable.
std::optional<int> KeyAt(int x, int y);

// Per virtual-key code: the usage the keyboard understands and the short name
// shown everywhere in the user interface.
struct KeyCode {
    uint8_t virtualKey = 0;
    uint8_t usageCode = 0;
    std::u16string keyName;
};

using KeyCodeTable = std::array<KeyCode, 256>;

// Builds the table from its filling rules.
KeyCodeTable BuildKeyCodeTable();

// The program's table, built once on first use.
const KeyCodeTable& keyCodeTable();

inline uint8_t UsageOf(uint8_t virtualKey) { return keyCodeTable()[virtualKey].usageCode; }
inline const std::u16string& NameOf(uint8_t virtualKey) { return keyCodeTable()[virtualKey].keyName; }

} // namespace varkel
