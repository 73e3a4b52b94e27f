#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace varkel {

// The kind of assignment, as stored in a KeyAssignment record's category byte.
// The byte may hold any value; unknown values change nothing when applied.
enum class KeyCategory : uint8_t {
    SingleKey = 0,
    Combination = 1,
    Macro = 2,
    Function = 3,
    PlaySound = 4,
    StartProgram = 5,
    OpenFile = 6,
    OpenFolder = 7,
    Reset = 8,
    NoneChosen = 255, // no choice made: the key keeps its entry; only the enable bit may change
};

constexpr bool IsPcAction(KeyCategory category)
{
    return category >= KeyCategory::PlaySound && category <= KeyCategory::OpenFolder;
}

constexpr bool IsPcAction(uint8_t category) { return IsPcAction(static_cast<KeyCategory>(category)); }

// What the key assignment window hands to the apply step.
struct KeyEditResult {
    // keyCount asks for the key's initial value with this count, whatever the category.
    static constexpr int kRestoreCount = 255;
    static constexpr std::size_t kKeyListSize = 255;

    uint8_t keyPosition = 0; // the key the window was opened for
    KeyCategory category = KeyCategory::SingleKey;
    std::array<uint8_t, kKeyListSize> keyList {}; // virtual-key codes captured, zero-filled
    int keyCount = 0;
    std::u16string functionName; // catalogue item for Function
    int macroNumber = -1;        // list index of the chosen macro; -1 = none
    std::u16string actionPath;   // chosen path for the PC actions
    bool keyEnabled = true;      // false when "禁用按键" was ticked

    bool restoresInitialValue() const { return keyCount == kRestoreCount; }
};

} // namespace varkel
