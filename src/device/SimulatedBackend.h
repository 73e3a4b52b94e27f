#pragma once

#include "device/DeviceBackend.h"
#include "device/Hotplug.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <span>

namespace varkel {

class SimulatedKeyboard;

// One HID interface of the simulated keyboard: its path in the listing, its
// USB interface number and its report descriptor. The kernel test's uhid
// keyboard presents the same interfaces.
struct SimulatedInterface {
    const char* path;
    int number;
    std::span<const uint8_t> descriptor;
};

// The boot keyboard (0), the interface with the event collection (2) and the
// command interface (3), in this order.
[[nodiscard]] std::span<const SimulatedInterface> SimulatedKeyboardInterfaces();

enum class KeyboardPresence : uint8_t { Plugged, Unplugged };

// The simulated keyboard as the device link finds it: its interfaces in the
// listing while it is plugged in (the boot keyboard, the interface with the
// event collection, the command interface 3), channels that talk to it, and
// the plug and unplug of it and of other USB devices as hot-plug notices.
// A channel opened before an unplug stays dead after the next plug-in, as a
// closed hidraw node does.
class SimulatedDeviceBackend final : public DeviceBackend, public DeviceChangeSource {
public:
    explicit SimulatedDeviceBackend(SimulatedKeyboard& keyboard, KeyboardPresence presence = KeyboardPresence::Plugged);
    ~SimulatedDeviceBackend() override;

    [[nodiscard]] std::vector<HidInterfaceInfo> Enumerate() override;
    [[nodiscard]] OpenResult<CommandChannel> OpenCommandChannel(const HidInterfaceInfo& info) override;
    [[nodiscard]] OpenResult<EventChannel> OpenEventChannel(const HidInterfaceInfo& info) override;

    void SetChangeHandler(Handler handler) override;

    // Any thread.
    void PlugKeyboard();
    void UnplugKeyboard();
    void PlugOtherDevice();
    void UnplugOtherDevice();
    bool keyboardPlugged() const;

private:
    class CommandPort;
    class EventPort;

    void Report(DeviceChange change);
    [[nodiscard]] bool Current(const HidInterfaceInfo& info) const;

    SimulatedKeyboard& m_keyboard;
    // Shared with the open channels: the plug-in they belong to.
    std::shared_ptr<std::atomic<int>> m_generation;
    mutable std::mutex m_handlerLock;
    Handler m_handler;
};

} // namespace varkel
