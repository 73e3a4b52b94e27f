/*
 * Tests the wire log: a text file with one line per transfer, "<ms> <kind> <hex bytes>", written
 * by logging wrappers around the command and event channels and around the device backend. The
 * tests cover the line format, which transfers are logged and in what order, lines from two
 * threads staying whole, and times counted from the link opening. They also cover the paths the
 * log refuses to open (a missing folder, a FIFO with no reader, a device, a folder, a listed file)
 * and how it closes after a failed write, telling the failure handler once.
 */
#include "device/WireLog.h"

#include "device/Commands.h"
#include "device/Pause.h"
#include "device/SimulatedBackend.h"

#include "DeviceTestSupport.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <regex>
#include <sys/stat.h>
#include <unistd.h>
#include <thread>

using namespace varkel;
using namespace varkel::test;
using namespace std::chrono_literals;

namespace {

// Reads raw text lines, unlike ReadWireLog, so unparsed content such as an earlier line can be
// checked.
std::vector<std::string> Lines(const std::filesystem::path& path)
{
    std::vector<std::string> lines;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

} // namespace

TEST(WireLog, LineFormat)
{
    const auto frame = BuildFrame(CommandCode::ReadVersion);
    // Time in milliseconds, the kind name, then each byte as two lowercase hex digits separated by
    // spaces: nine pairs for a frame, four for an event.
    EXPECT_EQ(WireLog::FormatLine(12ms, WireLog::Kind::FeatureOut, frame), "12 feature-out 00 80 00 00 00 00 00 00 7f");
    const uint8_t event[] = {0x04, 0xAB, 0xCD, 0xEF};
    EXPECT_EQ(WireLog::FormatLine(0ms, WireLog::Kind::EventIn, event), "0 event-in 04 ab cd ef");
}

TEST(WireLog, LogsEveryTransferOfBothChannels)
{
    TempDir dir;
    const auto path = dir / "wire.log";
    // Existing content stays, so the log appends.
    std::ofstream(path) << "earlier line\n";

    SimulatedKeyboard keyboard;
    WireLog log(path);
    ASSERT_TRUE(log.isOpen());
    LoggedCommandChannel commands(keyboard, log);
    LoggedEventChannel events(keyboard, log);

    DeviceConfig config;
    ASSERT_TRUE(ReadKeyEnableBits(commands, config));
    ASSERT_TRUE(WriteKeyEnableBits(commands, config));
    EventReport ack;
    ASSERT_EQ(events.ReadEvent(ack, 0ms), ReadStatus::Ok);
    // A read that times out writes no line.
    EXPECT_EQ(events.ReadEvent(ack, 0ms), ReadStatus::Timeout); // not logged
    keyboard.Disconnect();
    // The frame is logged as it goes out; the reply that never came is not.
    EXPECT_FALSE(ReadGameMode(commands, config));

    // Eight lines: the earlier one, then the ReadKeyEnableBits frame, reply and 65-byte input
    // report, the WriteKeyEnableBits frame and output report, the acknowledgement, and the final
    // ReadGameMode frame.
    const auto lines = Lines(path);
    ASSERT_EQ(lines.size(), 8u);
    EXPECT_EQ(lines[0], "earlier line");
    const std::regex form(R"(^\d+ (feature-out|feature-in|report-out|report-in|event-in)( [0-9a-f]{2})+$)");
    const std::pair<const char*, std::size_t> expected[] = {
        {"feature-out", 9}, {"feature-in", 9}, {"report-in", 65}, {"feature-out", 9}, {"report-out", 65}, {"event-in", 4},
        {"feature-out", 9}};
    // Parsed entries are indexed like the raw lines, so transfer i sits at i + 1, after the
    // earlier line.
    const auto parsed = ReadWireLog(path);
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        EXPECT_TRUE(std::regex_match(lines[i + 1], form)) << lines[i + 1];
        EXPECT_EQ(parsed[i + 1].kind, expected[i].first);
        EXPECT_EQ(parsed[i + 1].bytes.size(), expected[i].second);
    }
    // The first transfer is the ReadKeyEnableBits frame exactly as sent; entry 6 is the
    // acknowledgement event.
    EXPECT_EQ(parsed[1].bytes, Bytes("00 8e 00 00 15 00 00 00 5c"));
    EXPECT_EQ(parsed[6].bytes, Bytes("04 04 00 00"));
}

namespace {

// The reader thread at its quickest: the keyboard's acknowledgement is read
// and logged the moment the keyboard sends it, before the write that caused
// it has returned to its caller (on a busy machine, in the same millisecond).
class AcknowledgementReadOnArrival final : public CommandChannel {
public:
    AcknowledgementReadOnArrival(SimulatedKeyboard& keyboard, EventChannel& events) : m_keyboard(keyboard), m_events(events) { }

    // Events are drained after the keyboard takes the frame but before this call returns to the
    // LoggedCommandChannel above it. The acknowledgement's line is therefore written while that
    // channel is still inside its own SetFeature, so the log's order depends on the frame having
    // been logged before it was forwarded.
    bool SetFeature(std::span<const uint8_t, kFrameSize> frame) override
    {
        const bool sent = m_keyboard.SetFeature(frame);
        ReadEvents();
        return sent;
    }
    bool GetFeature(std::span<uint8_t, kFrameSize> reply) override { return m_keyboard.GetFeature(reply); }
    bool WriteReport(std::span<const uint8_t, kPacketSize> packet) override
    {
        const bool sent = m_keyboard.WriteReport(packet);
        ReadEvents();
        return sent;
    }
    ReadStatus ReadReport(std::span<uint8_t, kPacketSize> packet, std::chrono::milliseconds timeout) override
    {
        return m_keyboard.ReadReport(packet, timeout);
    }
    std::size_t DiscardQueuedReports() override { return m_keyboard.DiscardQueuedReports(); }

private:
    // Reading through m_events, a logged channel, is what writes the event lines. With 0 ms the
    // loop ends at the first read that is not Ok.
    void ReadEvents()
    {
        EventReport event;
        while (m_events.ReadEvent(event, 0ms) == ReadStatus::Ok) {
        }
    }

    SimulatedKeyboard& m_keyboard;
    EventChannel& m_events;
};

} // namespace

TEST(WireLog, AnAcknowledgementIsNeverLoggedBeforeWhatCausedIt)
{
    TempDir dir;
    const auto path = dir / "wire.log";
    SimulatedKeyboard keyboard;
    WireLog log(path);
    LoggedEventChannel events(keyboard, log);
    AcknowledgementReadOnArrival wire(keyboard, events);
    LoggedCommandChannel commands(wire, log);

    DeviceConfig config = SimulatedKeyboard::FactorySettings();
    ASSERT_TRUE(WriteKeyEnableBits(commands, config)); // a frame and one packet
    ASSERT_TRUE(WriteGameMode(commands, config));      // a frame alone

    std::vector<std::string> kinds;
    for (const auto& line : ReadWireLog(path))
        kinds.push_back(line.kind);
    // Each event-in comes after what caused it: the packet for the key-enable write, and the frame
    // for the game-mode write.
    EXPECT_EQ(kinds, (std::vector<std::string> {"feature-out", "report-out", "event-in", "feature-out", "event-in"}));
    EXPECT_TRUE(keyboard.violations().empty());
}

TEST(WireLog, LinesFromTwoThreadsStayWhole)
{
    TempDir dir;
    const auto path = dir / "wire.log";
    {
        WireLog log(path);
        const auto frame = BuildFrame(CommandCode::ReadKeyMap);
        const EventReport event {4, 1, 0x41, 0};
        // The two threads write 500 lines each to one log. Every line must match one of two exact
        // forms, so text from one thread landing inside another's line fails.
        std::thread reader([&] {
            for (int i = 0; i < 500; ++i)
                log.write(WireLog::Kind::EventIn, event);
        });
        for (int i = 0; i < 500; ++i)
            log.write(WireLog::Kind::FeatureOut, frame);
        reader.join();
    }
    // The log was closed at the end of the block above, before the file is read, so all 1000 lines
    // must be there.
    const auto lines = Lines(path);
    ASSERT_EQ(lines.size(), 1000u);
    const std::regex form(R"(^\d+ (feature-out 00 8d 00 00 00 00 00 00 72|event-in 04 01 41 00)$)");
    for (const auto& line : lines)
        ASSERT_TRUE(std::regex_match(line, form)) << line;
}

TEST(WireLog, TimesCountFromTheLinkOpening)
{
    TempDir dir;
    WireLog log(dir / "wire.log");
    // markLinkOpened sets the zero point for line times, so a line written 30 ms later shows at
    // least 30.
    log.markLinkOpened();
    Pause(30ms);
    log.write(WireLog::Kind::EventIn, EventReport {4, 4, 0, 0});
    const auto parsed = ReadWireLog(dir / "wire.log");
    ASSERT_EQ(parsed.size(), 1u);
    EXPECT_GE(parsed[0].ms, 30);
}

TEST(WireLog, AFolderThatCannotBeOpenedLogsNothing)
{
    TempDir dir;
    // Opening fails when the folder is missing; the folder is not created, and write on the closed
    // log does nothing.
    WireLog log(dir / "missing" / "wire.log");
    EXPECT_FALSE(log.isOpen());
    log.write(WireLog::Kind::EventIn, EventReport {4, 4, 0, 0});
    EXPECT_FALSE(std::filesystem::exists(dir / "missing"));
}

TEST(WireLog, LoggedBackendLogsTheChannelsItOpens)
{
    TempDir dir;
    const auto path = dir / "wire.log";
    SimulatedKeyboard keyboard;
    SimulatedDeviceBackend simulated(keyboard);
    WireLog log(path);
    // Channels opened through this backend are logged ones writing to `log`; enumeration passes
    // the simulated interfaces through.
    LoggedDeviceBackend backend(simulated, log);

    const auto interfaces = backend.Enumerate();
    ASSERT_EQ(interfaces.size(), simulated.Enumerate().size());
    std::unique_ptr<CommandChannel> commands;
    std::unique_ptr<EventChannel> events;
    // Interface 3 carries commands and interface 2 carries events.
    for (const HidInterfaceInfo& info : interfaces) {
        if (info.interfaceNumber == 3)
            commands = backend.OpenCommandChannel(info).channel;
        else if (info.interfaceNumber == 2)
            events = backend.OpenEventChannel(info).channel;
    }
    ASSERT_TRUE(commands);
    ASSERT_TRUE(events);
    DeviceConfig config;
    ASSERT_TRUE(ReadKeyEnableBits(*commands, config));
    ASSERT_TRUE(WriteKeyEnableBits(*commands, config));
    EventReport ack;
    ASSERT_EQ(events->ReadEvent(ack, 0ms), ReadStatus::Ok);

    const auto parsed = ReadWireLog(path);
    std::vector<std::string> kinds;
    for (const auto& line : parsed)
        kinds.push_back(line.kind);
    EXPECT_EQ(kinds, (std::vector<std::string> {"feature-out", "feature-in", "report-in", "feature-out", "report-out", "event-in"}));
    EXPECT_EQ(parsed.front().bytes, Bytes("00 8e 00 00 15 00 00 00 5c"));

    // A channel that cannot be opened comes back as it is, cause and all.
    simulated.UnplugKeyboard();
    // After UnplugKeyboard, opening fails and the simulated backend's OpenError is passed through
    // rather than replaced.
    const auto refused = backend.OpenCommandChannel(interfaces.back());
    EXPECT_FALSE(refused);
    EXPECT_NE(refused.error, OpenError::None);
}

namespace {

TEST(WireLogFile, AFifoNeedsAReaderAndADeviceIsRefused)
{
    TempDir dir;
    const auto fifo = dir / "log";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // A FIFO with no reader is not waited for: the log stays closed and problem() says why.
    const WireLog unread(fifo);
    EXPECT_FALSE(unread.isOpen());
    EXPECT_EQ(unread.problem(), "is a FIFO that nobody reads");

    const WireLog device("/dev/null");
    EXPECT_FALSE(device.isOpen());
    EXPECT_NE(device.problem().find("device"), std::string::npos);

    // A folder is refused too.
    const WireLog folder(dir.path());
    EXPECT_FALSE(folder.isOpen());

    std::ofstream(dir / "keymap.bin") << "state";
    // The second argument lists paths the log must never open. The keyboard file is refused and
    // keeps its single line.
    const WireLog own(dir / "keymap.bin", {(dir / "keymap.bin").string()});
    EXPECT_FALSE(own.isOpen());
    EXPECT_EQ(Lines(dir / "keymap.bin"), std::vector<std::string> {"state"});
}

TEST(WireLogFile, AReaderThatGoesAwayIsToldOnceAndEndsOnlyTheLog)
{
    TempDir dir;
    const auto fifo = dir / "log";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // The reader opens without blocking and before the log does, so the log finds a reader on the
    // FIFO.
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    WireLog log(fifo);
    ASSERT_TRUE(log.isOpen()) << log.problem();
    std::vector<std::string> failures;
    log.setFailureHandler([&](const std::string& reason) { failures.push_back(reason); });

    const uint8_t frame[] {0, 0x80, 0, 0, 0, 0, 0, 0, 0x7f};
    log.write(WireLog::Kind::FeatureOut, frame);
    char buffer[256] {};
    // The first write reaches the reader.
    const ssize_t got = ::read(reader, buffer, sizeof buffer - 1);
    ASSERT_GT(got, 0);
    EXPECT_NE(std::string(buffer).find("feature-out 00 80 00 00 00 00 00 00 7f"), std::string::npos);

    ::close(reader);
    // Without the reader a write raises SIGPIPE, which would end this test
    // program; the log takes it as the end of the log.
    for (int i = 0; i < 3; ++i)
        log.write(WireLog::Kind::FeatureOut, frame);
    // Three writes after the reader left: the handler runs once, with EPIPE's text, failure()
    // keeps the same text, and the log is closed.
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures.front(), std::strerror(EPIPE));
    EXPECT_EQ(log.failure(), failures.front());
    EXPECT_FALSE(log.isOpen());
}

TEST(WireLogFile, AFullDiskIsToldOnce)
{
    // /dev/full is a device and refused as a log; a file that may grow no
    // further stands in for a full disk.
    TempDir dir;
    const auto path = dir / "wire.log";
    // The log writes under a file size limit of 100. Ten 65-byte packet lines run into the limit,
    // yet the handler is told once, and the lambda's count comes back as `result`.
    const int result = RunWithFileSizeLimit(100, [&] {
        WireLog log(path);
        int failures = 0;
        log.setFailureHandler([&](const std::string&) { ++failures; });
        const uint8_t packet[65] {};
        for (int i = 0; i < 10; ++i)
            log.write(WireLog::Kind::ReportOut, packet);
        return failures;
    });
    EXPECT_EQ(result, 1);
}

} // namespace
