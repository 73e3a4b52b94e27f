#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace varkel {

// What the user chose for one key position: the PC-side record stored in
// keymap.bin after the configuration image, 255 of them (108..254 stay zero).
class KeyAssignment {
public:
    static constexpr std::size_t kSize = 772;
    static constexpr std::size_t kValuesSize = 255;
    static constexpr std::size_t kPathCharacters = 255; // without the terminator

    enum Offset : std::size_t {
        kDefaultKey = 0,
        kCategory = 1,
        kValues = 2,
        kValueCount = 257,
        kActionPath = 260,
    };
    static_assert(kValues + kValuesSize == kValueCount);
    static_assert(kActionPath + 2 * (kPathCharacters + 1) == kSize);

    KeyAssignment() { m_bytes.fill(0); }

    std::span<uint8_t, kSize> bytes() { return m_bytes; }
    std::span<const uint8_t, kSize> bytes() const { return m_bytes; }

    uint8_t defaultKey() const { return m_bytes[kDefaultKey]; }
    void setDefaultKey(uint8_t virtualKey) { m_bytes[kDefaultKey] = virtualKey; }
    uint8_t category() const { return m_bytes[kCategory]; }
    void setCategory(uint8_t category) { m_bytes[kCategory] = category; }
    std::span<uint8_t, kValuesSize> values() { return std::span(m_bytes).subspan<kValues, kValuesSize>(); }
    std::span<const uint8_t, kValuesSize> values() const { return std::span(m_bytes).subspan<kValues, kValuesSize>(); }
    uint8_t valueCount() const { return m_bytes[kValueCount]; }
    void setValueCount(uint8_t count) { m_bytes[kValueCount] = count; }

    // The UTF-16LE path up to its terminator (at most 255 characters).
    std::u16string actionPath() const;
    // Stores a path with its terminator and zeros after it. A path longer than
    // 255 characters does not fit and is refused: the record stays unchanged.
    [[nodiscard]] bool setActionPath(std::u16string_view path);

    bool operator==(const KeyAssignment&) const = default;

private:
    std::array<uint8_t, kSize> m_bytes;
};

inline constexpr std::size_t kKeyAssignmentCount = 255;
using KeyAssignmentTable = std::array<KeyAssignment, kKeyAssignmentCount>;

} // namespace varkel
