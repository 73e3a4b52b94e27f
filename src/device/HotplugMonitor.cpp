/*
 * Watches for plug and unplug events and turns them into deviceArrived and deviceRemoved signals
 * on the owning thread. UdevHotplugMonitor reads a libudev netlink monitor through a
 * QSocketNotifier and classifies each uevent. When udev is not the source, a QTimer also compares
 * sysfs snapshots. Both paths update the same stored snapshot, so a change is not reported twice.
 * BackendHotplugMonitor passes a backend's own change reports through a ThreadMailbox, and a
 * started flag drops any report delivered after Stop.
 */
#include "device/HotplugMonitor.h"

#include "device/ThreadMailbox.h"

#include <QLoggingCategory>
#include <QSocketNotifier>

#include <libudev.h>

#include <filesystem>
#include <fstream>

#include <unistd.h>

Q_LOGGING_CATEGORY(lcHotplug, "varkel.hotplug", QtWarningMsg)

namespace varkel {

namespace {

constexpr const char* kUsbDevicesFolder = "/sys/bus/usb/devices";
constexpr const char* kHidrawFolder = "/sys/class/hidraw";
constexpr const char* kUdevControl = "/run/udev/control";

const char* SourceName(UeventSource source)
{
    return source == UeventSource::Udev ? "udev" : "kernel";
}

} // namespace

bool UdevDaemonRunning()
{
    // F_OK checks only that udev's control socket exists. Its existence is taken to mean the
    // daemon runs.
    return ::access(kUdevControl, F_OK) == 0;
}

UsbSnapshot ReadUsbSnapshot()
{
    std::vector<std::string> names;
    std::error_code error;
    // With the error_code overload, a missing folder gives an empty listing instead of an
    // exception.
    for (const auto& entry : std::filesystem::directory_iterator(kUsbDevicesFolder, error))
        names.push_back(entry.path().filename().string());
    UsbSnapshot snapshot = UsbDevicesOf(std::move(names));
    // Adding the device number makes a re-plug into the same port a different name, for example
    // "1-2@5" becoming "1-2@7". When devnum cannot be read, the bare name is kept.
    for (auto& name : snapshot) {
        std::ifstream devnum(std::filesystem::path(kUsbDevicesFolder) / name / "devnum");
        std::string number;
        if (devnum >> number)
            name += '@' + number;
    }
    // uhid's virtual devices (and Bluetooth ones) have no USB device to show up here.
    std::vector<std::string> hidraw;
    for (const auto& entry : std::filesystem::directory_iterator(kHidrawFolder, error)) {
        std::error_code resolveError;
        // The links are resolved because HidrawNodesOutsideUsb judges by the device path they
        // point to. Entries that cannot be resolved are skipped.
        const auto resolved = std::filesystem::canonical(entry.path(), resolveError);
        if (!resolveError)
            hidraw.push_back(resolved.string());
    }
    for (auto& node : HidrawNodesOutsideUsb(hidraw))
        snapshot.push_back(std::move(node));
    return snapshot;
}

UdevHotplugMonitor::UdevHotplugMonitor(QObject* parent)
    : UdevHotplugMonitor(Options {}, parent)
{
}

UdevHotplugMonitor::UdevHotplugMonitor(Options options, QObject* parent)
    : HotplugMonitor(parent)
    , m_options(std::move(options))
{
    connect(&m_rescan, &QTimer::timeout, this, &UdevHotplugMonitor::Rescan);
}

UdevHotplugMonitor::~UdevHotplugMonitor()
{
    Stop();
}

bool UdevHotplugMonitor::Start()
{
    // Stopping first lets Start be called again without leaking the previous monitor.
    Stop();
    // An explicit option wins over detection. If udev is chosen and fails, the kernel source is
    // tried next. If the kernel source was the one chosen and it fails, there is no uevent source
    // at all.
    const UeventSource wanted = m_options.source.value_or(UdevDaemonRunning() ? UeventSource::Udev : UeventSource::Kernel);
    if (wanted != UeventSource::None && OpenMonitor(wanted)) {
        m_activeSource = wanted;
    } else if (wanted == UeventSource::Udev && OpenMonitor(UeventSource::Kernel)) {
        m_activeSource = UeventSource::Kernel;
    } else {
        m_activeSource = UeventSource::None;
    }
    if (m_activeSource != UeventSource::Udev) {
        // The Kernel and None cases depend on the rescan. The baseline is taken here, so the first
        // rescan reports only changes made after Start. Start returns true even with no uevent
        // source, because the rescan still runs.
        m_lastSnapshot = TakeSnapshot();
        m_rescan.start(m_options.rescanInterval);
    }
    qCDebug(lcHotplug, "watching USB devices: source %d, rescan %s", static_cast<int>(m_activeSource), m_rescan.isActive() ? "on" : "off");
    return true;
}

void UdevHotplugMonitor::Stop()
{
    m_rescan.stop();
    CloseMonitor();
    m_activeSource = UeventSource::None;
}

bool UdevHotplugMonitor::OpenMonitor(UeventSource source)
{
    m_udev = udev_new();
    if (!m_udev)
        return false;
    m_monitor = udev_monitor_new_from_netlink(m_udev, SourceName(source));
    // The filter lets through whole USB devices and every hidraw node. ClassifyUevent then drops
    // hidraw nodes under USB and any other actions.
    if (!m_monitor || udev_monitor_filter_add_match_subsystem_devtype(m_monitor, "usb", "usb_device") < 0
        || udev_monitor_filter_add_match_subsystem_devtype(m_monitor, "hidraw", nullptr) < 0
        || udev_monitor_enable_receiving(m_monitor) < 0) {
        qCDebug(lcHotplug, "no %s monitor", SourceName(source));
        CloseMonitor();
        return false;
    }
    m_notifier = new QSocketNotifier(udev_monitor_get_fd(m_monitor), QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &UdevHotplugMonitor::ReceiveUevent);
    return true;
}

void UdevHotplugMonitor::CloseMonitor()
{
    // Each handle is nulled after release, so a second call, or a call after a failed OpenMonitor,
    // releases nothing twice.
    delete m_notifier;
    m_notifier = nullptr;
    if (m_monitor)
        udev_monitor_unref(m_monitor);
    m_monitor = nullptr;
    if (m_udev)
        udev_unref(m_udev);
    m_udev = nullptr;
}

void UdevHotplugMonitor::ReceiveUevent()
{
    if (!m_monitor)
        return;
    // One uevent is taken per notifier activation. The result is null when nothing could be read.
    udev_device* device = udev_monitor_receive_device(m_monitor);
    if (!device)
        return;
    // The libudev getters may return null, and null is turned into an empty view.
    const auto text = [](const char* value) { return std::string_view(value ? value : ""); };
    const auto change = ClassifyUevent(text(udev_device_get_action(device)), text(udev_device_get_subsystem(device)),
                                       text(udev_device_get_devtype(device)), text(udev_device_get_devpath(device)));
    // The views point into the device's strings, so the device is released only after
    // classification.
    udev_device_unref(device);
    if (!change)
        return;
    // The rescan must not report this change a second time.
    if (m_rescan.isActive())
        m_lastSnapshot = TakeSnapshot();
    if (*change == DeviceChange::Arrival)
        emit deviceArrived();
    else
        emit deviceRemoved();
}

void UdevHotplugMonitor::Rescan()
{
    UsbSnapshot snapshot = TakeSnapshot();
    // A swap between two scans shows up as both flags set, for example "1-2@5" replaced by
    // "1-2@6".
    const SnapshotChanges changes = CompareSnapshots(m_lastSnapshot, snapshot);
    m_lastSnapshot = std::move(snapshot);
    // A device swapped between two scans is a removal followed by an arrival.
    if (changes.removed)
        emit deviceRemoved();
    if (changes.arrived)
        emit deviceArrived();
}

UsbSnapshot UdevHotplugMonitor::TakeSnapshot() const
{
    return m_options.snapshot ? m_options.snapshot() : ReadUsbSnapshot();
}

BackendHotplugMonitor::BackendHotplugMonitor(DeviceChangeSource& source, QObject* parent)
    : HotplugMonitor(parent)
    , m_source(source)
    , m_mailbox(new ThreadMailbox(this))
{
}

BackendHotplugMonitor::~BackendHotplugMonitor()
{
    Stop();
}

bool BackendHotplugMonitor::Start()
{
    m_started = true;
    // The handler may run on any thread, so it only posts to the mailbox. It captures this, which
    // is why the destructor calls Stop to clear it.
    m_source.SetChangeHandler([this](DeviceChange change) {
        m_mailbox->Post([this, change] {
            // A change queued before Stop is not reported after it.
            if (!m_started)
                return;
            if (change == DeviceChange::Arrival)
                emit deviceArrived();
            else
                emit deviceRemoved();
        });
    });
    return true;
}

void BackendHotplugMonitor::Stop()
{
    // Reports already posted to the mailbox may still run later; this flag makes them return
    // without emitting anything.
    m_started = false;
    m_source.SetChangeHandler({});
}

} // namespace varkel
