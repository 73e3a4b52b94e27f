// The parts of varkelctl that are checked in process: key names, texts,
// JSON, and the messages for a keyboard that cannot be opened (which a
// simulated keyboard never produces).

#include "cli/Ctl.h"
#include "cli/Json.h"
#include "cli/KeyNames.h"
#include "config/KeyLayout.h"
#include "config/Text.h"
#include "device/SimulatedBackend.h"
#include "device/SimulatedKeyboard.h"
#include "support/TempFolder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>
#include <unistd.h>

namespace varkel::cli {
namespace {

using ::testing::HasSubstr;

TEST(KeyNames, NamesAndFormsResolveToPositions)
{
    const struct {
        const char* text;
        int position;
    } cases[] = {
        {"A", 63},       {"a", 63},          {"Esc", 0},      {"lctrl", 95},       {"F1", 1},
        {"1-num", 91},   {"0", 30},          {"Play/Pause", 18}, {"Volume UP", 19}, {"volume down", 16},
        {"Apps", 101},   {"#74", 74},        {"#94", 94},     {"vk:108", 94},      {"vk:0x6C", 94},
        {"VK:0x6c", 94}, {"vk:13", 74},      {"`", 20},       {"\\", 54},          {"'", 73},
    };
    for (const auto& c : cases) {
        const KeyLookup lookup = ResolveKeyPosition(c.text);
        EXPECT_TRUE(lookup) << c.text << ": " << lookup.error;
        EXPECT_EQ(lookup.position, c.position) << c.text;
        EXPECT_EQ(lookup.virtualKey, keyVirtualKey(c.position)) << c.text;
    }
}

TEST(KeyNames, TargetsAreCodesWithAKeyUsage)
{
    const struct {
        const char* text;
        int virtualKey; // -1: refused
    } cases[] = {
        {"B", 0x42},     {"RWin", 0x5C},   {"LWin", 0x5B}, {"#96", 0x5B},  {"vk:0xAF", 0xAF},
        {"Media", 0xB5}, {"vk:0", -1},     {"vk:7", -1},   {"MsLB", -1},   {"vk:0xF5", -1},
        {"Enter", -1},   {"-", -1},        {"#-1", -1},    {"#", -1},      {"vk:", -1},
        {"vk:0x", -1},   {"vk:1e", -1},    {"", -1},
    };
    for (const auto& c : cases) {
        const KeyLookup lookup = ResolveTargetKey(c.text);
        EXPECT_EQ(static_cast<bool>(lookup), c.virtualKey >= 0) << '"' << c.text << '"';
        if (lookup)
            EXPECT_EQ(lookup.virtualKey, c.virtualKey) << c.text;
        else
            EXPECT_FALSE(lookup.error.empty()) << c.text;
    }
}

TEST(KeyNames, HelpListsNoNameOfTwoKeys)
{
    const auto names = TypableKeyNames();
    for (const char* twice : {"Enter", "-", ".", "/"})
        EXPECT_EQ(std::ranges::count(names, std::string(twice)), 0) << twice;
    for (const char* once : {"A", "0", "Play/Pause", "Volume UP", "LCtrl", "9-num", "F12"})
        EXPECT_EQ(std::ranges::count(names, std::string(once)), 1) << once;
}

TEST(Json, WritesNestedContainersWithEscapedStrings)
{
    JsonWriter json;
    json.BeginObject();
    json.Key("name");
    json.String("a \"q\" \\ \n\x01 波浪");
    json.Key("list");
    json.BeginArray(JsonWriter::Layout::Line);
    json.Number(-3);
    json.Bool(true);
    json.Null();
    json.BeginObject();
    json.Key("x");
    json.Number(1);
    json.EndObject();
    json.EndArray();
    json.Key("empty");
    json.BeginArray();
    json.EndArray();
    json.EndObject();

    EXPECT_EQ(json.Finish(), "{\n"
                             "  \"name\": \"a \\\"q\\\" \\\\ \\n\\u0001 波浪\",\n"
                             "  \"list\": [-3, true, null, {\"x\": 1}],\n"
                             "  \"empty\": []\n"
                             "}\n");
}

// A keyboard that is listed but whose nodes may not be opened: the udev rule
// is missing.
class DeniedBackend final : public DeviceBackend {
public:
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
    SimulatedKeyboard m_keyboard;
    SimulatedDeviceBackend m_listing {m_keyboard};
};

class CtlRun : public ::testing::Test {
protected:
    int Run(const std::vector<std::string>& args, std::function<std::unique_ptr<DeviceBackend>()> hardware)
    {
        CtlServices services;
        services.hardware = std::move(hardware);
        services.stateFolder = m_folder.path();
        services.lockName = "varkel-cli-test-" + std::to_string(::getpid());
        return RunCtl(args, m_out, m_err, services);
    }

    test::TempFolder m_folder;
    std::ostringstream m_out;
    std::ostringstream m_err;
};

TEST_F(CtlRun, APresentKeyboardWithoutAccessNamesTheUdevRule)
{
    const int status = Run({"status"}, [] { return std::make_unique<DeniedBackend>(); });

    EXPECT_EQ(status, 1);
    EXPECT_THAT(m_err.str(), HasSubstr("present but may not be opened"));
    EXPECT_THAT(m_err.str(), HasSubstr("sim:qd627/input3: Permission denied"));
    EXPECT_THAT(m_err.str(), HasSubstr("see README, section 'Keyboard access (udev rule)'"));
    EXPECT_TRUE(m_out.str().empty());
    EXPECT_TRUE(m_folder.entries().empty());
}

TEST_F(CtlRun, NoKeyboardIsSaidSo)
{
    SimulatedKeyboard unplugged;
    const int status = Run({"set", "speed", "3"}, [&] {
        return std::make_unique<SimulatedDeviceBackend>(unplugged, KeyboardPresence::Unplugged);
    });

    EXPECT_EQ(status, 1);
    EXPECT_THAT(m_err.str(), HasSubstr("no QD627 keyboard (04d9:a12b) was found"));
    EXPECT_TRUE(m_folder.entries().empty());
}

} // namespace
} // namespace varkel::cli

namespace varkel::cli {
namespace {

TEST(Utf, PrintableEscapesWhatATerminalWouldObey)
{
    const struct {
        std::string text;
        std::string shown;
    } cases[] = {
        {"plain name.bin", "plain name.bin"},
        {"波浪 ok", "波浪 ok"},
        {"a\nb\tc\r", "a\\nb\\tc\\r"},
        {"\x1b[31mred", "\\e[31mred"},
        {std::string("nul\0x", 5), "nul\\x00x"},
        {"del\x7f", "del\\x7f"},
        {"c1 \xc2\x85 \xc2\x9b", "c1 \\u0085 \\u009b"},
        {"back\\slash", "back\\\\slash"},
        {"bad \xff\xc3", "bad \\xff\\xc3"},
        {"nbsp\xc2\xa0", "nbsp\xc2\xa0"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Printable(c.text), c.shown) << c.shown;
}

// A line whose escapes were made already (JSON's, Printable's own) passes
// unchanged; what is still raw in it is escaped as ever.
TEST(Utf, PrintableKeepsTheEscapesOfALineThatHasThem)
{
    const std::string escaped = Printable("a\x1b\\ \x1b\x9b\xc2\x85");
    EXPECT_EQ(Printable(escaped, Backslash::Keep), escaped);
    EXPECT_EQ(Printable("{\"name\": \"a\\u001b\\\\\"}", Backslash::Keep), "{\"name\": \"a\\u001b\\\\\"}");
    EXPECT_EQ(Printable("raw \x1b[2J \\e", Backslash::Keep), "raw \\e[2J \\e");
}

// Whatever a terminal could obey is an escape in JSON too: DEL, C1, and a
// byte that is not UTF-8 (as U+FFFD).
TEST(Json, EscapesDelC1AndBytesThatAreNotUtf8)
{
    JsonWriter json;
    json.String("\x7f \xc2\x9b \xff \xc2\xa0 波浪");
    EXPECT_EQ(json.Finish(), "\"\\u007f \\u009b \\ufffd \xc2\xa0 波浪\"\n");
}

// A keyboard that another process drives: its nodes are locked.
class BusyBackend final : public DeviceBackend {
public:
    std::vector<HidInterfaceInfo> Enumerate() override { return m_listing.Enumerate(); }
    OpenResult<CommandChannel> OpenCommandChannel(const HidInterfaceInfo& info) override
    {
        return OpenResult<CommandChannel>::Failure(OpenError::Busy, "locked by another process: " + info.path);
    }
    OpenResult<EventChannel> OpenEventChannel(const HidInterfaceInfo& info) override
    {
        return OpenResult<EventChannel>::Failure(OpenError::Busy, "locked by another process: " + info.path);
    }

private:
    SimulatedKeyboard m_keyboard;
    SimulatedDeviceBackend m_listing {m_keyboard};
};

TEST_F(CtlRun, AKeyboardAnotherProcessDrivesIsRefusedAsHeld)
{
    const int status = Run({"set", "speed", "3"}, [] { return std::make_unique<BusyBackend>(); });
    EXPECT_EQ(status, 4);
    EXPECT_THAT(m_err.str(), HasSubstr("drives the QD627 keyboard"));
    EXPECT_TRUE(m_out.str().empty());
}

} // namespace
} // namespace varkel::cli
