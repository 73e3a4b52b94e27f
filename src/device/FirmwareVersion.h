#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace varkel {

// A firmware version as major and minor number: the keyboard's (from
// ReadVersion), the one the tool was delivered for (from VER.bin), or the one
// the simulated keyboard is given.
struct FirmwareVersion {
    uint8_t major = 0;
    uint8_t minor = 0;
    bool operator==(const FirmwareVersion&) const = default;
};

// "MAJOR.MINOR" with decimal parts 0..255, as --sim-firmware takes it.
std::optional<FirmwareVersion> ParseFirmwareVersion(std::string_view text);

} // namespace varkel
