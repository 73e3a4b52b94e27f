#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace varkel {

// Little-endian helpers for the byte images. Every file and wire layout of the
// keyboard is little-endian, so these are the only conversions we need.
constexpr uint16_t GetLe16(std::span<const uint8_t> bytes, std::size_t offset)
{
    return static_cast<uint16_t>(bytes[offset] | (bytes[offset + 1] << 8));
}

constexpr void PutLe16(std::span<uint8_t> bytes, std::size_t offset, uint16_t value)
{
    bytes[offset] = static_cast<uint8_t>(value & 0xFF);
    bytes[offset + 1] = static_cast<uint8_t>(value >> 8);
}

} // namespace varkel
