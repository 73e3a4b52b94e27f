#pragma once

#include "Descriptors.h"

#include "device/CommandFrame.h"
#include "device/DeviceBackend.h"

#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>

namespace varkel::test {

// What the test and the reader thread share about the scripted event channel.
struct EventScript {
    std::mutex lock;
    std::condition_variable changed;
    std::deque<EventReport> reports; // handed out one per read
    // Held: a read ends only when a report is queued or the test lets one
    // wait run out. Not held: a wait runs out after its timeout.
    bool held = false;
    int waitsToExpire = 0;
    int reads = 0;       // reads begun
    int interrupts = 0;  // Interrupt() calls; they do not end a held read
    bool inRead = false;
    bool closedDuringRead = false;

    void Queue(const EventReport& report)
    {
        std::lock_guard guard(lock);
        reports.push_back(report);
        changed.notify_all();
    }
    void ExpireOneWait()
    {
        std::lock_guard guard(lock);
        ++waitsToExpire;
        changed.notify_all();
    }
};

class ScriptedEventChannel final : public EventChannel {
public:
    explicit ScriptedEventChannel(std::shared_ptr<EventScript> script) : m_script(std::move(script)) { }
    ~ScriptedEventChannel() override
    {
        std::lock_guard guard(m_script->lock);
        if (m_script->inRead)
            m_script->closedDuringRead = true;
    }

    ReadStatus ReadEvent(std::span<uint8_t, kEventSize> report, std::chrono::milliseconds timeout) override
    {
        std::unique_lock guard(m_script->lock);
        ++m_script->reads;
        m_script->inRead = true;
        m_script->changed.notify_all();
        const auto ready = [this] { return !m_script->reports.empty() || m_script->waitsToExpire > 0; };
        if (m_script->held)
            m_script->changed.wait(guard, ready);
        else
            m_script->changed.wait_for(guard, timeout, ready);
        m_script->inRead = false;
        m_script->changed.notify_all();
        if (!m_script->reports.empty()) {
            std::copy(m_script->reports.front().begin(), m_script->reports.front().end(), report.begin());
            m_script->reports.pop_front();
            return ReadStatus::Ok;
        }
        if (m_script->waitsToExpire > 0)
            --m_script->waitsToExpire;
        return ReadStatus::Timeout;
    }

    // Counted only: a held read stays held, so that the tests see the link
    // wait for the read to end before it closes the channel.
    void Interrupt() override
    {
        std::lock_guard guard(m_script->lock);
        ++m_script->interrupts;
    }

private:
    std::shared_ptr<EventScript> m_script;
};

// A command interface whose every transfer fails at once, like a keyboard
// that stopped answering.
class SilentCommandChannel final : public CommandChannel {
public:
    bool SetFeature(std::span<const uint8_t, kFrameSize>) override { return false; }
    bool GetFeature(std::span<uint8_t, kFrameSize>) override { return false; }
    bool WriteReport(std::span<const uint8_t, kPacketSize>) override { return false; }
    ReadStatus ReadReport(std::span<uint8_t, kPacketSize>, std::chrono::milliseconds) override { return ReadStatus::Failed; }
    std::size_t DiscardQueuedReports() override { return 0; }
};

// The keyboard's interfaces as hidapi lists them, for one plug-in.
inline std::vector<HidInterfaceInfo> KeyboardInterfaces(const std::string& instance)
{
    const auto entry = [&](const char* path, int number, std::span<const uint8_t> descriptor) {
        return HidInterfaceInfo {path, instance, kKeyboardVendorId, kKeyboardProductId, number, {descriptor.begin(), descriptor.end()}};
    };
    return {
        entry("/dev/hidraw0", 0, kBootKeyboard),
        entry("/dev/hidraw2", 2, kMultiCollection),
        entry("/dev/hidraw2", 2, kMultiCollection),
        entry("/dev/hidraw3", 3, kCommandInterface),
    };
}

// A backend that lists what the test says and opens scripted channels; it
// never touches a device. Used on the test's thread only.
class FakeBackend final : public DeviceBackend {
public:
    std::vector<HidInterfaceInfo> interfaces;
    std::map<std::string, OpenError> refusals; // path -> why opening it fails
    std::shared_ptr<EventScript> script = std::make_shared<EventScript>();
    int commandOpens = 0;
    int eventOpens = 0;

    std::vector<HidInterfaceInfo> Enumerate() override { return interfaces; }

    OpenResult<CommandChannel> OpenCommandChannel(const HidInterfaceInfo& info) override
    {
        if (auto refused = refusals.find(info.path); refused != refusals.end())
            return OpenResult<CommandChannel>::Failure(refused->second, "Failed to open a device with path '" + info.path + "': Permission denied");
        ++commandOpens;
        return OpenResult<CommandChannel>::Opened(std::make_unique<SilentCommandChannel>());
    }

    OpenResult<EventChannel> OpenEventChannel(const HidInterfaceInfo& info) override
    {
        if (auto refused = refusals.find(info.path); refused != refusals.end())
            return OpenResult<EventChannel>::Failure(refused->second, "Failed to open a device with path '" + info.path + "': Permission denied");
        ++eventOpens;
        return OpenResult<EventChannel>::Opened(std::make_unique<ScriptedEventChannel>(script));
    }
};

} // namespace varkel::test
