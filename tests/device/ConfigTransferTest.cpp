#include "device/ConfigTransfer.h"

#include "DeviceTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <thread>

using namespace varkel;
using namespace varkel::test;

namespace {

class ConfigTransferTest : public testing::Test {
protected:
    void SetUp() override { link.startReader(); }

    SimulatedLink link;
    SimulatedKeyboard& keyboard = link.keyboard;
    DeviceConfig& working = link.working;
    DeviceConfig& shadow = link.shadow;
};

enum class Read : uint8_t { All, Startup };

class ReadEverything : public ConfigTransferTest, public testing::WithParamInterface<Read> {};

} // namespace

// Whatever the working image held before, every section comes from the
// keyboard, and the bytes that belong to no section stay as they were.
TEST_P(ReadEverything, FillsEverySectionAndKeepsTheReservedBytes)
{
    const DeviceConfig memory = DistinctiveImage(11);
    keyboard.setMemory(memory);
    keyboard.setFirmwareVersion({2, 5});
    std::ranges::fill(working.bytes(), 0xEE);
    const DeviceConfig shadowBefore = shadow;

    int loaded = 0;
    TransferResult result;
    if (GetParam() == Read::All) {
        result = link.transfer.ReadAll(link.channel());
    } else {
        // The worker runs on a thread of its own.
        std::thread worker([&] { result = link.transfer.StartupRead(link.channel(), [&] { ++loaded; }); });
        worker.join();
    }
    ASSERT_TRUE(result) << Describe(result.error);

    EXPECT_TRUE(DifferingSections(working, memory).empty());
    EXPECT_EQ(OffsetsOutsideSectionsNotHolding(working, 0xEE), std::vector<std::size_t> {});
    EXPECT_EQ(working.winLock(), 1); // bit 0 of enable byte 1 is clear
    if (GetParam() == Read::All) {
        EXPECT_EQ(shadow, shadowBefore);
    } else {
        EXPECT_EQ(shadow, working);
        EXPECT_EQ(loaded, 1);
        EXPECT_EQ(link.transfer.firmwareMajor(), 2);
        EXPECT_EQ(link.transfer.firmwareMinor(), 5);
    }
    EXPECT_NO_VIOLATIONS(keyboard);
}

INSTANTIATE_TEST_SUITE_P(Transfer, ReadEverything, testing::Values(Read::All, Read::Startup),
                         [](const auto& info) { return info.param == Read::All ? "ReadAll" : "StartupRead"; });

TEST_F(ConfigTransferTest, StartupReadFollowsItsOrder)
{
    link.mark();
    ASSERT_TRUE(link.transfer.StartupRead(link.channel(), {}));
    std::vector<uint8_t> expected {0x09, 0x80, 0x88, 0x89, 0x81, 0x84, 0x8D, 0x8E};
    expected.insert(expected.end(), 32, 0x91);
    const auto wire = link.wire();
    EXPECT_EQ(CommandsSent(wire), expected);
    const auto frames = FramesSent(wire);
    for (int m = 0; m < 32; ++m)
        EXPECT_EQ(frames[8 + m][3], m);
    EXPECT_EQ(OfKind(wire, "report-in").size(), 8u + 1u + 96u);
}

TEST_F(ConfigTransferTest, ConfigLoadedIsAnnouncedAfterTheLockIsReleased)
{
    // The handler of the announcement reads the lighting again; it must be
    // able to take the sequence lock.
    bool lockFree = false;
    const auto result = link.transfer.StartupRead(link.channel(), [&] {
        lockFree = link.transfer.sequenceLock().try_lock();
        if (lockFree)
            link.transfer.sequenceLock().unlock();
    });
    EXPECT_TRUE(result);
    EXPECT_TRUE(lockFree);
}

namespace {

struct WriteBackCase {
    const char* name;
    void (*change)(DeviceConfig&);
    std::vector<std::vector<uint8_t>> frames; // exactly the frames sent, in order
    std::size_t packets;                      // output reports sent

    friend void PrintTo(const WriteBackCase& c, std::ostream* os) { *os << c.name; }
};

// The keyboard holds DistinctiveImage(21): effect 4, speed value 2,
// brightness 33, reserved 0x5A, direction 3, Win lock on.
const WriteBackCase kWriteBackCases[] = {
    {"NothingChanged", [](DeviceConfig&) {}, {}, 0},
    {"OnlyReservedBytes",
     [](DeviceConfig& c) {
         c.bytes()[0] = 0x77;
         c.bytes()[0x1D36] = 0x77;
         c.bytes()[0x1D18] = 0x77;
     },
     {},
     0},
    {"OnlyTheDirection", [](DeviceConfig& c) { c.setLightDirection(1); },
     {Bytes("00 08 01 04 02 00 5A 01 95"), Bytes("00 08 02 04 02 21 5A 01 73")}, 0},
    {"OnlyTheBrightness", [](DeviceConfig& c) { c.setLightBrightness(10); },
     {Bytes("00 08 01 04 02 00 5A 03 93"), Bytes("00 08 02 04 02 0A 5A 03 88")}, 0},
    {"OnlyMacroRecord5", [](DeviceConfig& c) { c.macroSlot(5)[100] ^= 0xFF; },
     {Bytes("00 08 01 04 02 00 5A 03 93"), Bytes("00 11 00 05 03 00 00 00 E6"), Bytes("00 08 02 04 02 21 5A 03 71")},
     3},
    {"OnlyWinLock",
     [](DeviceConfig& c) {
         c.setWinLock(0);
         c.keyEnableBits()[1] = 0x2E;
     },
     {Bytes("00 08 01 04 02 00 5A 03 93"), Bytes("00 0E 00 00 15 00 00 00 DC"), Bytes("00 08 02 04 02 21 5A 03 71")},
     1},
};

class WriteBackSequence : public ConfigTransferTest, public testing::WithParamInterface<WriteBackCase> {};

} // namespace

TEST_P(WriteBackSequence, SendsExactlyTheChangedSections)
{
    const auto& c = GetParam();
    link.knownToHold(DistinctiveImage(21));
    c.change(working);
    link.mark();
    ASSERT_TRUE(link.transfer.WriteBack(link.channel()));

    const auto wire = link.wire();
    EXPECT_EQ(FramesSent(wire), c.frames);
    EXPECT_EQ(OfKind(wire, "report-out").size(), c.packets);
    EXPECT_TRUE(DifferingSections(keyboard.memory(), working).empty());
    if (c.frames.empty())
        EXPECT_EQ(shadow, DistinctiveImage(21));
    else
        EXPECT_EQ(shadow, working);
    EXPECT_NO_VIOLATIONS(keyboard);
}

INSTANTIATE_TEST_SUITE_P(Transfer, WriteBackSequence, testing::ValuesIn(kWriteBackCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ConfigTransferTest, WinLockTurnsEnableByteOneFrom0xFFInto0x3E)
{
    DeviceConfig image = DistinctiveImage(22);
    image.setWinLock(0);
    image.keyEnableBits()[1] = 0xFF;
    link.knownToHold(image);
    working.setWinLock(1);

    link.mark();
    ASSERT_TRUE(link.transfer.WriteBack(link.channel()));
    EXPECT_EQ(working.keyEnableBits()[1], 0x3E);
    const auto wire = link.wire();
    EXPECT_EQ(CommandsSent(wire), (std::vector<uint8_t> {0x08, 0x0E, 0x08}));
    const auto packets = OfKind(wire, "report-out");
    ASSERT_EQ(packets.size(), 1u);
    EXPECT_EQ(packets[0].bytes[2], 0x3E);
    EXPECT_TRUE(std::all_of(packets[0].bytes.begin() + 22, packets[0].bytes.end(), [](uint8_t b) { return b == 0; }));
    EXPECT_EQ(keyboard.memory().keyEnableBits()[1], 0x3E);
    EXPECT_NO_VIOLATIONS(keyboard);
}

TEST_F(ConfigTransferTest, EverySectionChangedGoesOutInItsOrderWithGameModeFirst)
{
    link.knownToHold(DistinctiveImage(23));
    working.setGameMode(0);
    working.setReportRate(0);
    working.setResponseTime(10);
    working.keyMapEntry(40)[2] ^= 0x01;
    working.setSlotEnabled(17, false);
    working.macroSlot(30)[0] ^= 0x01;
    working.macroSlot(2)[191] ^= 0x01;
    working.setLightEffect(6);

    link.mark();
    ASSERT_TRUE(link.transfer.WriteBack(link.channel()));
    const auto wire = link.wire();
    EXPECT_EQ(CommandsSent(wire), (std::vector<uint8_t> {0x08, 0x09, 0x01, 0x04, 0x0D, 0x0E, 0x11, 0x11, 0x08}));
    const auto frames = FramesSent(wire);
    EXPECT_EQ(frames[6][3], 2);
    EXPECT_EQ(frames[7][3], 30);
    EXPECT_EQ(OfKind(wire, "report-out").size(), 8u + 1u + 3u + 3u);
    EXPECT_TRUE(DifferingSections(keyboard.memory(), working).empty());
    EXPECT_EQ(shadow, working);
    EXPECT_NO_VIOLATIONS(keyboard);
}

TEST_F(ConfigTransferTest, ReadAllAfterWriteBackSeesWhatWasWritten)
{
    link.knownToHold(SimulatedKeyboard::FactorySettings());
    working = DistinctiveImage(24);
    ASSERT_TRUE(link.transfer.WriteBack(link.channel()));
    const DeviceConfig written = working;
    working = DeviceConfig();
    ASSERT_TRUE(link.transfer.ReadAll(link.channel()));
    EXPECT_TRUE(DifferingSections(working, written).empty());
    EXPECT_EQ(working.winLock(), written.winLock());
    EXPECT_NO_VIOLATIONS(keyboard);
}

TEST_F(ConfigTransferTest, RestoreFactorySettingsResetsAndReads)
{
    link.knownToHold(DistinctiveImage(25));
    link.mark();
    ASSERT_TRUE(link.transfer.RestoreFactorySettings(link.channel()));
    const auto codes = CommandsSent(link.wire());
    ASSERT_GE(codes.size(), 4u);
    EXPECT_EQ(std::vector(codes.begin(), codes.begin() + 4), (std::vector<uint8_t> {0x13, 0x09, 0x09, 0x09}));
    EXPECT_TRUE(DifferingSections(working, SimulatedKeyboard::FactorySettings()).empty());
    EXPECT_EQ(shadow, DistinctiveImage(25));
    EXPECT_NO_VIOLATIONS(keyboard);
}

// A keyboard that never acknowledges: write-back gives up after the first
// unanswered command, closes the write session, reports it, and leaves the
// shadow image alone, so that the next write-back sends the same sections again.
TEST_F(ConfigTransferTest, MissingAcknowledgementStopsWriteBackAndKeepsTheShadow)
{
    link.knownToHold(DistinctiveImage(26));
    working.keyMapEntry(3)[2] ^= 0x01;
    working.macroSlot(7)[0] ^= 0x01;
    const DeviceConfig shadowBefore = shadow;

    keyboard.setFaults(Fault(&Faults::dropAcknowledgements, Faults::kAlways));
    link.mark();
    const auto failed = link.transfer.WriteBack(link.channel());
    EXPECT_EQ(failed.error, TransferError::NoAcknowledgement);
    EXPECT_EQ(failed.command, 0x08);
    EXPECT_EQ(CommandsSent(link.wire()), (std::vector<uint8_t> {0x08, 0x08}));
    EXPECT_EQ(shadow, shadowBefore);

    keyboard.setFaults(Faults {});
    link.mark();
    ASSERT_TRUE(link.transfer.WriteBack(link.channel()));
    EXPECT_EQ(CommandsSent(link.wire()), (std::vector<uint8_t> {0x08, 0x0D, 0x11, 0x08}));
    EXPECT_TRUE(DifferingSections(keyboard.memory(), working).empty());
    EXPECT_EQ(shadow, working);
}

TEST_F(ConfigTransferTest, KeyboardGoneDuringWriteBackLeavesTheShadowForTheNextSave)
{
    link.knownToHold(DistinctiveImage(27));
    working.keyMapEntry(3)[2] ^= 0x01;
    const DeviceConfig shadowBefore = shadow;

    // Opening frame, key map frame, first packet: then it is gone.
    keyboard.setFaults(GoneAfter(3));
    const auto failed = link.transfer.WriteBack(link.channel());
    EXPECT_EQ(failed.error, TransferError::PacketNotSent);
    EXPECT_EQ(failed.command, 0x0D);
    EXPECT_EQ(shadow, shadowBefore);

    keyboard.Reconnect();
    link.mark();
    ASSERT_TRUE(link.transfer.WriteBack(link.channel()));
    EXPECT_EQ(CommandsSent(link.wire()), (std::vector<uint8_t> {0x08, 0x0D, 0x08}));
    EXPECT_TRUE(DifferingSections(keyboard.memory(), working).empty());
}

TEST_F(ConfigTransferTest, KeyboardGoneInTheMiddleOfAReadLeavesTheRestAsItWas)
{
    const DeviceConfig memory = DistinctiveImage(28);
    keyboard.setMemory(memory);
    const DeviceConfig before = SimulatedKeyboard::FactorySettings();
    working = before;

    // 9 transfers up to the response time, then the key map frame, its reply
    // and three of its eight packets.
    keyboard.setFaults(GoneAfter(14));
    const auto result = link.transfer.ReadAll(link.channel());
    EXPECT_EQ(result.error, TransferError::PacketNotReceived);
    EXPECT_EQ(result.command, 0x8D);

    EXPECT_EQ(ToVector(working.lighting()), ToVector(memory.lighting()));
    EXPECT_EQ(working.gameMode(), memory.gameMode());
    EXPECT_EQ(working.reportRate(), memory.reportRate());
    EXPECT_EQ(working.responseTime(), memory.responseTime());
    EXPECT_EQ(ToVector(working.keyMap()), ToVector(before.keyMap()));
    EXPECT_EQ(ToVector(working.keyEnableBits()), ToVector(before.keyEnableBits()));
    EXPECT_EQ(working.winLock(), before.winLock());
    EXPECT_EQ(ToVector(working.field(layout::macroSlots)), ToVector(before.field(layout::macroSlots)));
}

TEST_F(ConfigTransferTest, LostRepliesAndPacketsLeaveTheirFieldsAlone)
{
    const DeviceConfig memory = DistinctiveImage(29);
    keyboard.setMemory(memory);
    const DeviceConfig before = SimulatedKeyboard::FactorySettings();

    // Every reply lost: every read that has a reply keeps its fields.
    working = before;
    keyboard.setFaults(Fault(&Faults::dropReplies, Faults::kAlways));
    EXPECT_EQ(link.transfer.ReadAll(link.channel()).error, TransferError::NoReply);
    EXPECT_EQ(working, before);

    // Every packet lost: the bulk sections keep theirs, the rest is read.
    working = before;
    keyboard.setFaults(Fault(&Faults::dropPackets, Faults::kAlways));
    EXPECT_EQ(link.transfer.ReadAll(link.channel()).error, TransferError::PacketNotReceived);
    EXPECT_EQ(ToVector(working.lighting()), ToVector(memory.lighting()));
    EXPECT_EQ(working.reportRate(), memory.reportRate());
    EXPECT_EQ(ToVector(working.keyMap()), ToVector(before.keyMap()));
    EXPECT_EQ(ToVector(working.keyEnableBits()), ToVector(before.keyEnableBits()));
    EXPECT_EQ(ToVector(working.field(layout::macroSlots)), ToVector(before.field(layout::macroSlots)));
}

TEST_F(ConfigTransferTest, GarbledRepliesAndPacketsAreStoredAsReceived)
{
    keyboard.setMemory(DistinctiveImage(30));
    std::ranges::fill(working.bytes(), 0xEE);
    Faults noise;
    noise.garbleReplies = Faults::kAlways;
    noise.garblePackets = Faults::kAlways;
    keyboard.setFaults(noise);
    link.mark();
    ASSERT_TRUE(link.transfer.StartupRead(link.channel(), {}));

    // Noise is stored like any value (nothing checks it), and nothing outside
    // the sections is touched.
    const auto wire = link.wire();
    const auto packets = OfKind(wire, "report-in");
    ASSERT_EQ(packets.size(), 105u);
    EXPECT_TRUE(std::equal(working.keyMap().begin(), working.keyMap().begin() + 64, packets[0].bytes.begin() + 1));
    EXPECT_TRUE(std::equal(working.macroSlot(31).begin() + 128, working.macroSlot(31).end(),
                           packets[104].bytes.begin() + 1));
    const auto replies = OfKind(wire, "feature-in");
    ASSERT_EQ(replies.size(), 7u + 32u);
    EXPECT_EQ(link.transfer.firmwareMajor(), replies[0].bytes[2]);
    EXPECT_EQ(working.lightSpeed(), static_cast<uint8_t>(10 - replies[1].bytes[4]));
    EXPECT_EQ(OffsetsOutsideSectionsNotHolding(working, 0xEE), std::vector<std::size_t> {});
}

TEST_F(ConfigTransferTest, SequencesFromTwoThreadsNeverInterleave)
{
    link.knownToHold(DistinctiveImage(31));
    working.macroSlot(0)[0] ^= 0x01;
    // A read on a worker thread while the user interface saves: the lock
    // keeps the two sequences apart on the wire.
    std::thread worker([&] { EXPECT_TRUE(link.transfer.ReadAll(link.channel())); });
    EXPECT_TRUE(link.transfer.WriteBack(link.channel()));
    worker.join();
    EXPECT_NO_VIOLATIONS(keyboard);
}

namespace {

// Stands between write-back and the keyboard: before a frame goes out it may
// arm a fault on the keyboard or fail the frame itself, like a transfer that
// did not get through.
class InterceptingChannel final : public CommandChannel {
public:
    using BeforeFrame = std::function<bool(const CommandFrame&)>; // false: the frame is not sent

    InterceptingChannel(CommandChannel& inner, BeforeFrame before) : m_inner(inner), m_before(std::move(before)) { }

    bool SetFeature(std::span<const uint8_t, kFrameSize> bytes) override
    {
        CommandFrame frame;
        std::ranges::copy(bytes, frame.begin());
        if (m_before && !m_before(frame))
            return false;
        return m_inner.SetFeature(bytes);
    }
    bool GetFeature(std::span<uint8_t, kFrameSize> reply) override { return m_inner.GetFeature(reply); }
    bool WriteReport(std::span<const uint8_t, kPacketSize> packet) override { return m_inner.WriteReport(packet); }
    ReadStatus ReadReport(std::span<uint8_t, kPacketSize> packet, std::chrono::milliseconds timeout) override
    {
        return m_inner.ReadReport(packet, timeout);
    }
    std::size_t DiscardQueuedReports() override { return m_inner.DiscardQueuedReports(); }

private:
    CommandChannel& m_inner;
    BeforeFrame m_before;
};

enum class Stop : uint8_t { DropAcknowledgement, FailFrame };

struct StoppedWriteBack {
    const char* name;
    uint8_t stopsAt;          // the command whose frame the fault hits
    bool openingFrame;        // that frame is the opening lighting frame
    Stop how;
    TransferError error;
    bool gameModeAcknowledged; // the game mode went through before the stop
    std::vector<uint8_t> resent; // what the next write-back sends
};

// Failures name the case rather than dumping its bytes.
inline void PrintTo(const StoppedWriteBack& c, std::ostream* out) { *out << c.name; }

const StoppedWriteBack kStoppedWriteBacks[] = {
    {"OpeningFrameUnacknowledged", 0x08, true, Stop::DropAcknowledgement, TransferError::NoAcknowledgement, false,
     {0x08, 0x09, 0x0D, 0x08}},
    {"OpeningFrameNotSent", 0x08, true, Stop::FailFrame, TransferError::FrameNotSent, false, {0x08, 0x09, 0x0D, 0x08}},
    {"KeyMapUnacknowledged", 0x0D, false, Stop::DropAcknowledgement, TransferError::NoAcknowledgement, true,
     {0x08, 0x0D, 0x08}},
    {"KeyMapFrameNotSent", 0x0D, false, Stop::FailFrame, TransferError::FrameNotSent, true, {0x08, 0x0D, 0x08}},
};

class WriteBackStops : public ConfigTransferTest, public testing::WithParamInterface<StoppedWriteBack> {};

// The closing lighting frame as the protocol lays it out: phase 2, effect,
// 10 - speed, brightness, reserved, direction, and the checksum that makes
// bytes 1..8 add up to 0xFF.
std::vector<uint8_t> ClosingFrameOf(const DeviceConfig& config)
{
    std::vector<uint8_t> frame = {0x00, 0x08, 0x02, config.lightEffect(), static_cast<uint8_t>(10 - config.lightSpeed()),
                                  config.lightBrightness(), config.lightReserved(), config.lightDirection()};
    unsigned sum = 0;
    for (std::size_t i = 1; i < frame.size(); ++i)
        sum += frame[i];
    frame.push_back(static_cast<uint8_t>(0xFF - sum % 256));
    return frame;
}

} // namespace

// A write-back that stops after its opening frame still closes the write
// session, at once and with the lighting the keyboard held before, so the
// keyboard is not left dimmed; the shadow keeps only what was acknowledged.
TEST_P(WriteBackStops, ClosesWithTheLightingTheKeyboardHeld)
{
    const StoppedWriteBack& c = GetParam();
    link.knownToHold(DistinctiveImage(32));
    const DeviceConfig before = shadow;
    working.setLightEffect(2);
    working.setLightBrightness(90);
    working.setLightDirection(1);
    working.setGameMode(0);
    working.keyMapEntry(5)[2] ^= 0x01;

    bool armed = false;
    InterceptingChannel channel(link.channel(), [&](const CommandFrame& frame) {
        const bool hit = !armed && frame[1] == c.stopsAt && (!c.openingFrame || frame[2] == 1);
        if (!hit)
            return true;
        armed = true;
        if (c.how == Stop::FailFrame)
            return false;
        keyboard.setFaults(Fault(&Faults::dropAcknowledgements, 1));
        return true;
    });
    link.mark();
    const auto result = link.transfer.WriteBack(channel);
    EXPECT_EQ(result.error, c.error);
    EXPECT_EQ(result.command, c.stopsAt);

    const auto frames = FramesSent(link.wire());
    ASSERT_FALSE(frames.empty());
    EXPECT_EQ(frames.back(), ClosingFrameOf(before));
    EXPECT_FALSE(keyboard.inWriteSession());
    EXPECT_EQ(ToVector(keyboard.memory().lighting()), ToVector(before.lighting()));
    EXPECT_EQ(ToVector(shadow.lighting()), ToVector(before.lighting()));
    EXPECT_EQ(ToVector(shadow.keyMap()), ToVector(before.keyMap()));
    EXPECT_EQ(shadow.gameMode(), c.gameModeAcknowledged ? working.gameMode() : before.gameMode());
    EXPECT_EQ(keyboard.memory().gameMode(), shadow.gameMode());
    EXPECT_NO_VIOLATIONS(keyboard);

    // The next save sends what the keyboard has not acknowledged.
    link.mark();
    ASSERT_TRUE(link.transfer.WriteBack(link.channel()));
    EXPECT_EQ(CommandsSent(link.wire()), c.resent);
    EXPECT_TRUE(DifferingSections(keyboard.memory(), working).empty());
    EXPECT_EQ(shadow, working);
    EXPECT_NO_VIOLATIONS(keyboard);
}

INSTANTIATE_TEST_SUITE_P(Transfer, WriteBackStops, testing::ValuesIn(kStoppedWriteBacks),
                         [](const testing::TestParamInfo<StoppedWriteBack>& info) { return std::string(info.param.name); });

// A start-up read that stops part-way: the shadow takes the sections that
// were read and keeps its own bytes for the rest, so an edit made before the
// read (after a failed one) is still sent by the next write-back.
TEST_F(ConfigTransferTest, StartupReadThatStopsPartWayCopiesOnlyWhatWasReadIntoTheShadow)
{
    const DeviceConfig keyboard = DistinctiveImage(7);
    link.keyboard.setMemory(keyboard);
    link.shadow = SimulatedKeyboard::FactorySettings();
    link.working = link.shadow;
    link.working.macroSlot(31)[5] = 0x77; // an edit waiting to be sent
    // Gone after the lighting: the fixed game-mode frame, the version and the
    // lighting went through, nothing after them.
    link.keyboard.setFaults(GoneAfter(6));

    EXPECT_FALSE(link.transfer.StartupRead(link.channel(), {}));
    EXPECT_TRUE(link.transfer.versionRead());
    EXPECT_TRUE(std::ranges::equal(link.shadow.lighting(), keyboard.lighting()));
    EXPECT_TRUE(std::ranges::equal(link.working.lighting(), keyboard.lighting()));
    EXPECT_TRUE(std::ranges::equal(link.shadow.keyMap(), SimulatedKeyboard::FactorySettings().keyMap()));
    EXPECT_EQ(link.shadow.macroSlot(31)[5], SimulatedKeyboard::FactorySettings().macroSlot(31)[5]);
    EXPECT_EQ(link.working.macroSlot(31)[5], 0x77);
    EXPECT_TRUE(ConfigTransfer::HasChanges(link.working, link.shadow));
}
