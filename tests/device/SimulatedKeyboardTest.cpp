/*
 * Checks the simulated keyboard from the outside: its factory memory, the protocol violation it
 * records first for each kind of bad traffic, when it queues acknowledgement events, how
 * unplugging and scripted faults make transfers fail, and how its memory image is kept in a file
 * guarded by a lock. Most tests drive it through SetFeature, GetFeature, WriteReport, ReadReport
 * and ReadEvent, or through the command helpers, then inspect memory(), violations() or the queued
 * events. The Pause calls keep the gaps the keyboard checks; the NoPauseAfterTheReset case shows
 * that a missing gap is recorded as ShortPause. The firmware-version and fault-list parsers are
 * checked at the end.
 */
#include "device/SimulatedKeyboard.h"

#include "config/KeyLayout.h"
#include "device/Commands.h"
#include "device/Pause.h"

#include "DeviceTestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <thread>

using namespace varkel;
using namespace varkel::test;
using namespace std::chrono_literals;

namespace {

// Drains every event already queued, in the order ReadEvent gives them. The 0 ms timeout makes
// ReadEvent stop returning Ok as soon as the queue is empty, so the loop never blocks, and an
// empty result means no acknowledgement or key event is pending.
std::vector<EventReport> PendingEvents(SimulatedKeyboard& keyboard)
{
    std::vector<EventReport> events;
    EventReport report;
    while (keyboard.ReadEvent(report, 0ms) == ReadStatus::Ok)
        events.push_back(report);
    return events;
}

// True means only that the transfer went through, not that the keyboard accepted the command: the
// test for rejected frames shows a frame with a bad checksum still returns true.
bool Send(SimulatedKeyboard& keyboard, const CommandFrame& frame) { return keyboard.SetFeature(frame); }

} // namespace

TEST(SimulatedKeyboard, StartsWithTheFactorySettings)
{
    SimulatedKeyboard keyboard;
    // A local copy is taken once, so every check below reads the same memory.
    const DeviceConfig memory = keyboard.memory();
    EXPECT_EQ(ToVector(memory.keyMap()), ToVector(defaultKeyMap));
    EXPECT_TRUE(std::all_of(memory.keyEnableBits().begin(), memory.keyEnableBits().end(),
                            [](uint8_t b) { return b == 0xFF; }));
    EXPECT_EQ(memory.lightEffect(), 1);
    EXPECT_EQ(memory.lightBrightness(), 50);
    EXPECT_EQ(memory.lightDirection(), 1);
    EXPECT_EQ(memory.gameMode(), 0);
    EXPECT_EQ(memory.reportRate(), 1);
    EXPECT_EQ(memory.responseTime(), 1);
    // The macro slots are read as one raw layout field and must be all zero, meaning no slot holds
    // a macro.
    const auto macros = memory.field(layout::macroSlots);
    EXPECT_TRUE(std::all_of(macros.begin(), macros.end(), [](uint8_t b) { return b == 0; }));
    EXPECT_EQ(keyboard.firmwareVersion(), (FirmwareVersion {1, 0}));

    // The keyboard's own speed value is 5.
    ASSERT_TRUE(Send(keyboard, BuildFrame(CommandCode::ReadLighting)));
    // This is the 10 ms gap the ReadLighting command keeps before its reply is fetched.
    // EXPECT_NO_VIOLATIONS below confirms the keyboard saw nothing out of order.
    Pause(10ms);
    CommandFrame reply;
    ASSERT_TRUE(keyboard.GetFeature(reply));
    // Index 4 of the ReadLighting reply is where this speed value sits.
    EXPECT_EQ(reply[4], 5);
    EXPECT_NO_VIOLATIONS(keyboard);
}

namespace {

// One row per kind of bad traffic. `traffic` drives a fresh keyboard, and `expected` is the kind
// the first recorded violation must have; further violations caused by the same traffic are
// allowed.
struct ViolationCase {
    const char* name;
    std::function<void(SimulatedKeyboard&)> traffic;
    ViolationKind expected;

    // Names the case in gtest output instead of trying to print the std::function.
    friend void PrintTo(const ViolationCase& c, std::ostream* os) { *os << c.name; }
};

// An all-zero packet, for cases where only the number of packets matters.
const DataPacket kZeroPacket {};

const ViolationCase kViolationCases[] = {
    {"BadChecksum",
     [](SimulatedKeyboard& k) {
         auto frame = BuildFrame(CommandCode::WriteReportRate, {3});
         // Flipping one bit of byte 8 breaks the frame's checksum and leaves the command code
         // untouched, so the keyboard must blame the checksum and not the command.
         frame[8] ^= 1;
         (void)Send(k, frame);
     },
     ViolationKind::BadChecksum},
    {"UnknownCommand", [](SimulatedKeyboard& k) { (void)Send(k, BuildFrame(0x55)); }, ViolationKind::UnknownCommand},
    {"MacroSlotPast31",
     [](SimulatedKeyboard& k) { (void)Send(k, MacroSlotFrame(CommandCode::ReadMacroSlot, 32)); },
     ViolationKind::BadParameter},
    {"KeyMapAnnouncingSevenPackets",
     [](SimulatedKeyboard& k) { (void)Send(k, BuildFrame(CommandCode::WriteKeyMap, {0, 0, 7})); },
     ViolationKind::WrongPacketCount},
    {"KeyMapWithSevenOfEightPackets",
     [](SimulatedKeyboard& k) {
         (void)Send(k, BuildFrame(CommandCode::WriteKeyMap, {0, 0, 8}));
         // The frame announces 8 packets and the pauses match WriteKeyMap (50 ms after the frame,
         // 60 ms after the packets), so only the short count can be wrong. The next command frame
         // arrives with seven of eight packets delivered.
         Pause(50ms);
         for (int i = 0; i < 7; ++i)
             (void)k.WriteReport(kZeroPacket);
         Pause(60ms);
         (void)Send(k, BuildFrame(CommandCode::ReadGameMode));
     },
     ViolationKind::WrongPacketCount},
    {"PacketNobodyAskedFor",
     [](SimulatedKeyboard& k) {
         // An input report read that no read command asked for.
         DataPacket packet;
         (void)k.ReadReport(packet, 0ms);
     },
     ViolationKind::WrongPacketCount},
    {"ReplyToAWriteCommand",
     [](SimulatedKeyboard& k) {
         (void)Send(k, BuildFrame(CommandCode::WriteReportRate, {2}));
         // The write command gets its 10 ms, then a reply is requested, which write commands never
         // have.
         Pause(10ms);
         CommandFrame reply;
         (void)k.GetFeature(reply);
     },
     ViolationKind::WrongPacketCount},
    {"NoPauseAfterTheReset",
     [](SimulatedKeyboard& k) {
         (void)Send(k, BuildFrame(CommandCode::FactoryReset, {0xFF}));
         (void)Send(k, BuildFrame(CommandCode::ReadGameMode));
     },
     ViolationKind::ShortPause},
    {"ReplyFetchedByAnotherThread",
     [](SimulatedKeyboard& k) {
         // The read frame goes out from another thread and its reply is fetched from this one.
         // join() fixes the order as send, then fetch, so the result does not depend on timing.
         std::thread other([&] { (void)Send(k, BuildFrame(CommandCode::ReadKeyMap)); });
         other.join();
         CommandFrame reply;
         (void)k.GetFeature(reply);
     },
     ViolationKind::Interleaved},
    {"CommandFromAnotherThreadInAWriteSession",
     [](SimulatedKeyboard& k) {
         (void)Send(k, LightingFrame(SimulatedKeyboard::FactorySettings(), LightingPhase::Opening));
         // The opening lighting frame starts a write session, as the game-mode test below shows. A
         // command from another thread while that session is open is the interleaving under test.
         Pause(10ms);
         std::thread other([&] { (void)Send(k, BuildFrame(CommandCode::WriteReportRate, {2})); });
         other.join();
     },
     ViolationKind::Interleaved},
};

class SimulatedKeyboardViolation : public testing::TestWithParam<ViolationCase> {};

} // namespace

// Each case gets its own fresh keyboard. Only the first violation's kind is compared, and
// ViolationText prints all of them when it differs.
TEST_P(SimulatedKeyboardViolation, IsRecorded)
{
    SimulatedKeyboard keyboard;
    GetParam().traffic(keyboard);
    const auto violations = keyboard.violations();
    ASSERT_FALSE(violations.empty());
    EXPECT_EQ(violations.front().kind, GetParam().expected) << ViolationText(violations);
}

// Each instance is named after its case, for example
// Protocol/SimulatedKeyboardViolation.IsRecorded/BadChecksum.
INSTANTIATE_TEST_SUITE_P(Protocol, SimulatedKeyboardViolation, testing::ValuesIn(kViolationCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SimulatedKeyboard, RejectedFramesChangeNothingAndAreNotAcknowledged)
{
    SimulatedKeyboard keyboard;
    auto frame = BuildFrame(CommandCode::WriteReportRate, {3});
    frame[8] ^= 1;
    // The transfer succeeds even though the frame is rejected. The rejection shows only as an
    // unchanged report rate and a missing acknowledgement.
    EXPECT_TRUE(Send(keyboard, frame));
    EXPECT_EQ(keyboard.memory().reportRate(), 1);
    EXPECT_TRUE(PendingEvents(keyboard).empty());

    // An incomplete key map is not stored either.
    EXPECT_TRUE(Send(keyboard, BuildFrame(CommandCode::WriteKeyMap, {0, 0, 8})));
    Pause(50ms);
    DataPacket packet;
    // Filled with 0x44 so that any stored partial map would differ from defaultKeyMap.
    packet.fill(0x44);
    packet[0] = 0;
    for (int i = 0; i < 7; ++i)
        EXPECT_TRUE(keyboard.WriteReport(packet));
    // Seven of the eight announced packets: no acknowledgement is queued and the factory key map
    // stays.
    EXPECT_TRUE(PendingEvents(keyboard).empty());
    EXPECT_EQ(ToVector(keyboard.memory().keyMap()), ToVector(defaultKeyMap));
}

TEST(SimulatedKeyboard, AcknowledgesOnceTheLastPacketHasArrived)
{
    SimulatedKeyboard keyboard;
    EXPECT_TRUE(Send(keyboard, BuildFrame(CommandCode::WriteKeyMap, {0, 0, 8})));
    Pause(50ms);
    // The queue is checked before every packet, so an acknowledgement sent after any packet but
    // the eighth fails here.
    for (std::size_t k = 0; k < 8; ++k) {
        EXPECT_TRUE(PendingEvents(keyboard).empty()) << "before packet " << k;
        EXPECT_TRUE(keyboard.WriteReport(PacketOf(defaultKeyMap, k)));
    }
    // Exactly one acknowledgement, {4, 4, 0, 0}, arrives once the eighth packet is in.
    EXPECT_EQ(PendingEvents(keyboard), (std::vector<EventReport> {{4, 4, 0, 0}}));
    EXPECT_NO_VIOLATIONS(keyboard);
}

TEST(SimulatedKeyboard, GameModeOneChangesTheStoredModeOnlyInsideAWriteSession)
{
    SimulatedKeyboard keyboard;
    const DeviceConfig lighting = SimulatedKeyboard::FactorySettings();

    // Outside a write session, the fixed game-mode frame is acknowledged (one event) but the
    // stored mode stays 0.
    ASSERT_TRUE(WriteFixedGameMode(keyboard));
    EXPECT_EQ(keyboard.memory().gameMode(), 0);
    EXPECT_EQ(PendingEvents(keyboard).size(), 1u);

    // Between the opening and closing lighting frames, the same fixed game-mode frame takes
    // effect. By the time the closing frame ends the session, the stored mode is 1.
    ASSERT_TRUE(WriteLighting(keyboard, lighting, LightingPhase::Opening));
    EXPECT_TRUE(keyboard.inWriteSession());
    ASSERT_TRUE(WriteFixedGameMode(keyboard));
    ASSERT_TRUE(WriteLighting(keyboard, lighting, LightingPhase::Closing));
    EXPECT_FALSE(keyboard.inWriteSession());
    EXPECT_EQ(keyboard.memory().gameMode(), 1);
    // Opening frame, game mode and the closing frame: each acknowledged.
    EXPECT_EQ(PendingEvents(keyboard).size(), 3u);
    EXPECT_NO_VIOLATIONS(keyboard);
}

TEST(SimulatedKeyboard, PcActionKeysReportTheirIdentifier)
{
    SimulatedKeyboard keyboard;
    DeviceConfig memory = keyboard.memory();
    // The same four-byte entry goes to slots 20 and 21, so only the enable setting differs between
    // them. 0x41 is what appears as the third byte of the press event.
    const uint8_t pcAction[] = {0x0A, 0x00, 0x41, 0x00};
    std::ranges::copy(pcAction, memory.keyMapEntry(20).begin());
    std::ranges::copy(pcAction, memory.keyMapEntry(21).begin());
    memory.setSlotEnabled(21, false);
    // setMemory replaces the whole memory directly, without any command traffic.
    keyboard.setMemory(memory);

    EXPECT_TRUE(keyboard.PressKey(20));
    EXPECT_EQ(PendingEvents(keyboard), (std::vector<EventReport> {{4, 1, 0x41, 0}}));
    EXPECT_FALSE(keyboard.PressKey(21)); // disabled
    EXPECT_FALSE(keyboard.PressKey(22)); // an ordinary key
    EXPECT_FALSE(keyboard.PressKey(128));
    EXPECT_TRUE(PendingEvents(keyboard).empty());
}

TEST(SimulatedKeyboard, UnpluggedEveryTransferFailsUntilItIsBack)
{
    SimulatedKeyboard keyboard;
    // While disconnected, every kind of transfer fails. Feature and report writes return false,
    // and reads return Failed rather than Timeout, so callers can tell an unplugged keyboard from
    // a quiet one.
    keyboard.Disconnect();
    EXPECT_FALSE(keyboard.connected());
    CommandFrame reply;
    DataPacket packet {};
    EventReport event;
    EXPECT_FALSE(Send(keyboard, BuildFrame(CommandCode::ReadGameMode)));
    EXPECT_FALSE(keyboard.GetFeature(reply));
    EXPECT_FALSE(keyboard.WriteReport(packet));
    EXPECT_EQ(keyboard.ReadReport(packet, 0ms), ReadStatus::Failed);
    EXPECT_EQ(keyboard.ReadEvent(event, 0ms), ReadStatus::Failed);
    EXPECT_FALSE(keyboard.PressKey(0));

    // After Reconnect, a complete read command works and no violation is recorded for the calls
    // made while unplugged.
    keyboard.Reconnect();
    DeviceConfig config;
    EXPECT_TRUE(ReadGameMode(keyboard, config));
    EXPECT_NO_VIOLATIONS(keyboard);
}

TEST(SimulatedKeyboard, DisappearsAfterTheGivenTransfer)
{
    SimulatedKeyboard keyboard;
    // GoneAfter(2) lets exactly two transfers through. The ReadKeyMap frame and its reply succeed,
    // then the keyboard is disconnected, so the first packet read fails.
    keyboard.setFaults(GoneAfter(2));
    EXPECT_TRUE(Send(keyboard, BuildFrame(CommandCode::ReadKeyMap)));
    CommandFrame reply;
    EXPECT_TRUE(keyboard.GetFeature(reply));
    EXPECT_FALSE(keyboard.connected());
    DataPacket packet;
    EXPECT_EQ(keyboard.ReadReport(packet, 0ms), ReadStatus::Failed);
}

TEST(SimulatedKeyboard, ReadEventWakesWhenAnEventArrives)
{
    SimulatedKeyboard keyboard;
    EventReport event {};
    // The writer waits 20 ms before causing the acknowledgement, so ReadEvent is normally already
    // waiting when it arrives. An Ok result shows the wait ended on the event and not at the 10 s
    // bound.
    std::thread writer([&] {
        Pause(20ms);
        (void)WriteFixedGameMode(keyboard);
    });
    // Bounded by a long wait, but satisfied by the acknowledgement.
    EXPECT_EQ(keyboard.ReadEvent(event, 10s), ReadStatus::Ok);
    writer.join();
    EXPECT_EQ(event, (EventReport {4, 4, 0, 0}));
}

TEST(SimulatedKeyboard, MemoryPersistsInItsFile)
{
    TempDir dir;
    const auto file = dir / "keyboard.bin";
    {
        // A path with no file yet is created holding the factory image, which the test expects to
        // be 7480 bytes.
        SimulatedKeyboard keyboard(file);
        EXPECT_EQ(keyboard.persistence(), Persistence::Created);
        ASSERT_EQ(std::filesystem::file_size(file), 7480u);
        std::vector<uint8_t> bytes(7480);
        std::ifstream(file, std::ios::binary).read(reinterpret_cast<char*>(bytes.data()), 7480);
        EXPECT_EQ(bytes, ToVector(SimulatedKeyboard::FactorySettings().bytes()));

        DeviceConfig config;
        config.setReportRate(3);
        // The write is saved at once: destroying the keyboard at the end of the block leaves rate
        // 3 in the file.
        ASSERT_TRUE(WriteReportRate(keyboard, config));
    }
    // A new keyboard on the same path loads rather than creates, and sees the saved rate.
    SimulatedKeyboard again(file);
    EXPECT_EQ(again.persistence(), Persistence::Loaded);
    EXPECT_EQ(again.memory().reportRate(), 3);
    // Only the image is left in the folder: no temporary files.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

TEST(SimulatedKeyboard, TheFileIsTheKeyboardAndOneHolderDrivesIt)
{
    TempDir dir;
    const auto file = dir / "k.bin";
    // What a killed save left behind, in the old visible form and the hidden one.
    std::ofstream(dir / "k.bin.tmp1234567", std::ios::binary) << "half";
    // The visible leftover is made five minutes old. The hidden one, below, is named after a
    // process that has already exited.
    std::filesystem::last_write_time(dir / "k.bin.tmp1234567",
                                     std::filesystem::file_time_type::clock::now() - std::chrono::minutes(5));
    // fork, _exit and waitpid give the id of a process that is known to be gone. TemporaryNameFor
    // builds the hidden leftover's name from that id.
    const pid_t gone = ::fork();
    if (gone == 0)
        ::_exit(0);
    ::waitpid(gone, nullptr, 0);
    std::ofstream(TemporaryNameFor(file.string(), gone, 3), std::ios::binary) << "half";
    {
        SimulatedKeyboard first(file);
        EXPECT_EQ(first.persistence(), Persistence::Created);
        // While `first` holds the file, a second holder gets Busy.
        SimulatedKeyboard second(file);
        EXPECT_EQ(second.persistence(), Persistence::Busy);

        // Each save replaces the file; the lock moves with it.
        DeviceConfig config;
        config.setReportRate(2);
        ASSERT_TRUE(WriteReportRate(first, config));
        // Even after `first` has saved and so replaced the file, a new holder is still Busy: the
        // lock follows the replacement.
        SimulatedKeyboard third(file);
        EXPECT_EQ(third.persistence(), Persistence::Busy);
        EXPECT_EQ(third.memory(), SimulatedKeyboard::FactorySettings()); // nothing read from a keyboard it may not use
    }
    // Once every holder is gone, the file loads again with the saved rate 2, and both leftovers
    // have been removed.
    SimulatedKeyboard after(file);
    EXPECT_EQ(after.persistence(), Persistence::Loaded);
    EXPECT_EQ(after.memory().reportRate(), 2);
    // The leftovers are gone and saves leave nothing beside the file.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

TEST(SimulatedKeyboard, AFileThatIsNoRegularFileIsNeitherWaitedForNorReplaced)
{
    TempDir dir;
    const auto fifo = dir / "k.bin";
    // A FIFO at the path is Refused without waiting for a reader. Writes still change memory, and
    // the FIFO is still a FIFO afterwards, not replaced by a saved image.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    SimulatedKeyboard keyboard(fifo);
    EXPECT_EQ(keyboard.persistence(), Persistence::Refused);
    DeviceConfig config;
    config.setReportRate(3);
    ASSERT_TRUE(WriteReportRate(keyboard, config));
    EXPECT_TRUE(std::filesystem::is_fifo(fifo));

    // A dangling symlink is also Refused and stays a symlink; nothing is created at its target.
    const auto dangling = dir / "link.bin";
    std::filesystem::create_symlink(dir / "none" / "k.bin", dangling);
    SimulatedKeyboard linked(dangling);
    EXPECT_EQ(linked.persistence(), Persistence::Refused);
    EXPECT_TRUE(std::filesystem::is_symlink(dangling));
}

TEST(SimulatedKeyboard, AFileThatIsNoImageIsLeftAlone)
{
    TempDir dir;
    const auto file = dir / "keymap.bin";
    // A regular file filled with 'x' is Refused. The keyboard falls back to factory memory and
    // keeps writes in memory only, and the file's bytes are unchanged afterwards.
    const std::string content(204340, 'x');
    std::ofstream(file, std::ios::binary) << content;

    SimulatedKeyboard keyboard(file);
    EXPECT_EQ(keyboard.persistence(), Persistence::Refused);
    EXPECT_EQ(keyboard.memory(), SimulatedKeyboard::FactorySettings());
    DeviceConfig config;
    config.setReportRate(3);
    ASSERT_TRUE(WriteReportRate(keyboard, config));
    EXPECT_EQ(keyboard.memory().reportRate(), 3);

    std::ifstream in(file, std::ios::binary);
    const std::string after((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(after, content);
}

TEST(SimulatedKeyboard, FirmwareVersionIsGivenAsMajorDotMinor)
{
    // Only exactly two dot-separated decimal parts, each from 0 to 255, parse. A value out of
    // range, a missing part, a third part, a sign, letters or empty text all give nullopt.
    const struct {
        const char* text;
        std::optional<FirmwareVersion> version;
    } cases[] = {
        {"1.0", FirmwareVersion {1, 0}},
        {"2.13", FirmwareVersion {2, 13}},
        {"255.255", FirmwareVersion {255, 255}},
        {"256.0", std::nullopt},
        {"1", std::nullopt},
        {"1.", std::nullopt},
        {".1", std::nullopt},
        {"1.2.3", std::nullopt},
        {"a.b", std::nullopt},
        {"-1.0", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ParseFirmwareVersion(c.text), c.version) << '"' << c.text << '"';
}

TEST(SimulatedKeyboard, FaultListsNameTheFaultsAndTheirCounts)
{
    // kAlways is the count a fault name gets when it has no "=n".
    const int all = Faults::kAlways;
    struct Expected {
        int acks, replies, garbledReplies, packets, garbledPackets;
        std::optional<int> vanish;
    };
    // A bare name means always, and "=n" gives a count. vanish-after needs a count, a count of 0
    // or one that is not a number is rejected, and so are a trailing comma, an unknown name and
    // empty text.
    const struct {
        const char* text;
        std::optional<Expected> faults;
    } cases[] = {
        {"drop-acks", Expected {all, 0, 0, 0, 0, std::nullopt}},
        {"drop-acks=2", Expected {2, 0, 0, 0, 0, std::nullopt}},
        {"drop-replies,garble-packets=1", Expected {0, all, 0, 0, 1, std::nullopt}},
        {"garble-replies=3,drop-packets", Expected {0, 0, 3, all, 0, std::nullopt}},
        {"vanish-after=40", Expected {0, 0, 0, 0, 0, 40}},
        {"vanish-after", std::nullopt},
        {"vanish-after=0", std::nullopt},
        {"drop-acks=0", std::nullopt},
        {"drop-acks=x", std::nullopt},
        {"drop-acks,", std::nullopt},
        {"unplug", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        // The presence of a value is compared with ASSERT, so an unexpected nullopt or value stops
        // the test before c.faults or parsed is dereferenced.
        const auto parsed = ParseFaults(c.text);
        ASSERT_EQ(parsed.has_value(), c.faults.has_value()) << '"' << c.text << '"';
        if (!parsed)
            continue;
        EXPECT_EQ(parsed->dropAcknowledgements, c.faults->acks) << c.text;
        EXPECT_EQ(parsed->dropReplies, c.faults->replies) << c.text;
        EXPECT_EQ(parsed->garbleReplies, c.faults->garbledReplies) << c.text;
        EXPECT_EQ(parsed->dropPackets, c.faults->packets) << c.text;
        EXPECT_EQ(parsed->garblePackets, c.faults->garbledPackets) << c.text;
        EXPECT_EQ(parsed->disappearAfterTransfers, c.faults->vanish) << c.text;
    }
}
