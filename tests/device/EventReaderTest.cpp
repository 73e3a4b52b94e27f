#include "device/EventReader.h"

#include "device/Commands.h"
#include "device/Pause.h"

#include "DeviceTestSupport.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>

using namespace varkel;
using namespace varkel::test;
using namespace std::chrono_literals;

namespace {

// Collects the key events the reader hands on, without ever blocking it.
class KeyEvents {
public:
    EventReader::KeyEventHandler handler()
    {
        return [this](uint8_t id) {
            {
                std::lock_guard lock(m_lock);
                m_ids.push_back(id);
            }
            m_arrived.notify_all();
        };
    }

    // Waits (for a long while at most) until `count` events have arrived.
    std::vector<uint8_t> waitFor(std::size_t count)
    {
        std::unique_lock lock(m_lock);
        m_arrived.wait_for(lock, 10s, [&] { return m_ids.size() >= count; });
        return m_ids;
    }

    std::vector<uint8_t> received()
    {
        std::lock_guard lock(m_lock);
        return m_ids;
    }

private:
    std::mutex m_lock;
    std::condition_variable m_arrived;
    std::vector<uint8_t> m_ids;
};

bool WaitForFlag(const std::atomic<bool>& flag)
{
    for (int i = 0; i < 10000 && !flag.load(); ++i)
        Pause(1ms);
    return flag.load();
}

void MakePcActionKey(SimulatedKeyboard& keyboard, int slot, uint8_t id)
{
    DeviceConfig memory = keyboard.memory();
    const uint8_t entry[] = {0x0A, 0x00, id, 0x00};
    std::ranges::copy(entry, memory.keyMapEntry(slot).begin());
    keyboard.setMemory(memory);
}

} // namespace

TEST(EventReader, AcknowledgementSetsTheFlagAndKeyEventsGoToTheHandler)
{
    TempDir dir;
    SimulatedKeyboard keyboard;
    WireLog log(dir / "wire.log");
    LoggedEventChannel events(keyboard, log);
    std::atomic<bool> ackFlag {false};
    KeyEvents keys;
    MakePcActionKey(keyboard, 30, 0x41);

    EventReader reader(events, ackFlag, keys.handler());
    ASSERT_TRUE(reader.start());
    EXPECT_FALSE(reader.start()); // one reader at a time

    DeviceConfig config;
    ASSERT_TRUE(WriteReportRate(keyboard, config));
    ASSERT_TRUE(WaitForFlag(ackFlag));

    ackFlag.store(false);
    ASSERT_TRUE(keyboard.PressKey(30));
    EXPECT_EQ(keys.waitFor(1), std::vector<uint8_t> {0x41});
    reader.stop();
    EXPECT_FALSE(ackFlag.load()); // a key event is no acknowledgement
    EXPECT_EQ(keys.received(), std::vector<uint8_t> {0x41}); // and an acknowledgement no key event

    const auto wire = ReadWireLog(dir / "wire.log");
    ASSERT_EQ(wire.size(), 2u);
    EXPECT_EQ(wire[0].kind, "event-in");
    EXPECT_EQ(wire[0].bytes, Bytes("04 04 00 00"));
    EXPECT_EQ(wire[1].bytes, Bytes("04 01 41 00"));
}

TEST(EventReader, StopsWhileNothingArrives)
{
    SimulatedKeyboard keyboard;
    std::atomic<bool> ackFlag {false};
    EventReader reader(keyboard, ackFlag, {});
    ASSERT_TRUE(reader.start());
    EXPECT_TRUE(reader.running());
    reader.stop();
    EXPECT_FALSE(reader.running());
    // It can be started again, as after the keyboard came back.
    EXPECT_TRUE(reader.start());
}

TEST(EventReader, FailingReadsKeepItGoingUntilItIsStopped)
{
    SimulatedKeyboard keyboard;
    std::atomic<bool> ackFlag {false};
    KeyEvents keys;
    MakePcActionKey(keyboard, 30, 0x52);
    EventReader reader(keyboard, ackFlag, keys.handler());

    keyboard.Disconnect();
    ASSERT_TRUE(reader.start());
    Pause(50ms); // the reader meets the unplugged keyboard
    keyboard.Reconnect();
    ASSERT_TRUE(keyboard.PressKey(30));
    EXPECT_EQ(keys.waitFor(1), std::vector<uint8_t> {0x52});
    reader.stop();
}

namespace {

// An event channel whose read waits for ever unless it is interrupted: a
// reader can only end through Interrupt(), never by a wait running out.
class EndlessEventChannel final : public EventChannel {
public:
    ReadStatus ReadEvent(std::span<uint8_t, kEventSize>, std::chrono::milliseconds) override
    {
        std::unique_lock lock(m_lock);
        ++m_reads;
        m_changed.notify_all();
        m_changed.wait(lock, [this] { return m_interrupted; });
        m_interrupted = false;
        return ReadStatus::Timeout;
    }
    void Interrupt() override
    {
        {
            std::lock_guard lock(m_lock);
            m_interrupted = true;
        }
        m_changed.notify_all();
    }
    void waitForRead()
    {
        std::unique_lock lock(m_lock);
        m_changed.wait(lock, [this] { return m_reads > 0; });
    }

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    int m_reads = 0;
    bool m_interrupted = false;
};

} // namespace

// Stopping does not wait out the read under way: the channel is told to end it.
TEST(EventReader, StopInterruptsTheReadItWaitsIn)
{
    EndlessEventChannel channel;
    std::atomic<bool> ackFlag {false};
    EventReader reader(channel, ackFlag, {});
    ASSERT_TRUE(reader.start());
    channel.waitForRead();
    reader.stop();
    EXPECT_FALSE(reader.running());
}

// The simulated keyboard ends a waiting read on Interrupt(), and one asked for
// before the read ends the next read; events are not lost by it.
TEST(EventReader, SimulatedKeyboardEndsAnInterruptedReadWithoutLosingEvents)
{
    SimulatedKeyboard keyboard;
    EventReport report {};
    keyboard.Interrupt();
    EXPECT_EQ(keyboard.ReadEvent(report, 1h), ReadStatus::Timeout);

    ReadStatus status = ReadStatus::Ok;
    std::thread waiting([&] { status = keyboard.ReadEvent(report, 1h); });
    Pause(20ms);
    keyboard.Interrupt();
    waiting.join();
    EXPECT_EQ(status, ReadStatus::Timeout);

    MakePcActionKey(keyboard, 10, 0x41);
    ASSERT_TRUE(keyboard.PressKey(10));
    ASSERT_EQ(keyboard.ReadEvent(report, 1s), ReadStatus::Ok);
    EXPECT_EQ(report[2], 0x41);
}
