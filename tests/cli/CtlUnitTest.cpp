// The parts of varkelctl that are checked in process: key names, texts,
// JSON, and the messages for a keyboard that cannot be opened (which a
// simulated keyboard never produces).

#include "cli/Ctl.h"
#include "cli/Json.h"
#include "session/KeyNames.h"
#include "cli/CtlReport.h"
#include "session/MacroWords.h"
#include "config/KeyLayout.h"
#include "config/Text.h"
#include "device/SimulatedBackend.h"
#include "device/SimulatedKeyboard.h"
#include "support/TempFolder.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <optional>
#include <memory>
#include <span>
#include <sstream>
#include <unistd.h>

namespace varkel::cli {
namespace {

using ::testing::HasSubstr;

// Each spelling of a key, whether a name in any case, a numbered form like "1-num", "#N" for a
// position or "vk:" with a decimal or 0x-prefixed hex code, must resolve to the listed position.
// For example, "#94", "vk:108" and "vk:0x6C" all land on position 94.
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
    // A failed lookup prints its error beside the text, so a broken row names itself in the
    // output.
    for (const auto& c : cases) {
        const KeyLookup lookup = ResolveKeyPosition(c.text);
        EXPECT_TRUE(lookup) << c.text << ": " << lookup.error;
        EXPECT_EQ(lookup.position, c.position) << c.text;
        // The returned code must agree with the position's own code, so a lookup cannot give a
        // position and a code that belong to different keys.
        EXPECT_EQ(lookup.virtualKey, keyVirtualKey(c.position)) << c.text;
    }
}

// Unlike position lookups, target lookups yield a code and refuse any text whose code the table
// below marks -1. Refusals include numbers and names outside that set, the names "Enter" and "-",
// and malformed forms such as "#", "vk:0x" or "vk:1e".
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
        // Acceptance must match the table exactly in both directions; the quotes make the empty
        // text visible in the failure message.
        EXPECT_EQ(static_cast<bool>(lookup), c.virtualKey >= 0) << '"' << c.text << '"';
        if (lookup)
            EXPECT_EQ(lookup.virtualKey, c.virtualKey) << c.text;
        else
            EXPECT_FALSE(lookup.error.empty()) << c.text;
    }
}

// The help list must leave out any name that the keyboard's table gives to two codes, such as
// "Enter", and must list each name that stands for one key exactly once.
TEST(KeyNames, HelpListsNoNameOfTwoKeys)
{
    const auto names = TypableKeyNames();
    for (const char* twice : {"Enter", "-", ".", "/"})
        EXPECT_EQ(std::ranges::count(names, std::string(twice)), 0) << twice;
    for (const char* once : {"A", "0", "Play/Pause", "Volume UP", "LCtrl", "9-num", "F12"})
        EXPECT_EQ(std::ranges::count(names, std::string(once)), 1) << once;
}

// The key-name table as the keyboard's documentation gives it: every code
// that has a name or a usage, with the name as it stands (trailing blank
// included).
struct DocumentedKey {
    uint8_t virtualKey;
    std::string name;
};

std::vector<DocumentedKey> DocumentedKeyTable()
{
    std::vector<DocumentedKey> keys;
    // Letters and the digits 1 to 9 are named by their own character plus a trailing blank, e.g.
    // code 65 gives "A ".
    for (int v = 'A'; v <= 'Z'; ++v)
        keys.push_back({static_cast<uint8_t>(v), std::string(1, static_cast<char>(v)) + " "});
    for (int v = '1'; v <= '9'; ++v)
        keys.push_back({static_cast<uint8_t>(v), std::string(1, static_cast<char>(v)) + " "});
    // The numeric pad's digits run from code 96 ("0-num ") to 105 ("9-num "), so v - 96 yields the
    // digit.
    keys.push_back({96, "0-num "});
    for (int v = 97; v <= 105; ++v)
        keys.push_back({static_cast<uint8_t>(v), std::to_string(v - 96) + "-num "});
    // Function keys F1 to F12 occupy codes 112 to 123, so v - 111 yields the number.
    for (int v = 112; v <= 123; ++v)
        keys.push_back({static_cast<uint8_t>(v), "F" + std::to_string(v - 111) + " "});
    // The remaining 61 named codes are copied as written, including names with no trailing blank,
    // the two empty names and the mixed-case "Mouse pointer Down". Some names repeat, such as
    // "Enter " (13 and 108) and "- " (109 and 189).
    const DocumentedKey others[] = {
        {8, "Back "},     {9, "Tab "},        {13, "Enter "},     {19, "Pause "},
        {20, "Caps "},    {27, "Esc "},       {32, "Space "},     {33, "PgUp "},
        {34, "PgDn "},    {35, "End "},       {36, "Home "},      {37, "Left "},
        {38, "Up "},      {39, "Right "},     {40, "Down "},      {44, "Prscr "},
        {45, "Inst "},    {46, "Del "},       {48, "0"},          {91, "LWin "},
        {92, "RWin "},   {93, "Apps "},     {106, "* "},        {107, "+ "},
        {108, "Enter "},  {109, "- "},        {110, ". "},        {111, "/ "},
        {144, "Num "},    {145, "Scrol "},    {160, "LShift "},  {161, "RShift "},
        {162, "LCtrl "}, {163, "RCtrl "},   {164, "LAlt "},    {165, "RAlt "},
        {174, "Volume DOWN "}, {175, "Volume UP "}, {179, "Play/Pause"}, {181, "Media "},
        {186, "; "},      {187, "= "},        {188, ", "},        {189, "- "},
        {190, ". "},      {191, "/ "},        {192, "` "},        {219, "[ "},
        {220, "\\ "},     {221, "] "},        {222, "' "},        {240, "MsLB"},
        {241, "MsRB"},   {242, "MsMB"},     {243, ""},         {244, ""},
        {245, "Mouse Pointer Right"}, {246, "Mouse Pointer Up"}, {247, "Mouse pointer Down"},
        {248, "Mouse Wheel Up"},      {249, "Mouse Wheel Down"},
    };
    keys.insert(keys.end(), std::begin(others), std::end(others));
    return keys;
}

// Reduces a documented name to a comparable form by dropping trailing blanks and lower-casing it,
// so "Enter " and "enter" count as the same name.
std::string LowerTrimmed(std::string name)
{
    while (!name.empty() && name.back() == ' ')
        name.pop_back();
    std::ranges::transform(name, name.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return name;
}

TEST(MacroWords, EveryKeyNameGoesThroughMacrosJsonAndBackThroughMacroSetToTheSameBytes)
{
    const std::vector<DocumentedKey> keys = DocumentedKeyTable();
    // 26 letters, 9 digits, 10 numeric-pad digits, 12 function keys and 61 others make 118 keys; a
    // change to the table shows here first.
    ASSERT_EQ(keys.size(), 26u + 9u + 10u + 12u + 61u);
    // One macro per key: pressed, released 300 ms later (the long form),
    // pressed again after 5 ms (the short form) and released at once.
    auto table = std::make_unique<MacroTable>();
    for (std::size_t i = 0; i < keys.size(); ++i) {
        // Macro i gets a unique name made of "m", a capital letter for i / 26 and a small letter
        // for i % 26. For example, i = 27 gives "mBb" and the last key, i = 117, gives "mEn".
        MacroRecord& record = (*table)[i];
        record.setName(u"m" + std::u16string(1, static_cast<char16_t>(u'A' + i / 26)) +
                       std::u16string(1, static_cast<char16_t>(u'a' + i % 26)));
        EventArrays events;
        const uint8_t vk = keys[i].virtualKey;
        // A failing append reports the code, since that is what the table could not turn into an
        // event.
        ASSERT_TRUE(AppendEvent(events, KeyAction::Press, vk, std::nullopt)) << int(vk);
        ASSERT_TRUE(AppendEvent(events, KeyAction::Release, vk, 300));
        ASSERT_TRUE(AppendEvent(events, KeyAction::Press, vk, 5));
        ASSERT_TRUE(AppendEvent(events, KeyAction::Release, vk, std::nullopt));
        StoreEventArrays(events, record);
    }
    // The whole table goes through the JSON writer and then through Qt's parser, so the test reads
    // the output the same way any JSON consumer would.
    const std::string json = MacrosJson(*table);
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(json));
    const QJsonArray macros = document.object().value(QStringLiteral("macros")).toArray();
    ASSERT_EQ(static_cast<std::size_t>(macros.size()), keys.size());
    for (const QJsonValue& macro : macros) {
        // Rows are matched to keys by the macro's "number" field rather than by array order, so a
        // reordered output still checks the right key.
        const auto i = static_cast<std::size_t>(macro.toObject().value(QStringLiteral("number")).toInt());
        ASSERT_LT(i, keys.size());
        const DocumentedKey& key = keys[i];
        SCOPED_TRACE("vk " + std::to_string(key.virtualKey) + " '" + key.name + "'");
        std::vector<std::string> rows;
        for (const QJsonValue& row : macro.toObject().value(QStringLiteral("events")).toArray())
            rows.push_back(row.toString().toStdString());
        // Four events with two delays give six rows: press, "300 ms", release, "5 ms", press,
        // release.
        ASSERT_EQ(rows.size(), 6u);
        // The window's own text where the name names this key alone.
        const bool shared = key.name.empty() || std::ranges::count_if(keys, [&](const DocumentedKey& other) {
                                                    return LowerTrimmed(other.name) == LowerTrimmed(key.name);
                                                }) > 1;
        // A shared name must be written as its code, e.g. "vk:108 dn". A unique name keeps its
        // trailing blank, so code 65 gives "A  dn" with two blanks, while "Play/Pause" gives
        // "Play/Pause dn".
        EXPECT_EQ(rows[0], shared ? "vk:" + std::to_string(key.virtualKey) + " dn" : key.name + " dn");
        EXPECT_EQ(rows[1], "300 ms");

        // The rows are parsed back as words, and the parsed arrays must equal the record's bytes,
        // closing the round trip.
        const std::vector<std::string_view> words(rows.begin(), rows.end());
        const MacroEventsParse parsed = ParseMacroEvents(words);
        ASSERT_TRUE(parsed) << parsed.error;
        EXPECT_TRUE(parsed.arrays == EventArraysOf((*table)[i]));
    }
}

// Multi-word names may be split across words or packed into one word, may use any case and may
// carry extra blanks. For example, "volume", "up", "up" gives one event, and "Up up Up up" gives
// two.
TEST(MacroWords, NamesOfSeveralWordsAreReadInAnyCaseAndSpacing)
{
    const struct {
        std::vector<std::string_view> words;
        std::vector<uint8_t> device; // the device array's first bytes
    } cases[] = {
        {{"Volume UP  dn", "Volume UP  up"}, {0x01, 233, 0x81, 233}},
        {{"volume", "up", "up"}, {0x81, 233}},
        {{"Mouse Pointer Up up", "Up up"}, {0x81, 246, 0x81, 82}},
        {{"mouse pointer down dn", "mouse wheel down", "up"}, {0x01, 247, 0x81, 249}},
        {{"Up up Up up"}, {0x81, 82, 0x81, 82}},
        {{"Play/Pause dn 126 ms Volume DOWN dn"}, {0x01, 205, 0x7E, 234}},
    };
    for (const auto& c : cases) {
        const MacroEventsParse parsed = ParseMacroEvents(c.words);
        ASSERT_TRUE(parsed) << c.words.front() << ": " << parsed.error;
        // Only as many leading device bytes as the case lists are compared; in the Play/Pause
        // case, 0x7E is the 126 of "126 ms".
        EXPECT_TRUE(std::ranges::equal(std::span(parsed.arrays.device).first(c.device.size()), c.device)) << c.words.front();
    }
    // A name of two keys still asks for the code.
    const MacroEventsParse twice = ParseMacroEvents({"Enter dn"});
    // A name that two codes share is refused, and the error points to the code form to use
    // instead.
    EXPECT_FALSE(twice);
    EXPECT_THAT(twice.error, HasSubstr("vk:108"));
}

TEST(Json, WritesNestedContainersWithEscapedStrings)
{
    JsonWriter json;
    json.BeginObject();
    json.Key("name");
    json.String("a \"q\" \\ \n\x01 波浪");
    json.Key("list");
    // An array laid out as a Line stays on one line, nested object included, while the default
    // layout puts each object member on its own line with two-space indent.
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
    // Enumeration comes from a simulated listing, so the keyboard appears present, but every open
    // fails with PermissionDenied.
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
    // The keyboard is declared before the listing because members are built in declaration order
    // and the listing is constructed from it.
    SimulatedKeyboard m_keyboard;
    SimulatedDeviceBackend m_listing {m_keyboard};
};

// Runs the command in process with an injected hardware factory, collecting its output and error
// text and pointing its state at a fresh temporary folder.
class CtlRun : public ::testing::Test {
protected:
    int Run(const std::vector<std::string>& args, std::function<std::unique_ptr<DeviceBackend>()> hardware)
    {
        CtlServices services;
        services.hardware = std::move(hardware);
        services.stateFolder = m_folder.path();
        // The process id makes the lock name differ between test processes running at the same
        // time.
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
    // The interface path comes from the simulated listing, and the error joins it with the
    // backend's message.
    EXPECT_THAT(m_err.str(), HasSubstr("sim:qd627/input3: Permission denied"));
    EXPECT_THAT(m_err.str(), HasSubstr("see README, section 'Keyboard access (udev rule)'"));
    EXPECT_TRUE(m_out.str().empty());
    // A refused open must leave the state folder empty, with nothing written before the failure.
    EXPECT_TRUE(m_folder.entries().empty());
}

TEST_F(CtlRun, NoKeyboardIsSaidSo)
{
    // The keyboard outlives the factory call because the lambda captures it by reference and the
    // backend is built from it.
    SimulatedKeyboard unplugged;
    const int status = Run({"set", "speed", "3"}, [&] {
        return std::make_unique<SimulatedDeviceBackend>(unplugged, KeyboardPresence::Unplugged);
    });

    EXPECT_EQ(status, 1);
    // With the keyboard unplugged, enumeration finds nothing, and the error names the model and
    // its USB ids.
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
    // This first call makes a line that already holds Printable's own escapes, including a doubled
    // backslash.
    const std::string escaped = Printable("a\x1b\\ \x1b\x9b\xc2\x85");
    // With Backslash::Keep, existing backslash sequences are left as they are, so a second pass
    // changes nothing.
    EXPECT_EQ(Printable(escaped, Backslash::Keep), escaped);
    EXPECT_EQ(Printable("{\"name\": \"a\\u001b\\\\\"}", Backslash::Keep), "{\"name\": \"a\\u001b\\\\\"}");
    // A raw ESC still becomes \e, while the literal text "\e" already present is kept.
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
    // Each open fails as Busy, with the interface path in the message, and the command exits with
    // status 4.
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

namespace {

// Which runs go through a running tool: with no device option always, with
// --simulate=FILE only for the tool's own file, never with options of the
// run's own link.
TEST(RunningToolRoute, FollowsTheDeviceOptions)
{
    // Builds options that differ only in the simulate flag and file; withLog and withFirmware then
    // add one more device option each.
    const auto options = [](bool simulate, std::string file) {
        varkel::cli::Options o;
        o.simulate = simulate;
        o.simulateFile = std::move(file);
        return o;
    };
    varkel::cli::Options withLog = options(false, "");
    withLog.wireLog = "/tmp/log";
    varkel::cli::Options withFirmware = options(true, "k.bin");
    withFirmware.simFirmware = varkel::FirmwareVersion {1, 2};
    const struct {
        varkel::cli::Options options;
        std::string served;
        std::string canonical;
        bool through;
    } cases[] {
        {options(false, ""), "", "", true},
        {options(false, ""), "/s/k.bin", "", true},
        {options(true, "k.bin"), "/s/k.bin", "/s/k.bin", true},
        {options(true, "other.bin"), "/s/k.bin", "/s/other.bin", false},
        {options(true, "k.bin"), "", "/s/k.bin", false},       // the tool serves the real keyboard
        {options(true, "missing.bin"), "/s/k.bin", "", false}, // a file without a canonical path
        {options(true, ""), "", "", false},                    // a keyboard in memory is this run's own
        {withLog, "", "", false},
        {withFirmware, "/s/k.bin", "/s/k.bin", false},
    };
    // A run goes through the tool in three situations: when no simulate option is given, or when
    // the canonical path of the simulated file equals what the tool serves. Any wire log or
    // firmware option keeps the run local even when the paths match.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.options.simulateFile + " served " + c.served);
        EXPECT_EQ(varkel::cli::GoesThroughRunningTool(c.options, c.served, c.canonical), c.through);
    }
}

// What varkelctl asks the running tool for each route, and what it makes of
// the answers: one call where no device option needs to know what the tool
// serves, a tool that is busy asked again, none running or another file
// served: the command runs here (nullopt).
TEST(RunningToolRoute, AsksWhatTheRouteNeedsAndTellsTheAnswer)
{
    varkel::test::TempFolder folder;
    const std::string keyboard = folder.file("k.bin");
    // The empty file only has to exist, because std::filesystem::canonical fails on a path that is
    // not there.
    std::ofstream(keyboard) << "";
    const std::string canonical = std::filesystem::canonical(keyboard).string();
    using Call = varkel::cli::RunningToolAnswer::Call;
    const struct {
        std::vector<std::string> args;
        std::optional<std::string> served;
        std::vector<Call> answers; // to each run, in turn
        int servedAsked;
        int runs;
        std::optional<int> status;
        std::string err;
    } cases[] {
        {{"status"}, "", {Call::Answered}, 0, 1, 6, "warned\n"},
        {{"status"}, std::nullopt, {Call::NoTool}, 0, 1, std::nullopt, ""},
        {{"--simulate=" + keyboard, "status"}, canonical, {Call::Answered}, 1, 1, 6, "warned\n"},
        {{"--simulate=" + keyboard, "status"}, "/elsewhere/k.bin", {}, 1, 0, std::nullopt, ""},
        {{"--simulate=" + keyboard, "status"}, std::nullopt, {}, 1, 0, std::nullopt, ""},
        {{"--simulate=" + keyboard, "status"}, canonical, {Call::NoTool}, 1, 1, std::nullopt, ""},
        {{"--wire-log=" + folder.file("wire.log"), "status"}, "", {}, 0, 0, std::nullopt, ""},
        {{"status"}, "", {Call::Busy, Call::Busy, Call::Answered}, 0, 3, 6, "warned\n"},
        {{"status"}, "", {Call::Lost}, 0, 1, 3,
         "varkelctl: the running Varkel went away before it answered (gone); the keyboard may or may not have taken "
         "the command ('varkelctl status' shows what it holds)\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.front() + " served " + c.served.value_or("nothing"));
        const varkel::cli::ParseResult parsed = varkel::cli::ParseCommandLine(c.args);
        ASSERT_TRUE(parsed) << parsed.error;
        // These counters record how often each callback was used and are compared with the case's
        // expected counts.
        int servedAsked = 0;
        int runs = 0;
        const varkel::cli::RunningTool tool {
            [&] {
                ++servedAsked;
                return c.served;
            },
            [&](std::span<const std::string> args, const std::string&) {
                EXPECT_TRUE(std::ranges::equal(args, c.args));
                varkel::cli::RunningToolAnswer answer;
                // The index is clamped to the last answer, so a Busy, Busy, Answered sequence
                // takes three runs and any later run repeats the last answer.
                answer.call = c.answers.at(std::min<std::size_t>(runs++, c.answers.size() - 1));
                answer.exitStatus = 6;
                answer.out = "report\n";
                answer.err = "warned\n";
                answer.why = "gone";
                return answer;
            }};
        std::ostringstream out;
        std::ostringstream err;
        const varkel::cli::Io io {out, err};
        // nullopt means the command must run in this process. Otherwise the status comes from the
        // tool's answer, or is 3 when the tool was Lost, with its reason "gone" in the message.
        EXPECT_EQ(varkel::cli::RunAtRunningTool(parsed.invocation, c.args, io, tool), c.status);
        EXPECT_EQ(servedAsked, c.servedAsked);
        EXPECT_EQ(runs, c.runs);
        // The tool's output is passed on only when it answered, and its error text "warned"
        // likewise.
        EXPECT_EQ(out.str(), c.status == 6 ? "report\n" : "");
        EXPECT_EQ(err.str(), c.err);
    }
}

} // namespace
