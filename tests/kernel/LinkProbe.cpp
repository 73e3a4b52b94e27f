// A small probe of DeviceLink against the kernel: it opens the keyboard
// through hidapi with the udev hot-plug monitor watching, gives one key a
// PC action by a write-back and has the uhid keyboard (process PID) press it,
// then has the keyboard unplugged and plugged in again, and checks that the
// key event arrived, that the monitor saw both changes, that the link closed
// and that it read the keyboard again through the new hidraw nodes.
//
//   link-probe PID [--rescan-only]
//
// exits 0 when the replug was seen and read, 1 otherwise. --rescan-only
// watches with the periodic rescan alone (no uevents), the fallback for
// machines where the kernel's uevents do not reach the program.
//
// Every step is one line on stdout starting with "probe:".

#include "config/DeviceConfig.h"
#include "device/ConfigTransfer.h"
#include "device/DeviceLink.h"
#include "device/HidapiBackend.h"
#include "device/HotplugMonitor.h"

#include <QCoreApplication>
#include <QTimer>

#include <algorithm>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include <signal.h>

namespace varkel {
namespace {

constexpr uint8_t kMarkedEffect = 0xEE; // not an effect the keyboard has: shows the read replaced it
constexpr int kActionSlot = 40;         // a key-map slot enabled in the factory settings
constexpr uint8_t kActionKeyId = 0x4B;  // what the keyboard reports for it
constexpr int kBoundMs = 60000; // a run takes about 8 s under TCG

void Say(const char* format, auto... args)
{
    std::printf("probe: ");
    std::printf(format, args...);
    std::printf("\n");
    std::fflush(stdout);
}

const char* SourceName(UeventSource source)
{
    switch (source) {
    case UeventSource::Udev: return "udev";
    case UeventSource::Kernel: return "kernel";
    case UeventSource::None: return "none";
    }
    return "?";
}

const char* StateName(DeviceLink::State state)
{
    switch (state) {
    case DeviceLink::State::Absent: return "absent";
    case DeviceLink::State::HalfOpen: return "half open";
    case DeviceLink::State::Connected: return "connected";
    }
    return "?";
}

class Probe : public QObject {
public:
    Probe(pid_t keyboard, UdevHotplugMonitor::Options options)
        : m_keyboard(keyboard)
        , m_transfer(m_working, m_shadow, m_ackFlag)
        , m_monitor(std::move(options))
        , m_link(m_backend, m_transfer, m_ackFlag)
    {
        m_link.setHotplugMonitor(&m_monitor);
        connect(&m_monitor, &HotplugMonitor::deviceArrived, this, [this] { Seen("arrival"); });
        connect(&m_monitor, &HotplugMonitor::deviceRemoved, this, [this] { Seen("removal"); });
        connect(&m_link, &DeviceLink::configLoaded, this, [this](int) { ConfigLoaded(); });
        connect(&m_link, &DeviceLink::configurationRead, this, [this] { m_readAgain = true; });
        connect(&m_link, &DeviceLink::deviceEvent, this, [this](int keyId) { KeyEvent(keyId); });
        connect(&m_link, &DeviceLink::openFailed, this, [](OpenError, const QString& message) {
            Say("open failed: %s", message.toUtf8().constData());
        });
        connect(&m_watch, &QTimer::timeout, this, [this] { Watch(); });
        QTimer::singleShot(kBoundMs, this, [this] {
            const char* missing = m_phase == Phase::Opening    ? "the keyboard did not open"
                                  : m_phase == Phase::KeyPressed ? "no key event arrived"
                                  : !m_removalSeen              ? "the hot-plug monitor saw no removal"
                                  : m_phase == Phase::Unplugged ? "the link did not close after the removal"
                                  : !m_arrivalSeen              ? "the hot-plug monitor saw no arrival"
                                                                : "the link did not read the keyboard again";
            Say("FAIL: %s within %d s", missing, kBoundMs / 1000);
            QCoreApplication::exit(1);
        });
    }

    void Start()
    {
        if (!m_link.RegisterNotifications()) {
            Say("FAIL: the hot-plug monitor could not start");
            QCoreApplication::exit(1);
            return;
        }
        Say("hot-plug monitor: source %s, rescan %s", SourceName(m_monitor.activeSource()), m_monitor.rescanning() ? "on" : "off");
        const auto outcome = m_link.OpenKeyboard();
        if (!outcome.opened()) {
            Say("FAIL: the keyboard did not open (command: %s; event: %s)", DescribeOpenError(outcome.command).data(),
                DescribeOpenError(outcome.event).data());
            QCoreApplication::exit(1);
        }
    }

private:
    enum class Phase : uint8_t { Opening, KeyPressed, Unplugged, Replugged, Done };

    // The keyboard's nodes with the HID device behind each: a replugged
    // keyboard may get the same node names, but never the same devices.
    std::string Nodes()
    {
        std::string text;
        for (const HidInterfaceInfo& info : m_backend.Enumerate())
            text += (text.empty() ? "" : ", ") + info.path + " = " + info.instance.substr(info.instance.rfind('/') + 1);
        return text;
    }

    void Seen(const char* change)
    {
        Say("hot-plug monitor: %s", change);
        if (std::string_view(change) == "removal")
            m_removalSeen = true;
        else
            m_arrivalSeen = true;
    }

    void ConfigLoaded()
    {
        if (m_phase == Phase::Opening) {
            Say("connected: %s through %s, effect %u", StateName(m_link.state()), m_link.devicePath().c_str(), m_working.lightEffect());
            m_nodesBefore = Nodes();
            Say("keyboard nodes: %s", m_nodesBefore.c_str());
            PressActionKey();
        } else if (m_phase == Phase::Replugged) {
            m_phase = Phase::Done;
            const bool read = m_readAgain && m_working.lightEffect() == m_effectBefore;
            Say("read again after the replug: %s through %s, effect %u (before the unplug %u, through %s)", StateName(m_link.state()),
                m_link.devicePath().c_str(), m_working.lightEffect(), m_effectBefore, m_pathBefore.c_str());
            const std::string nodes = Nodes();
            Say("keyboard nodes: %s", nodes.c_str());
            if (!read || !m_arrivalSeen || m_link.state() != DeviceLink::State::Connected || nodes == m_nodesBefore) {
                Say("FAIL: the keyboard was not read again after the replug");
                QCoreApplication::exit(1);
                return;
            }
            Say("replug seen and read again");
            QCoreApplication::exit(0);
        }
    }

    // A PC action on one slot, written back through the link's command
    // interface (acknowledged through its reader), then pressed on the keyboard.
    void PressActionKey()
    {
        const uint8_t entry[] = {0x0A, 0x00, kActionKeyId, 0x00};
        std::copy(std::begin(entry), std::end(entry), m_working.keyMapEntry(kActionSlot).begin());
        const TransferResult written = m_transfer.WriteBack(*m_link.commandChannel());
        if (!written) {
            Say("FAIL: the write-back of the PC action failed: %s", Describe(written.error).data());
            QCoreApplication::exit(1);
            return;
        }
        Say("slot %d holds a PC action (id 0x%02x); pressing it on the keyboard", kActionSlot, kActionKeyId);
        m_phase = Phase::KeyPressed;
        ::sigqueue(m_keyboard, SIGHUP, sigval {kActionSlot});
    }

    void KeyEvent(int keyId)
    {
        Say("key event from the event interface: id 0x%02x", keyId);
        if (m_phase != Phase::KeyPressed)
            return;
        if (keyId != kActionKeyId) {
            Say("FAIL: the key event carries 0x%02x, not 0x%02x", keyId, kActionKeyId);
            QCoreApplication::exit(1);
            return;
        }
        m_effectBefore = m_working.lightEffect();
        m_pathBefore = m_link.devicePath();
        m_working.setLightEffect(kMarkedEffect);
        Say("unplugging the keyboard (UHID_DESTROY)");
        m_phase = Phase::Unplugged;
        ::kill(m_keyboard, SIGUSR1);
        m_watch.start(100);
    }

    void Watch()
    {
        if (m_phase != Phase::Unplugged || m_link.handlingDeviceChange() || m_link.state() != DeviceLink::State::Absent)
            return;
        if (!m_removalSeen)
            return;
        m_watch.stop();
        Say("the link closed after the removal: %s", StateName(m_link.state()));
        Say("plugging the keyboard in again (UHID_CREATE2)");
        m_phase = Phase::Replugged;
        ::kill(m_keyboard, SIGUSR2);
    }

    pid_t m_keyboard;
    DeviceConfig m_working;
    DeviceConfig m_shadow;
    std::atomic<bool> m_ackFlag {false};
    HidapiBackend m_backend;
    ConfigTransfer m_transfer;
    UdevHotplugMonitor m_monitor;
    DeviceLink m_link;
    QTimer m_watch;
    Phase m_phase = Phase::Opening;
    bool m_removalSeen = false;
    bool m_arrivalSeen = false;
    bool m_readAgain = false;
    uint8_t m_effectBefore = 0;
    std::string m_pathBefore;
    std::string m_nodesBefore;
};

} // namespace
} // namespace varkel

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    const bool rescanOnly = argc == 3 && std::string_view(argv[2]) == "--rescan-only";
    if (argc != 2 && !rescanOnly) {
        std::fprintf(stderr, "usage: link-probe PID [--rescan-only]\n");
        return 2;
    }
    varkel::UdevHotplugMonitor::Options options;
    if (rescanOnly)
        options.source = varkel::UeventSource::None;
    varkel::Probe probe(static_cast<pid_t>(std::atoi(argv[1])), options);
    QTimer::singleShot(0, &probe, [&probe] { probe.Start(); });
    return QCoreApplication::exec();
}
