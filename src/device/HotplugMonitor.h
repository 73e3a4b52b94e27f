#pragma once

#include "device/Hotplug.h"

#include <QObject>
#include <QTimer>

#include <chrono>
#include <functional>
#include <optional>

class QSocketNotifier;
struct udev;
struct udev_monitor;

namespace varkel {

class ThreadMailbox;

// Tells the user-interface thread that some USB device (or HID device outside
// USB) arrived or left. Which device is not said: the link looks for the
// keyboard itself.
class HotplugMonitor : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Starts the reports; false when the platform offers no way to watch.
    [[nodiscard]] virtual bool Start() = 0;
    virtual void Stop() = 0;

signals:
    void deviceArrived();
    void deviceRemoved();
};

// Where the uevents come from. udev's events follow its rules (the nodes
// exist and carry their permissions); the kernel's are all there is on a
// machine without a udev daemon, and may not reach us at all in a container,
// so they are backed by a periodic rescan of /sys/bus/usb/devices and of the
// hidraw nodes outside USB.
enum class UeventSource : uint8_t { Udev, Kernel, None };

class UdevHotplugMonitor final : public HotplugMonitor {
    Q_OBJECT
public:
    struct Options {
        std::optional<UeventSource> source; // none: udev when its daemon runs, else the kernel
        std::chrono::milliseconds rescanInterval {2000};
        std::function<UsbSnapshot()> snapshot; // empty: read /sys/bus/usb/devices
    };

    explicit UdevHotplugMonitor(QObject* parent = nullptr);
    UdevHotplugMonitor(Options options, QObject* parent = nullptr);
    ~UdevHotplugMonitor() override;

    [[nodiscard]] bool Start() override;
    void Stop() override;

    // What runs after Start: the uevent source in use and whether the rescan runs.
    UeventSource activeSource() const { return m_activeSource; }
    bool rescanning() const { return m_rescan.isActive(); }

private:
    [[nodiscard]] bool OpenMonitor(UeventSource source);
    void CloseMonitor();
    void ReceiveUevent();
    void Rescan();
    UsbSnapshot TakeSnapshot() const;

    Options m_options;
    udev* m_udev = nullptr;
    udev_monitor* m_monitor = nullptr;
    QSocketNotifier* m_notifier = nullptr;
    QTimer m_rescan;
    UsbSnapshot m_lastSnapshot;
    UeventSource m_activeSource = UeventSource::None;
};

// The changes a backend reports itself (the simulated keyboard, test fakes),
// delivered on the user-interface thread whichever thread they happen on.
class BackendHotplugMonitor final : public HotplugMonitor {
    Q_OBJECT
public:
    explicit BackendHotplugMonitor(DeviceChangeSource& source, QObject* parent = nullptr);
    ~BackendHotplugMonitor() override;

    [[nodiscard]] bool Start() override;
    void Stop() override;

private:
    DeviceChangeSource& m_source;
    ThreadMailbox* m_mailbox;
    bool m_started = false; // user-interface thread only
};

// Whether a udev daemon runs on this machine.
[[nodiscard]] bool UdevDaemonRunning();
// The USB devices in /sys/bus/usb/devices, each with its device number, so
// that a device re-plugged into the same port counts as a change; then the
// hidraw nodes outside USB, each with its HID device.
[[nodiscard]] UsbSnapshot ReadUsbSnapshot();

} // namespace varkel
