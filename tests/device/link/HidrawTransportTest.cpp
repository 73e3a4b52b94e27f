#include "device/HidrawTransport.h"

#include "device/CommandFrame.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <thread>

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

} // namespace
} // namespace varkel
