#pragma once

#include "device/CommandFrame.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace varkel {

inline constexpr uint16_t kKeyboardVendorId = 0x04D9;
inline constexpr uint16_t kKeyboardProductId = 0xA12B;
// The command interface is USB interface 3; the event interface is the HID
// node whose descriptor defines input reports with kEventReportId.
inline constexpr int kCommandInterfaceNumber = 3;
// What a bus that numbers no interfaces (uhid's virtual devices) lists.
inline constexpr int kNoInterfaceNumber = -1;

// One present HID interface as the platform lists it.
struct HidInterfaceInfo {
    std::string path;     // what the backend opens, e.g. /dev/hidraw3
    std::string instance; // this appearance of the interface; changes when the device is plugged in again
    uint16_t vendorId = 0;
    uint16_t productId = 0;
    int interfaceNumber = kNoInterfaceNumber;
    std::vector<uint8_t> reportDescriptor;
    bool operator==(const HidInterfaceInfo&) const = default;
};

// The two interfaces of the keyboard the tool talks to.
enum class KeyboardInterface : uint8_t { Command, Event };

[[nodiscard]] bool IsKeyboardInterface(const HidInterfaceInfo& info, KeyboardInterface which);

// Whether a report descriptor has the command interface's reports: unnumbered,
// an 8-byte feature report (the 9-byte frame) and 64-byte input and output
// reports (the 65-byte packets). Decides the command interface only where the
// bus gives no interface number; interface 3 stays the rule everywhere else.
[[nodiscard]] bool CarriesCommandReports(std::span<const uint8_t> reportDescriptor);

// The first entry in enumeration order that is the wanted interface of the
// keyboard, or none.
[[nodiscard]] std::optional<HidInterfaceInfo> FindDevicePath(std::span<const HidInterfaceInfo> interfaces, KeyboardInterface which);

// Whether the interface that was opened as `opened` is still present: the same
// path and the same appearance (a node reused by a re-plugged device is not).
[[nodiscard]] bool IsStillPresent(std::span<const HidInterfaceInfo> interfaces, const HidInterfaceInfo& opened);

// Some platforms list one entry per top-level collection, all with the same
// path; keeps the first entry of each path, in order.
[[nodiscard]] std::vector<HidInterfaceInfo> UniqueByPath(std::vector<HidInterfaceInfo> interfaces);

} // namespace varkel
