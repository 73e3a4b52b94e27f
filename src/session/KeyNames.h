#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace varkel {

// A key named in words (on the command line, over the bus): by its name in
// the key-name table (without the trailing blank, not case-sensitive), as #k
// (key position 0..107) or as vk:N (virtual-key code, decimal or 0x...).
struct KeyLookup {
    int position = -1;      // the key position, for ResolveKeyPosition
    uint8_t virtualKey = 0; // the key's virtual-key code
    std::string error;      // why the text names no usable key; empty on success

    explicit operator bool() const { return error.empty(); }
};

// The position whose function is changed. Positions the main window never
// offers (96, 100) are refused, and so are codes that are not on the keyboard.
KeyLookup ResolveKeyPosition(std::string_view text);

// A key a position is made to send (single, combo): any code whose key-name
// row carries a keyboard usage; mouse codes are refused.
KeyLookup ResolveTargetKey(std::string_view text);

// The key-name table's name of a code without its trailing blank.
std::string KeyDisplayName(uint8_t virtualKey);

// The other direction of the same table: the codes whose name is this text
// (not case-sensitive), several for a name two keys share.
std::vector<uint8_t> CodesNamed(std::string_view name);

// Whether a code's name names it alone: not empty and no other key's name.
bool HasOwnName(uint8_t virtualKey);

// The names that can be typed for a target key, in code order; names of two
// keys are left out (for --help).
std::vector<std::string> TypableKeyNames();

// The position of a code on the keyboard (the first selectable one), or -1.
int PositionOfVirtualKey(uint8_t virtualKey);

} // namespace varkel
