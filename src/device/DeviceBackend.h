#pragma once

#include "device/DeviceDiscovery.h"
#include "device/Transport.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace varkel {

// Why an interface of the keyboard could not be opened.
enum class OpenError : uint8_t {
    None,
    NotFound,         // the interface is not present
    PermissionDenied, // present, but the user may not open it (EACCES, EPERM): the udev rule is missing
    Failed,           // present, but opening failed for another reason
    Busy,             // present, but another process drives it (it holds the keyboard's lock)
};

// A channel, or the cause of its absence with the platform's own message.
template<typename Channel>
struct OpenResult {
    std::unique_ptr<Channel> channel;
    OpenError error = OpenError::None;
    std::string message;

    explicit operator bool() const { return channel != nullptr; }

    static OpenResult Opened(std::unique_ptr<Channel> channel) { return {std::move(channel), OpenError::None, {}}; }
    static OpenResult Failure(OpenError error, std::string message) { return {nullptr, error, std::move(message)}; }
};

// Where the keyboard's interfaces come from: hidraw through hidapi, the
// simulated keyboard, or a test's fake.
class DeviceBackend {
public:
    virtual ~DeviceBackend() = default;

    // All present HID interfaces, in the platform's order.
    [[nodiscard]] virtual std::vector<HidInterfaceInfo> Enumerate() = 0;
    [[nodiscard]] virtual OpenResult<CommandChannel> OpenCommandChannel(const HidInterfaceInfo& info) = 0;
    [[nodiscard]] virtual OpenResult<EventChannel> OpenEventChannel(const HidInterfaceInfo& info) = 0;
};

// A device arrived or left; the hot-plug sources report these.
enum class DeviceChange : uint8_t { Arrival, Removal };

// The cause of a failed open(2) of a present node, from its errno.
OpenError ClassifyOpenErrno(int error);

// A short English explanation for the user, shared by the GUI and varkelctl.
std::string_view DescribeOpenError(OpenError error);

} // namespace varkel
