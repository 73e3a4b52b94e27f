#pragma once

#include "device/Transport.h"

#include <cstdint>
#include <span>

namespace varkel {

// Whether an interface numbers its reports. hidraw hands numbered input
// reports over with their id byte and unnumbered ones without it.
enum class ReportNumbering : uint8_t { Unnumbered, Numbered };

// Puts an input report as hidraw delivered it into the protocol's 65-byte
// form: byte 0 the report id (0 for an unnumbered interface), then the data;
// bytes that did not arrive are 0.
void RestorePacket(std::span<const uint8_t> received, ReportNumbering numbering, std::span<uint8_t, kPacketSize> packet);

// The event node delivers every report of its interface. Keeps one that
// carries the event report id: true and `report` filled (missing bytes 0);
// false for any other report, with `report` untouched.
[[nodiscard]] bool TakeEventReport(std::span<const uint8_t> received, std::span<uint8_t, kEventSize> report);

} // namespace varkel
