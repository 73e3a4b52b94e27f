#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace varkel {

// A field of the configuration image: where it lies and how long it is.
struct Field {
    std::size_t offset;
    std::size_t size;
    constexpr std::size_t end() const { return offset + size; }
};

// The layout of the keyboard's configuration memory. Everything that reads or
// writes the image goes through this table, never through a packed struct.
namespace layout {
inline constexpr std::size_t kImageSize = 7480;

inline constexpr Field reportRate {0x000B, 1};
inline constexpr Field keyMap {0x0318, 512};
inline constexpr Field macroSlots {0x0518, 6144};
inline constexpr Field responseTime {0x1D19, 1};
inline constexpr Field lighting {0x1D1A, 5}; // effect, speed, brightness, reserved, direction
inline constexpr Field lightEffect {0x1D1A, 1};
inline constexpr Field lightSpeed {0x1D1B, 1};
inline constexpr Field lightBrightness {0x1D1C, 1};
inline constexpr Field lightReserved {0x1D1D, 1};
inline constexpr Field lightDirection {0x1D1E, 1};
inline constexpr Field gameMode {0x1D1F, 1};
inline constexpr Field keyEnableBits {0x1D20, 21};
inline constexpr Field winLock {0x1D35, 1};

inline constexpr std::size_t kKeyMapSlots = 128;
inline constexpr std::size_t kEntrySize = 4;
inline constexpr std::size_t kMacroSlotCount = 32;
inline constexpr std::size_t kMacroSlotSize = 192;
inline constexpr std::size_t kSlotsWithEnableBit = 126;
// Byte 0 of a key-map entry: the type whose key the keyboard reports to the PC.
inline constexpr uint8_t kPcActionEntryType = 0x0A;

static_assert(kImageSize == 0x1D38);
static_assert(keyMap.size == kKeyMapSlots * kEntrySize);
static_assert(keyMap.end() == macroSlots.offset);
static_assert(macroSlots.size == kMacroSlotCount * kMacroSlotSize);
static_assert(macroSlots.end() == 0x1D18);
static_assert(lighting.end() == gameMode.offset);
static_assert(keyEnableBits.end() == winLock.offset);
static_assert(keyEnableBits.size * 6 >= kSlotsWithEnableBit);
static_assert(winLock.end() + 2 == kImageSize);
} // namespace layout

// Where the enable bit of a key-map slot lives in keyEnableBits: six slots per
// byte, bits 6 and 7 unused. Valid for slots 0..125; 126 and 127 have no bit.
struct EnableBit {
    std::size_t byteIndex;
    uint8_t mask;
    constexpr bool operator==(const EnableBit&) const = default;
};

constexpr EnableBit BitOfSlot(int slot)
{
    return {static_cast<std::size_t>(slot / 6), static_cast<uint8_t>(1u << (slot % 6))};
}

// The speed slider runs 0..9 (fast on the right); the keyboard counts the other way.
constexpr uint8_t KeyboardSpeedFromSlider(uint8_t sliderSpeed) { return static_cast<uint8_t>(10 - sliderSpeed); }
constexpr uint8_t SliderSpeedFromKeyboard(uint8_t keyboardSpeed) { return static_cast<uint8_t>(10 - keyboardSpeed); }

// The tool's byte-for-byte image of the keyboard's configuration memory.
// A plain value: the working and the shadow image are two of them, and copying
// one over the other copies the whole image.
class DeviceConfig {
public:
    static constexpr std::size_t kSize = layout::kImageSize;

    DeviceConfig() { m_bytes.fill(0); }

    std::span<uint8_t, kSize> bytes() { return m_bytes; }
    std::span<const uint8_t, kSize> bytes() const { return m_bytes; }

    std::span<uint8_t> field(Field f) { return std::span(m_bytes).subspan(f.offset, f.size); }
    std::span<const uint8_t> field(Field f) const { return std::span(m_bytes).subspan(f.offset, f.size); }

    uint8_t reportRate() const { return byteAt(layout::reportRate); }
    uint8_t responseTime() const { return byteAt(layout::responseTime); }
    uint8_t lightEffect() const { return byteAt(layout::lightEffect); }
    uint8_t lightSpeed() const { return byteAt(layout::lightSpeed); }
    uint8_t lightBrightness() const { return byteAt(layout::lightBrightness); }
    uint8_t lightReserved() const { return byteAt(layout::lightReserved); }
    uint8_t lightDirection() const { return byteAt(layout::lightDirection); }
    uint8_t gameMode() const { return byteAt(layout::gameMode); }
    uint8_t winLock() const { return byteAt(layout::winLock); }

    void setReportRate(uint8_t v) { setByte(layout::reportRate, v); }
    void setResponseTime(uint8_t v) { setByte(layout::responseTime, v); }
    void setLightEffect(uint8_t v) { setByte(layout::lightEffect, v); }
    void setLightSpeed(uint8_t v) { setByte(layout::lightSpeed, v); }
    void setLightBrightness(uint8_t v) { setByte(layout::lightBrightness, v); }
    void setLightReserved(uint8_t v) { setByte(layout::lightReserved, v); }
    void setLightDirection(uint8_t v) { setByte(layout::lightDirection, v); }
    void setGameMode(uint8_t v) { setByte(layout::gameMode, v); }
    void setWinLock(uint8_t v) { setByte(layout::winLock, v); }

    std::span<uint8_t, layout::keyMap.size> keyMap() { return fixed<layout::keyMap.size>(layout::keyMap); }
    std::span<const uint8_t, layout::keyMap.size> keyMap() const { return fixed<layout::keyMap.size>(layout::keyMap); }
    std::span<uint8_t, layout::kEntrySize> keyMapEntry(int slot);
    std::span<const uint8_t, layout::kEntrySize> keyMapEntry(int slot) const;
    std::span<uint8_t, layout::kMacroSlotSize> macroSlot(int record);
    std::span<const uint8_t, layout::kMacroSlotSize> macroSlot(int record) const;
    std::span<uint8_t, layout::keyEnableBits.size> keyEnableBits() { return fixed<layout::keyEnableBits.size>(layout::keyEnableBits); }
    std::span<const uint8_t, layout::keyEnableBits.size> keyEnableBits() const { return fixed<layout::keyEnableBits.size>(layout::keyEnableBits); }
    std::span<uint8_t, layout::lighting.size> lighting() { return fixed<layout::lighting.size>(layout::lighting); }
    std::span<const uint8_t, layout::lighting.size> lighting() const { return fixed<layout::lighting.size>(layout::lighting); }

    // Enable bit of a key-map slot (0..125). Slots 126 and 127 have none and
    // read as enabled; setting them does nothing.
    bool slotEnabled(int slot) const;
    void setSlotEnabled(int slot, bool enabled);

    // The same, addressed by key position 0..107 through its key-map slot.
    bool keyEnabled(int keyPosition) const;
    void setKeyEnabled(int keyPosition, bool enabled);

    // Win lock travels to the keyboard as bit 0 of keyEnableBits byte 1 (slot 6,
    // the left Windows key): cleared while winLock is 1, set while it is 0.
    void foldWinLockIntoEnableBits();
    // Stores received keyEnableBits and derives winLock from bit 0 of byte 1.
    void storeReceivedEnableBits(std::span<const uint8_t, layout::keyEnableBits.size> bits);

    bool operator==(const DeviceConfig&) const = default;

private:
    uint8_t byteAt(Field f) const { return m_bytes[f.offset]; }
    void setByte(Field f, uint8_t v) { m_bytes[f.offset] = v; }
    template<std::size_t N>
    std::span<uint8_t, N> fixed(Field f) { return std::span<uint8_t, N>(m_bytes.data() + f.offset, N); }
    template<std::size_t N>
    std::span<const uint8_t, N> fixed(Field f) const { return std::span<const uint8_t, N>(m_bytes.data() + f.offset, N); }

    std::array<uint8_t, kSize> m_bytes;
};

// The sections that write-back compares and sends, each with its command.
enum class SectionKind : uint8_t { Lighting, GameMode, ReportRate, ResponseTime, KeyMap, KeyEnableBits, MacroRecord };

struct Section {
    SectionKind kind;
    int index; // macro record number for MacroRecord, 0 otherwise
    Field field;
    uint8_t command; // the write command that carries it
};

inline constexpr std::size_t kSectionCount = 6 + layout::kMacroSlotCount;

// In the order write-back visits them: lighting, game mode, report rate,
// response time, key map, key enable bits, macro records 0..31.
const std::array<Section, kSectionCount>& Sections();

// Byte-wise comparison of one section in two images.
bool SectionDiffers(const DeviceConfig& working, const DeviceConfig& shadow, const Section& section);
// Copies one section's bytes from one image into another.
void CopySection(const DeviceConfig& from, DeviceConfig& to, const Section& section);

} // namespace varkel
