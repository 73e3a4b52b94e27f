#pragma once

#include "device/DeviceBackend.h"

#include <filesystem>
#include <optional>
#include <string_view>

namespace varkel {

// What sysfs tells about one hidraw node: the HID device it belongs to (its
// name changes with every plug-in) and its report descriptor.
struct HidrawSysfsFacts {
    std::string instance;
    std::vector<uint8_t> reportDescriptor;
};

inline constexpr std::string_view kHidrawClassFolder = "/sys/class/hidraw";

// Reads the facts of the node at `devicePath` (/dev/hidrawN) below
// `classFolder`. Paths that are not a hidraw node name give none.
[[nodiscard]] std::optional<HidrawSysfsFacts> ReadHidrawSysfs(const std::filesystem::path& classFolder, std::string_view devicePath);

// The keyboard's interfaces through hidapi's hidraw backend. hidapi lists
// one entry per top-level collection, so entries are merged by path; the
// report descriptor comes from sysfs. Listing opens no node: whether a node
// may be opened is found out, and reported, when it is opened.
class HidapiBackend final : public DeviceBackend {
public:
    HidapiBackend();
    ~HidapiBackend() override;

    [[nodiscard]] std::vector<HidInterfaceInfo> Enumerate() override;
    [[nodiscard]] OpenResult<CommandChannel> OpenCommandChannel(const HidInterfaceInfo& info) override;
    [[nodiscard]] OpenResult<EventChannel> OpenEventChannel(const HidInterfaceInfo& info) override;
};

} // namespace varkel
