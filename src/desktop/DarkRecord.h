#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace varkel {

// The brightness to bring back once the screen unlocks, kept in the state
// folder while the keyboard is dark, so that a run that ends meanwhile leaves
// the next one what to put back. A small versioned text:
//   # comment lines
//   version 1
//   brightness 37
inline constexpr const char* kDarkRecordFileName = "dark-while-locked";

std::string DarkRecordText(uint8_t brightness);
// The brightness the record names; none when the text is no such record
// (another version, a value out of range, anything else).
std::optional<uint8_t> ParseDarkRecord(std::string_view text);

} // namespace varkel
