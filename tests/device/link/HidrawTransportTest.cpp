#include "device/HidrawTransport.h"

#include "device/CommandFrame.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <limits>
#include <deque>
#include <thread>
#include <vector>

#include <unistd.h>

namespace varkel {
namespace {

using namespace std::chrono_literals;

// The event channel reads whatever node it is given; a pipe stands in for
// the hidraw node, one report per write, as hidraw delivers them.
class EventNode : public testing::Test {
protected:
    void SetUp() override
    {
        int ends[2];
        ASSERT_EQ(::pipe(ends), 0);
        m_channel = std::make_unique<HidEventChannel>(ends[0]);
        m_writer = ends[1];
    }
    void TearDown() override
    {
        m_channel.reset();
        if (m_writer >= 0)
            ::close(m_writer);
    }
    void Send(std::array<uint8_t, 4> report) { ASSERT_EQ(::write(m_writer, report.data(), report.size()), 4); }
    void Unplug()
    {
        ::close(m_writer);
        m_writer = -1;
    }

    std::unique_ptr<HidEventChannel> m_channel;
    int m_writer = -1;
};

TEST_F(EventNode, DeliversTheEventReportsOfTheNode)
{
    Send({0x04, 0x04, 0x00, 0x00});
    EventReport report {};
    ASSERT_EQ(m_channel->ReadEvent(report, 1s), ReadStatus::Ok);
    EXPECT_EQ(report, (EventReport {0x04, 0x04, 0x00, 0x00}));
    EXPECT_EQ(m_channel->ReadEvent(report, 0ms), ReadStatus::Timeout);
}

// A reader told to stop does not wait out its bound: the wait ends at once,
// and an interrupt asked for before the read ends the next read.
TEST_F(EventNode, InterruptEndsTheWaitingRead)
{
    EventReport report {};
    m_channel->Interrupt();
    EXPECT_EQ(m_channel->ReadEvent(report, 1h), ReadStatus::Timeout);

    ReadStatus status = ReadStatus::Ok;
    std::thread waiting([&] { status = m_channel->ReadEvent(report, 1h); });
    std::this_thread::sleep_for(20ms);
    m_channel->Interrupt();
    waiting.join();
    EXPECT_EQ(status, ReadStatus::Timeout);

    // Reports that came meanwhile are still there.
    Send({0x04, 0x01, 0x41, 0x00});
    ASSERT_EQ(m_channel->ReadEvent(report, 1s), ReadStatus::Ok);
    EXPECT_EQ(report[2], 0x41);
}

TEST_F(EventNode, ANodeThatIsGoneFailsTheRead)
{
    Unplug();
    EventReport report {};
    EXPECT_EQ(m_channel->ReadEvent(report, 1h), ReadStatus::Failed);
}

// The command channel's read over hidapi, with hid_read_timeout replaced by
// a script of what it returns: bytes delivered, 0 for a read that ran out of
// time, -1 for a failure.
struct ScriptedRead {
    std::vector<uint8_t> bytes; // delivered when result > 0 (the first `result` of them)
    int result = 0;
};

class CommandRead : public testing::Test {
protected:
    HidCommandChannel Channel(ReportNumbering numbering)
    {
        return HidCommandChannel(HidDeviceHandle {}, numbering, [this](hid_device_*, std::span<uint8_t> buffer, int timeoutMs) {
            m_timeouts.push_back(timeoutMs);
            if (m_script.empty())
                return 0;
            const ScriptedRead next = m_script.front();
            m_script.pop_front();
            if (next.result > 0)
                std::copy_n(next.bytes.begin(), std::min<std::size_t>(next.bytes.size(), buffer.size()), buffer.begin());
            return next.result;
        });
    }

    static std::vector<uint8_t> Data(std::size_t count, uint8_t first)
    {
        std::vector<uint8_t> bytes(count);
        for (std::size_t i = 0; i < count; ++i)
            bytes[i] = static_cast<uint8_t>(first + i);
        return bytes;
    }

    std::deque<ScriptedRead> m_script;
    std::vector<int> m_timeouts;
};

// A whole report of an unnumbered interface comes without its id byte: the
// packet gets byte 0 = 0 back in front of the 64 data bytes.
TEST_F(CommandRead, AWholeReportBecomesThePacket)
{
    m_script.push_back({Data(64, 1), 64});
    auto channel = Channel(ReportNumbering::Unnumbered);
    DataPacket packet {};
    ASSERT_EQ(channel.ReadReport(packet, 200ms), ReadStatus::Ok);
    EXPECT_EQ(packet[0], 0);
    EXPECT_EQ(packet[1], 1);
    EXPECT_EQ(packet[64], 64);
    EXPECT_EQ(m_timeouts, (std::vector<int> {200}));
}

// What did not arrive never reaches the caller as the keyboard's data: a read
// that ran out of time, a short report and a failed read all leave the packet
// as it was, and none of them counts as a packet.
TEST_F(CommandRead, NothingThatFallsShortOfAWholeReportIsAPacket)
{
    struct Case {
        const char* what;
        ReportNumbering numbering;
        ScriptedRead read;
        ReadStatus status;
    };
    const Case cases[] = {
        {"timed out", ReportNumbering::Unnumbered, {{}, 0}, ReadStatus::Timeout},
        {"failed", ReportNumbering::Unnumbered, {{}, -1}, ReadStatus::Failed},
        {"one byte", ReportNumbering::Unnumbered, {Data(1, 7), 1}, ReadStatus::Failed},
        {"63 of 64 bytes", ReportNumbering::Unnumbered, {Data(63, 7), 63}, ReadStatus::Failed},
        {"64 of 65 bytes, numbered", ReportNumbering::Numbered, {Data(64, 0), 64}, ReadStatus::Failed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_script = {c.read};
        auto channel = Channel(c.numbering);
        DataPacket packet;
        packet.fill(0xEE);
        EXPECT_EQ(channel.ReadReport(packet, 200ms), c.status);
        EXPECT_EQ(packet, [] {
            DataPacket untouched;
            untouched.fill(0xEE);
            return untouched;
        }());
    }
}

TEST_F(CommandRead, TheShortReportIsNamedInTheLastError)
{
    m_script.push_back({Data(10, 1), 10});
    auto channel = Channel(ReportNumbering::Unnumbered);
    DataPacket packet {};
    ASSERT_EQ(channel.ReadReport(packet, 200ms), ReadStatus::Failed);
    EXPECT_EQ(channel.lastError(), "a report of 10 bytes, not 64");
}

// hidapi takes the wait as an int, where -1 would wait for ever.
TEST_F(CommandRead, TheWaitIsPassedOnWithinHidapisRange)
{
    auto channel = Channel(ReportNumbering::Unnumbered);
    DataPacket packet {};
    (void)channel.ReadReport(packet, 0ms);
    (void)channel.ReadReport(packet, -5ms);
    (void)channel.ReadReport(packet, std::chrono::milliseconds(std::numeric_limits<int64_t>::max()));
    EXPECT_EQ(m_timeouts, (std::vector<int> {0, 0, std::numeric_limits<int>::max()}));
}

// Dropping what is queued takes reports until a read that waits no time
// comes back empty.
TEST_F(CommandRead, DiscardTakesWhatIsQueuedWithoutWaiting)
{
    m_script = {{Data(64, 1), 64}, {Data(64, 1), 64}, {{}, 0}, {Data(64, 1), 64}};
    auto channel = Channel(ReportNumbering::Unnumbered);
    EXPECT_EQ(channel.DiscardQueuedReports(), 2u);
    EXPECT_EQ(m_timeouts, (std::vector<int> {0, 0, 0}));
}

} // namespace
} // namespace varkel
