#include "device/Commands.h"
#include "device/ConfigTransfer.h"
#include "device/Pause.h"

#include "DeviceTestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <ostream>
#include <numeric>
#include <string>
#include <vector>

using namespace varkel;
using namespace varkel::test;

// The keyboard's pauses, checked against the keyboard's own protocol: every
// expected line below is written out from the command table (what follows
// each frame, with its pauses in milliseconds) and from the read sequences,
// not from the code's command shapes. A step is "frame <code>", "reply",
// "in" (an input report read), "out" (an output report written) or
// "pause <ms>"; the pauses are watched, not timed, so a pause that is too
// long, too short, missing or in the wrong place all show.

namespace {

// Notes every transfer that reaches the keyboard, in order, beside the pauses.
class TraceChannel final : public CommandChannel {
public:
    TraceChannel(CommandChannel& inner, std::vector<std::string>& steps) : m_inner(inner), m_steps(steps) { }

    bool SetFeature(std::span<const uint8_t, kFrameSize> frame) override
    {
        char text[16];
        std::snprintf(text, sizeof text, "frame %02x", frame[1]);
        m_steps.emplace_back(text);
        return m_inner.SetFeature(frame);
    }
    bool GetFeature(std::span<uint8_t, kFrameSize> reply) override
    {
        m_steps.emplace_back("reply");
        return m_inner.GetFeature(reply);
    }
    bool WriteReport(std::span<const uint8_t, kPacketSize> packet) override
    {
        m_steps.emplace_back("out");
        return m_inner.WriteReport(packet);
    }
    ReadStatus ReadReport(std::span<uint8_t, kPacketSize> packet, std::chrono::milliseconds timeout) override
    {
        m_steps.emplace_back("in");
        return m_inner.ReadReport(packet, timeout);
    }
    // The host's own queue: nothing goes to the keyboard.
    std::size_t DiscardQueuedReports() override { return m_inner.DiscardQueuedReports(); }

private:
    CommandChannel& m_inner;
    std::vector<std::string>& m_steps;
};

std::string Joined(const std::vector<std::string>& steps)
{
    std::string text;
    for (const auto& step : steps)
        text += (text.empty() ? "" : " | ") + step;
    return text;
}

// "in x8" stands for eight "in" steps.
std::string Repeat(const std::string& step, int times)
{
    std::string text;
    for (int i = 0; i < times; ++i)
        text += (i == 0 ? "" : " | ") + step;
    return text;
}

class ProtocolPauses : public testing::Test {
protected:
    void SetUp() override { link.startReader(); }

    // Runs `run` and returns its steps with the pauses between them.
    std::string Steps(const std::function<void(CommandChannel&)>& run)
    {
        std::vector<std::string> steps;
        TraceChannel trace(link.channel(), steps);
        std::vector<long> pauses;
        {
            PauseWatch watch([&](std::chrono::milliseconds pause) {
                steps.push_back("pause " + std::to_string(pause.count()));
                m_pauseTotal += pause.count();
            });
            run(trace);
        }
        return Joined(steps);
    }

    SimulatedLink link;
    long m_pauseTotal = 0;
};

struct CommandCase {
    const char* name;
    std::function<void(CommandChannel&, DeviceConfig&)> run;
    std::string steps;
};

// Failures name the case rather than dumping its bytes.
inline void PrintTo(const CommandCase& c, std::ostream* out) { *out << c.name; }

// Part of the command table, one row per command.
const std::vector<CommandCase>& CommandCases()
{
    static const std::vector<CommandCase> cases = {
        {"ReadVersion", [](CommandChannel& c, DeviceConfig&) { VersionRecord v; (void)ReadVersion(c, v); },
         "frame 80 | pause 10 | reply | pause 10"},
        {"ReadReportRate", [](CommandChannel& c, DeviceConfig& d) { (void)ReadReportRate(c, d); },
         "frame 81 | pause 10 | reply | pause 10"},
        {"WriteReportRate", [](CommandChannel& c, DeviceConfig& d) { (void)WriteReportRate(c, d); }, "frame 01 | pause 10"},
        {"ReadResponseTime", [](CommandChannel& c, DeviceConfig& d) { (void)ReadResponseTime(c, d); },
         "frame 84 | pause 10 | reply | pause 10"},
        {"WriteResponseTime", [](CommandChannel& c, DeviceConfig& d) { (void)WriteResponseTime(c, d); },
         "frame 04 | pause 10"},
        {"ReadLighting", [](CommandChannel& c, DeviceConfig& d) { (void)ReadLighting(c, d); },
         "frame 88 | pause 10 | reply"},
        {"WriteLightingOpening",
         [](CommandChannel& c, DeviceConfig& d) { (void)WriteLighting(c, d, LightingPhase::Opening); }, "frame 08 | pause 10"},
        {"WriteLightingClosing",
         [](CommandChannel& c, DeviceConfig& d) { (void)WriteLighting(c, d, LightingPhase::Closing); }, "frame 08 | pause 10"},
        {"ReadGameMode", [](CommandChannel& c, DeviceConfig& d) { (void)ReadGameMode(c, d); }, "frame 89 | pause 5 | reply"},
        {"WriteGameMode", [](CommandChannel& c, DeviceConfig& d) { (void)WriteGameMode(c, d); }, "frame 09 | pause 20"},
        {"WriteFixedGameMode", [](CommandChannel& c, DeviceConfig&) { (void)WriteFixedGameMode(c); }, "frame 09 | pause 20"},
        {"ReadKeyMap", [](CommandChannel& c, DeviceConfig& d) { (void)ReadKeyMap(c, d); },
         "frame 8d | reply | " + Repeat("in", 8)},
        {"WriteKeyMap", [](CommandChannel& c, DeviceConfig& d) { (void)WriteKeyMap(c, d); },
         "frame 0d | pause 50 | " + Repeat("out", 8) + " | pause 60"},
        {"ReadKeyEnableBits", [](CommandChannel& c, DeviceConfig& d) { (void)ReadKeyEnableBits(c, d); },
         "frame 8e | reply | in"},
        {"WriteKeyEnableBits", [](CommandChannel& c, DeviceConfig& d) { (void)WriteKeyEnableBits(c, d); },
         "frame 0e | pause 10 | out"},
        {"ReadMacroSlot", [](CommandChannel& c, DeviceConfig& d) { (void)ReadMacroSlot(c, d, 4); },
         "frame 91 | reply | in | in | in"},
        {"WriteMacroSlot", [](CommandChannel& c, DeviceConfig& d) { (void)WriteMacroSlot(c, d, 4); },
         "frame 11 | pause 1 | out | pause 0 | out | pause 0 | out"},
        {"FactoryReset", [](CommandChannel& c, DeviceConfig&) { (void)FactoryReset(c); },
         "frame 13 | pause 300 | frame 09 | pause 20 | pause 300 | frame 09 | pause 20 | pause 300"},
    };
    return cases;
}

class CommandPauses : public ProtocolPauses, public testing::WithParamInterface<CommandCase> {};

} // namespace

TEST_P(CommandPauses, KeepTheKeyboardsPausesExactly)
{
    const CommandCase& c = GetParam();
    link.knownToHold(DistinctiveImage(40));
    EXPECT_EQ(Steps([&](CommandChannel& channel) { c.run(channel, link.working); }), c.steps);
    EXPECT_NO_VIOLATIONS(link.keyboard);
}

INSTANTIATE_TEST_SUITE_P(Protocol, CommandPauses, testing::ValuesIn(CommandCases()),
                         [](const testing::TestParamInfo<CommandCase>& info) { return std::string(info.param.name); });

// Read-all: the fixed game-mode frame, 10 ms, then the reads; 85 ms of pauses.
TEST_F(ProtocolPauses, ReadAllKeepsItsPausesAndTheirSum)
{
    std::string macros;
    for (int m = 0; m < 32; ++m)
        macros += " | frame 91 | reply | in | in | in";
    const std::string expected = "frame 09 | pause 20 | pause 10 | frame 88 | pause 10 | reply | frame 89 | pause 5 | reply"
                                 " | frame 81 | pause 10 | reply | pause 10 | frame 84 | pause 10 | reply | pause 10"
                                 " | frame 8d | reply | " + Repeat("in", 8) + " | frame 8e | reply | in" + macros;
    EXPECT_EQ(Steps([&](CommandChannel& channel) { (void)link.transfer.ReadAll(channel); }), expected);
    EXPECT_EQ(m_pauseTotal, 85);
    EXPECT_NO_VIOLATIONS(link.keyboard);
}

// The start-up read: the version first, a yield after every macro slot; 95 ms.
TEST_F(ProtocolPauses, StartupReadKeepsItsPausesAndTheirSum)
{
    std::string macros;
    for (int m = 0; m < 32; ++m)
        macros += " | frame 91 | reply | in | in | in | pause 0";
    const std::string expected = "frame 09 | pause 20 | frame 80 | pause 10 | reply | pause 10"
                                 " | frame 88 | pause 10 | reply | frame 89 | pause 5 | reply"
                                 " | frame 81 | pause 10 | reply | pause 10 | frame 84 | pause 10 | reply | pause 10"
                                 " | frame 8d | reply | " + Repeat("in", 8) + " | frame 8e | reply | in" + macros;
    EXPECT_EQ(Steps([&](CommandChannel& channel) { (void)link.transfer.StartupRead(channel, {}); }), expected);
    EXPECT_EQ(m_pauseTotal, 95);
    EXPECT_NO_VIOLATIONS(link.keyboard);
}

// Only the direction changed: the opening frame and its 10 ms, 10 ms more
// before the acknowledgement is first tested, then the closing frame.
TEST_F(ProtocolPauses, WriteBackWaitsBeforeItsFirstAcknowledgementTest)
{
    link.knownToHold(DistinctiveImage(41));
    link.working.setLightDirection(1);
    EXPECT_EQ(Steps([&](CommandChannel& channel) { ASSERT_TRUE(link.transfer.WriteBack(channel)); }),
              "frame 08 | pause 10 | pause 10 | frame 08 | pause 10");
    EXPECT_NO_VIOLATIONS(link.keyboard);
}
