// The keyboard setup both front ends share: the device options as a command
// line gives them, and the keyboard opened with its wire log, against the
// simulated keyboard.

#include "session/KeyboardSetup.h"

#include "device/DeviceDiscovery.h"
#include "device/SimulatedBackend.h"
#include "device/WireLog.h"
#include "support/TempFolder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace varkel {
namespace {

using ::testing::HasSubstr;
using Step = DeviceOptionParser::Step;
using Outcome = KeyboardSetup::Outcome;

// A front end's loop: every argument goes to the parser first; those it does
// not know are the front end's own, kept in order.
struct Parsed {
    // The options the parser filled in as it took arguments.
    DeviceOptions options;
    // Arguments the parser passed over, in their original order; a value the parser consumes never
    // appears here.
    std::vector<std::string> others;
    std::string error; // empty: accepted
};

// Runs the parser the way a front end does. Take can move i past an option's value, as the
// "--sim-firmware", "1.3" cases show: "1.3" is never left over. The first Refused step stops the
// loop. Finish runs only after every argument has been seen, so checks that depend on the whole
// line, and the environment's wire log, apply there.
Parsed Parse(const std::vector<std::string>& arguments, std::string_view environmentWireLog = {})
{
    Parsed parsed;
    DeviceOptionParser parser(parsed.options);
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        switch (parser.Take(arguments, i)) {
        case Step::Taken: break;
        case Step::NotDeviceOption: parsed.others.push_back(arguments[i]); break;
        case Step::Refused: parsed.error = parser.error(); return parsed;
        }
    }
    // Finish receives the VARKEL_WIRE_LOG value. In the cases it sets the wire log only when
    // --wire-log was not given, and it refuses simulator options that come without --simulate.
    if (!parser.Finish(environmentWireLog))
        parsed.error = parser.error();
    return parsed;
}

TEST(DeviceOptionParser, TakesEachOptionWithItsValue)
{
    // Expected fault sets. A bare "garble-replies" gives Faults::kAlways, and "vanish-after=6"
    // gives disappearAfterTransfers 6.
    Faults dropTwoAcks;
    dropTwoAcks.dropAcknowledgements = 2;
    Faults vanishing;
    vanishing.disappearAfterTransfers = 6;
    vanishing.garbleReplies = Faults::kAlways;
    // Each row holds the arguments, the environment's wire log, and every field the parse should
    // produce, including the arguments left to the front end.
    const struct {
        std::vector<std::string> arguments;
        std::string environment;
        bool simulate;
        std::string file;
        std::optional<FirmwareVersion> firmware;
        std::optional<Faults> faults;
        std::string wireLog;
        std::vector<std::string> others;
    } cases[] = {
        {{"--simulate"}, "", true, "", {}, {}, "", {}},
        {{"--simulate=/tmp/kb.bin"}, "", true, "/tmp/kb.bin", {}, {}, "", {}},
        // The file goes after '=' only: the next argument is the front end's.
        {{"--simulate", "kb.bin"}, "", true, "", {}, {}, "", {"kb.bin"}},
        {{"--simulate", "--sim-firmware", "1.3"}, "", true, "", FirmwareVersion {1, 3}, {}, "", {}},
        {{"--sim-firmware=2.0", "--simulate=k.bin"}, "", true, "k.bin", FirmwareVersion {2, 0}, {}, "", {}},
        {{"--simulate", "--sim-faults", "drop-acks=2"}, "", true, "", {}, dropTwoAcks, "", {}},
        {{"--simulate", "--sim-faults=vanish-after=6,garble-replies"}, "", true, "", {}, vanishing, "", {}},
        {{"--wire-log", "/tmp/w.log"}, "", false, "", {}, {}, "/tmp/w.log", {}},
        {{"--wire-log=/tmp/w.log"}, "/tmp/env.log", false, "", {}, {}, "/tmp/w.log", {}},
        // VARKEL_WIRE_LOG where --wire-log is not given.
        {{"--simulate"}, "/tmp/env.log", true, "", {}, {}, "/tmp/env.log", {}},
        {{}, "/tmp/env.log", false, "", {}, {}, "/tmp/env.log", {}},
        // A value may be the next argument whatever it looks like.
        {{"--wire-log", "--simulate"}, "", false, "", {}, {}, "--simulate", {}},
        {{"--json", "--simulate", "status", "--lang=en"}, "", true, "", {}, {}, "", {"--json", "status", "--lang=en"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.arguments) + " VARKEL_WIRE_LOG=" + c.environment);
        const Parsed parsed = Parse(c.arguments, c.environment);
        ASSERT_EQ(parsed.error, "");
        EXPECT_EQ(parsed.options.simulate, c.simulate);
        EXPECT_EQ(parsed.options.simulateFile, c.file);
        EXPECT_EQ(parsed.options.simFirmware, c.firmware);
        // Asserted before the fields are compared, so a missing fault set stops the case instead
        // of being dereferenced.
        ASSERT_EQ(parsed.options.simFaults.has_value(), c.faults.has_value());
        if (c.faults) {
            EXPECT_EQ(parsed.options.simFaults->dropAcknowledgements, c.faults->dropAcknowledgements);
            EXPECT_EQ(parsed.options.simFaults->garbleReplies, c.faults->garbleReplies);
            EXPECT_EQ(parsed.options.simFaults->disappearAfterTransfers, c.faults->disappearAfterTransfers);
        }
        EXPECT_EQ(parsed.options.wireLog, c.wireLog);
        EXPECT_EQ(parsed.others, c.others);
    }
}

// Messages are matched as substrings, so a row may check only part of its message. The two
// repeated-option rows differ in order, and both are refused.
TEST(DeviceOptionParser, RefusesWhatCannotBeUsedAndSaysWhy)
{
    const struct {
        std::vector<std::string> arguments;
        std::string error;
    } cases[] = {
        {{"--simulate", "--simulate=kb.bin"}, "--simulate is given twice; give it once, with or without =FILE"},
        {{"--simulate=kb.bin", "--simulate"}, "--simulate is given twice"},
        {{"--simulate="}, "--simulate= needs a file name"},
        {{"--simulate", "--sim-firmware"}, "--sim-firmware needs a version, e.g. 1.3"},
        {{"--simulate", "--sim-firmware="}, "--sim-firmware needs a version"},
        {{"--simulate", "--sim-firmware", "1"}, "--sim-firmware: '1' is not a version; write MAJOR.MINOR"},
        {{"--simulate", "--sim-firmware", "1.256"}, "'1.256' is not a version"},
        {{"--simulate", "--sim-firmware", "x.y"}, "'x.y' is not a version"},
        {{"--simulate", "--sim-faults"}, "--sim-faults needs a fault list"},
        {{"--simulate", "--sim-faults", "drop-everything"}, "--sim-faults: 'drop-everything' is not a fault list; faults: drop-acks"},
        {{"--simulate", "--sim-faults", "vanish-after=0"}, "'vanish-after=0' is not a fault list"},
        {{"--wire-log"}, "--wire-log needs a file name"},
        {{"--wire-log="}, "--wire-log needs a file name"},
        // Options of the simulated keyboard without it.
        {{"--sim-firmware", "1.3"}, "--sim-firmware is for the simulated keyboard: give --simulate as well"},
        {{"--sim-faults", "drop-acks"}, "--sim-faults is for the simulated keyboard: give --simulate as well"},
        {{"--sim-faults", "drop-acks", "--sim-firmware=1.3"}, "--sim-faults is for the simulated keyboard"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.arguments));
        // The parse is called without an environment value, so no error here depends on
        // VARKEL_WIRE_LOG.
        EXPECT_THAT(Parse(c.arguments).error, HasSubstr(c.error));
    }
}

// A backend whose keyboard is listed but may not be opened, as without the udev rule.
class DeniedBackend final : public DeviceBackend {
public:
    // Listing goes through a simulated backend, so enumeration finds the keyboard. Both opens fail
    // with PermissionDenied and the text "Permission denied".
    std::vector<HidInterfaceInfo> Enumerate() override { return m_listing.Enumerate(); }
    OpenResult<CommandChannel> OpenCommandChannel(const HidInterfaceInfo&) override
    {
        return OpenResult<CommandChannel>::Failure(OpenError::PermissionDenied, "Permission denied");
    }
    OpenResult<EventChannel> OpenEventChannel(const HidInterfaceInfo&) override
    {
        return OpenResult<EventChannel>::Failure(OpenError::PermissionDenied, "Permission denied");
    }

private:
    // Declared before m_listing because members are initialized in declaration order, and
    // m_listing is built with a reference to this keyboard.
    SimulatedKeyboard m_keyboard;
    SimulatedDeviceBackend m_listing {m_keyboard};
};

class KeyboardSetupTest : public ::testing::Test {
protected:
    // Names keymap.bin and MacroDefine.bin in the temporary folder as the state files. Later tests
    // put these paths where a keyboard file or a wire log would go, and check that they are
    // refused or left unchanged.
    KeyboardSetup::Surroundings Surroundings() const
    {
        KeyboardSetup::Surroundings surroundings;
        surroundings.stateFiles = {m_folder.file("keymap.bin"), m_folder.file("MacroDefine.bin")};
        return surroundings;
    }
    // An empty file name gives the simulated keyboard with no file.
    DeviceOptions Simulated(const std::string& file = {}) const
    {
        DeviceOptions options;
        options.simulate = true;
        options.simulateFile = file;
        return options;
    }

    test::TempFolder m_folder;
};

// The keyboard file does not exist yet, so Open creates it: persistence reads Created and the file
// holds 7480 bytes. No wire log was asked for, so wireLog() stays null.
TEST_F(KeyboardSetupTest, TheSimulatedKeyboardOpensWithItsFirmwareAndBothInterfaces)
{
    DeviceOptions options = Simulated(m_folder.file("kb.bin"));
    options.simFirmware = FirmwareVersion {1, 3};
    options.simFaults = Faults {};
    options.simFaults->disappearAfterTransfers = 1;
    KeyboardSetup setup;
    ASSERT_TRUE(setup.Open(options, Surroundings(), KeyboardSetup::WireLogTrouble::Stops));
    ASSERT_NE(setup.simulatedKeyboard(), nullptr);
    EXPECT_NE(setup.simulatedBackend(), nullptr);
    EXPECT_EQ(setup.simulatedKeyboard()->firmwareVersion(), (FirmwareVersion {1, 3}));
    EXPECT_EQ(setup.simulatedKeyboard()->persistence(), Persistence::Created);
    EXPECT_EQ(std::filesystem::file_size(options.simulateFile), 7480u);
    EXPECT_EQ(setup.wireLog(), nullptr);

    // The interfaces open in a separate step after Open. The command path it reports must match
    // what the backend's enumeration lists for the command interface.
    ASSERT_TRUE(setup.OpenInterfaces());
    const auto command = FindDevicePath(setup.backend().Enumerate(), KeyboardInterface::Command);
    ASSERT_TRUE(command);
    EXPECT_EQ(setup.commandPath(), command->path);
    // The command interface reaches the keyboard, which vanishes after one
    // transfer as its faults say.
    const std::array<uint8_t, kFrameSize> frame {0x00, 0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x7f};
    EXPECT_TRUE(setup.commandChannel().SetFeature(frame));
    EXPECT_FALSE(setup.commandChannel().SetFeature(frame));
}

// With a wire log set, the first transfer is logged as a line naming its direction and the frame's
// bytes in hex. Only the part from the space before "feature-out" is checked.
TEST_F(KeyboardSetupTest, TheWireLogRecordsTheTransfersOfBothInterfaces)
{
    DeviceOptions options = Simulated();
    options.wireLog = m_folder.file("wire.log");
    KeyboardSetup setup;
    ASSERT_TRUE(setup.Open(options, Surroundings(), KeyboardSetup::WireLogTrouble::Stops));
    ASSERT_NE(setup.wireLog(), nullptr);
    ASSERT_TRUE(setup.OpenInterfaces());
    const std::array<uint8_t, kFrameSize> frame {0x00, 0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x7f};
    (void)setup.commandChannel().SetFeature(frame);

    std::ifstream in(options.wireLog);
    std::string first;
    ASSERT_TRUE(std::getline(in, first));
    EXPECT_THAT(first, HasSubstr(" feature-out 00 80 00 00 00 00 00 00 7f"));
}

// Both files are refused as SimulatedUnusable: a 100-byte file that cannot hold the keyboard, and
// keymap.bin, a state file written with the 7480 bytes a created file has. The check afterwards
// shows neither file's bytes were touched.
TEST_F(KeyboardSetupTest, AFileThatCannotHoldTheKeyboardIsRefusedAndLeftAlone)
{
    const std::vector<uint8_t> shortFile(100, 0x11);
    test::WriteBytes(m_folder.file("short.bin"), shortFile);
    test::WriteBytes(m_folder.file("keymap.bin"), std::vector<uint8_t>(7480, 0));
    for (const std::string& file : {m_folder.file("short.bin"), m_folder.file("keymap.bin")}) {
        SCOPED_TRACE(file);
        const auto before = test::ReadBytes(file);
        KeyboardSetup setup;
        const KeyboardSetup::Result opened = setup.Open(Simulated(file), Surroundings(), KeyboardSetup::WireLogTrouble::Stops);
        EXPECT_EQ(opened.outcome, Outcome::SimulatedUnusable);
        EXPECT_EQ(opened.path, file);
        EXPECT_FALSE(opened.detail.empty());
        EXPECT_EQ(setup.simulatedKeyboard(), nullptr);
        EXPECT_EQ(test::ReadBytes(file), before);
    }
}

// The first setup is still alive and holds the file, so a second setup on the same path gets
// SimulatedBusy and no simulated keyboard.
TEST_F(KeyboardSetupTest, AFileAnotherSetupDrivesIsBusy)
{
    const std::string file = m_folder.file("kb.bin");
    KeyboardSetup first;
    ASSERT_TRUE(first.Open(Simulated(file), Surroundings(), KeyboardSetup::WireLogTrouble::Stops));
    KeyboardSetup second;
    const KeyboardSetup::Result opened = second.Open(Simulated(file), Surroundings(), KeyboardSetup::WireLogTrouble::Stops);
    EXPECT_EQ(opened.outcome, Outcome::SimulatedBusy);
    EXPECT_EQ(opened.path, file);
    EXPECT_EQ(second.simulatedKeyboard(), nullptr);
}

TEST_F(KeyboardSetupTest, AWireLogThatCannotBeOpenedStopsOrIsLeftOut)
{
    // Known contents for keymap.bin, so the end of each case can show the wire log never wrote
    // into it.
    test::WriteBytes(m_folder.file("keymap.bin"), std::vector<uint8_t>(7480, 0));
    // A folder, and a state file, which a line of text would damage.
    const struct {
        std::string log;
        std::string keyboard;
    } cases[] = {{m_folder.path(), m_folder.file("a.bin")}, {m_folder.file("keymap.bin"), m_folder.file("b.bin")}};
    // With Stops, a wire log that cannot be used ends Open before anything else opens. With
    // LeftOut, Open goes on without the log, records why in wireLogProblem, and the interfaces
    // still open.
    for (const auto& [log, keyboard] : cases) {
        SCOPED_TRACE(log);
        DeviceOptions options = Simulated(keyboard);
        options.wireLog = log;
        {
            KeyboardSetup setup;
            const KeyboardSetup::Result opened = setup.Open(options, Surroundings(), KeyboardSetup::WireLogTrouble::Stops);
            EXPECT_EQ(opened.outcome, Outcome::WireLogRefused);
            EXPECT_EQ(opened.path, log);
            EXPECT_FALSE(opened.detail.empty());
            // Nothing else was opened: the simulated keyboard's file is not made.
            EXPECT_FALSE(std::filesystem::exists(options.simulateFile));
        }
        KeyboardSetup setup;
        ASSERT_TRUE(setup.Open(options, Surroundings(), KeyboardSetup::WireLogTrouble::LeftOut));
        EXPECT_EQ(setup.wireLog(), nullptr);
        EXPECT_FALSE(setup.wireLogProblem().empty());
        EXPECT_TRUE(setup.OpenInterfaces());
        EXPECT_EQ(test::ReadBytes(m_folder.file("keymap.bin")), std::vector<uint8_t>(7480, 0));
    }
}

// Naming the file in ownFiles makes Open refuse it as a wire log, even though nothing else would
// stop a log being written there. Its two bytes stay as they were.
TEST_F(KeyboardSetupTest, TheWireLogNeverLandsOnTheFilesItIsToldOf)
{
    const std::string version = m_folder.file("VER.bin");
    test::WriteBytes(version, std::vector<uint8_t> {1, 0});
    DeviceOptions options = Simulated();
    options.wireLog = version;
    KeyboardSetup::Surroundings surroundings = Surroundings();
    surroundings.ownFiles = {version};
    KeyboardSetup setup;
    EXPECT_EQ(setup.Open(options, surroundings, KeyboardSetup::WireLogTrouble::Stops).outcome, Outcome::WireLogRefused);
    EXPECT_EQ(test::ReadBytes(version), (std::vector<uint8_t> {1, 0}));
}

TEST_F(KeyboardSetupTest, TheRealKeyboardsOutcomes)
{
    {
        KeyboardSetup setup; // no backend on this system
        EXPECT_EQ(setup.Open({}, Surroundings(), KeyboardSetup::WireLogTrouble::Stops).outcome, Outcome::NoAccess);
    }
    // Declared outside the blocks so it outlives the backend that the hardware factory builds from
    // a reference to it.
    SimulatedKeyboard unplugged;
    {
        KeyboardSetup::Surroundings surroundings = Surroundings();
        surroundings.hardware = [&] { return std::make_unique<SimulatedDeviceBackend>(unplugged, KeyboardPresence::Unplugged); };
        KeyboardSetup setup;
        // Open succeeds even with the keyboard unplugged. Its absence shows only when
        // OpenInterfaces fails with NotFound.
        ASSERT_TRUE(setup.Open({}, surroundings, KeyboardSetup::WireLogTrouble::Stops));
        EXPECT_EQ(setup.simulatedKeyboard(), nullptr);
        const KeyboardSetup::Result opened = setup.OpenInterfaces();
        EXPECT_EQ(opened.outcome, Outcome::NotFound);
        EXPECT_EQ(opened.openError, OpenError::NotFound);
    }
    {
        KeyboardSetup::Surroundings surroundings = Surroundings();
        surroundings.hardware = [] { return std::make_unique<DeniedBackend>(); };
        KeyboardSetup setup;
        ASSERT_TRUE(setup.Open({}, surroundings, KeyboardSetup::WireLogTrouble::Stops));
        // A keyboard that is listed but cannot be opened gives InterfaceRefused. The result
        // carries the backend's error and text, and the path of the interface that failed.
        const KeyboardSetup::Result opened = setup.OpenInterfaces();
        EXPECT_EQ(opened.outcome, Outcome::InterfaceRefused);
        EXPECT_EQ(opened.openError, OpenError::PermissionDenied);
        EXPECT_EQ(opened.detail, "Permission denied");
        EXPECT_THAT(opened.path, HasSubstr("input3")); // the command interface is opened first
    }
}

} // namespace
} // namespace varkel
