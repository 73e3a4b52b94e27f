/*
 * Runs each keyboard command against a SimulatedLink, whose simulated keyboard answers the way the
 * device would and whose wire records every transfer made since mark(). Each test sets up the
 * keyboard's memory or the working config, marks, runs the command, then checks the wire by kind
 * of transfer (feature-out frames and feature-in replies, report-out and report-in packets), the
 * resulting memory or config, and that the keyboard saw no protocol violation. Faults set on the
 * keyboard drive the failure tests, which require that a failed read leaves the config as it was.
 * Parameterized tests pair bulk reads to show that a late packet from one read never becomes the
 * next read's data.
 */
#include "device/Commands.h"

#include "DeviceTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>

using namespace varkel;
using namespace varkel::test;

namespace {

// keyboard and config are references into the link, so changes made through them act on the link's
// own keyboard and working config.
class Commands : public testing::Test {
protected:
    SimulatedLink link;
    SimulatedKeyboard& keyboard = link.keyboard;
    DeviceConfig& config = link.working;
};

} // namespace

TEST_F(Commands, ReadVersionSendsItsFixedFrameAndKeepsTheWholeRecord)
{
    keyboard.setFirmwareVersion({3, 12});
    // mark starts a fresh record, so the wire holds only this command's transfers.
    link.mark();
    VersionRecord version;
    ASSERT_TRUE(ReadVersion(link.channel(), version));

    const auto wire = link.wire();
    ASSERT_EQ(wire.size(), 2u);
    EXPECT_EQ(wire[0].kind, "feature-out");
    EXPECT_EQ(wire[0].bytes, Bytes("00 80 00 00 00 00 00 00 7F"));
    EXPECT_EQ(wire[1].kind, "feature-in");
    EXPECT_EQ(version.firmwareMajor(), 3);
    EXPECT_EQ(version.firmwareMinor(), 12);
    // The record keeps every reply byte after byte 0, the report number.
    EXPECT_EQ(ToVector(version.bytes), std::vector<uint8_t>(wire[1].bytes.begin() + 1, wire[1].bytes.end()));
    EXPECT_NO_VIOLATIONS(keyboard);
}

TEST_F(Commands, WriteKeyMapSendsItsFrameAndEightPackets)
{
    config = DistinctiveImage(1);
    link.mark();
    ASSERT_TRUE(WriteKeyMap(link.channel(), config));

    const auto wire = link.wire();
    const auto frames = FramesSent(wire);
    ASSERT_EQ(frames.size(), 1u);
    // Parameter 8 matches the eight packets that follow; 0x0D + 0x08 = 0x15 gives the checksum
    // 0xEA.
    EXPECT_EQ(frames[0], Bytes("00 0D 00 00 08 00 00 00 EA"));
    const auto packets = OfKind(wire, "report-out");
    ASSERT_EQ(packets.size(), 8u);
    for (std::size_t k = 0; k < packets.size(); ++k) {
        // Each packet is a zero report byte followed by 64 bytes of the key map, packet k holding
        // bytes 64k to 64k+63.
        ASSERT_EQ(packets[k].bytes.size(), 65u);
        EXPECT_EQ(packets[k].bytes[0], 0);
        const auto piece = config.keyMap().subspan(64 * k, 64);
        EXPECT_TRUE(std::equal(piece.begin(), piece.end(), packets[k].bytes.begin() + 1)) << "packet " << k;
    }
    EXPECT_EQ(ToVector(keyboard.memory().keyMap()), ToVector(config.keyMap()));
    EXPECT_NO_VIOLATIONS(keyboard);
}

TEST_F(Commands, WriteMacroSlotNamesTheSlotInByteThree)
{
    const struct {
        int slot;
        const char* frame;
    } cases[] = {
        {31, "00 11 00 1F 03 00 00 00 CC"},
        {0, "00 11 00 00 03 00 00 00 EB"},
    };
    config = DistinctiveImage(2);
    for (const auto& c : cases) {
        link.mark();
        ASSERT_TRUE(WriteMacroSlot(link.channel(), config, c.slot));
        const auto wire = link.wire();
        EXPECT_EQ(FramesSent(wire), Frames {Bytes(c.frame)});
        // Each macro slot travels as three packets.
        EXPECT_EQ(OfKind(wire, "report-out").size(), 3u);
        EXPECT_EQ(ToVector(keyboard.memory().macroSlot(c.slot)), ToVector(config.macroSlot(c.slot)));
    }
    EXPECT_NO_VIOLATIONS(keyboard);
}

TEST_F(Commands, LightingFramesCarryBrightnessOnlyWhenClosing)
{
    config.setLightEffect(3);
    config.setLightSpeed(4);
    config.setLightBrightness(50);
    config.setLightReserved(0);
    config.setLightDirection(2);
    link.mark();
    ASSERT_TRUE(WriteLighting(link.channel(), config, LightingPhase::Opening));
    ASSERT_TRUE(WriteLighting(link.channel(), config, LightingPhase::Closing));
    EXPECT_EQ(FramesSent(link.wire()),
              (Frames {Bytes("00 08 01 03 06 00 00 02 EB"), Bytes("00 08 02 03 06 32 00 02 B8")}));
    EXPECT_NO_VIOLATIONS(keyboard);
}

TEST_F(Commands, ReadLightingTurnsTheSpeedAround)
{
    auto memory = keyboard.memory();
    memory.setLightEffect(2);
    memory.setLightSpeed(SliderSpeedFromKeyboard(0x0A));
    memory.setLightBrightness(20);
    memory.setLightReserved(0);
    memory.setLightDirection(1);
    keyboard.setMemory(memory);
    // A speed other than the expected result, so the read is shown to overwrite it.
    config.setLightSpeed(7);

    link.mark();
    ASSERT_TRUE(ReadLighting(link.channel(), config));
    const auto replies = OfKind(link.wire(), "feature-in");
    ASSERT_EQ(replies.size(), 1u);
    // Reply bytes 3 to 7 hold effect, speed, brightness (0x14 = 20), reserved and direction in
    // that order.
    EXPECT_EQ(std::vector(replies[0].bytes.begin() + 3, replies[0].bytes.begin() + 8), Bytes("02 0A 14 00 01"));
    EXPECT_EQ(config.lightEffect(), 2);
    // The keyboard's speed 0x0A reads back as 0 on the slider scale.
    EXPECT_EQ(config.lightSpeed(), 0);
    EXPECT_EQ(config.lightBrightness(), 20);
    EXPECT_EQ(config.lightReserved(), 0);
    EXPECT_EQ(config.lightDirection(), 1);
    EXPECT_NO_VIOLATIONS(keyboard);
}

TEST_F(Commands, ReadKeyEnableBitsDerivesWinLock)
{
    const struct {
        uint8_t byte1;
        uint8_t winLock;
    } cases[] = {{0x3E, 1}, {0x3F, 0}};
    for (const auto& c : cases) {
        auto memory = keyboard.memory();
        memory.keyEnableBits()[1] = c.byte1;
        keyboard.setMemory(memory);
        // The opposite value is set first, so the read must change it.
        config.setWinLock(c.winLock ^ 1);

        link.mark();
        ASSERT_TRUE(ReadKeyEnableBits(link.channel(), config));
        const auto packets = OfKind(link.wire(), "report-in");
        ASSERT_EQ(packets.size(), 1u);
        // Packet byte 2 is enable byte 1, since packet byte 0 is the report number.
        EXPECT_EQ(packets[0].bytes[2], c.byte1);
        EXPECT_EQ(config.winLock(), c.winLock) << "byte 1 = " << int(c.byte1);
        EXPECT_EQ(ToVector(config.keyEnableBits()), ToVector(memory.keyEnableBits()));
    }
    EXPECT_NO_VIOLATIONS(keyboard);
}

TEST_F(Commands, WriteGameModeFoldsWinLockIntoTheEnableBits)
{
    const struct {
        uint8_t winLock;
        uint8_t before;
        uint8_t after;
    } cases[] = {{1, 0xFF, 0x3E}, {0, 0xFF, 0xFF}, {0, 0x3E, 0x3F}};
    for (const auto& c : cases) {
        config.setGameMode(1);
        config.setWinLock(c.winLock);
        config.keyEnableBits()[1] = c.before;
        link.mark();
        ASSERT_TRUE(WriteGameMode(link.channel(), config));
        EXPECT_EQ(config.keyEnableBits()[1], c.after) << "winLock " << int(c.winLock) << ", byte " << int(c.before);
        // The frame does not depend on win lock: 0x09 + 0x01 = 0x0A gives the checksum 0xF5.
        EXPECT_EQ(FramesSent(link.wire()), Frames {Bytes("00 09 01 00 00 00 00 00 F5")});
    }
    EXPECT_NO_VIOLATIONS(keyboard);
}

TEST_F(Commands, FactoryResetSendsTheResetAndTwoFixedGameModeFrames)
{
    keyboard.setMemory(DistinctiveImage(3));
    link.mark();
    ASSERT_TRUE(FactoryReset(link.channel()));
    EXPECT_EQ(FramesSent(link.wire()), (Frames {Bytes("00 13 FF 00 00 00 00 00 ED"),
                                                     Bytes("00 09 01 00 00 00 00 00 F5"),
                                                     Bytes("00 09 01 00 00 00 00 00 F5")}));
    // After the reset, the keyboard's whole memory must equal the factory settings, with nothing
    // left of image 3.
    EXPECT_EQ(keyboard.memory(), SimulatedKeyboard::FactorySettings());
    EXPECT_NO_VIOLATIONS(keyboard);
}

// A read whose reply or packets fail stores nothing: the fields keep what
// they held, never a half-received or undefined value.
TEST_F(Commands, FailedReadsKeepThePreviousValues)
{
    keyboard.setMemory(DistinctiveImage(4));
    // Factory settings differ from the keyboard's image 4, so any byte a failed read stored would
    // show up in the comparison.
    const DeviceConfig before = SimulatedKeyboard::FactorySettings();

    struct Case {
        const char* name;
        Faults faults;
        bool disconnect;
        // A plain function pointer; the capture-free lambda for slot 9 below converts to it.
        TransferResult (*read)(CommandChannel&, DeviceConfig&);
        TransferError error;
    };
    const Case cases[] = {
        {"lighting, reply lost", Fault(&Faults::dropReplies, 1), false, ReadLighting, TransferError::NoReply},
        {"game mode, reply lost", Fault(&Faults::dropReplies, 1), false, ReadGameMode, TransferError::NoReply},
        {"report rate, keyboard gone", Faults {}, true, ReadReportRate, TransferError::FrameNotSent},
        {"key map, one packet lost", Fault(&Faults::dropPackets, 1), false, ReadKeyMap, TransferError::PacketNotReceived},
        {"key map, reply lost", Fault(&Faults::dropReplies, 1), false, ReadKeyMap, TransferError::NoReply},
        {"key map, gone after three packets", GoneAfter(5), false, ReadKeyMap,
         TransferError::PacketNotReceived},
        {"enable bits, packet lost", Fault(&Faults::dropPackets, 1), false, ReadKeyEnableBits, TransferError::PacketNotReceived},
        {"macro slot 9, a packet lost", Fault(&Faults::dropPackets, 1), false,
         [](CommandChannel& c, DeviceConfig& d) { return ReadMacroSlot(c, d, 9); }, TransferError::PacketNotReceived},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Reconnecting first undoes an earlier case's Disconnect, so each case starts from a
        // keyboard that is present.
        keyboard.Reconnect();
        keyboard.setFaults(c.faults);
        if (c.disconnect)
            keyboard.Disconnect();
        config = before;
        const auto result = c.read(link.channel(), config);
        EXPECT_EQ(result.error, c.error);
        // The whole config is compared, so no field may change, not only the one being read.
        EXPECT_EQ(config, before);
    }
}

TEST_F(Commands, MacroSlotOutsideTheTableSendsNothing)
{
    link.mark();
    // Slots run from 0 to 31, so 32 and -1 are both rejected, and the wire must show that nothing
    // went out.
    EXPECT_EQ(WriteMacroSlot(link.channel(), config, 32).error, TransferError::InvalidSlot);
    EXPECT_EQ(ReadMacroSlot(link.channel(), config, -1).error, TransferError::InvalidSlot);
    EXPECT_TRUE(link.wire().empty());
}

namespace {

// A bulk read whose answer comes late, then another bulk read: the late
// reports are still queued on the host when the second command is sent.
struct LateAnswer {
    // The late read, the read that follows it, and the accessor that picks out the field the
    // second read fills.
    const char* name;
    std::function<TransferResult(CommandChannel&, DeviceConfig&)> late;
    std::function<TransferResult(CommandChannel&, DeviceConfig&)> next;
    std::function<std::vector<uint8_t>(const DeviceConfig&)> nextField;
};

// Failures name the case rather than dumping its bytes.
inline void PrintTo(const LateAnswer& c, std::ostream* out) { *out << c.name; }

std::vector<uint8_t> KeyMapOf(const DeviceConfig& c) { return ToVector(c.keyMap()); }
std::vector<uint8_t> EnableBitsOf(const DeviceConfig& c) { return ToVector(c.keyEnableBits()); }
std::vector<uint8_t> MacroSlot9Of(const DeviceConfig& c) { return ToVector(c.macroSlot(9)); }

// Each of the three bulk reads appears once as the late read and once as the next read.
const LateAnswer kLateAnswers[] = {
    {"KeyMapThenMacroSlot", [](CommandChannel& ch, DeviceConfig& d) { return ReadKeyMap(ch, d); },
     [](CommandChannel& ch, DeviceConfig& d) { return ReadMacroSlot(ch, d, 9); }, MacroSlot9Of},
    {"MacroSlotThenEnableBits", [](CommandChannel& ch, DeviceConfig& d) { return ReadMacroSlot(ch, d, 2); },
     [](CommandChannel& ch, DeviceConfig& d) { return ReadKeyEnableBits(ch, d); }, EnableBitsOf},
    {"EnableBitsThenKeyMap", [](CommandChannel& ch, DeviceConfig& d) { return ReadKeyEnableBits(ch, d); },
     [](CommandChannel& ch, DeviceConfig& d) { return ReadKeyMap(ch, d); }, KeyMapOf},
};

// The plain Commands fixture with a LateAnswer as its parameter.
class LateReports : public Commands, public testing::WithParamInterface<LateAnswer> {};

} // namespace

// A report that arrives after its read gave up is never stored as the next
// command's data: every bulk read first drops what is still queued.
TEST_P(LateReports, AreDroppedBeforeTheNextBulkRead)
{
    const LateAnswer& c = GetParam();
    const DeviceConfig memory = DistinctiveImage(7);
    keyboard.setMemory(memory);
    const DeviceConfig before = SimulatedKeyboard::FactorySettings();
    config = before;

    // One packet arrives late, so the first read fails waiting for it and must store nothing.
    keyboard.setFaults(Fault(&Faults::latePackets, 1));
    EXPECT_EQ(c.late(link.channel(), config).error, TransferError::PacketNotReceived);
    EXPECT_EQ(config, before);

    ASSERT_TRUE(c.next(link.channel(), config));
    // The second read must hold the keyboard's field and no bytes of the late packet.
    EXPECT_EQ(c.nextField(config), c.nextField(memory));
    EXPECT_NO_VIOLATIONS(keyboard);
}

INSTANTIATE_TEST_SUITE_P(Protocol, LateReports, testing::ValuesIn(kLateAnswers),
                         [](const testing::TestParamInfo<LateAnswer>& info) { return std::string(info.param.name); });
