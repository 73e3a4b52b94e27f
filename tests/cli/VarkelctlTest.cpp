// Runs the real varkelctl against a simulated keyboard kept in a file, with
// its own state folder, runtime folder (the instance lock) and wire log.

#include "RunProgram.h"

#include "config/DeviceConfig.h"
#include "config/KeyAssignment.h"
#include "config/KeyLayout.h"
#include "config/FileIo.h"
#include "config/SettingsFiles.h"
#include "config/Text.h"
#include "device/CommandFrame.h"
#include "device/SimulatedKeyboard.h"
#include "keyassign/KeyMapEntry.h"
#include "macro/MacroEvents.h"
#include "macro/MacroFile.h"
#include "platform/InstanceLock.h"
#include "support/TempFolder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

namespace varkel {
namespace {

using test::ProgramRun;
using test::ReadBytes;
using test::TempFolder;
using test::WriteBytes;
using ::testing::HasSubstr;
using ::testing::Not;

// Turns a CommandCode into the byte that the wire log shows for it, through ToByte. Expected frame
// sequences can then be plain byte vectors compared with what SentCommands parses. Being
// constexpr, it also works where a constant expression is needed.
constexpr uint8_t Code(CommandCode code) { return ToByte(code); }

// What every run sends first: the start-up read.
std::vector<uint8_t> StartupReadCommands()
{
    // The order is part of the contract: CommandsAfterRead compares this list with the start of
    // the log element by element. A run that sends the same reads in another order fails every
    // test that uses it.
    std::vector<uint8_t> codes {Code(CommandCode::WriteGameMode), Code(CommandCode::ReadVersion),
                                Code(CommandCode::ReadLighting),  Code(CommandCode::ReadGameMode),
                                Code(CommandCode::ReadReportRate), Code(CommandCode::ReadResponseTime),
                                Code(CommandCode::ReadKeyMap),    Code(CommandCode::ReadKeyEnableBits)};
    // One ReadMacroSlot for each macro slot, appended after the eight fixed reads. The prefix is
    // therefore 8 + layout::kMacroSlotCount frames long, and a vanish-after count below that ends
    // the run inside the read.
    codes.insert(codes.end(), layout::kMacroSlotCount, Code(CommandCode::ReadMacroSlot));
    return codes;
}

// The expected sequences below put this code at both ends of each write session: a lighting-only
// change shows as {kOpen, kOpen}, and any other write sits between the two. Counting it in a log
// tells whether a write session began at all.
const uint8_t kOpen = Code(CommandCode::WriteLighting);

// Each test gets its own TempFolder holding the simulated keyboard image, the wire log, the state
// folder and any profile or action files. Runs use that folder as their working directory and
// runtime folder, so tests share no state and none touch the user's real files.
class Varkelctl : public ::testing::Test {
protected:
    // Runs before every test body, so each test starts with an empty state folder and a factory
    // keyboard. Several tests compare against FactorySettings at the end and depend on this.
    void SetUp() override
    {
        // Only the folder is made. keymap.bin and the macro file do not exist until a run or a
        // helper writes them, and tests that expect keymap.bin to stay absent rely on that.
        std::filesystem::create_directory(stateFolder());
        // The factory image is written to the file that --simulate names, so the first run of a
        // test reads the same bytes in every test.
        SetKeyboard(SimulatedKeyboard::FactorySettings());
    }

    std::string keyboardFile() const { return m_folder.file("keyboard.bin"); }
    std::string wireLog() const { return m_folder.file("wire.log"); }
    std::string stateFolder() const { return m_folder.file("state"); }
    // keymap.bin inside the state folder given to the program as VARKEL_STATE_DIR. The program
    // keeps the image and the per-key records there after each change.
    std::string keymapFile() const { return stateFolder() + "/" + kKeymapFileName; }
    std::string macroFile() const { return stateFolder() + "/" + kMacroFileName; }

    // varkelctl with the simulated keyboard and the wire log.
    ProgramRun Run(std::vector<std::string> args) const
    {
        // The options go before the caller's words, so each command runs against the file image
        // and logs every transfer to wireLog(). A run that refuses before opening the keyboard
        // leaves no log at all, which many tests check with exists().
        args.insert(args.begin(), {"--simulate=" + keyboardFile(), "--wire-log", wireLog()});
        return RunBare(args);
    }

    // Runs varkelctl without the simulation options, for tests that supply their own or need none,
    // such as --help and option mistakes.
    ProgramRun RunBare(const std::vector<std::string>& args) const
    {
        // The working directory is the test folder, so relative paths such as "bin/tool",
        // "notes.txt" or "mine.bin" resolve there. The state and runtime folders are forced, and
        // VARKEL_WIRE_LOG is removed so a value inherited from the outer environment cannot add a
        // second log.
        return test::RunProgram(VARKELCTL_PATH, args, m_folder.path(),
                                {{"VARKEL_STATE_DIR", stateFolder()}, {"XDG_RUNTIME_DIR", m_folder.path()}},
                                {"VARKEL_WIRE_LOG"});
    }

    // Writes the raw image bytes as the simulated keyboard's whole content.
    void SetKeyboard(const DeviceConfig& config) const { WriteBytes(keyboardFile(), config.bytes()); }

    // Reads the image back after a run. A file of the wrong size is reported as a failure.
    DeviceConfig Keyboard() const
    {
        DeviceConfig config;
        const auto bytes = ReadBytes(keyboardFile());
        EXPECT_EQ(bytes.size(), DeviceConfig::kSize);
        // Copies at most kSize bytes, so a longer file cannot overrun the DeviceConfig buffer. For
        // a shorter file, the bytes past its end stay as a fresh DeviceConfig holds them.
        std::copy_n(bytes.begin(), std::min(bytes.size(), DeviceConfig::kSize), config.bytes().begin());
        return config;
    }

    // Removing the log before the measured run means it holds only that run's frames. A run that
    // never opens the keyboard then leaves the file absent, and ReadText of the missing file gives
    // an empty text.
    void ClearWireLog() const { std::filesystem::remove(wireLog()); }

    // `macro set NAME` with the events that `--json macros` lists for the
    // first macro, read by a JSON reader other than ours.
    std::vector<std::string> MacroSetFromJson(const std::string& name) const
    {
        // The JSON listing is the source of the events, so this helper checks the round trip from
        // output back to input.
        const ProgramRun json = Run({"--json", "macros"});
        EXPECT_EQ(json.status, 0) << json.err;
        EXPECT_EQ(json.err.find("violation"), std::string::npos) << json.err;
        // Python reads the JSON from a file named in argv, so the output is saved as macros.json
        // in the test folder first.
        const std::string file = m_folder.file("macros.json");
        WriteBytes(file, std::span(reinterpret_cast<const uint8_t*>(json.out.data()), json.out.size()));
        // The script prints each entry of the first macro's events list on a line of its own.
        // These entries are strings, so print writes them without quotes, exactly as the listing
        // gives them.
        const ProgramRun events = test::RunProgram(
            "python3",
            {"-c", "import json, sys\nfor e in json.load(open(sys.argv[1], encoding='utf-8'))['macros'][0]['events']: print(e)", file},
            m_folder.path(), {});
        EXPECT_EQ(events.status, 0) << events.err;
        // The command words come first, then one argument per printed line. An event text with
        // blanks, such as "Volume UP  dn", therefore stays a single argument, as a shell would
        // quote it.
        std::vector<std::string> args {"macro", "set", name};
        std::istringstream lines(events.out);
        for (std::string line; std::getline(lines, line);)
            args.push_back(line);
        return args;
    }

    // The command codes of every frame sent, in order.
    std::vector<uint8_t> SentCommands() const
    {
        std::vector<uint8_t> codes;
        std::istringstream lines(test::ReadText(wireLog()));
        std::string line;
        while (std::getline(lines, line)) {
            std::istringstream words(line);
            std::string ms, kind, byte0, byte1;
            words >> ms >> kind >> byte0 >> byte1;
            // Only feature-out lines are commands. Other kinds, such as the report-out and
            // event-in lines counted in a later test, are skipped, so the result lists commands
            // and not packets.
            if (kind == "feature-out")
                codes.push_back(static_cast<uint8_t>(std::stoul(byte1, nullptr, 16)));
        }
        return codes;
    }

    // The frames sent after the start-up read, which must come first.
    std::vector<uint8_t> CommandsAfterRead() const
    {
        // Used by every test that checks what a run wrote: the fixed read must come first, and the
        // remainder is the write session under test.
        const auto all = SentCommands();
        const auto read = StartupReadCommands();
        // When the prefix does not match, the failure is recorded and the whole sequence is
        // returned. The caller's comparison then prints every frame, which shows where the run
        // went astray.
        if (all.size() < read.size() || !std::equal(read.begin(), read.end(), all.begin())) {
            ADD_FAILURE() << "the run did not begin with the start-up read";
            return all;
        }
        // Drops exactly the read's frames. For a run that only reads, such as setting the value
        // already held, the result is empty.
        return {all.begin() + static_cast<std::ptrdiff_t>(read.size()), all.end()};
    }

    // Reads the record of key position k from keymap.bin, at kRecordsOffset + k *
    // KeyAssignment::kSize. For k = 63 that is 63 records past the start of the record area.
    KeyAssignment RecordInKeymap(int k) const
    {
        KeyAssignment record;
        const auto bytes = ReadBytes(keymapFile());
        const std::size_t at = keymapfile::kRecordsOffset + static_cast<std::size_t>(k) * KeyAssignment::kSize;
        // A file too short for the record fails the check, and the default-constructed record is
        // returned, so later comparisons fail with readable values instead of reading past the
        // end.
        EXPECT_GE(bytes.size(), at + KeyAssignment::kSize);
        if (bytes.size() >= at + KeyAssignment::kSize)
            std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(at), KeyAssignment::kSize, record.bytes().begin());
        return record;
    }

    // A macro table of `count` macros, each pressing and releasing one letter.
    void WriteMacroTable(int count) const
    {
        // Builds the table from scratch, so every slot not filled below is left as a new
        // MacroTable holds it.
        auto table = std::make_unique<MacroTable>();
        for (int m = 0; m < count; ++m) {
            MacroRecord& record = (*table)[static_cast<std::size_t>(m)];
            // With count 2 this gives "copy" in slot 0 and "paste" in slot 1. Tests that refer to
            // macros by these names, or that rename "paste" so it sorts first, depend on this.
            record.setName(m == 0 ? u"copy" : u"paste");
            // The loop counts are 2 for macro 0 and 3 for macro 1. The listing "(loop count 2)"
            // and the JSON 'loopCount': 3 expected below come from here.
            record.setLoopCount(static_cast<uint16_t>(m + 2));
            EventArrays events;
            // Macro m presses the letter 'A' + m, so macro 0 uses A and macro 1 uses B.
            const auto key = static_cast<uint8_t>('A' + m);
            // The press carries no delay and the release carries 50, which the listing shows as "A
            // dn, 50 ms, A  up". An ASSERT failing here returns only from this helper, so the
            // calling test goes on with a partial table.
            ASSERT_TRUE(AppendEvent(events, KeyAction::Press, key, std::nullopt));
            ASSERT_TRUE(AppendEvent(events, KeyAction::Release, key, 50));
            StoreEventArrays(events, record);
        }
        // Writes the table where the program looks for macros, inside the state folder.
        ASSERT_TRUE(SaveMacroTable(macroFile(), *table));
    }

    // Holds every file of the test and lives as long as the fixture.
    TempFolder m_folder;
};

// The byte offsets at which two images differ.
std::vector<std::size_t> Differences(const DeviceConfig& a, const DeviceConfig& b)
{
    // Compares the two images byte by byte over all kSize bytes. Tests expect an exact list, so a
    // single set must yield one offset and nothing else.
    std::vector<std::size_t> offsets;
    for (std::size_t i = 0; i < DeviceConfig::kSize; ++i) {
        if (a.bytes()[i] != b.bytes()[i])
            offsets.push_back(i);
    }
    return offsets;
}

// A run counts as clean when it exits 0 and its error output has no "violation", the word the
// program uses in its protocol violation reports, such as "protocol violation: wrong packet
// count".
void ExpectClean(const ProgramRun& run)
{
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_THAT(run.err, Not(HasSubstr("violation")));
}

// Each case starts from the factory image with an empty log. It must change one byte of the image
// to the given value, send only its own section's write between the bracketing codes, and leave
// keymap.bin agreeing at the same offset. In the two response cases the milliseconds are halved: 8
// is stored as 4 and 20ms as 10.
TEST_F(Varkelctl, EachSetChangesExactlyItsFieldAndSendsOnlyItsSection)
{
    // The same code opens and closes a session, so close is only a second name that makes the
    // tables readable.
    const uint8_t close = kOpen;
    const struct {
        std::vector<std::string> args;
        std::size_t offset;
        uint8_t value;
        std::vector<uint8_t> sent;
    } cases[] = {
        {{"set", "effect", "wave"}, layout::lightEffect.offset, 3, {kOpen, close}},
        {{"set", "effect", "呼吸"}, layout::lightEffect.offset, 2, {kOpen, close}},
        {{"set", "effect", "6"}, layout::lightEffect.offset, 6, {kOpen, close}},
        {{"set", "speed", "3"}, layout::lightSpeed.offset, 3, {kOpen, close}},
        {{"set", "brightness", "12"}, layout::lightBrightness.offset, 12, {kOpen, close}},
        {{"set", "direction", "top"}, layout::lightDirection.offset, 3, {kOpen, close}},
        {{"set", "direction", "right"}, layout::lightDirection.offset, 2, {kOpen, close}},
        {{"set", "gamemode", "on"}, layout::gameMode.offset, 1, {kOpen, Code(CommandCode::WriteGameMode), close}},
        // Win lock travels as bit 0 of the enable bits' byte 1 (the left Windows key).
        {{"set", "winlock", "on"}, layout::keyEnableBits.offset + 1, 0x3E,
         {kOpen, Code(CommandCode::WriteKeyEnableBits), close}},
        {{"set", "response", "8"}, layout::responseTime.offset, 4, {kOpen, Code(CommandCode::WriteResponseTime), close}},
        {{"set", "response", "20ms"}, layout::responseTime.offset, 10, {kOpen, Code(CommandCode::WriteResponseTime), close}},
        {{"set", "rate", "3"}, layout::reportRate.offset, 3, {kOpen, Code(CommandCode::WriteReportRate), close}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[1] + " " + c.args[2]);
        // Each case resets the keyboard and the log, so a case never depends on what the one
        // before it sent or stored.
        SetKeyboard(SimulatedKeyboard::FactorySettings());
        ClearWireLog();
        const DeviceConfig before = Keyboard();

        const ProgramRun run = Run(c.args);

        ExpectClean(run);
        const DeviceConfig after = Keyboard();
        // The whole set of differing offsets must be exactly {c.offset}. A second changed byte
        // anywhere in the image fails the case.
        EXPECT_EQ(Differences(before, after), std::vector<std::size_t> {c.offset});
        EXPECT_EQ(after.bytes()[c.offset], c.value);
        EXPECT_EQ(CommandsAfterRead(), c.sent);
        // keymap.bin follows what the keyboard now holds.
        const auto keymap = ReadBytes(keymapFile());
        // keymap.bin is written in full after each change and is indexed with the image's offset
        // below, so the image sits at its start.
        ASSERT_EQ(keymap.size(), keymapfile::kSize);
        EXPECT_EQ(keymap[c.offset], c.value);
    }
}

// The factory speed is 5, the value status reports, so this set matches what the keyboard holds.
// The run must say so, send nothing after the read and leave the image as it was.
TEST_F(Varkelctl, SettingTheValueTheKeyboardHoldsSendsNothing)
{
    const ProgramRun run = Run({"set", "speed", "5"});

    ExpectClean(run);
    EXPECT_THAT(run.out, HasSubstr("nothing sent"));
    EXPECT_TRUE(CommandsAfterRead().empty());
    EXPECT_EQ(Keyboard(), SimulatedKeyboard::FactorySettings());
}

TEST_F(Varkelctl, KeyWithEachKindWritesTheEntryAndTheRecord)
{
    // The entry and enable bit checked below belong to this position, through SlotOfKey.
    const int a = 63; // the key A, slot 8
    const uint8_t keyMapWrite = Code(CommandCode::WriteKeyMap);
    const uint8_t bitsWrite = Code(CommandCode::WriteKeyEnableBits);
    const std::string folder = m_folder.path();
    // The before step is run and checked clean before the log is cleared. Only the case's own run
    // then counts toward sent, and category is what the key's record in keymap.bin must hold
    // afterwards.
    struct Case {
        std::vector<std::string> before; // a change made first, if any
        std::vector<std::string> args;
        KeyMapEntry entry;
        bool enabled;
        uint8_t category;
        std::vector<uint8_t> sent;
    };
    const Case cases[] = {
        {{}, {"key", "A", "single", "B"}, {0x00, 0x00, 0x05, 0x00}, true, 0, {kOpen, keyMapWrite, kOpen}},
        {{}, {"key", "A", "single", "Volume UP"}, {0x03, 0x00, 0xE9, 0x00}, true, 0, {kOpen, keyMapWrite, kOpen}},
        {{}, {"key", "A", "combo", "LCtrl", "C"}, {0x00, 0xE0, 0x06, 0x00}, true, 1, {kOpen, keyMapWrite, kOpen}},
        {{}, {"key", "A", "combo", "LCtrl", "LAlt", "Del"}, {0x00, 0xE0, 0xE2, 0x4C}, true, 1, {kOpen, keyMapWrite, kOpen}},
        {{}, {"key", "A", "function", "复制"}, {0x00, 0xE0, 0x06, 0x00}, true, 3, {kOpen, keyMapWrite, kOpen}},
        {{}, {"key", "A", "function", "我的电脑"}, {0x03, 0x00, 0x94, 0x01}, true, 3, {kOpen, keyMapWrite, kOpen}},
        // The macro's slot is built from the macro table and goes out too.
        {{}, {"key", "A", "macro", "1"}, {0x04, 0x01, 0x01, 0x00}, true, 2,
         {kOpen, keyMapWrite, Code(CommandCode::WriteMacroSlot), Code(CommandCode::WriteMacroSlot), kOpen}},
        {{}, {"key", "A", "action", "sound", folder + "/ding.wav"}, {0x0A, 0x00, 0x41, 0x00}, true, 4,
         {kOpen, keyMapWrite, kOpen}},
        {{}, {"key", "A", "action", "folder", "."}, {0x0A, 0x00, 0x41, 0x00}, true, 7, {kOpen, keyMapWrite, kOpen}},
        {{}, {"key", "A", "disable"}, {0x00, 0x00, 0x04, 0x00}, false, 0, {kOpen, bitsWrite, kOpen}},
        {{"key", "A", "disable"}, {"key", "A", "enable"}, {0x00, 0x00, 0x04, 0x00}, true, 0, {kOpen, bitsWrite, kOpen}},
        {{"key", "A", "combo", "LCtrl", "C"}, {"key", "A", "restore"}, {0x00, 0x00, 0x04, 0x00}, true, 0,
         {kOpen, keyMapWrite, kOpen}},
        // Restore enables a disabled key as well.
        {{"key", "A", "disable"}, {"key", "A", "restore"}, {0x00, 0x00, 0x04, 0x00}, true, 0, {kOpen, bitsWrite, kOpen}},
    };
    // Two macros exist so "macro 1" names a real macro. Its slot bytes are then built from the
    // table and sent too.
    WriteMacroTable(2);
    // Action paths must exist (a missing program path is refused in the usage test), so the sound
    // file is created with some content before the table runs.
    std::ofstream(folder + "/ding.wav") << "RIFF";
    const int slot = SlotOfKey(a);
    for (const Case& c : cases) {
        std::string title;
        for (const auto& word : c.args)
            title += word + " ";
        SCOPED_TRACE(title);
        // The image and keymap.bin are reset for each case. Without removing keymap.bin, one
        // case's records would carry into the next.
        SetKeyboard(SimulatedKeyboard::FactorySettings());
        std::filesystem::remove(keymapFile());
        if (!c.before.empty())
            ExpectClean(Run(c.before));
        ClearWireLog();
        const DeviceConfig before = Keyboard();

        const ProgramRun run = Run(c.args);

        ExpectClean(run);
        const DeviceConfig after = Keyboard();
        // The slot's 4-byte entry, its enable bit and the sent frames are checked against the
        // case. The byte values are compared as given, not interpreted.
        EXPECT_EQ(EntryOfSlot(after, slot), c.entry);
        EXPECT_EQ(after.slotEnabled(slot), c.enabled);
        EXPECT_EQ(CommandsAfterRead(), c.sent);
        // Nothing but the key's entry, its enable bit and (for a macro) the slots changed.
        for (const std::size_t offset : Differences(before, after)) {
            // The entry of slot s spans keyMap.offset + 4*s up to, but not including,
            // keyMap.offset + 4*s + 4. For slot 8 that is keyMap.offset + 32 to + 35.
            const bool entry = offset >= layout::keyMap.offset + 4 * static_cast<std::size_t>(slot) &&
                               offset < layout::keyMap.offset + 4 * static_cast<std::size_t>(slot) + 4;
            // Only the one byte of the enable bits that holds this slot's bit may change, found
            // through BitOfSlot.
            const bool bit = offset == layout::keyEnableBits.offset + BitOfSlot(slot).byteIndex;
            const bool macroSlots = offset >= layout::macroSlots.offset && offset < layout::macroSlots.end();
            // Any other changed offset fails with its number. Bytes in the macro slot area are
            // allowed only for category 2, the macro case.
            EXPECT_TRUE(entry || bit || (macroSlots && c.category == 2)) << "offset " << offset;
        }
        const KeyAssignment record = RecordInKeymap(a);
        EXPECT_EQ(record.category(), c.category);
        // The record also keeps the key's own virtual-key code as its default key, whatever the
        // assignment.
        EXPECT_EQ(record.defaultKey(), keyVirtualKey(a));
    }
}

TEST_F(Varkelctl, KeyRecordsKeepWhatWasChosen)
{
    ExpectClean(Run({"key", "F4", "combo", "LCtrl", "LShift", "Esc"}));
    // The program file lives under the test folder, which is the run's working directory, so the
    // relative "bin/tool" names it.
    std::filesystem::create_directories(m_folder.file("bin"));
    std::ofstream(m_folder.file("bin/tool")) << "#!/bin/sh\n";
    ExpectClean(Run({"key", "F5", "action", "program", "bin/tool"}));

    // F4 is key position 4. The three values are the chosen keys in the order given, compared as
    // numbers.
    const KeyAssignment combo = RecordInKeymap(4);
    EXPECT_EQ(combo.category(), 1);
    EXPECT_EQ(combo.valueCount(), 3);
    EXPECT_EQ(combo.values()[0], 0xA2);
    EXPECT_EQ(combo.values()[1], 0xA0);
    EXPECT_EQ(combo.values()[2], 0x1B);
    // A relative path is stored absolute, as the file chooser gives it.
    const KeyAssignment action = RecordInKeymap(5);
    // The record holds the program action as category 5 with the path as text.
    EXPECT_EQ(action.category(), 5);
    const std::string expected = m_folder.path() + "/bin/tool";
    // Widening the path byte by byte gives the expected UTF-16 text only while the folder path is
    // ASCII.
    EXPECT_EQ(action.actionPath(), std::u16string(expected.begin(), expected.end()));
    // The earlier change survives the later one.
    EXPECT_EQ(EntryOfSlot(Keyboard(), SlotOfKey(4)), (KeyMapEntry {0x00, 0xE0, 0xE1, 0x29}));
}

TEST_F(Varkelctl, AnAssignmentKeepsADisabledKeyDisabled)
{
    ExpectClean(Run({"key", "Esc", "disable"}));
    const ProgramRun run = Run({"key", "Esc", "single", "Tab"});

    ExpectClean(run);
    // An assignment to a disabled key leaves it disabled, and the program says so on stderr by
    // naming the key as #0.
    EXPECT_THAT(run.err, HasSubstr("key #0 enable"));
    const DeviceConfig keyboard = Keyboard();
    EXPECT_EQ(EntryOfSlot(keyboard, SlotOfKey(0)), (KeyMapEntry {0x00, 0x00, 0x2B, 0x00}));
    EXPECT_FALSE(keyboard.keyEnabled(0));
}

TEST_F(Varkelctl, AmbiguousAndUnknownKeyNamesAreRefused)
{
    const struct {
        std::vector<std::string> args;
        std::vector<std::string> message;
    } cases[] = {
        {{"key", "Enter", "single", "A"}, {"'Enter' names 2 keys", "vk:13 (#74)", "vk:108 (#94)", "#k", "vk:N"}},
        {{"key", "A", "single", "-"}, {"'-' names 2 keys", "vk:189 (#31)", "vk:109 (#40)", "#k", "vk:N"}},
        {{"key", ".", "single", "A"}, {"'.' names 2 keys", "vk:190 (#87)", "vk:110 (#107)"}},
        {{"key", "A", "combo", "LCtrl", "/"}, {"'/' names 2 keys", "vk:191 (#88)", "vk:111 (#38)"}},
        {{"key", "Foo", "single", "A"}, {"unknown key 'Foo'", "#k", "vk:N"}},
        {{"key", "A", "single", "Bar"}, {"unknown key 'Bar'"}},
        {{"key", "#108", "single", "A"}, {"'#108' is not a key position"}},
        {{"key", "vk:256", "single", "A"}, {"'vk:256' is not a virtual-key code"}},
        {{"key", "RWin", "single", "A"}, {"is not a key of this keyboard"}},
        {{"key", "LWin", "single", "A"}, {"#96 (LWin) cannot be given a function", "winlock"}},
        {{"key", "#100", "single", "A"}, {"shares its key-map slot with #101"}},
        {{"key", "A", "single", "MsLB"}, {"mouse code"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[1]);
        const ProgramRun run = Run(c.args);
        EXPECT_EQ(run.status, 2);
        for (const auto& part : c.message)
            EXPECT_THAT(run.err, HasSubstr(part));
        // No wire log means the refusal came from parsing the words, before the keyboard was
        // opened.
        EXPECT_FALSE(std::filesystem::exists(wireLog())) << "the keyboard was opened";
    }
    // After all the refusals, neither the keyboard nor the state folder has changed.
    EXPECT_EQ(Keyboard(), SimulatedKeyboard::FactorySettings());
    EXPECT_FALSE(std::filesystem::exists(keymapFile()));
}

// The key assignment window refuses the four media keys in a combination
// (their byte would name another key); the command line refuses them by the
// same rule and sends nothing. (Alone they are taken: see the table above.)
TEST_F(Varkelctl, MediaKeysCannotBePartOfACombination)
{
    // Each media key is tried in three combinations: with a modifier, alone in a combo, and in the
    // middle of three keys. Every one must be refused with status 2 and "media key" before the
    // keyboard is opened.
    for (const std::string media : {"Volume DOWN", "Volume UP", "Play/Pause", "Media", "vk:0xB3"}) {
        SCOPED_TRACE(media);
        for (const std::vector<std::string>& args :
             {std::vector<std::string> {"key", "A", "combo", "LCtrl", media},
              std::vector<std::string> {"key", "A", "combo", media}, std::vector<std::string> {"key", "A", "combo", "LShift", media, "B"}}) {
            ClearWireLog();
            const ProgramRun run = Run(args);
            EXPECT_EQ(run.status, 2);
            EXPECT_THAT(run.err, HasSubstr("media key"));
            EXPECT_FALSE(std::filesystem::exists(wireLog())) << "the keyboard was opened";
        }
    }
    EXPECT_EQ(Keyboard(), SimulatedKeyboard::FactorySettings());
    EXPECT_FALSE(std::filesystem::exists(keymapFile()));
}

// Both sides accept the position form "#k" and the "vk:N" form. The ambiguity test lists Enter as
// vk:13 (#74) and vk:108 (#94), so the second run reaches position 94, while "vk:0x41" shows that
// hexadecimal is taken as well.
TEST_F(Varkelctl, TheTwoFormsReachEveryKey)
{
    ExpectClean(Run({"key", "#74", "single", "vk:0x41"}));
    ExpectClean(Run({"key", "vk:108", "single", "#21"}));

    const DeviceConfig keyboard = Keyboard();
    EXPECT_EQ(EntryOfSlot(keyboard, SlotOfKey(74)), (KeyMapEntry {0x00, 0x00, 0x04, 0x00}));
    EXPECT_EQ(EntryOfSlot(keyboard, SlotOfKey(94)), (KeyMapEntry {0x00, 0x00, 0x1E, 0x00}));
}

TEST_F(Varkelctl, WrongWordsAndOutOfRangeValuesAreUsageErrors)
{
    // A path of 301 characters, the slash plus 300, passes the 255 limit that the file action
    // checks.
    const std::string longPath = "/" + std::string(300, 'p');
    const struct {
        std::vector<std::string> args;
        std::string message; // names the wrong word and what is allowed
    } cases[] = {
        {{"set", "speed", "10"}, "'10' is out of range; allowed: 0..9"},
        {{"set", "speed", "-1"}, "'-1' is out of range; allowed: 0..9"},
        {{"set", "brightness", "51"}, "'51' is out of range; allowed: 0..50"},
        {{"set", "rate", "4"}, "'4' is out of range; allowed: 0..3"},
        {{"set", "response", "3"}, "'3' is not a response time; allowed (ms): 2 | 4"},
        {{"set", "response", "22"}, "'22' is not a response time"},
        {{"set", "effect", "7"}, "'7' is not an effect; allowed: 1..6 | 全亮"},
        {{"set", "effect", "0"}, "'0' is not an effect"},
        {{"set", "direction", "up"}, "'up' is not allowed; allowed: left | right | top | bottom"},
        {{"set", "gamemode", "1"}, "'1' is not allowed; allowed: on | off"},
        {{"set", "winlock", "yes"}, "'yes' is not allowed; allowed: on | off"},
        {{"set", "colour", "red"}, "unknown field 'colour'; fields: effect, speed"},
        {{"set", "speed"}, "missing arguments"},
        {{"set", "speed", "3", "4"}, "unexpected '4'"},
        {{"key", "A", "macro", "32"}, "'32' is out of range; allowed: 0..31"},
        {{"key", "A", "macro", "-1"}, "'-1' is out of range; allowed: 0..31"},
        {{"key", "A", "macro", "0"}, "macro 0 does not exist: the macro table is empty"},
        {{"key", "A", "combo"}, "a combination has 1 to 3 keys"},
        {{"key", "A", "combo", "B", "C", "D", "E"}, "a combination has 1 to 3 keys"},
        {{"key", "A", "combo", "B", "B"}, "'B' occurs twice"},
        {{"key", "A", "function", "copy"}, "'copy' is not in the function catalogue; functions: 搜索"},
        {{"key", "A", "function", "多媒体"}, "'多媒体' is a group"},
        {{"key", "A", "action", "video", "/x"}, "'video' is not an action; allowed: sound | program | file | folder"},
        {{"key", "A", "action", "file", longPath}, "is longer than 255 characters"},
        {{"key", "A", "action", "program", "/nonexistent/tool"}, "'/nonexistent/tool' does not exist; the key is left as it is"},
        {{"key", "A", "swap"}, "unknown kind 'swap'; allowed: single, combo"},
        {{"frobnicate"}, "unknown command 'frobnicate'; commands: status, dump"},
        {{}, "no command"},
        {{"reset"}, "confirm with: varkelctl reset --yes"},
        {{"status", "--yes"}, "--yes belongs to 'reset'"},
        {{"set", "speed", "3", "--json"}, "--json applies to status, dump, macros, profile list and follow only"},
        {{"profile", "swap", "x"}, "unknown word 'swap'"},
        {{"profile", "copy", "x"}, "there is no profile 'x'"},
        {{"profile", "load", "nosuch"}, "there is no profile 'nosuch' (see 'varkelctl profile list')"},
        {{"profile", "new", ".."}, "'..': \".\" and \"..\" are no profile names"},
        {{"profile", "new", "a", "b"}, "unexpected 'b'"},
        {{"profile", "copy", ""}, "the name is empty"},
        {{"profile", "rename", "a", "b/c"}, "'b/c': a profile name cannot contain '/'"},
        {{"profile", "delete", "a\tb"}, "a profile name cannot contain control characters"},
        {{"profile", "rename", "a", std::string(300, 'n')}, "the name is too long"},
        {{"status", "--allow-actions"}, "--allow-actions belongs to 'profile load'"},
        {{"profile", "load", "missing.bin"}, "'missing.bin'"},
        {{"status", "--colour"}, "unknown option '--colour'"},
        {{"follow"}, "a follow command is missing; usage: varkelctl follow list"},
        {{"follow", "jump"}, "unknown follow command 'jump'"},
        {{"follow", "add", "firefox"}, "missing words; usage: varkelctl follow add APP PROFILE"},
        {{"follow", "status", "now"}, "too many words; usage: varkelctl follow status"},
        {{"follow", "lock", "maybe"}, "follow lock takes on or off, not 'maybe'"},
        {{"follow", "notify"}, "usage: varkelctl follow notify on|off"},
        {{"follow", "list"}, "follow works through the running Varkel and takes no keyboard option"},
    };
    // Every case is a usage error, status 2, whose message names the wrong word and what is
    // allowed. None of them may open the keyboard or write keymap.bin.
    for (const auto& c : cases) {
        std::string title;
        for (const auto& word : c.args)
            title += word + " ";
        SCOPED_TRACE(title);
        const ProgramRun run = Run(c.args);
        EXPECT_EQ(run.status, 2);
        EXPECT_THAT(run.err, HasSubstr(c.message));
        EXPECT_FALSE(std::filesystem::exists(wireLog())) << "the keyboard was opened";
    }
    EXPECT_EQ(Keyboard(), SimulatedKeyboard::FactorySettings());
    EXPECT_FALSE(std::filesystem::exists(keymapFile()));
}

// Simulation options without --simulate are usage errors under RunBare. With the simulation, a
// fault or firmware text the program does not know is a usage error too.
TEST_F(Varkelctl, SimulationOptionsNeedTheSimulation)
{
    EXPECT_EQ(RunBare({"--sim-firmware", "1.2", "status"}).status, 2);
    EXPECT_EQ(RunBare({"--sim-faults", "drop-acks", "status"}).status, 2);
    EXPECT_EQ(Run({"--sim-faults", "drop-everything", "status"}).status, 2);
    EXPECT_EQ(Run({"--sim-firmware", "1.x", "status"}).status, 2);
}

TEST_F(Varkelctl, AKeyboardThatStopsAcknowledgingLeavesKeymapAsItWas)
{
    // Makes keymap.bin exist first, so "left as it was" can be checked against real content rather
    // than against a missing file.
    ExpectClean(Run({"key", "B", "single", "C"}));
    const auto keymapBefore = ReadBytes(keymapFile());
    ASSERT_EQ(keymapBefore.size(), keymapfile::kSize);

    for (const std::vector<std::string>& args : {std::vector<std::string> {"key", "A", "single", "B"},
                                                std::vector<std::string> {"set", "speed", "2"}}) {
        SCOPED_TRACE(args[0]);
        // The fault option goes before the command words, as the other options do, and the
        // fixture's own options go before it.
        std::vector<std::string> faulty {"--sim-faults", "drop-acks"};
        faulty.insert(faulty.end(), args.begin(), args.end());

        const ProgramRun run = Run(faulty);

        // Status 3 marks a keyboard that stopped answering. For both a key change and a set,
        // keymap.bin keeps the bytes of the last successful run.
        EXPECT_EQ(run.status, 3);
        EXPECT_THAT(run.err, HasSubstr("stopped answering during write-back"));
        EXPECT_THAT(run.err, HasSubstr("left as it was"));
        EXPECT_EQ(ReadBytes(keymapFile()), keymapBefore);
    }
}

TEST_F(Varkelctl, AKeyboardThatVanishesDuringTheReadChangesNothing)
{
    ExpectClean(Run({"set", "speed", "7"}));
    const auto keymapBefore = ReadBytes(keymapFile());
    const DeviceConfig keyboardBefore = Keyboard();
    ClearWireLog();

    // The keyboard stops after six transfers, fewer than the start-up read needs, so it is gone
    // before any write could start.
    const ProgramRun run = Run({"--sim-faults", "vanish-after=6", "set", "speed", "2"});

    EXPECT_EQ(run.status, 3);
    EXPECT_THAT(run.err, HasSubstr("stopped answering during the read"));
    EXPECT_EQ(ReadBytes(keymapFile()), keymapBefore);
    EXPECT_EQ(Keyboard(), keyboardBefore);
    const auto sent = SentCommands();
    // No WriteLighting code in the log means no write session began.
    EXPECT_EQ(std::ranges::count(sent, kOpen), 0) << "a write-back was started";
}

TEST_F(Varkelctl, RefusesWhileTheWindowHoldsTheLock)
{
    // The window's lock, in the runtime folder the program is given.
    const char* previous = std::getenv("XDG_RUNTIME_DIR");
    // The environment is changed only so that InstanceLock finds the test's runtime folder. The
    // previous value is saved so it can be put back.
    const std::optional<std::string> saved = previous ? std::optional<std::string>(previous) : std::nullopt;
    ::setenv("XDG_RUNTIME_DIR", m_folder.path().c_str(), 1);
    // The lock object stays alive until the end of the test, holding the lock for every run below.
    InstanceLock window;
    const auto acquired = window.acquire();
    // The variable is restored at once, so later code in this process does not see the test folder
    // as its runtime folder.
    if (saved)
        ::setenv("XDG_RUNTIME_DIR", saved->c_str(), 1);
    else
        ::unsetenv("XDG_RUNTIME_DIR");
    ASSERT_EQ(acquired, InstanceLock::Result::Acquired);

    for (const std::vector<std::string>& args : {std::vector<std::string> {"status"},
                                                std::vector<std::string> {"set", "speed", "2"}}) {
        const ProgramRun run = Run(args);
        // Status 4 means another user holds the lock. Even a plain status run is refused, and no
        // log proves the keyboard was never opened.
        EXPECT_EQ(run.status, 4);
        EXPECT_THAT(run.err, HasSubstr("Varkel window"));
    }
    EXPECT_FALSE(std::filesystem::exists(wireLog()));
    EXPECT_EQ(Keyboard(), SimulatedKeyboard::FactorySettings());
}

TEST_F(Varkelctl, StatusDumpAndMacrosWriteNothing)
{
    WriteMacroTable(1);
    const auto macrosBefore = ReadBytes(macroFile());

    // Each of the three runs alone must be clean. Afterwards keymap.bin must still be absent and
    // the macro file byte-identical.
    for (const char* command : {"status", "dump", "macros"})
        ExpectClean(Run({command}));

    EXPECT_FALSE(std::filesystem::exists(keymapFile()));
    EXPECT_EQ(ReadBytes(macroFile()), macrosBefore);
    EXPECT_EQ(Keyboard(), SimulatedKeyboard::FactorySettings());
    // status and dump read the keyboard and send no write command but the read's opening frame.
    const auto sent = SentCommands();
    // The start-up read begins with WriteGameMode, not WriteLighting, so a count of zero shows
    // that no write session was opened by any of the three.
    EXPECT_EQ(std::ranges::count(sent, kOpen), 0);
}

TEST_F(Varkelctl, StatusShowsTheKeyboard)
{
    ExpectClean(Run({"set", "effect", "wave"}));
    // The firmware version comes from the simulation option, and the lighting line reflects the
    // effect set by the earlier run.
    const ProgramRun run = Run({"--sim-firmware", "2.7", "status"});

    ExpectClean(run);
    EXPECT_THAT(run.out, HasSubstr("firmware       2.7\n"));
    EXPECT_THAT(run.out, HasSubstr("effect 3 波浪 (wave), speed 5, brightness 50, direction left"));
    EXPECT_THAT(run.out, HasSubstr("response time  2 ms\n"));
}

TEST_F(Varkelctl, MacrosListsNamesLoopCountsAndEventTexts)
{
    WriteMacroTable(2);
    const ProgramRun run = Run({"macros"});

    ExpectClean(run);
    // The exact text follows from WriteMacroTable(2): names copy and paste, loop counts 2 and 3,
    // and one key pressed, 50 ms, released.
    EXPECT_EQ(run.out, "0  copy  (loop count 2)\n"
                       "   A  dn, 50 ms, A  up\n"
                       "1  paste  (loop count 3)\n"
                       "   B  dn, 50 ms, B  up\n");
}

// A small checker in Python: the output must parse as JSON and carry the
// documented fields.
ProgramRun CheckJson(const std::string& folder, const std::string& file, const std::string& checks)
{
    // Each check is a Python assert over d. A failing assert makes Python exit non-zero with a
    // traceback on stderr, so "ok" is printed only when every check passed.
    const std::string script = "import json, sys\n"
                               "d = json.load(open(sys.argv[1], encoding='utf-8'))\n" +
                               checks + "\nprint('ok')\n";
    // Python runs in the test folder with the environment unchanged, since set and unset are
    // empty.
    return test::RunProgram("python3", {"-c", script, file}, folder, {});
}

TEST_F(Varkelctl, JsonOutputParsesAndCarriesTheDocumentedFields)
{
    WriteMacroTable(2);
    // Key A plays macro 1 and F2 opens notes.txt, so the dump has a changed macro key and a file
    // action to check.
    ExpectClean(Run({"key", "A", "macro", "1"}));
    std::ofstream(m_folder.file("notes.txt")) << "notes";
    ExpectClean(Run({"key", "F2", "action", "file", "notes.txt"}));

    const std::string statusChecks =
        "assert list(d) == ['firmware', 'connection', 'device', 'lighting', 'gameMode', 'winLock', 'responseTimeMs', "
        "'reportRate'], list(d)\n"
        "assert list(d['lighting']) == ['effect', 'effectName', 'effectAlias', 'speed', 'brightness', 'direction', "
        "'directionName']\n"
        "assert d['firmware'] == '1.0' and d['connection'] == 'simulated'\n"
        "assert d['lighting']['effectName'] == '全亮' and d['lighting']['effectAlias'] == 'steady'\n"
        "assert d['gameMode'] is False and d['responseTimeMs'] == 2 and d['reportRate'] == 1";
    // substr stops at the first "'reportRate']", which is inside the first assertion. The dump
    // check keeps only the status keys list, extended by 'keys' and 'macroSlots'. The lighting,
    // firmware and mode checks of status are not repeated for dump.
    const std::string dumpChecks =
        statusChecks.substr(0, statusChecks.find("'reportRate']")) + "'reportRate', 'keys', 'macroSlots'], list(d)\n"
        "k = d['keys']\n"
        "assert len(k) == 108\n"
        "assert list(k[0]) == ['position', 'name', 'virtualKey', 'slot', 'entry', 'enabled', 'changed', 'assignable', "
        "'function']\n"
        "assert k[63] == {'position': 63, 'name': 'A', 'virtualKey': 65, 'slot': 8, 'entry': '04 01 01 00', "
        "'enabled': True, 'changed': True, 'assignable': True, 'function': 'macro 1'}, k[63]\n"
        "assert k[2]['function'].startswith('open file /') and k[2]['function'].endswith('/notes.txt')\n"
        "assert k[96]['assignable'] is False and k[16]['function'] == '音量-'\n"
        "assert [s['slot'] for s in d['macroSlots']] == [0, 1]\n"
        "assert d['macroSlots'][1] == {'slot': 1, 'loopCount': 3, 'events': 2, 'bytes': '01 05 b2 05'}, d['macroSlots']";
    const std::string macrosChecks =
        "assert d == {'macros': [{'number': 0, 'name': 'copy', 'loopCount': 2, 'slot': 0, 'events': ['A  dn', '50 ms', "
        "'A  up']}, {'number': 1, 'name': 'paste', 'loopCount': 3, 'slot': 1, 'events': ['B  dn', '50 ms', 'B  up']}]}, d";

    for (const auto& [command, checks] : {std::pair {std::string("status"), statusChecks},
                                          std::pair {std::string("dump"), dumpChecks},
                                          std::pair {std::string("macros"), macrosChecks}}) {
        SCOPED_TRACE(command);
        const ProgramRun run = Run({"--json", command});
        ExpectClean(run);
        const std::string file = m_folder.file(command + ".json");
        // The output is saved as bytes so CheckJson can load it as UTF-8 from a file.
        WriteBytes(file, std::span(reinterpret_cast<const uint8_t*>(run.out.data()), run.out.size()));
        const ProgramRun check = CheckJson(m_folder.path(), file, checks);
        EXPECT_EQ(check.status, 0) << check.err;
        // Exactly "ok\n" also proves the script printed nothing else before it.
        EXPECT_EQ(check.out, "ok\n");
    }
}

TEST_F(Varkelctl, ProfileSaveAndLoadMoveTheConfigurationAndTheRecords)
{
    ExpectClean(Run({"key", "A", "single", "B"}));
    ExpectClean(Run({"set", "speed", "2"}));
    const std::string profile = m_folder.file("mine.bin");
    // The profile file is written outside the state folder, by absolute path.
    ExpectClean(Run({"profile", "save", profile}));
    const auto saved = ReadBytes(profile);
    ASSERT_EQ(saved.size(), keymapfile::kSize);
    // A saved profile has keymap.bin's full size and equal bytes: it is a copy of the current
    // records and image.
    EXPECT_EQ(saved, ReadBytes(keymapFile()));

    // Both the key and the speed are changed back, so loading must restore each of them.
    ExpectClean(Run({"key", "A", "restore"}));
    ExpectClean(Run({"set", "speed", "9"}));
    ClearWireLog();
    ExpectClean(Run({"profile", "load", "mine.bin"}));

    // Loading sends one key map write in a single session. As in the set cases, the lighting
    // change needs no frame besides the bracketing ones.
    EXPECT_EQ(CommandsAfterRead(), (std::vector<uint8_t> {kOpen, Code(CommandCode::WriteKeyMap), kOpen}));
    const DeviceConfig keyboard = Keyboard();
    EXPECT_EQ(keyboard.lightSpeed(), 2);
    EXPECT_EQ(EntryOfSlot(keyboard, SlotOfKey(63)), (KeyMapEntry {0x00, 0x00, 0x05, 0x00}));
    EXPECT_EQ(RecordInKeymap(63).values()[0], 0x42);
}

TEST_F(Varkelctl, AProfileOfTheImageOnlyKeepsTheRecords)
{
    ExpectClean(Run({"key", "F1", "combo", "LAlt", "F4"}));
    const KeyAssignment record = RecordInKeymap(1);
    // A file of just the image, kSize bytes rather than keymapfile::kSize, with one changed
    // brightness.
    DeviceConfig image = Keyboard();
    image.setLightBrightness(7);
    const std::string profile = m_folder.file("image.bin");
    WriteBytes(profile, image.bytes());

    ExpectClean(Run({"profile", "load", profile}));

    EXPECT_EQ(Keyboard().lightBrightness(), 7);
    // Loading an image-only file changes the keyboard and keeps the existing records, such as F1's
    // combo.
    EXPECT_EQ(RecordInKeymap(1), record);
}

TEST_F(Varkelctl, AFileThatIsNoProfileIsRefused)
{
    const std::string profile = m_folder.file("short.bin");
    // 100 bytes match neither the image size nor the profile size, and the error says how many
    // bytes it got.
    WriteBytes(profile, std::vector<uint8_t>(100, 0x55));

    const ProgramRun run = Run({"profile", "load", profile});

    EXPECT_EQ(run.status, 2);
    EXPECT_THAT(run.err, HasSubstr("is not a profile (100 bytes"));
    EXPECT_FALSE(std::filesystem::exists(wireLog()));
    EXPECT_EQ(Keyboard(), SimulatedKeyboard::FactorySettings());
}

std::vector<std::string> SortedNames(const std::string& folder)
{
    // A missing folder gives an empty list instead of throwing, so steps can expect {} before
    // Configure exists.
    std::vector<std::string> names;
    if (std::filesystem::exists(folder)) {
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            names.push_back(entry.path().filename().string());
    }
    // The names are sorted by their bytes: "Profile_..." comes before "abc" since uppercase sorts
    // first, and "复制 ..." comes last because its UTF-8 lead byte is above every ASCII byte.
    std::ranges::sort(names);
    return names;
}

TEST_F(Varkelctl, ProfileCommandsByNameLeaveTheseFilesAndLoadSendsTheProfile)
{
    const std::string configure = stateFolder() + "/Configure";
    using Files = std::vector<std::string>;
    // Each step runs in order on the same state. files is the sorted content of Configure
    // afterwards, effect is checked only when given, and the empty default message matches any
    // output.
    const struct Step {
        std::vector<std::string> args;
        int status;
        Files files;                        // what Configure holds afterwards
        std::optional<uint8_t> effect = {}; // the keyboard's lighting effect afterwards
        const char* message = "";           // a part of the output or the error
    } steps[] = {
        {{"profile", "list"}, 0, {}},
        {{"set", "effect", "2"}, 0, {}, 2},
        {{"profile", "new"}, 0, {"Profile_1.bin"}, 2, "profile new Profile_1: 204340 bytes written"},
        {{"set", "effect", "5"}, 0, {"Profile_1.bin"}, 5},
        {{"profile", "new", "game"}, 0, {"Profile_1.bin", "game.bin"}},
        {{"profile", "copy", "Profile_1"}, 0, {"Profile_1.bin", "game.bin", "复制 Profile_1.bin"}},
        {{"profile", "copy", "Profile_1"}, 0, {"Profile_1.bin", "game.bin", "复制 Profile_1 1.bin", "复制 Profile_1.bin"}},
        {{"profile", "rename", "game", "abc"}, 0, {"Profile_1.bin", "abc.bin", "复制 Profile_1 1.bin", "复制 Profile_1.bin"}},
        {{"profile", "rename", "abc", "Profile_1"}, 2, {"Profile_1.bin", "abc.bin", "复制 Profile_1 1.bin", "复制 Profile_1.bin"},
         {}, "a profile 'Profile_1' exists already"},
        {{"profile", "delete", "复制 Profile_1 1"}, 0, {"Profile_1.bin", "abc.bin", "复制 Profile_1.bin"}},
        {{"profile", "load", "Profile_1"}, 0, {"Profile_1.bin", "abc.bin", "复制 Profile_1.bin"}, 2, "sent lighting"},
        {{"profile", "load", "abc"}, 0, {"Profile_1.bin", "abc.bin", "复制 Profile_1.bin"}, 5},
        {{"set", "effect", "6"}, 0, {"Profile_1.bin", "abc.bin", "复制 Profile_1.bin"}, 6},
        {{"profile", "save", "abc"}, 0, {"Profile_1.bin", "abc.bin", "复制 Profile_1.bin"}, 6},
        {{"profile", "save", "mine"}, 0, {"Profile_1.bin", "abc.bin", "mine.bin", "复制 Profile_1.bin"}},
        {{"profile", "load", "Profile_1"}, 0, {"Profile_1.bin", "abc.bin", "mine.bin", "复制 Profile_1.bin"}, 2},
        {{"profile", "load", "abc"}, 0, {"Profile_1.bin", "abc.bin", "mine.bin", "复制 Profile_1.bin"}, 6},
        {{"profile", "new"}, 0, {"Profile_1.bin", "Profile_2.bin", "abc.bin", "mine.bin", "复制 Profile_1.bin"}},
        {{"profile", "new"}, 0, {"Profile_1.bin", "Profile_2.bin", "Profile_3.bin", "abc.bin", "mine.bin", "复制 Profile_1.bin"}},
        {{"profile", "new"}, 2, {"Profile_1.bin", "Profile_2.bin", "Profile_3.bin", "abc.bin", "mine.bin", "复制 Profile_1.bin"},
         {}, "at most 6 profiles"},
        {{"profile", "copy", "abc"}, 2, {"Profile_1.bin", "Profile_2.bin", "Profile_3.bin", "abc.bin", "mine.bin", "复制 Profile_1.bin"},
         {}, "at most 6 profiles"},
        {{"profile", "rename", "mine", "my.bin.x"}, 0, {"Profile_1.bin", "Profile_2.bin", "Profile_3.bin", "abc.bin", "my.bin.x.bin", "复制 Profile_1.bin"},
         {}, "profile rename mine: now my.bin.x"},
        {{"profile", "rename", "abc", "abc.bin"}, 2, {"Profile_1.bin", "Profile_2.bin", "Profile_3.bin", "abc.bin", "my.bin.x.bin", "复制 Profile_1.bin"},
         {}, "a profile name cannot end in \".bin\""},
        {{"profile", "list"}, 0, {"Profile_1.bin", "Profile_2.bin", "Profile_3.bin", "abc.bin", "my.bin.x.bin", "复制 Profile_1.bin"},
         {}, "Profile_1\nProfile_2\nProfile_3\nabc\nmy.bin.x\n复制 Profile_1\n"},
    };
    // Each step depends on the ones before it. A first copy of Profile_1 is named "复制 Profile_1",
    // the second "复制 Profile_1 1", and with six files new and copy are refused.
    for (const Step& step : steps) {
        std::string title;
        for (const auto& word : step.args)
            title += word + " ";
        SCOPED_TRACE(title);
        const ProgramRun run = Run(step.args);
        EXPECT_EQ(run.status, step.status) << run.err;
        EXPECT_THAT(run.err, Not(HasSubstr("violation")));
        EXPECT_EQ(SortedNames(configure), step.files);
        if (step.effect) {
            EXPECT_EQ(Keyboard().lightEffect(), *step.effect);
        }
        // out and err are joined, since a confirmation goes to one stream and a refusal to the
        // other.
        EXPECT_THAT(run.out + run.err, HasSubstr(step.message));
    }
    // Every profile written by name has the full layout.
    for (const char* name : {"Profile_1.bin", "abc.bin", "复制 Profile_1.bin", "Profile_2.bin"})
        EXPECT_EQ(ReadBytes(configure + "/" + name).size(), keymapfile::kSize) << name;
}

// Deleting the only profile is a usage error, and the file stays in Configure.
TEST_F(Varkelctl, ProfileDeleteKeepsTheLastOne)
{
    ExpectClean(Run({"profile", "new", "only"}));
    const ProgramRun run = Run({"profile", "delete", "only"});
    EXPECT_EQ(run.status, 2);
    EXPECT_THAT(run.err, HasSubstr("the last profile is kept"));
    EXPECT_TRUE(std::filesystem::exists(stateFolder() + "/Configure/only.bin"));
}

TEST_F(Varkelctl, ProfileListJsonGivesNamesAndFiles)
{
    ExpectClean(Run({"profile", "new"}));
    ExpectClean(Run({"profile", "copy", "Profile_1"}));
    const ProgramRun run = Run({"profile", "list", "--json"});
    ExpectClean(run);
    const std::string file = m_folder.file("list.json");
    WriteBytes(file, std::span(reinterpret_cast<const uint8_t*>(run.out.data()), run.out.size()));
    const std::string folder = stateFolder() + "/Configure";
    // Profiles are listed by name in sorted order, each with the absolute path of its file in
    // Configure.
    const ProgramRun check = CheckJson(m_folder.path(), file,
                                       "assert d == {'folder': '" + folder + "', 'profiles': [{'name': 'Profile_1', 'file': '" +
                                           folder + "/Profile_1.bin'}, {'name': '复制 Profile_1', 'file': '" + folder +
                                           "/复制 Profile_1.bin'}]}, d");
    EXPECT_EQ(check.status, 0) << check.err << run.out;
}

TEST_F(Varkelctl, ProfileNamesAreUtf8AndEachIsListedOnce)
{
    const std::string configure = stateFolder() + "/Configure";
    ExpectClean(Run({"profile", "new", "keymap"}));
    const struct {
        std::vector<std::string> args;
        const char* message;
    } refused[] = {
        {{"profile", "new", "\xff"}, "must be valid UTF-8"},
        {{"profile", "new", "bad\xc3"}, "must be valid UTF-8"},
        {{"profile", "rename", "keymap", "\xc0\xaf"}, "must be valid UTF-8"},
        {{"profile", "new", "keymap.bin"}, "cannot end in \".bin\""},
        {{"profile", "rename", "keymap", "keymap.bin"}, "cannot end in \".bin\""},
    };
    // Each refused name must leave Configure holding only keymap.bin.
    for (const auto& c : refused) {
        SCOPED_TRACE(c.args.back());
        const ProgramRun run = Run(c.args);
        EXPECT_EQ(run.status, 2);
        EXPECT_THAT(run.err, HasSubstr(c.message));
        EXPECT_EQ(SortedNames(configure), std::vector<std::string> {"keymap.bin"});
    }

    // A file put there by hand under a name that is no UTF-8: listed, and
    // the JSON list still parses.
    WriteBytes(configure + "/odd\xff.bin", std::vector<uint8_t>(keymapfile::kSize, 0));
    const ProgramRun text = Run({"profile", "list"});
    ExpectClean(text);
    // A byte that is not UTF-8 is listed as the text \xff, a backslash and three characters.
    EXPECT_EQ(text.out, "keymap\nodd\\xff\n");
    const ProgramRun json = Run({"--json", "profile", "list"});
    ExpectClean(json);
    const std::string file = m_folder.file("list.json");
    WriteBytes(file, std::span(reinterpret_cast<const uint8_t*>(json.out.data()), json.out.size()));
    const ProgramRun check =
        CheckJson(m_folder.path(), file, "assert [p['name'] for p in d['profiles']] == ['keymap', 'odd\\\\xff'], d");
    EXPECT_EQ(check.status, 0) << check.err << json.out;
}

TEST_F(Varkelctl, ProfilesSavedByNameNeverReplaceTheToolsFilesThroughALink)
{
    WriteMacroTable(2);
    ExpectClean(Run({"set", "effect", "3"})); // keymap.bin is written
    const std::string configure = stateFolder() + "/Configure";
    std::filesystem::create_directory(configure);
    // Links in Configure point at the macro file, the keyboard image and keymap.bin. Writing
    // through any of them would replace a file the tool itself owns.
    std::filesystem::create_symlink(macroFile(), configure + "/macros.bin");
    std::filesystem::create_symlink(keyboardFile(), configure + "/keyboard.bin");
    std::filesystem::create_symlink(keymapFile(), configure + "/state.bin");
    ExpectClean(Run({"profile", "new", "mine"}));
    const auto macros = ReadBytes(macroFile());
    const auto keymap = ReadBytes(keymapFile());
    const DeviceConfig keyboard = Keyboard();

    // The listing holds only "mine", so links to the tool's own files are not shown as profiles.
    const ProgramRun list = Run({"profile", "list"});
    ExpectClean(list);
    EXPECT_EQ(list.out, "mine\n");
    for (const std::string name : {"macros", "keyboard", "state"}) {
        SCOPED_TRACE(name);
        // Saving or creating a profile under a linked name is refused before any write. Deleting
        // or renaming such a name finds no profile, and renaming onto one is refused as well.
        for (const char* verb : {"save", "new"}) {
            const ProgramRun run = Run({"profile", verb, name});
            EXPECT_EQ(run.status, 2);
            EXPECT_THAT(run.err, HasSubstr("one of Varkel's own files"));
        }
        EXPECT_THAT(Run({"profile", "delete", name}).err, HasSubstr("there is no profile"));
        EXPECT_THAT(Run({"profile", "rename", name, "x"}).err, HasSubstr("there is no profile"));
        EXPECT_THAT(Run({"profile", "rename", "mine", name}).err, HasSubstr("one of Varkel's own files"));
    }
    // The linked files keep their bytes, and the macro file still loads as a table, so listing the
    // macros works afterwards.
    EXPECT_EQ(ReadBytes(macroFile()), macros);
    EXPECT_EQ(ReadBytes(keymapFile()), keymap);
    EXPECT_EQ(Keyboard(), keyboard);
    const ProgramRun listed = Run({"macros"});
    ExpectClean(listed);
    EXPECT_THAT(listed.out, HasSubstr("0  copy"));
}

TEST_F(Varkelctl, AProfileFolderThatIsALinkToTheStateFolderHoldsNoStateFile)
{
    WriteMacroTable(1);
    ExpectClean(Run({"set", "effect", "3"})); // keymap.bin is written
    // The link target "." is relative to the link's own folder, so Configure is the state folder
    // itself, and keymap.bin sits among the profiles.
    std::filesystem::create_directory_symlink(".", stateFolder() + "/Configure");
    ExpectClean(Run({"profile", "new", "mine"}));
    const auto macros = ReadBytes(macroFile());
    const auto keymap = ReadBytes(keymapFile());
    ASSERT_EQ(keymap.size(), keymapfile::kSize);

    const ProgramRun list = Run({"profile", "list"});
    ExpectClean(list);
    EXPECT_EQ(list.out, "mine\n");
    // Neither the keymap file nor the macro file may be treated as a profile under its base name,
    // whatever the verb.
    for (const std::string name : {"keymap", "MacroDefine"}) {
        SCOPED_TRACE(name);
        EXPECT_THAT(Run({"profile", "save", name}).err, HasSubstr("one of Varkel's own files"));
        EXPECT_THAT(Run({"profile", "delete", name}).err, HasSubstr("there is no profile"));
        EXPECT_THAT(Run({"profile", "rename", name, "x"}).err, HasSubstr("there is no profile"));
        EXPECT_THAT(Run({"profile", "copy", name}).err, HasSubstr("there is no profile"));
        EXPECT_THAT(Run({"profile", "load", name}).err, HasSubstr("there is no profile"));
    }
    EXPECT_EQ(ReadBytes(macroFile()), macros);
    EXPECT_EQ(ReadBytes(keymapFile()), keymap);
}

TEST_F(Varkelctl, AProfileSaveKilledHalfWayLeavesNoTemporaryAfterTheNextStart)
{
    ExpectClean(Run({"profile", "new", "mine"}));
    const std::string configure = stateFolder() + "/Configure";
    // The id of a process that has ended.
    const pid_t gone = ::fork();
    if (gone == 0)
        ::_exit(0);
    ::waitpid(gone, nullptr, 0);
    // Two temporaries named as the program names them for that ended process: one next to an
    // existing profile, and one for a name that has no profile.
    WriteBytes(TemporaryNameFor(configure + "/mine.bin", gone, 0), std::vector<uint8_t>(100, 1));
    WriteBytes(TemporaryNameFor(configure + "/new name.bin", gone, 4), std::vector<uint8_t>(100, 1));

    ExpectClean(Run({"profile", "list"}));
    // Any run, even a plain list, removes the temporaries of ended processes, and only the real
    // profile remains.
    EXPECT_EQ(SortedNames(configure), std::vector<std::string> {"mine.bin"});
}

TEST_F(Varkelctl, AForeignProfileIsRefusedAndTheKeyboardKeepsItsConfiguration)
{
    DeviceConfig foreign = SimulatedKeyboard::FactorySettings();
    foreign.setLightEffect(88);
    foreign.setResponseTime(134);
    foreign.setReportRate(51);
    const std::string profile = m_folder.file("foreign.bin");
    WriteBytes(profile, foreign.bytes());
    const auto keymapBefore = std::filesystem::exists(keymapFile()) ? ReadBytes(keymapFile()) : std::vector<uint8_t> {};

    const ProgramRun run = Run({"profile", "load", profile});

    EXPECT_EQ(run.status, 2);
    // Each field out of range is named with its value and the allowed range, and the profile is
    // refused before the keyboard is opened.
    EXPECT_THAT(run.err, HasSubstr("effect 88 (allowed 1..6), response 134 (allowed 1..10), rate 51 (allowed 0..3)"));
    EXPECT_FALSE(std::filesystem::exists(wireLog())) << "the keyboard was opened";
    EXPECT_EQ(Keyboard(), SimulatedKeyboard::FactorySettings());
}

TEST_F(Varkelctl, PcActionsOfAFileFromOutsideNeedAllowActions)
{
    // F1 starts /bin/sh, a program that exists. The file saved outside Configure carries this
    // action, as does the profile "inside".
    ExpectClean(Run({"key", "F1", "action", "program", "/bin/sh"}));
    const std::string outside = m_folder.file("actions.bin");
    ExpectClean(Run({"profile", "save", outside}));
    ExpectClean(Run({"profile", "save", "inside"}));
    ExpectClean(Run({"key", "F1", "restore"}));
    // F1's plain entry after restore and the entry a PC action gives F1 are the two states
    // compared below.
    const KeyMapEntry plainF1 = EntryOfSlot(Keyboard(), SlotOfKey(1));
    const KeyMapEntry actionF1 = PcActionEntry(keyVirtualKey(1));

    // Without --allow-actions: the rest is loaded, the action cleared.
    ExpectClean(Run({"set", "brightness", "3"}));
    ProgramRun run = Run({"profile", "load", outside});
    ExpectClean(run);
    EXPECT_THAT(run.err, HasSubstr("cleared the PC actions of"));
    EXPECT_THAT(run.err, HasSubstr("start program /bin/sh"));
    EXPECT_EQ(EntryOfSlot(Keyboard(), SlotOfKey(1)), plainF1);
    EXPECT_EQ(Keyboard().lightBrightness(), SimulatedKeyboard::FactorySettings().lightBrightness());
    // The action's record is cleared along with its key entry, to category 0.
    EXPECT_EQ(RecordInKeymap(1).category(), 0);

    // With it: taken over, and said so.
    run = Run({"--allow-actions", "profile", "load", outside});
    ExpectClean(run);
    EXPECT_THAT(run.out, HasSubstr("keeping the PC actions"));
    EXPECT_EQ(EntryOfSlot(Keyboard(), SlotOfKey(1)), actionF1);
    EXPECT_EQ(RecordInKeymap(1).category(), 5);

    // A profile of the profile folder is the user's own: no question.
    ExpectClean(Run({"key", "F1", "restore"}));
    run = Run({"profile", "load", "inside"});
    ExpectClean(run);
    EXPECT_THAT(run.err, Not(HasSubstr("cleared")));
    EXPECT_EQ(EntryOfSlot(Keyboard(), SlotOfKey(1)), actionF1);
}

TEST_F(Varkelctl, ResetReturnsToTheFactorySettingsAndClearsTheRecords)
{
    WriteMacroTable(1);
    const auto macrosBefore = ReadBytes(macroFile());
    ExpectClean(Run({"key", "A", "macro", "0"}));
    ExpectClean(Run({"key", "Esc", "disable"}));
    ExpectClean(Run({"set", "gamemode", "on"}));
    ClearWireLog();

    ExpectClean(Run({"reset", "--yes"}));

    EXPECT_EQ(Keyboard(), SimulatedKeyboard::FactorySettings());
    const auto sent = CommandsAfterRead();
    ASSERT_FALSE(sent.empty());
    // Reset starts its writes with the factory reset command, right after the read.
    EXPECT_EQ(sent.front(), Code(CommandCode::FactoryReset));
    // Every record is back to one that holds only its key's default key. The macro file is left
    // alone.
    for (int k = 0; k < kKeyPositions; ++k) {
        KeyAssignment expected;
        expected.setDefaultKey(keyVirtualKey(k));
        EXPECT_EQ(RecordInKeymap(k), expected) << "record " << k;
    }
    EXPECT_EQ(ReadBytes(macroFile()), macrosBefore);
}

TEST_F(Varkelctl, HelpListsEveryCommandAndVersionNamesTheProgram)
{
    // --help needs no keyboard. Its text must name each command and form, the "#k" and "vk:N" key
    // forms, and the exit statuses.
    const ProgramRun help = RunBare({"--help"});
    EXPECT_EQ(help.status, 0);
    for (const char* part : {"status", "dump", "macros", "set effect", "set speed", "set brightness", "set direction",
                             "set gamemode", "set winlock", "set response", "set rate", "key KEY single",
                             "key KEY combo", "key KEY function", "key KEY macro", "key KEY action", "disable | enable",
                             "restore", "reset --yes", "profile save", "profile load", "--simulate[=FILE]",
                             "--sim-firmware", "--wire-log", "--json", "--version", "#k", "vk:N", "多媒体播放器",
                             "Exit status"})
        EXPECT_THAT(help.out, HasSubstr(part));

    const ProgramRun version = RunBare({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_THAT(version.out, HasSubstr("varkelctl "));
}

} // namespace
} // namespace varkel

namespace varkel {
namespace {

TEST_F(Varkelctl, OutputThatCannotBeWrittenIsAnError)
{
    // /dev/full takes the open and fails every write with ENOSPC.
    for (const std::vector<std::string>& args : {std::vector<std::string> {"--json", "dump"},
                                                std::vector<std::string> {"status"}}) {
        // There is no wire log here. The fork is done directly because RunProgram would redirect
        // standard output to a file.
        std::vector<std::string> all {"--simulate=" + keyboardFile()};
        all.insert(all.end(), args.begin(), args.end());
        const pid_t child = ::fork();
        if (child == 0) {
            // /dev/full opens but fails every write, so both plain and JSON output hit a failing
            // write.
            const int full = ::open("/dev/full", O_WRONLY);
            if (full < 0 || ::dup2(full, 1) < 0)
                ::_exit(126);
            // The environment is changed by setenv only in the child, between fork and exec, so
            // the test process keeps its own.
            std::vector<char*> argv {const_cast<char*>(VARKELCTL_PATH)};
            for (auto& a : all)
                argv.push_back(a.data());
            argv.push_back(nullptr);
            ::setenv("VARKEL_STATE_DIR", stateFolder().c_str(), 1);
            ::setenv("XDG_RUNTIME_DIR", m_folder.path().c_str(), 1);
            ::execv(VARKELCTL_PATH, argv.data());
            ::_exit(127);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        // An output that cannot be written makes the program exit with 2, for both the JSON dump
        // and plain status.
        EXPECT_EQ(WEXITSTATUS(status), 2) << args.back();
    }
}

TEST_F(Varkelctl, TwoProcessesInDifferentRuntimeFoldersNeverShareTheKeyboard)
{
    // Each has a runtime folder of its own, so the instance lock does not
    // meet; the keyboard's own lock (on the simulated keyboard's file) must.
    std::filesystem::create_directory(m_folder.file("run-a"));
    std::filesystem::create_directory(m_folder.file("run-b"));
    // Each child gets its own output and error names, so two programs can run in the same folder
    // at once. The options go back with the pid because FinishProgram must read and remove those
    // same files.
    const auto start = [&](const std::string& name, const std::vector<std::string>& args) {
        test::RunOptions options;
        options.outName = "." + name + ".out";
        options.errName = "." + name + ".err";
        return std::pair {test::StartProgram(VARKELCTL_PATH, args, m_folder.path(),
                                             {{"VARKEL_STATE_DIR", stateFolder()},
                                              {"XDG_RUNTIME_DIR", m_folder.file("run-" + name)}},
                                             {"VARKEL_WIRE_LOG"}, options),
                          options};
    };
    // The first one is slow: the keyboard never acknowledges, so the write
    // waits for it.
    const auto [first, firstOptions] = start("a", {"--simulate=" + keyboardFile(), "--sim-faults", "drop-acks",
                                                   "--wire-log", m_folder.file("a.log"), "set", "speed", "2"});
    // It drives the keyboard once its first transfer is in its log.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The test waits up to ten seconds for a's first transfer, so b starts while a holds the
    // keyboard.
    while (test::ReadText(m_folder.file("a.log")).empty() && std::chrono::steady_clock::now() < deadline)
        ::usleep(2000);
    ASSERT_FALSE(test::ReadText(m_folder.file("a.log")).empty());

    const auto [second, secondOptions] = start("b", {"--simulate=" + keyboardFile(), "--wire-log",
                                                     m_folder.file("b.log"), "set", "speed", "7"});
    // b is collected first. It should be refused quickly, while a is still waiting for an
    // acknowledgement that never comes.
    const ProgramRun b = test::FinishProgram(second, m_folder.path(), secondOptions);
    const ProgramRun a = test::FinishProgram(first, m_folder.path(), firstOptions);

    // The second program finds the keyboard's own lock taken, exits with 4, and its log stays
    // empty.
    EXPECT_EQ(b.status, 4) << b.err;
    EXPECT_THAT(b.err, HasSubstr("drives the simulated keyboard"));
    EXPECT_TRUE(test::ReadText(m_folder.file("b.log")).empty()) << "the second one talked to the keyboard";
    // a ends with 3 because of the dropped acknowledgements, and nothing from b reached the
    // keyboard in between.
    EXPECT_EQ(a.status, 3) << a.err; // it ran into the missing acknowledgement, alone
    EXPECT_THAT(a.err, Not(HasSubstr("interleaved")));
    EXPECT_NE(Keyboard().bytes()[0], 0xFF); // the image is whole
    // The file still has exactly the image size.
    EXPECT_EQ(ReadBytes(keyboardFile()).size(), DeviceConfig::kSize);

    // Once the first one is gone the keyboard is free again.
    const ProgramRun again = Run({"set", "speed", "7"});
    EXPECT_EQ(again.status, 0) << again.err;
}

} // namespace
} // namespace varkel

namespace varkel {
namespace {

TEST_F(Varkelctl, ARepeatedViolationIsToldOnceWithACount)
{
    // Every packet of the read is lost: each command after the first one
    // finds its predecessor incomplete.
    const ProgramRun run = Run({"--sim-faults", "drop-packets", "status"});
    EXPECT_EQ(run.status, 3);
    std::istringstream lines(run.err);
    int told = 0;
    for (std::string line; std::getline(lines, line);)
        told += line.find("protocol violation: wrong packet count") != std::string::npos;
    EXPECT_EQ(told, 1) << run.err;
    EXPECT_THAT(run.err, HasSubstr("more of this kind)"));
}

TEST_F(Varkelctl, ControlCharactersInNamesAndPathsAreShownAsEscapes)
{
    auto table = std::make_unique<MacroTable>();
    (*table)[0].setName(u"red\x1b[31m\nfake line");
    ASSERT_TRUE(SaveMacroTable(macroFile(), *table));
    const ProgramRun macros = Run({"macros"});
    EXPECT_EQ(macros.status, 0) << macros.err;
    // ESC is shown as \e and the newline as \n, so the name stays on one line and no raw ESC
    // reaches the terminal.
    EXPECT_THAT(macros.out, HasSubstr("red\\e[31m\\nfake line"));
    EXPECT_THAT(macros.out, Not(HasSubstr("\x1b")));

    const std::string odd = m_folder.file("odd\x1b]0;title\x07.bin");
    const ProgramRun save = Run({"profile", "save", odd});
    EXPECT_EQ(save.status, 0) << save.err;
    // BEL is shown as \x07, and the file is still created under its real name.
    EXPECT_THAT(save.out, HasSubstr("odd\\e]0;title\\x07.bin"));
    EXPECT_THAT(save.out + save.err, Not(HasSubstr("\x1b")));
    EXPECT_TRUE(std::filesystem::exists(odd));

    // JSON has escapes of its own.
    const ProgramRun json = Run({"--json", "macros"});
    EXPECT_THAT(json.out, HasSubstr("red\\u001b[31m\\nfake line"));
}

TEST_F(Varkelctl, MacrosTakesTheLockToo)
{
    const char* previous = std::getenv("XDG_RUNTIME_DIR");
    const std::optional<std::string> saved = previous ? std::optional<std::string>(previous) : std::nullopt;
    ::setenv("XDG_RUNTIME_DIR", m_folder.path().c_str(), 1);
    InstanceLock window;
    const auto acquired = window.acquire();
    if (saved)
        ::setenv("XDG_RUNTIME_DIR", saved->c_str(), 1);
    else
        ::unsetenv("XDG_RUNTIME_DIR");
    ASSERT_EQ(acquired, InstanceLock::Result::Acquired);

    // Listing macros reads no keyboard, yet it is still refused with 4 while the lock is held, and
    // writes nothing to stdout.
    const ProgramRun run = Run({"macros"});
    EXPECT_EQ(run.status, 4);
    EXPECT_TRUE(run.out.empty());
}

TEST_F(Varkelctl, AnUnusableRuntimeFolderIsSaidAndAStandInLockIsUsed)
{
    const ProgramRun run = test::RunProgram(VARKELCTL_PATH, {"--simulate=" + keyboardFile(), "status"}, m_folder.path(),
                                            {{"VARKEL_STATE_DIR", stateFolder()},
                                             {"XDG_RUNTIME_DIR", m_folder.file("no-such-folder")}},
                                            {"VARKEL_WIRE_LOG"});
    // A missing runtime folder does not stop the run. The error names the folder, and the lock
    // path comes from InstanceLock::FallbackPath for the given string.
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_THAT(run.err, HasSubstr("no-such-folder"));
    EXPECT_THAT(run.err, HasSubstr("using " + InstanceLock::FallbackPath("{6B2E94A0-5c71-0318-9F2D-41CDB706E5C3}")));
}

// A command that only reads leaves the file system as it found it: a state
// folder that is missing stays missing.
TEST_F(Varkelctl, ReadOnlyCommandsCreateNoStateFolder)
{
    // Two levels that do not exist. Checking the parent shows no level was created.
    const std::string missing = m_folder.file("no-state/varkel");
    // Each read-only command must succeed and still leave no-state absent.
    for (const std::vector<std::string>& command :
         {std::vector<std::string> {"status"}, {"dump"}, {"macros"}, {"--json", "status"}, {"profile", "list"}}) {
        SCOPED_TRACE(command.front() + " " + command.back());
        std::vector<std::string> args {"--simulate=" + keyboardFile()};
        args.insert(args.end(), command.begin(), command.end());
        const ProgramRun byOverride = test::RunProgram(VARKELCTL_PATH, args, m_folder.path(),
                                                       {{"VARKEL_STATE_DIR", missing}, {"XDG_RUNTIME_DIR", m_folder.path()}},
                                                       {"VARKEL_WIRE_LOG"});
        EXPECT_EQ(byOverride.status, 0) << byOverride.err;
        EXPECT_FALSE(std::filesystem::exists(m_folder.file("no-state")));
    }
    // A change keeps its records, so it makes the folder.
    const ProgramRun change = test::RunProgram(VARKELCTL_PATH, {"--simulate=" + keyboardFile(), "set", "speed", "3"},
                                               m_folder.path(), {{"VARKEL_STATE_DIR", missing}, {"XDG_RUNTIME_DIR", m_folder.path()}},
                                               {"VARKEL_WIRE_LOG"});
    EXPECT_EQ(change.status, 0) << change.err;
    EXPECT_TRUE(std::filesystem::exists(missing + "/keymap.bin"));
}

// Whether a terminal could take anything in the text for a command: C0
// controls other than the line ends, DEL, C1 (also in UTF-8) and bytes that
// are not UTF-8 (a terminal may read those as C1).
std::string Unprintable(const std::string& text)
{
    // Scans the bytes and lists each one a terminal could act on. An empty result means the text
    // is fine, so tests compare it with "".
    std::string found;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<uint8_t>(text[i]);
        // C2 followed by a byte below A0 encodes U+0080 to U+009F, the C1 controls. "\xc2\x9b" is
        // reported at the C2.
        const bool c1 = byte == 0xC2 && i + 1 < text.size() && static_cast<uint8_t>(text[i + 1]) < 0xA0;
        // Bytes 80 to C1 can neither start a sequence nor follow a valid lead here: a lone
        // continuation byte, or a lead of an overlong form.
        const bool strayHigh = byte >= 0x80 && byte < 0xC2;
        const bool lead = byte >= 0xC2;
        // Only '\n' is allowed among the C0 controls, so '\r' and tab are reported. A report reads
        // like "byte 27 at 3; ".
        if ((byte < 0x20 && byte != '\n') || byte == 0x7F || c1 || strayHigh) {
            found += "byte " + std::to_string(byte) + " at " + std::to_string(i) + "; ";
        } else if (lead) {
            // skip a well-formed continuation
            const std::size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : 2;
            // Skips up to length-1 following bytes of the form 10xxxxxx. For "宏" (E5 plus two)
            // both are skipped; a byte that does not continue the sequence ends the skip and is
            // examined as a byte of its own.
            for (std::size_t k = 1; k < length && i + 1 < text.size() && (static_cast<uint8_t>(text[i + 1]) & 0xC0) == 0x80; ++k)
                ++i;
        }
    }
    return found;
}

// Names and paths with control characters in them reach no line of output
// raw: the confirmation of a new macro, the profile list, the dump of a key
// that opens such a path, a profile saved to such a file, the macro list in
// JSON, and the messages of a refusal.
TEST_F(Varkelctl, NoLineOfOutputCarriesAControlCharacter)
{
    // The name holds ESC, CR, BEL, the two-byte C1 control C2 9B, DEL and a newline, each of which
    // the output must escape.
    const std::string hostile = "ev\x1b[31mil\r\x07\xc2\x9b\x7f\n2";
    const std::string configure = stateFolder() + "/Configure";
    std::filesystem::create_directories(configure);
    // A profile file put in Configure by hand, whose name holds an OSC sequence and a lone 0x9B
    // byte.
    WriteBytes(configure + "/p\x1b]0;owned\x07\x9b.bin", SimulatedKeyboard::FactorySettings().bytes());
    std::filesystem::create_directory(m_folder.file("d\x1b[2J"));

    // The commands cover confirmations, lists, dumps, saves and refusals. The delete of hostile is
    // refused because the rename before it changed the name.
    const std::vector<std::vector<std::string>> commands = {
        {"macro", "new", hostile},
        {"macros"},
        {"--json", "macros"},
        {"macro", "rename", hostile, "plain"},
        {"macro", "delete", hostile}, // refused: renamed meanwhile
        {"profile", "list"},
        {"--json", "profile", "list"},
        {"key", "A", "action", "folder", m_folder.file("d\x1b[2J")},
        {"dump"},
        {"--json", "dump"},
        {"profile", "save", m_folder.file("s\x1b[1m.bin")},
        {"profile", "load", m_folder.file("missing\x1b[5m.bin")}, // refused
        {"key", "A", "function", hostile},                         // refused
        {"set", "effect", hostile},                                // refused
    };
    for (const auto& command : commands) {
        std::string words;
        for (const auto& word : command)
            words += Printable(word) + " ";
        SCOPED_TRACE(words);
        const ProgramRun run = Run(command);
        // Each run's stdout and stderr must yield no report from Unprintable. On failure the raw
        // text is printed.
        EXPECT_EQ(Unprintable(run.out), "") << run.out;
        EXPECT_EQ(Unprintable(run.err), "") << run.err;
    }
    // The macro's confirmation is one line, its name escaped.
    const ProgramRun made = Run({"macro", "new", "a\x1b" "b\nc"});
    EXPECT_EQ(made.status, 0) << made.err;
    EXPECT_THAT(made.out, ::testing::StartsWith("macro new a\\eb\\nc (number "));
    // The confirmation ends in exactly one newline, so the escaped newline in the name did not
    // start a second line.
    EXPECT_EQ(std::ranges::count(made.out, '\n'), 1) << made.out;
    const ProgramRun listed = Run({"profile", "list"});
    EXPECT_THAT(listed.out, HasSubstr("p\\e]0;owned\\x07"));
}

TEST_F(Varkelctl, OptionMistakesAreUsageErrors)
{
    const struct {
        std::vector<std::string> args;
        const char* message;
    } cases[] = {
        {{"--simulate", "--simulate=" + keyboardFile(), "status"}, "--simulate is given twice"},
        {{"--simulate=" + keyboardFile(), "--simulate", "status"}, "--simulate is given twice"},
        {{"--simulate", "-j", "status"}, "unknown option '-j'"},
        {{"--simulate", "status", "-v"}, "unknown option '-v'"},
        {{"--simulate", "set", "speed", "-1"}, "'-1' is out of range"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.back());
        // RunBare, because every case gives --simulate itself.
        const ProgramRun run = RunBare(c.args);
        EXPECT_EQ(run.status, 2);
        EXPECT_THAT(run.err, HasSubstr(c.message));
    }
}

// keymap.bin exists but this user cannot read it (root's, mode 0600): the
// change goes to the keyboard, the file is named and left exactly as it was.
TEST_F(Varkelctl, AKeymapThatCannotBeReadIsNamedAndNeverReplaced)
{
    // Only root can switch to another user in the child, so otherwise the test is skipped.
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to run varkelctl as an unprivileged user";
    const std::vector<uint8_t> keymap = test::RandomBytes(keymapfile::kSize, 3);
    WriteBytes(keymapFile(), keymap);
    // keymap.bin is root's file with mode 0600, which the other user cannot read.
    ASSERT_EQ(::chmod(keymapFile().c_str(), 0600), 0);
    // The folders and the keyboard file are opened to everyone, so the other user can run there
    // and reach the keyboard.
    for (const std::string& path : {m_folder.path(), stateFolder()})
        ASSERT_EQ(::chmod(path.c_str(), 0777), 0);
    ASSERT_EQ(::chmod(keyboardFile().c_str(), 0666), 0);

    constexpr uid_t kNobody = 65534;
    // The uid overload makes the child drop its groups and take this id as both group and user
    // before exec.
    const ProgramRun run = test::RunProgram(
        VARKELCTL_PATH, {"--simulate=" + keyboardFile(), "set", "speed", "5"}, m_folder.path(),
        {{"VARKEL_STATE_DIR", stateFolder()}, {"XDG_RUNTIME_DIR", m_folder.path()}}, {"VARKEL_WIRE_LOG"}, kNobody);
    EXPECT_EQ(run.status, 0) << run.err;
    // The change reaches the keyboard, and the file is named as unusable and keeps its bytes.
    EXPECT_THAT(run.err, HasSubstr("'" + keymapFile() + "' could not be used, so it is not replaced"));
    EXPECT_EQ(ReadBytes(keymapFile()), keymap);
    EXPECT_EQ(Keyboard().lightSpeed(), 5);
}

} // namespace

namespace {

// The first count bytes of macro slot m. The caller keeps count within the slot's size.
std::vector<uint8_t> SlotHead(const DeviceConfig& keyboard, int m, std::size_t count)
{
    const auto slot = keyboard.macroSlot(m);
    return std::vector<uint8_t>(slot.begin(), slot.begin() + static_cast<std::ptrdiff_t>(count));
}

// True when every byte of slot m from offset to the end is zero. Offset 0 checks the whole slot.
bool SlotZeroFrom(const DeviceConfig& keyboard, int m, std::size_t offset)
{
    const auto slot = keyboard.macroSlot(m);
    return std::all_of(slot.begin() + static_cast<std::ptrdiff_t>(offset), slot.end(), [](uint8_t b) { return b == 0; });
}

std::unique_ptr<MacroTable> SavedTable(const std::string& file)
{
    auto table = std::make_unique<MacroTable>();
    // A table that is missing or unreadable fails the check, and the empty table is returned.
    EXPECT_EQ(LoadMacroTable(file, *table, WhenMissing::Leave), LoadStatus::Read);
    return table;
}

} // namespace

// Each case makes one change and checks the head of a slot on the keyboard, with the rest zero.
// The first two bytes are the loop count, high byte first: loop 25 gives 00 19. The delays appear
// the same way: 300 is 01 2C and 60000 is EA 60.
TEST_F(Varkelctl, MacroCommandsPutTheirBytesOnTheKeyboardAtOnce)
{
    struct Case {
        std::vector<std::string> args;
        int slot;
        std::vector<uint8_t> head; // the slot's first bytes; the rest is zero
    };
    // The name a bare "macro new" gives the first macro, which the later cases use.
    const std::string name = "宏指令_001";
    const Case cases[] = {
        {{"macro", "new"}, 0, {0x00, 0x01}},
        {{"macro", "set", name, "A dn", "300 ms", "A up"}, 0, {0x00, 0x01, 0x01, 0x04, 0xFF, 0x04, 0x01, 0x2C}},
        {{"macro", "loop", name, "25"}, 0, {0x00, 0x19, 0x01, 0x04, 0xFF, 0x04, 0x01, 0x2C}},
        // Two words per event, the short form up to 126, the longest delay.
        {{"macro", "set", name, "MsLB", "dn", "126ms", "MsLB", "up", "60000 ms", "B dn"},
         0, {0x00, 0x19, 0x01, 0xF0, 0xFE, 0xF0, 0x7F, 0x05, 0xEA, 0x60}},
        {{"macro", "new", "alpha"}, 1, {0x00, 0x19, 0x01, 0xF0, 0xFE, 0xF0, 0x7F, 0x05, 0xEA, 0x60}},
        {{"macro", "set", "alpha", "vk:0x41 dn", "vk:65 up"}, 0, {0x00, 0x01, 0x01, 0x04, 0x81, 0x04}},
        {{"macro", "delete", "alpha"}, 0, {0x00, 0x19, 0x01, 0xF0, 0xFE, 0xF0, 0x7F, 0x05, 0xEA, 0x60}},
    };
    // The cases share state: alpha sorts before 宏指令_001 and takes slot 0, pushing it to slot 1;
    // deleting alpha moves it back.
    for (const Case& c : cases) {
        std::string words;
        for (const auto& a : c.args)
            words += a + " ";
        SCOPED_TRACE(words);
        ClearWireLog();
        ExpectClean(Run(c.args));
        const DeviceConfig keyboard = Keyboard();
        EXPECT_EQ(SlotHead(keyboard, c.slot, c.head.size()), c.head);
        EXPECT_TRUE(SlotZeroFrom(keyboard, c.slot, c.head.size()));
        // Sent at once, in a write session of its own.
        const auto sent = CommandsAfterRead();
        ASSERT_FALSE(sent.empty());
        // Each macro command sends its own session right away, bracketed by WriteLighting at both
        // ends.
        EXPECT_EQ(sent.front(), kOpen);
        EXPECT_EQ(sent.back(), kOpen);
    }
    // "alpha" (sorted before 宏指令_001) took slot 0 and gave it back: slot 1
    // is cleared, not left with stale events.
    EXPECT_TRUE(SlotZeroFrom(Keyboard(), 1, 0));
    // The saved table agrees: the macro is in 0 with loop count 25, and slot 1 is free again.
    const auto table = SavedTable(macroFile());
    EXPECT_EQ((*table)[0].name(), u"宏指令_001");
    EXPECT_EQ((*table)[0].loopCount(), 25);
    EXPECT_TRUE((*table)[1].isFree());
}

TEST_F(Varkelctl, TheDelaysOptionIsKeptInTheTableOnly)
{
    ExpectClean(Run({"macro", "new", "m"}));
    ClearWireLog();
    // Turning delays on changes only the flag in the saved table. Nothing is sent and the keyboard
    // keeps its bytes.
    const ProgramRun run = Run({"macro", "delays", "m", "on"});
    ExpectClean(run);
    EXPECT_THAT(run.out, HasSubstr("nothing sent"));
    EXPECT_EQ((*SavedTable(macroFile()))[0].flags(), MacroRecord::kFlagRecordDelays);
    ExpectClean(Run({"macro", "delays", "m", "off"}));
    EXPECT_EQ((*SavedTable(macroFile()))[0].flags(), 0);
}

TEST_F(Varkelctl, KeysFollowARenamedMacroAndGoBackWhenTheirMacroIsDeleted)
{
    WriteMacroTable(2); // copy (0), paste (1)
    // A plays paste (1) and B plays copy (0), so the rename below moves both.
    ExpectClean(Run({"key", "A", "macro", "1"}));
    ExpectClean(Run({"key", "B", "macro", "0"}));
    // "paste" renamed "a-paste" sorts first: A follows it to 0, B's "copy" moves to 1.
    ExpectClean(Run({"macro", "rename", "paste", "a-paste"}));
    DeviceConfig keyboard = Keyboard();
    // After the rename, A's entry and record follow paste to number 0, while B's follow copy to 1,
    // as the third byte of each entry shows.
    EXPECT_EQ(EntryOfSlot(keyboard, SlotOfKey(63)), (KeyMapEntry {0x04, 0x01, 0x00, 0x00}));
    EXPECT_EQ(EntryOfSlot(keyboard, SlotOfKey(83)), (KeyMapEntry {0x04, 0x01, 0x01, 0x00}));
    EXPECT_EQ(SlotHead(keyboard, 0, 2), (std::vector<uint8_t> {0x00, 0x03})); // paste's loop count
    EXPECT_EQ(RecordInKeymap(63).values()[2], 0x00);

    const ProgramRun deleted = Run({"macro", "delete", "copy"});
    ExpectClean(deleted);
    // Deleting copy reports how many keys played it. B goes back to its plain entry and record,
    // and slot 1 is cleared.
    EXPECT_THAT(deleted.out, HasSubstr("1 key played the deleted macro"));
    keyboard = Keyboard();
    EXPECT_EQ(EntryOfSlot(keyboard, SlotOfKey(83)), (KeyMapEntry {0x00, 0x00, 0x05, 0x00}));
    EXPECT_EQ(RecordInKeymap(83).category(), 0);
    EXPECT_TRUE(SlotZeroFrom(keyboard, 1, 0));
}

TEST_F(Varkelctl, TheJsonEventsFedBackThroughMacroSetGiveTheSameBytes)
{
    // A macro with every form: short and long delays, mouse buttons, a named key.
    ExpectClean(Run({"macro", "new", "m"}));
    ExpectClean(Run({"macro", "set", "m", "PgUp dn", "126 ms", "PgUp up", "127 ms", "MsRB dn", "MsRB up", "2 ms",
                     "F5 dn", "60000 ms", "F5 up", "Space dn", "Space up"}));
    const std::vector<uint8_t> before = SlotHead(Keyboard(), 0, layout::kMacroSlotSize);
    const std::vector<std::string> args = MacroSetFromJson("m");
    // Three command words plus 8 events (PgUp, MsRB, F5 and Space, each down and up) and 4 delays
    // (126, 127, 2 and 60000).
    ASSERT_EQ(args.size(), 3u + 12u); // 8 events, 4 delays
    // The listing puts two blanks between a key and its action, and the set command takes that
    // form back.
    EXPECT_EQ(args[3], "PgUp  dn");

    // The slot is changed first, so the later equality shows the JSON events rebuilt it.
    ExpectClean(Run({"macro", "set", "m", "A dn"}));
    EXPECT_NE(SlotHead(Keyboard(), 0, layout::kMacroSlotSize), before);
    ExpectClean(Run(args));
    EXPECT_EQ(SlotHead(Keyboard(), 0, layout::kMacroSlotSize), before);
}

TEST_F(Varkelctl, MacroCommandsKeepSlotsTheyNeverFilled)
{
    // Slots 5 and 31 hold macros another program stored.
    DeviceConfig foreign = SimulatedKeyboard::FactorySettings();
    // Bytes written into slots 5 and 31 without going through the macro table, so the table knows
    // nothing of them.
    std::ranges::fill(foreign.macroSlot(5), uint8_t {0x5A});
    std::ranges::fill(foreign.macroSlot(31), uint8_t {0x3C});
    SetKeyboard(foreign);
    ExpectClean(Run({"macro", "new", "a"}));
    ExpectClean(Run({"macro", "new", "b"}));
    ExpectClean(Run({"macro", "set", "b", "A dn", "A up"}));
    ExpectClean(Run({"macro", "delete", "a"}));
    const DeviceConfig keyboard = Keyboard();
    EXPECT_EQ(SlotHead(keyboard, 0, 4), (std::vector<uint8_t> {0x00, 0x01, 0x01, 0x04})); // b moved up
    EXPECT_TRUE(SlotZeroFrom(keyboard, 1, 0));                                           // a's last slot
    EXPECT_TRUE(std::ranges::all_of(keyboard.macroSlot(5), [](uint8_t b) { return b == 0x5A; }));
    EXPECT_TRUE(std::ranges::all_of(keyboard.macroSlot(31), [](uint8_t b) { return b == 0x3C; }));
    // Nothing else changed: slot 0 holds b (loop count 1, A pressed and released).
    EXPECT_EQ(Differences(keyboard, foreign).size(), 5u);
}

TEST_F(Varkelctl, AMacroSetThatDiesHalfWayIsPutBackByTheNextRun)
{
    ExpectClean(Run({"macro", "new", "m"}));
    ExpectClean(Run({"macro", "set", "m", "A dn", "80 ms", "A up"}));
    const std::vector<uint8_t> slotBefore = SlotHead(Keyboard(), 0, layout::kMacroSlotSize);
    const std::vector<uint8_t> keyboardBefore = ReadBytes(keyboardFile());
    const std::vector<uint8_t> tableBefore = ReadBytes(macroFile());
    const std::vector<uint8_t> keymapBefore = ReadBytes(keymapFile());

    // How many transfers a whole `macro set` makes up to the slot's last
    // packet; the keyboard then goes away before it acknowledges: as if the
    // run were killed right after the keyboard took the new delay.
    const std::vector<std::string> change {"macro", "set", "m", "A dn", "300 ms", "A up"};
    ClearWireLog();
    ExpectClean(Run(change));
    // Counts every transfer except incoming events, and remembers the index of the last
    // report-out, the slot's final packet.
    int transfers = 0, upToLastPacket = 0;
    {
        std::istringstream lines(test::ReadText(wireLog()));
        for (std::string line; std::getline(lines, line);) {
            if (line.find(" event-in ") != std::string::npos)
                continue;
            ++transfers;
            if (line.find(" report-out ") != std::string::npos)
                upToLastPacket = transfers;
        }
    }
    ASSERT_GT(upToLastPacket, 0);
    // The files are put back to their state before the measured run, so the dying run starts from
    // the same place.
    WriteBytes(keyboardFile(), keyboardBefore);
    WriteBytes(macroFile(), tableBefore);
    WriteBytes(keymapFile(), keymapBefore);

    // The keyboard vanishes right after taking the slot's last packet and before acknowledging, so
    // the slot changes but the table is not saved.
    std::vector<std::string> dying {"--sim-faults", "vanish-after=" + std::to_string(upToLastPacket)};
    dying.insert(dying.end(), change.begin(), change.end());
    const ProgramRun died = Run(dying);
    EXPECT_EQ(died.status, 3) << died.err;
    // The keyboard holds the new slot while the table still lists the old one.
    ASSERT_NE(SlotHead(Keyboard(), 0, layout::kMacroSlotSize), slotBefore) << "the keyboard did not take the slot";
    EXPECT_EQ(ReadBytes(macroFile()), tableBefore);

    // `macros` cannot see the keyboard, but says that it may differ.
    const ProgramRun listed = Run({"macros"});
    // The listing shows the table's 80 ms, and warns on stderr that the last change did not
    // finish.
    EXPECT_THAT(listed.out, HasSubstr("80 ms"));
    EXPECT_THAT(listed.err, HasSubstr("did not finish"));
    // The next run that reaches the keyboard puts the slot back in step with
    // what `macros` lists, and says so.
    const ProgramRun next = Run({"status"});
    ExpectClean(next);
    EXPECT_THAT(next.err, HasSubstr("did not finish"));
    EXPECT_EQ(SlotHead(Keyboard(), 0, layout::kMacroSlotSize), slotBefore);
    const ProgramRun after = Run({"macros"});
    EXPECT_THAT(after.err, Not(HasSubstr("did not finish")));
    // And the change itself can be made again.
    ExpectClean(Run(change));
    EXPECT_NE(SlotHead(Keyboard(), 0, layout::kMacroSlotSize), slotBefore);
}

TEST_F(Varkelctl, KeysWithBlanksInTheirNamesGoThroughTheJsonAndBack)
{
    ExpectClean(Run({"macro", "new", "m"}));
    ExpectClean(Run({"macro", "set", "m", "Volume UP dn", "Volume UP up", "vk:108 dn", "200 ms", "vk:108 up",
                     "Volume DOWN dn", "Volume DOWN up"}));
    const std::vector<uint8_t> before = SlotHead(Keyboard(), 0, layout::kMacroSlotSize);
    const std::vector<std::string> args = MacroSetFromJson("m");
    // Three command words plus six events and one delay.
    ASSERT_EQ(args.size(), 3u + 7u);
    EXPECT_EQ(args[3], "Volume UP  dn");
    // vk:108 is listed in the vk form with one blank, since "Enter" names two keys.
    EXPECT_EQ(args[5], "vk:108 dn");

    ExpectClean(Run({"macro", "set", "m", "A dn"}));
    ExpectClean(Run(args));
    EXPECT_EQ(SlotHead(Keyboard(), 0, layout::kMacroSlotSize), before);
}

TEST_F(Varkelctl, BadMacroEventsNameTheWrongWordAndChangeNothing)
{
    ExpectClean(Run({"macro", "new", "m"}));
    const std::vector<uint8_t> keyboardBefore = ReadBytes(keyboardFile());
    const std::vector<uint8_t> tableBefore = ReadBytes(macroFile());
    struct Case {
        std::vector<std::string> events;
        std::string named;
    };
    std::vector<std::string> tooMany;
    // 95 short events fill the 190 bytes, so the 96th, an "A up" at index 95, is the one named.
    for (int i = 0; i < 96; ++i) // 95 short events fill the 190 bytes
        tooMany.push_back(i % 2 ? "A up" : "A dn");
    const Case cases[] = {
        {{"Foo dn"}, "'Foo'"},
        {{"A down"}, "'down'"},
        {{"A"}, "'A'"},
        {{"A dn", "1 ms", "A up"}, "'1 ms'"},
        {{"A dn", "60001ms", "A up"}, "'60001ms'"},
        {{"300 ms", "A dn"}, "'300 ms'"},
        {{"A dn", "5 ms", "6 ms", "A up"}, "'6 ms'"},
        {{"A dn", "5 ms"}, "'5 ms'"},
        {{"x ms"}, "'x'"},
        {{"Enter dn"}, "vk:13"},
        {{"vk:300 dn"}, "'vk:300'"},
        {tooMany, "too many events at 'A up'"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args {"macro", "set", "m"};
        args.insert(args.end(), c.events.begin(), c.events.end());
        SCOPED_TRACE(c.named);
        ClearWireLog();
        // Each bad event list is refused with 2 and names the wrong word, before the keyboard is
        // opened.
        const ProgramRun run = Run(args);
        EXPECT_EQ(run.status, 2);
        EXPECT_THAT(run.err, HasSubstr(c.named));
        EXPECT_FALSE(std::filesystem::exists(wireLog())); // refused before the keyboard was opened
    }
    // Unknown macros, empty names, loop counts out of range, a bad delays word, an unknown macro
    // command and a duplicate name are all usage errors with a message.
    for (const auto& args : std::vector<std::vector<std::string>> {
             {"macro", "set", "nope", "A dn"}, {"macro", "rename", "m", ""}, {"macro", "delete", "nope"},
             {"macro", "loop", "m", "0"}, {"macro", "loop", "m", "1000"}, {"macro", "delays", "m", "maybe"},
             {"macro", "frobnicate"}, {"macro", "new", "m"}}) {
        const ProgramRun run = Run(args);
        EXPECT_EQ(run.status, 2) << args[1];
        EXPECT_FALSE(run.err.empty());
    }
    // After all of it, the image and the table keep their bytes.
    EXPECT_EQ(ReadBytes(keyboardFile()), keyboardBefore);
    EXPECT_EQ(ReadBytes(macroFile()), tableBefore);
}

} // namespace varkel

namespace varkel {

TEST_F(Varkelctl, NoMacroCommandRunsOnAMacroFileThatCannotBeRead)
{
    // A folder in its place: it exists but cannot be read as a file.
    std::filesystem::create_directory(macroFile());
    // A folder standing where the macro file should be stops every macro command. No keyboard is
    // opened, and the folder is left in place.
    const ProgramRun run = Run({"macro", "new"});
    EXPECT_EQ(run.status, 2);
    EXPECT_THAT(run.err, HasSubstr("cannot be read"));
    EXPECT_FALSE(std::filesystem::exists(wireLog()));
    EXPECT_TRUE(std::filesystem::is_directory(macroFile()));
}

} // namespace varkel
