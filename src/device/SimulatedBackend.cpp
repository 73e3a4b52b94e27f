/*
 * Presents the simulated keyboard to the device link as a DeviceBackend and a hot-plug source.
 * Enumerate lists the three fixed interfaces while the keyboard is connected, each tagged with an
 * instance string built from a generation counter that every keyboard plug and unplug bumps. A
 * listing from an earlier generation is no longer Current and cannot be opened, and the
 * CommandPort and EventPort handed out by the open calls compare their saved generation on each
 * read or write, so they stay dead once the generation moves. Hot-plug notices reach the
 * registered handler under a mutex.
 */
#include "device/SimulatedBackend.h"

#include "device/SimulatedKeyboard.h"

#include <string>

namespace varkel {

namespace {

// The report descriptors of the keyboard's interfaces as the simulation
// presents them: a boot keyboard (interface 0); keyboard, consumer and system
// control and the vendor event collection of report id 4 (interface 2); the
// unnumbered vendor command interface with the 8-byte feature report and the
// 64-byte packets (interface 3).
constexpr uint8_t kBootKeyboardDescriptor[] = {
    0x05, 0x01, 0x09, 0x06, 0xA1, 0x01, 0x05, 0x07, 0x19, 0xE0, 0x29, 0xE7, 0x15, 0x00, 0x25, 0x01,
    0x75, 0x01, 0x95, 0x08, 0x81, 0x02, 0x95, 0x01, 0x75, 0x08, 0x81, 0x01, 0x95, 0x06, 0x75, 0x08,
    0x15, 0x00, 0x26, 0xFF, 0x00, 0x05, 0x07, 0x19, 0x00, 0x2A, 0xFF, 0x00, 0x81, 0x00, 0xC0,
};

constexpr uint8_t kEventInterfaceDescriptor[] = {
    0x05, 0x01, 0x09, 0x06, 0xA1, 0x01, 0x85, 0x01, 0x05, 0x07, 0x19, 0xE0, 0x29, 0xE7, 0x15, 0x00,
    0x25, 0x01, 0x75, 0x01, 0x95, 0x08, 0x81, 0x02, 0x19, 0x00, 0x29, 0x77, 0x95, 0x78, 0x81, 0x02,
    0xC0,
    0x05, 0x0C, 0x09, 0x01, 0xA1, 0x01, 0x85, 0x02, 0x19, 0x00, 0x2A, 0x3C, 0x02, 0x15, 0x00, 0x26,
    0x3C, 0x02, 0x75, 0x10, 0x95, 0x01, 0x81, 0x00, 0xC0,
    0x05, 0x01, 0x09, 0x80, 0xA1, 0x01, 0x85, 0x03, 0x19, 0x81, 0x29, 0x83, 0x15, 0x00, 0x25, 0x01,
    0x75, 0x01, 0x95, 0x03, 0x81, 0x02, 0x95, 0x05, 0x81, 0x01, 0xC0,
    0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01, 0x85, 0x04, 0x15, 0x00, 0x26, 0xFF, 0x00, 0x75, 0x08,
    0x95, 0x03, 0x09, 0x02, 0x81, 0x02, 0xC0,
};

constexpr uint8_t kCommandInterfaceDescriptor[] = {
    0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01, 0x15, 0x00, 0x26, 0xFF, 0x00, 0x75, 0x08,
    0x95, 0x08, 0x09, 0x02, 0xB1, 0x02, 0x95, 0x40, 0x09, 0x03, 0x81, 0x02,
    0x95, 0x40, 0x09, 0x04, 0x91, 0x02, 0xC0,
};

// The command entry takes its number from kCommandInterfaceNumber, the one value
// OpenCommandChannel accepts.
const SimulatedInterface kInterfaces[] = {
    {"sim:qd627/input0", 0, kBootKeyboardDescriptor},
    {"sim:qd627/input2", 2, kEventInterfaceDescriptor},
    {"sim:qd627/input3", kCommandInterfaceNumber, kCommandInterfaceDescriptor},
};

// Generation 2 gives "sim-2"; Current compares this string to find listings from an earlier
// plug-in.
std::string Instance(int generation) { return "sim-" + std::to_string(generation); }

} // namespace

std::span<const SimulatedInterface> SimulatedKeyboardInterfaces()
{
    return kInterfaces;
}

// A channel of one plug-in: dead once the keyboard was unplugged.
class SimulatedDeviceBackend::CommandPort final : public CommandChannel {
public:
    // The generation is read once at open; the counter only ever grows, so alive() never turns
    // true again once it is false.
    CommandPort(SimulatedKeyboard& keyboard, std::shared_ptr<std::atomic<int>> generation)
        : m_keyboard(keyboard), m_generation(std::move(generation)), m_mine(m_generation->load()) { }

    // A dead port never reaches the keyboard: transfers return false, reads Failed and the discard
    // count 0.
    bool SetFeature(std::span<const uint8_t, kFrameSize> frame) override { return alive() && m_keyboard.SetFeature(frame); }
    bool GetFeature(std::span<uint8_t, kFrameSize> reply) override { return alive() && m_keyboard.GetFeature(reply); }
    bool WriteReport(std::span<const uint8_t, kPacketSize> packet) override { return alive() && m_keyboard.WriteReport(packet); }
    ReadStatus ReadReport(std::span<uint8_t, kPacketSize> packet, std::chrono::milliseconds timeout) override
    {
        return alive() ? m_keyboard.ReadReport(packet, timeout) : ReadStatus::Failed;
    }
    std::size_t DiscardQueuedReports() override { return alive() ? m_keyboard.DiscardQueuedReports() : 0; }

private:
    bool alive() const { return m_generation->load() == m_mine; }

    SimulatedKeyboard& m_keyboard;
    std::shared_ptr<std::atomic<int>> m_generation;
    int m_mine;
};

class SimulatedDeviceBackend::EventPort final : public EventChannel {
public:
    EventPort(SimulatedKeyboard& keyboard, std::shared_ptr<std::atomic<int>> generation)
        : m_keyboard(keyboard), m_generation(std::move(generation)), m_mine(m_generation->load()) { }

    ReadStatus ReadEvent(std::span<uint8_t, kEventSize> report, std::chrono::milliseconds timeout) override
    {
        if (m_generation->load() != m_mine)
            return ReadStatus::Failed;
        return m_keyboard.ReadEvent(report, timeout);
    }
    // Unlike ReadEvent, Interrupt skips the generation check and always sets the keyboard's
    // interrupt flag.
    void Interrupt() override { m_keyboard.Interrupt(); }

private:
    SimulatedKeyboard& m_keyboard;
    std::shared_ptr<std::atomic<int>> m_generation;
    int m_mine;
};

// The counter starts at 1; an Unplugged start disconnects the keyboard without moving the
// generation or sending a notice.
SimulatedDeviceBackend::SimulatedDeviceBackend(SimulatedKeyboard& keyboard, KeyboardPresence presence)
    : m_keyboard(keyboard)
    , m_generation(std::make_shared<std::atomic<int>>(1))
{
    if (presence == KeyboardPresence::Unplugged)
        m_keyboard.Disconnect();
}

SimulatedDeviceBackend::~SimulatedDeviceBackend() = default;

std::vector<HidInterfaceInfo> SimulatedDeviceBackend::Enumerate()
{
    std::vector<HidInterfaceInfo> interfaces;
    const int generation = m_generation->load();
    // A keyboard that vanished by itself (an injected fault) is not listed either.
    if (!m_keyboard.connected())
        return interfaces;
    for (const auto& simulated : kInterfaces) {
        // Every listing copies the descriptor bytes and stamps the generation read at the start of
        // the call.
        interfaces.push_back({simulated.path, Instance(generation), kKeyboardVendorId, kKeyboardProductId, simulated.number,
                              std::vector<uint8_t>(simulated.descriptor.begin(), simulated.descriptor.end())});
    }
    return interfaces;
}

bool SimulatedDeviceBackend::Current(const HidInterfaceInfo& info) const
{
    // Both tests matter: a listing of the current generation is still refused while the keyboard
    // is disconnected, as after an injected fault, which leaves the generation alone.
    return m_keyboard.connected() && info.instance == Instance(m_generation->load());
}

OpenResult<CommandChannel> SimulatedDeviceBackend::OpenCommandChannel(const HidInterfaceInfo& info)
{
    // A stale listing or any interface but the command one yields NotFound with the path in the
    // message.
    if (!Current(info) || info.interfaceNumber != kCommandInterfaceNumber)
        return OpenResult<CommandChannel>::Failure(OpenError::NotFound, "no such simulated interface: " + info.path);
    return OpenResult<CommandChannel>::Opened(std::make_unique<CommandPort>(m_keyboard, m_generation));
}

OpenResult<EventChannel> SimulatedDeviceBackend::OpenEventChannel(const HidInterfaceInfo& info)
{
    // Only an interface that IsKeyboardInterface accepts as the event interface can be opened.
    if (!Current(info) || !IsKeyboardInterface(info, KeyboardInterface::Event))
        return OpenResult<EventChannel>::Failure(OpenError::NotFound, "no such simulated interface: " + info.path);
    return OpenResult<EventChannel>::Opened(std::make_unique<EventPort>(m_keyboard, m_generation));
}

void SimulatedDeviceBackend::SetChangeHandler(Handler handler)
{
    std::lock_guard lock(m_handlerLock);
    m_handler = std::move(handler);
}

// The handler runs with m_handlerLock held, so it must not call SetChangeHandler or a plug method
// of this backend, which would lock the mutex again.
void SimulatedDeviceBackend::Report(DeviceChange change)
{
    std::lock_guard lock(m_handlerLock);
    if (m_handler)
        m_handler(change);
}

void SimulatedDeviceBackend::PlugKeyboard()
{
    // Bumping before Reconnect keeps ports and listings from before the unplug dead after this
    // plug-in.
    ++*m_generation;
    m_keyboard.Reconnect();
    Report(DeviceChange::Arrival);
}

void SimulatedDeviceBackend::UnplugKeyboard()
{
    // Channels of this plug-in die with it.
    ++*m_generation;
    m_keyboard.Disconnect();
    // Removal is sent after the disconnect, so a handler that enumerates finds nothing.
    Report(DeviceChange::Removal);
}

// Other devices only produce notices; the generation and the listing stay as they are.
void SimulatedDeviceBackend::PlugOtherDevice() { Report(DeviceChange::Arrival); }

void SimulatedDeviceBackend::UnplugOtherDevice() { Report(DeviceChange::Removal); }

bool SimulatedDeviceBackend::keyboardPlugged() const { return m_keyboard.connected(); }

} // namespace varkel
