/*
 * Tests the command-line parser and the choice of the help page's web address. `Parse` wraps
 * `ParseCommandLine` with an environment string that stands for the wire-log variable.
 * Table-driven cases check that accepted options yield `Action::Run` with the right option fields,
 * and that help and version are recognised. Malformed, doubled or incomplete options yield
 * `Action::Error` with a message. The last test writes temporary files to check the order in which
 * `ChooseHelpWebAddress` falls back from a configured address to the installed readme and then the
 * source readme.
 */
#include "app/CommandLine.h"
#include "app/WebAddress.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using namespace varkel;
using Action = ParsedCommandLine::Action;

namespace {

// The environment defaults to empty, so cases that don't pass it get no wire log unless
// `--wire-log` is given.
ParsedCommandLine Parse(std::vector<std::string> arguments, std::string environment = {})
{
    return ParseCommandLine(arguments, environment);
}

} // namespace

TEST(CommandLine, Options)
{
    struct Case {
        std::vector<std::string> arguments;
        std::string environment;
        bool simulate;
        std::string file;
        std::optional<FirmwareVersion> firmware;
        std::string wireLog;
    };
    // The last two rows show that an explicit `--wire-log` wins over the environment, and the
    // environment fills in the wire log only when the option is absent.
    const Case cases[] = {
        {{}, "", false, "", std::nullopt, ""},
        {{"--simulate"}, "", true, "", std::nullopt, ""},
        {{"--simulate=/tmp/kb.bin"}, "", true, "/tmp/kb.bin", std::nullopt, ""},
        {{"--simulate", "--sim-firmware", "1.3"}, "", true, "", FirmwareVersion {1, 3}, ""},
        {{"--sim-firmware=2.0", "--simulate=k.bin"}, "", true, "k.bin", FirmwareVersion {2, 0}, ""},
        {{"--wire-log", "/tmp/w.log"}, "", false, "", std::nullopt, "/tmp/w.log"},
        {{"--wire-log=/tmp/w.log"}, "/tmp/env.log", false, "", std::nullopt, "/tmp/w.log"},
        {{"--simulate"}, "/tmp/env.log", true, "", std::nullopt, "/tmp/env.log"},
    };
    for (const Case& c : cases) {
        const ParsedCommandLine parsed = Parse(c.arguments, c.environment);
        // An ASSERT inside the loop ends the whole test at the first case that doesn't parse, and
        // prints the parser's message.
        ASSERT_EQ(parsed.action, Action::Run) << parsed.error;
        EXPECT_EQ(parsed.options.simulate, c.simulate);
        EXPECT_EQ(parsed.options.simulateFile, c.file);
        EXPECT_EQ(parsed.options.simFirmware, c.firmware);
        EXPECT_EQ(parsed.options.wireLog, c.wireLog);
    }
}

TEST(CommandLine, HelpVersionAndErrors)
{
    EXPECT_EQ(Parse({"--help"}).action, Action::Help);
    // `--version` is honoured even after another valid option.
    EXPECT_EQ(Parse({"--simulate", "--version"}).action, Action::Version);
    const std::vector<std::vector<std::string>> wrong {
        {"--simulate", "kb.bin"},      // the file goes after '='
        {"--simulate="},
        {"--sim-firmware"},
        {"--simulate", "--sim-firmware", "1"},
        {"--simulate", "--sim-firmware", "1.256"},
        {"--sim-firmware", "1.3"},     // without the simulated keyboard
        {"--wire-log"},
        {"--wire-log="},
        {"--frobnicate"},
    };
    for (const auto& arguments : wrong) {
        const ParsedCommandLine parsed = Parse(arguments);
        // The first argument is streamed so a failing row can be told apart.
        EXPECT_EQ(parsed.action, Action::Error) << arguments.front();
        EXPECT_FALSE(parsed.error.empty());
    }
    EXPECT_NE(CommandLineHelp().find("--simulate[=FILE]"), std::string::npos);
}

// The device options are the ones varkelctl takes, with its rules and words.
TEST(CommandLine, DeviceOptionsAsVarkelctlTakesThem)
{
    const ParsedCommandLine faulty = Parse({"--simulate", "--sim-faults", "drop-acks=2", "--lang=en"});
    ASSERT_EQ(faulty.action, Action::Run) << faulty.error;
    ASSERT_TRUE(faulty.options.simFaults);
    EXPECT_EQ(faulty.options.simFaults->dropAcknowledgements, 2);
    EXPECT_EQ(faulty.options.language, Language::English);

    const struct {
        std::vector<std::string> arguments;
        std::string error;
    } wrong[] = {
        {{"--simulate", "--simulate=kb.bin"}, "--simulate is given twice; give it once, with or without =FILE"},
        {{"--sim-faults", "drop-acks"}, "--sim-faults is for the simulated keyboard: give --simulate as well"},
        {{"--simulate", "--sim-faults", "drop-everything"}, "--sim-faults: 'drop-everything' is not a fault list"},
    };
    for (const auto& c : wrong) {
        const ParsedCommandLine parsed = Parse(c.arguments);
        EXPECT_EQ(parsed.action, Action::Error) << c.arguments.back();
        // Only the prefix is compared, so the parser may append more text after the expected
        // message.
        EXPECT_EQ(parsed.error.substr(0, c.error.size()), c.error);
    }
}

TEST(HelpWebAddress, ConfiguredAddressThenInstalledReadmeThenSourceReadme)
{
    // The folder name carries the test's random seed, and the folder is removed again at the end.
    const auto dir = std::filesystem::temp_directory_path() / ("varkel-web-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
    std::filesystem::create_directories(dir);
    const std::string installed = (dir / "installed.md").string();
    const std::string source = (dir / "source.md").string();
    const std::string missing = (dir / "missing.md").string();
    std::ofstream(installed) << "x";
    std::ofstream(source) << "x";

    EXPECT_EQ(ChooseHelpWebAddress("https://example.com/qd627", installed, source), "https://example.com/qd627");
    EXPECT_EQ(ChooseHelpWebAddress("", installed, source), "file://" + installed);
    EXPECT_EQ(ChooseHelpWebAddress("", missing, source), "file://" + source);
    // When neither readme exists, the result is an empty string.
    EXPECT_EQ(ChooseHelpWebAddress("", missing, missing), "");
    std::filesystem::remove_all(dir);
}
