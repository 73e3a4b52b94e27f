// The QD627 behind the kernel's HID stack: one uhid device per interface of
// the simulated keyboard (same ids, same report descriptors), answered by the
// SimulatedKeyboard model. Runs inside the kernel test's guest.
//
//   uhid-keyboard IMAGE [--verbose] [--no-packets]
//     IMAGE         the model's memory persists in IMAGE
//     --no-packets  a keyboard that stops short: it takes every frame and
//                   answers it, but sends none of the packets of a bulk read
//
// SIGUSR1 unplugs the keyboard (UHID_DESTROY of every interface), SIGUSR2
// plugs it in again (UHID_CREATE2), SIGHUP with the value N (sigqueue)
// presses the key of key-map slot N, after a volume-up press and release on
// the consumer-control collection of the same interface, which the tool must
// pass over; SIGTERM ends the program; at the end it
// prints the protocol violations the model recorded and exits 1 if there
// were any.
//
// One kind is only noted: a pause that looks short after an output report.
// uhid queues output reports (hid_write returns before this program has read
// the report), while SET_REPORT and GET_REPORT wait for its answer; so the
// model sees an output report later than the host wrote it, and the pause
// after it shorter than the host made it. Over USB the write waits for the
// transfer, and the pauses are checked exactly by the tests against the
// in-process simulated keyboard.
//
// What the kernel hands over: hidraw passes the whole buffer with byte 0 (the
// report id, 0 on the command interface) in SET_REPORT and OUTPUT, and takes
// the same form back in GET_REPORT_REPLY; input reports of unnumbered reports
// go without the id byte, those of report id 4 with it.

#include "device/CommandFrame.h"
#include "device/DeviceDiscovery.h"
#include "device/SimulatedBackend.h"
#include "device/SimulatedKeyboard.h"

#include <linux/uhid.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

namespace varkel {
namespace {

constexpr uint16_t kBusUsb = 0x03; // BUS_USB: hidapi lists hidraw nodes of the USB bus only
constexpr uint32_t kDeviceVersion = 0x0100;

void Say(const char* format, auto... args)
{
    std::fprintf(stderr, "uhid-keyboard: ");
    std::fprintf(stderr, format, args...);
    std::fputc('\n', stderr);
}

const char* EventName(uint32_t type)
{
    switch (type) {
    case UHID_START: return "start";
    case UHID_STOP: return "stop";
    case UHID_OPEN: return "open";
    case UHID_CLOSE: return "close";
    case UHID_OUTPUT: return "output";
    case UHID_GET_REPORT: return "get-report";
    case UHID_SET_REPORT: return "set-report";
    default: return "other";
    }
}

enum class Role : uint8_t { Other, Event, Command };

struct UhidInterface {
    const SimulatedInterface* simulated = nullptr;
    Role role = Role::Other;
    int fd = -1;
};

class UhidKeyboard {
public:
    explicit UhidKeyboard(const std::string& image)
        : m_keyboard(image)
    {
        for (const SimulatedInterface& simulated : SimulatedKeyboardInterfaces()) {
            UhidInterface uhid;
            uhid.simulated = &simulated;
            HidInterfaceInfo info;
            info.vendorId = kKeyboardVendorId;
            info.productId = kKeyboardProductId;
            info.interfaceNumber = simulated.number;
            info.reportDescriptor.assign(simulated.descriptor.begin(), simulated.descriptor.end());
            if (IsKeyboardInterface(info, KeyboardInterface::Command))
                uhid.role = Role::Command;
            else if (IsKeyboardInterface(info, KeyboardInterface::Event))
                uhid.role = Role::Event;
            m_interfaces.push_back(uhid);
        }
    }

    [[nodiscard]] bool Plug()
    {
        m_keyboard.Reconnect();
        for (UhidInterface& uhid : m_interfaces) {
            uhid.fd = ::open("/dev/uhid", O_RDWR | O_CLOEXEC);
            if (uhid.fd < 0) {
                Say("cannot open /dev/uhid: %s", std::strerror(errno));
                return false;
            }
            uhid_event event {};
            event.type = UHID_CREATE2;
            auto& create = event.u.create2;
            std::snprintf(reinterpret_cast<char*>(create.name), sizeof create.name, "QD627 Gaming Keyboard");
            // The phys text a USB keyboard's interface would have; uhid keeps it as given.
            std::snprintf(reinterpret_cast<char*>(create.phys), sizeof create.phys, "usb-varkel-uhid/input%d", uhid.simulated->number);
            create.rd_size = static_cast<uint16_t>(uhid.simulated->descriptor.size());
            create.bus = kBusUsb;
            create.vendor = kKeyboardVendorId;
            create.product = kKeyboardProductId;
            create.version = kDeviceVersion;
            std::copy(uhid.simulated->descriptor.begin(), uhid.simulated->descriptor.end(), create.rd_data);
            if (!Send(uhid, event))
                return false;
            Say("created interface %d (%s)", uhid.simulated->number, uhid.simulated->path);
        }
        return true;
    }

    void Unplug()
    {
        m_keyboard.Disconnect();
        for (UhidInterface& uhid : m_interfaces) {
            if (uhid.fd < 0)
                continue;
            uhid_event event {};
            event.type = UHID_DESTROY;
            (void)Send(uhid, event);
            ::close(uhid.fd);
            uhid.fd = -1;
            Say("destroyed interface %d", uhid.simulated->number);
        }
    }

    std::vector<pollfd> PollSet() const
    {
        std::vector<pollfd> set;
        for (const UhidInterface& uhid : m_interfaces)
            set.push_back({uhid.fd, static_cast<short>(uhid.fd >= 0 ? POLLIN : 0), 0});
        return set;
    }

    // Handles what the kernel sent on interface `index`.
    void Receive(std::size_t index)
    {
        UhidInterface& uhid = m_interfaces[index];
        uhid_event event {};
        const ssize_t got = ::read(uhid.fd, &event, sizeof event);
        if (got <= 0) {
            Say("read from interface %d: %s", uhid.simulated->number, got < 0 ? std::strerror(errno) : "end");
            return;
        }
        switch (event.type) {
        case UHID_SET_REPORT:
            SetReport(uhid, event.u.set_report);
            break;
        case UHID_GET_REPORT:
            GetReport(uhid, event.u.get_report);
            break;
        case UHID_OUTPUT:
            Output(uhid, event.u.output);
            break;
        default:
            if (m_verbose)
                Say("interface %d: %s", uhid.simulated->number, EventName(event.type));
            break;
        }
    }

    // Another report of the event interface first, then the model's key event.
    void PressKey(int slot)
    {
        const UhidInterface* event = Find(Role::Event);
        if (!event)
            return;
        constexpr uint8_t kVolumeUp[] = {0x02, 0xE9, 0x00};
        constexpr uint8_t kReleased[] = {0x02, 0x00, 0x00};
        SendInput(*event, kVolumeUp);
        SendInput(*event, kReleased);
        if (!m_keyboard.PressKey(slot))
            Say("slot %d reports nothing when pressed", slot);
        ForwardEvents();
    }

    int Finish()
    {
        Sort();
        Say("%zu protocol violations", m_violations.size());
        for (const Violation& violation : m_violations)
            Say("  %s: %s", std::string(Describe(violation.kind)).c_str(), violation.detail.c_str());
        for (const Violation& late : m_lateOutputs)
            Say("  noted, output report queued by uhid: %s", late.detail.c_str());
        Unplug();
        return m_violations.empty() ? 0 : 1;
    }

    void setVerbose(bool verbose) { m_verbose = verbose; }
    void setSendPackets(bool send) { m_sendPackets = send; }

private:
    // Takes the model's new violations after each transfer, telling apart
    // the short pauses that follow an output report (see the top).
    void Sort()
    {
        const auto all = m_keyboard.violations();
        for (std::size_t i = m_violationsSeen; i < all.size(); ++i) {
            if (all[i].kind == ViolationKind::ShortPause && m_previousWasOutput)
                m_lateOutputs.push_back(all[i]);
            else
                m_violations.push_back(all[i]);
        }
        m_violationsSeen = all.size();
    }

    void Transferred(bool output)
    {
        Sort();
        m_previousWasOutput = output;
    }

    [[nodiscard]] bool Send(const UhidInterface& uhid, const uhid_event& event)
    {
        if (::write(uhid.fd, &event, sizeof event) != static_cast<ssize_t>(sizeof event)) {
            Say("write %u to interface %d: %s", event.type, uhid.simulated->number, std::strerror(errno));
            return false;
        }
        return true;
    }

    UhidInterface* Find(Role role)
    {
        auto it = std::find_if(m_interfaces.begin(), m_interfaces.end(), [role](const UhidInterface& u) { return u.role == role; });
        return it == m_interfaces.end() || it->fd < 0 ? nullptr : &*it;
    }

    // Byte 0 of a report that hidraw hands over whole; a kernel that strips
    // the id byte of unnumbered reports gets it put back.
    template<std::size_t Size>
    static std::optional<std::array<uint8_t, Size>> WholeReport(const uint8_t* data, std::size_t size)
    {
        std::array<uint8_t, Size> report {};
        if (size == Size)
            std::copy_n(data, Size, report.begin());
        else if (size == Size - 1)
            std::copy_n(data, Size - 1, report.begin() + 1);
        else
            return std::nullopt;
        return report;
    }

    void SetReport(const UhidInterface& uhid, const uhid_set_report_req& request)
    {
        uint16_t error = EIO;
        if (uhid.role == Role::Command && request.rtype == UHID_FEATURE_REPORT) {
            if (auto frame = WholeReport<kFrameSize>(request.data, request.size)) {
                if (m_keyboard.SetFeature(*frame))
                    error = 0;
                Transferred(false);
                m_lastCommand = (*frame)[1];
            } else {
                Say("feature report of %u bytes", request.size);
            }
        }
        uhid_event reply {};
        reply.type = UHID_SET_REPORT_REPLY;
        reply.u.set_report_reply.id = request.id;
        reply.u.set_report_reply.err = error;
        (void)Send(uhid, reply);
        ForwardEvents();
    }

    void GetReport(const UhidInterface& uhid, const uhid_get_report_req& request)
    {
        uhid_event reply {};
        reply.type = UHID_GET_REPORT_REPLY;
        reply.u.get_report_reply.id = request.id;
        reply.u.get_report_reply.err = EIO;
        const bool fromModel = uhid.role == Role::Command && request.rtype == UHID_FEATURE_REPORT && request.rnum == 0;
        std::array<uint8_t, kFrameSize> frame {};
        if (fromModel && m_keyboard.GetFeature(frame)) {
            reply.u.get_report_reply.err = 0;
            reply.u.get_report_reply.size = kFrameSize;
            std::copy(frame.begin(), frame.end(), reply.u.get_report_reply.data);
        }
        if (fromModel)
            Transferred(false);
        (void)Send(uhid, reply);
        if (fromModel)
            SendBulkPackets(uhid);
    }

    // A bulk read command's packets follow its reply, as the keyboard's own do.
    void SendBulkPackets(const UhidInterface& uhid)
    {
        const auto shape = ShapeOf(m_lastCommand);
        if (!shape || shape->direction != PacketDirection::In)
            return;
        for (std::size_t k = 0; k < shape->packetCount; ++k) {
            std::array<uint8_t, kPacketSize> packet {};
            const ReadStatus status = m_keyboard.ReadReport(packet, std::chrono::milliseconds(0));
            Transferred(false);
            if (status != ReadStatus::Ok || !m_sendPackets)
                continue;
            SendInput(uhid, std::span(packet).subspan(1)); // unnumbered: no id byte on the wire
        }
    }

    void Output(const UhidInterface& uhid, const uhid_output_req& request)
    {
        if (uhid.role != Role::Command || request.rtype != UHID_OUTPUT_REPORT)
            return;
        if (auto packet = WholeReport<kPacketSize>(request.data, request.size)) {
            (void)m_keyboard.WriteReport(*packet);
            Transferred(true);
        } else
            Say("output report of %u bytes", request.size);
        ForwardEvents();
    }

    // Acknowledgements and key events go out on the event interface.
    void ForwardEvents()
    {
        std::array<uint8_t, kEventSize> report {};
        while (m_keyboard.ReadEvent(report, std::chrono::milliseconds(0)) == ReadStatus::Ok) {
            if (const UhidInterface* event = Find(Role::Event))
                SendInput(*event, report);
        }
    }

    void SendInput(const UhidInterface& uhid, std::span<const uint8_t> bytes)
    {
        uhid_event input {};
        input.type = UHID_INPUT2;
        input.u.input2.size = static_cast<uint16_t>(bytes.size());
        std::copy(bytes.begin(), bytes.end(), input.u.input2.data);
        (void)Send(uhid, input);
    }

    SimulatedKeyboard m_keyboard;
    std::vector<UhidInterface> m_interfaces;
    uint8_t m_lastCommand = 0;
    std::size_t m_violationsSeen = 0;
    bool m_previousWasOutput = false;
    std::vector<Violation> m_violations;
    std::vector<Violation> m_lateOutputs;
    bool m_verbose = false;
    bool m_sendPackets = true;
};

int Run(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: uhid-keyboard IMAGE [--verbose] [--no-packets]\n");
        return 2;
    }
    bool verbose = false;
    bool sendPackets = true;
    for (int i = 2; i < argc; ++i) {
        const std::string option = argv[i];
        if (option == "--verbose") {
            verbose = true;
        } else if (option == "--no-packets") {
            sendPackets = false;
        } else {
            std::fprintf(stderr, "uhid-keyboard: unknown option %s\n", argv[i]);
            return 2;
        }
    }
    sigset_t signals;
    sigemptyset(&signals);
    for (int signal : {SIGUSR1, SIGUSR2, SIGHUP, SIGTERM, SIGINT})
        sigaddset(&signals, signal);
    sigprocmask(SIG_BLOCK, &signals, nullptr);
    const int signalFd = ::signalfd(-1, &signals, SFD_CLOEXEC);

    UhidKeyboard keyboard(argv[1]);
    keyboard.setVerbose(verbose);
    keyboard.setSendPackets(sendPackets);
    if (!keyboard.Plug())
        return 1;
    for (;;) {
        std::vector<pollfd> set = keyboard.PollSet();
        set.push_back({signalFd, POLLIN, 0});
        if (::poll(set.data(), set.size(), -1) < 0) {
            if (errno == EINTR)
                continue;
            Say("poll: %s", std::strerror(errno));
            return 1;
        }
        if (set.back().revents & POLLIN) {
            signalfd_siginfo info {};
            if (::read(signalFd, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
                if (info.ssi_signo == SIGUSR1) {
                    keyboard.Unplug();
                } else if (info.ssi_signo == SIGUSR2) {
                    if (!keyboard.Plug())
                        return 1;
                } else if (info.ssi_signo == SIGHUP) {
                    keyboard.PressKey(info.ssi_int);
                } else {
                    return keyboard.Finish();
                }
                continue; // the descriptors changed
            }
        }
        for (std::size_t i = 0; i + 1 < set.size(); ++i) {
            if (set[i].revents & POLLIN)
                keyboard.Receive(i);
        }
    }
}

} // namespace
} // namespace varkel

int main(int argc, char** argv)
{
    return varkel::Run(argc, argv);
}
