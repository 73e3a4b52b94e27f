/*
 * Checks how profiles are validated, read for loading, and stored. CheckProfileContent returns one
 * readable problem for each panel field outside its range and for each key map slot holding an
 * entry no assignment could produce; IsProducibleEntry judges one slot's entry.
 * ReadProfileForLoading accepts a 7480-byte image alone or a 204340-byte image followed by
 * assignment records, and refuses other sizes, unreadable paths and bad content with a message
 * from Describe. The EditSession tests show that a refused load leaves the working data untouched,
 * and that StoreProfile never overwrites the session's own files, even through a symlink.
 */
#include "config/KeyLayout.h"
#include "config/SettingsFiles.h"
#include "device/SimulatedKeyboard.h"
#include "keyassign/KeyMapEntry.h"
#include "session/EditSession.h"
#include "session/ProfileCheck.h"
#include "support/SessionImage.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>

#include <sys/stat.h>

using namespace varkel;
using varkel::test::TempFolder;
using varkel::test::WriteBytes;

namespace {

// Builds one string from a problem list for gtest failure messages; every item ends in "; ", the
// last one too.
std::string Joined(const std::vector<std::string>& problems)
{
    std::string text;
    for (const auto& p : problems)
        text += p + "; ";
    return text;
}

// Lays out a profile as the file holds it: image bytes, then each record's bytes when records is
// not null. Without records the result is 7480 bytes and with them 204340, the two sizes
// ReadProfileForLoading accepts.
std::vector<uint8_t> FileOf(const DeviceConfig& config, const KeyAssignmentTable* records)
{
    std::vector<uint8_t> bytes(config.bytes().begin(), config.bytes().end());
    if (records) {
        for (const auto& record : *records)
            bytes.insert(bytes.end(), record.bytes().begin(), record.bytes().end());
    }
    return bytes;
}

// Key position 0's slot, which is a key's slot whatever the layout.
int SlotOfFirstKey() { return SlotOfKey(0); }

} // namespace

// Factory settings are the baseline every case below edits, so they must yield no problem at all.
TEST(ProfileCheck, FactorySettingsPass)
{
    EXPECT_TRUE(CheckProfileContent(SimulatedKeyboard::FactorySettings()).empty())
        << Joined(CheckProfileContent(SimulatedKeyboard::FactorySettings()));
}

TEST(ProfileCheck, FieldsOutsideThePanelsRangesAreNamed)
{
    // Each row names the field word, the value and the allowed range it expects in the message.
    // The rows at the upper bounds (effect 6, response 10, rate 3) must pass.
    const struct {
        Field field;
        uint8_t value;
        const char* expected; // empty: accepted
    } cases[] = {
        {layout::lightEffect, 88, "effect 88 (allowed 1..6)"},
        {layout::lightEffect, 0, "effect 0 (allowed 1..6)"},
        {layout::lightEffect, 6, ""},
        {layout::responseTime, 134, "response 134 (allowed 1..10)"}, // 268 ms
        {layout::responseTime, 0, "response 0 (allowed 1..10)"},
        {layout::responseTime, 10, ""},
        {layout::reportRate, 51, "rate 51 (allowed 0..3)"},
        {layout::reportRate, 3, ""},
        {layout::lightBrightness, 51, "brightness 51 (allowed 0..50)"},
        {layout::lightBrightness, 0, ""},
        {layout::lightSpeed, 10, "speed 10 (allowed 0..9)"},
        {layout::lightDirection, 5, "direction 5 (allowed 1..4)"},
        {layout::gameMode, 2, "gamemode 2 (allowed 0..1)"},
        {layout::winLock, 2, "winlock 2 (allowed 0..1)"},
    };
    for (const auto& c : cases) {
        DeviceConfig config = SimulatedKeyboard::FactorySettings();
        // Each case starts from fresh factory settings and changes only byte 0 of one field, so at
        // most one problem is expected.
        config.field(c.field)[0] = c.value;
        const auto problems = CheckProfileContent(config);
        // An empty expected string marks a value that must pass.
        if (std::string(c.expected).empty())
            EXPECT_TRUE(problems.empty()) << Joined(problems);
        else
            EXPECT_EQ(problems, std::vector<std::string>({c.expected}));
    }
}

TEST(ProfileCheck, KeyMapEntriesThatAnAssignmentCanProduce)
{
    // Every entry is judged for key position 0's slot. This matters for type 0x0A entries, which
    // pass only with that key's own identifier, as own versus own + 1 shows.
    const int slot = SlotOfFirstKey();
    const uint8_t own = keyVirtualKey(0);
    // Macro 0x1F passes and 0x20 fails, so macro numbers in an entry run 0..31.
    const struct {
        std::array<uint8_t, 4> entry;
        bool producible;
    } cases[] = {
        {{0x00, 0x00, 0x05, 0x00}, true},  // single key B
        {{0x00, 0xE0, 0x06, 0x00}, true},  // left Ctrl + C
        {{0x00, 0xE0, 0xE2, 0x4C}, true},  // task manager
        {{0x00, 0xE2, 0x2C, 0x1B}, true},  // maximize
        {{0x03, 0x00, 0x83, 0x01}, true},  // media player
        {{0x03, 0x00, 0xE9, 0x00}, true},  // volume up
        {{0x03, 0x00, 0x94, 0x01}, true},  // my computer
        {{0x03, 0x00, 0x23, 0x02}, true},  // browser home
        {{0x04, 0x01, 0x00, 0x00}, true},  // macro 0
        {{0x04, 0x01, 0x1F, 0x00}, true},  // macro 31
        {{0x0A, 0x00, own, 0x00}, true},   // the key's own PC action
        {{0x00, 0x00, 0x00, 0x00}, false}, // types nothing
        {{0x04, 0x01, 0x20, 0x00}, false}, // macro 32
        {{0x04, 0x00, 0x01, 0x00}, false},
        {{0x03, 0x00, 0x12, 0x34}, false}, // a consumer usage nothing offers
        {{0x03, 0x01, 0xE9, 0x00}, false},
        {{0x0A, 0x00, static_cast<uint8_t>(own + 1), 0x00}, false}, // another key's identifier
        {{0x07, 0x00, 0x04, 0x00}, false}, // unknown type
        {{0xFF, 0xFF, 0xFF, 0xFF}, false},
    };
    for (const auto& c : cases) {
        // On failure the entry's four bytes are printed in hex to identify the row.
        EXPECT_EQ(IsProducibleEntry(slot, c.entry), c.producible)
            << std::hex << int(c.entry[0]) << " " << int(c.entry[1]) << " " << int(c.entry[2]) << " " << int(c.entry[3]);
    }
}

TEST(ProfileCheck, BadEntriesAreNamedBySlot)
{
    DeviceConfig config = SimulatedKeyboard::FactorySettings();
    const int slot = SlotOfFirstKey();
    SetEntryOfSlot(config, slot, {0x07, 0x00, 0x04, 0x00});
    // The problem names the slot number and the entry as two-digit hex bytes.
    EXPECT_EQ(CheckProfileContent(config),
              std::vector<std::string>({"key map slot " + std::to_string(slot) + " (entry 07 00 04 00)"}));
}

TEST(ProfileCheck, AllZeroImageIsRefusedWithTheFieldsNamedAndTheRestCounted)
{
    // An all-zero image fails effect, direction and response first, in that order. Slot problems
    // are not all listed; the last item counts the remaining ones.
    const auto problems = CheckProfileContent(DeviceConfig {});
    ASSERT_GE(problems.size(), 4u);
    EXPECT_EQ(problems[0], "effect 0 (allowed 1..6)");
    EXPECT_EQ(problems[1], "direction 0 (allowed 1..4)");
    EXPECT_EQ(problems[2], "response 0 (allowed 1..10)");
    EXPECT_NE(problems.back().find("more key map slots"), std::string::npos) << Joined(problems);
}

TEST(ProfileCheck, PcActionsAreListedAndCleared)
{
    DeviceConfig config = SimulatedKeyboard::FactorySettings();
    auto records = std::make_unique<KeyAssignmentTable>();
    RefreshDefaultKeys(*records);
    // Key k's record gets a PC action category and path, and its slot gets the matching type 0x0A
    // entry with the key's own identifier.
    const int k = 10;
    const uint8_t id = keyVirtualKey(k);
    (*records)[k].setCategory(5);
    ASSERT_TRUE((*records)[k].setActionPath(u"/usr/bin/xterm"));
    SetEntryOfSlot(config, SlotOfKey(k), {0x0A, 0x00, id, 0x00});
    (*records)[20].setCategory(7);
    ASSERT_TRUE((*records)[20].setActionPath(u"/home"));
    (*records)[30].setCategory(1); // a combination stays

    // Only categories 5 and 7 are listed, each by key position, category and path; category 1 is
    // left out.
    EXPECT_EQ(PcActionsOf(*records), (std::vector<PcActionItem> {{10, 5, u"/usr/bin/xterm"}, {20, 7, u"/home"}}));
    EXPECT_EQ(PcActionWord(5), "start program");

    const DeviceConfig before = config;
    // Clearing resets the PC action records to category 0 with an empty path, keeps the default
    // key, and puts key k's slot back to InitialEntry(k).
    ClearPcActions(config, *records);
    EXPECT_TRUE(PcActionsOf(*records).empty());
    EXPECT_EQ((*records)[k].category(), 0);
    EXPECT_EQ((*records)[k].actionPath(), u"");
    EXPECT_EQ((*records)[k].defaultKey(), id);
    EXPECT_EQ((*records)[30].category(), 1);
    EXPECT_EQ(EntryOfSlot(config, SlotOfKey(k)), InitialEntry(k));
    // Nothing else of the image changed.
    SetEntryOfSlot(config, SlotOfKey(k), {0x0A, 0x00, id, 0x00});
    EXPECT_EQ(config, before);
}

TEST(ProfileForLoading, ShortProfileReplacesTheImageAndKeepsTheRecords)
{
    TempFolder temp;
    DeviceConfig file = SimulatedKeyboard::FactorySettings();
    file.setLightEffect(4);
    WriteBytes(temp.file("p.bin"), FileOf(file, nullptr));

    DeviceConfig working = SimulatedKeyboard::FactorySettings();
    auto records = std::make_unique<KeyAssignmentTable>();
    (*records)[3].setCategory(1);
    // The file is the 7480-byte image alone, so its config replaces the image and the caller's
    // records are kept, including record 3 with category 1.
    const auto profile = ReadProfileForLoading(temp.file("p.bin"), working, *records);
    ASSERT_TRUE(profile.ready()) << profile.Describe("p.bin");
    EXPECT_EQ(profile.size, 7480u);
    EXPECT_EQ(profile.config, file);
    EXPECT_EQ((*profile.records)[3].category(), 1);
    // Record 0's default key equals keyVirtualKey(0), so the kept records come back with their
    // default keys set.
    EXPECT_EQ((*profile.records)[0].defaultKey(), keyVirtualKey(0));
}

TEST(ProfileForLoading, FullProfileReplacesBoth)
{
    TempFolder temp;
    DeviceConfig file = SimulatedKeyboard::FactorySettings();
    file.setLightBrightness(7);
    auto fileRecords = std::make_unique<KeyAssignmentTable>();
    (*fileRecords)[200].setCategory(3);
    WriteBytes(temp.file("p.bin"), FileOf(file, fileRecords.get()));

    auto records = std::make_unique<KeyAssignmentTable>();
    (*records)[3].setCategory(1);
    // The all-zero working image passed here does not matter, because a full file supplies both
    // image and records.
    const auto profile = ReadProfileForLoading(temp.file("p.bin"), DeviceConfig {}, *records);
    ASSERT_TRUE(profile.ready());
    EXPECT_EQ(profile.config.lightBrightness(), 7);
    // Record 3 from the caller is gone, because a full profile replaces the records outright.
    EXPECT_EQ((*profile.records)[3].category(), 0);
    EXPECT_EQ((*profile.records)[200].category(), 3);
}

TEST(ProfileForLoading, RefusalsNameTheirCause)
{
    TempFolder temp;
    auto records = std::make_unique<KeyAssignmentTable>();
    const DeviceConfig working = SimulatedKeyboard::FactorySettings();

    // The size is right but the content is all zero, so the refusal comes from the content check.
    WriteBytes(temp.file("zero.bin"), std::vector<uint8_t>(7480, 0));
    const auto zero = ReadProfileForLoading(temp.file("zero.bin"), working, *records);
    EXPECT_EQ(zero.status, ProfileForLoading::Status::Refused);
    EXPECT_NE(zero.Describe("zero.bin").find("effect 0 (allowed 1..6)"), std::string::npos);

    DeviceConfig foreign = SimulatedKeyboard::FactorySettings();
    foreign.setLightEffect(88);
    foreign.setResponseTime(134);
    foreign.setReportRate(51);
    WriteBytes(temp.file("foreign.bin"), FileOf(foreign, nullptr));
    // All of a file's problems appear in one message, joined with commas, in the order
    // CheckProfileContent lists them.
    EXPECT_EQ(ReadProfileForLoading(temp.file("foreign.bin"), working, *records).Describe("foreign.bin"),
              "'foreign.bin' holds values this tool never writes: effect 88 (allowed 1..6), response 134 (allowed 1..10), "
              "rate 51 (allowed 0..3)");

    // One byte over the short size gives WrongSize, and the message states both accepted sizes.
    WriteBytes(temp.file("odd.bin"), std::vector<uint8_t>(7481, 1));
    const auto odd = ReadProfileForLoading(temp.file("odd.bin"), working, *records);
    EXPECT_EQ(odd.status, ProfileForLoading::Status::WrongSize);
    EXPECT_EQ(odd.Describe("odd.bin"), "'odd.bin' is not a profile (7481 bytes; a profile has 204340 or 7480)");

    const auto missing = ReadProfileForLoading(temp.file("none.bin"), working, *records);
    // A missing path reports the system's error text.
    EXPECT_EQ(missing.Describe("none.bin"), "'none.bin' cannot be read: No such file or directory");

    // A FIFO is refused as not a regular file instead of being read.
    ASSERT_EQ(::mkfifo(temp.file("fifo.bin").c_str(), 0600), 0);
    const auto fifo = ReadProfileForLoading(temp.file("fifo.bin"), working, *records);
    EXPECT_EQ(fifo.Describe("fifo.bin"), "'fifo.bin' cannot be read: not a regular file");
}

TEST(EditSessionProfiles, ARefusedProfileLeavesTheWorkingDataAndAReadyOneIsTaken)
{
    TempFolder temp;
    // The session is never opened; TakeImage alone gives it a working image to compare against.
    EditSession session({temp.file("keymap.bin"), temp.file("MacroDefine.bin")}, KeymapTiming::AtEachEdit);
    test::TakeImage(session, SimulatedKeyboard::FactorySettings());
    const DeviceConfig before = session.working();

    DeviceConfig foreign = SimulatedKeyboard::FactorySettings();
    foreign.setLightEffect(88);
    WriteBytes(temp.file("foreign.bin"), FileOf(foreign, nullptr));
    const ProfileResult refused = session.LoadProfile(temp.file("foreign.bin"));
    EXPECT_EQ(refused.error, ProfileError::Refused);
    EXPECT_NE(refused.detail.find("effect 88 (allowed 1..6)"), std::string::npos) << refused.detail;
    EXPECT_EQ(session.working(), before);

    // An all-zero file of the short size is refused the same way.
    WriteBytes(temp.file("zeros.bin"), std::vector<uint8_t>(7480, 0));
    EXPECT_EQ(session.LoadProfile(temp.file("zeros.bin")).error, ProfileError::Refused);
    EXPECT_EQ(session.working(), before);

    DeviceConfig good = SimulatedKeyboard::FactorySettings();
    good.setLightEffect(5);
    auto records = std::make_unique<KeyAssignmentTable>();
    (*records)[2].setCategory(1);
    // This is a full profile, so record 2's category comes from the file.
    WriteBytes(temp.file("good.bin"), FileOf(good, records.get()));
    ASSERT_TRUE(session.LoadProfile(temp.file("good.bin")));
    EXPECT_EQ(session.working().lightEffect(), 5);
    EXPECT_EQ(session.records()[2].category(), 1);
    // The default key is filled in on load, just as ReadProfileForLoading does for kept records.
    EXPECT_EQ(session.records()[2].defaultKey(), keyVirtualKey(2));
    // Nothing reached the shadow: the keyboard gets it with Save.
    EXPECT_EQ(session.shadow(), DeviceConfig {});
}

// Save As and `varkelctl profile save FILE` write through the session, which
// never lets a profile land on one of the tool's own files, whatever name
// reaches it, and says why a file could not be written.
TEST(EditSessionProfiles, StoringAProfileNeverReplacesTheToolsOwnFiles)
{
    TempFolder temp;
    EditSession session({temp.file("keymap.bin"), temp.file("MacroDefine.bin")}, KeymapTiming::AtEachEdit);
    (void)session.Open();
    // simulated.bin is registered as an own file alongside the two session files, so StoreProfile
    // must refuse it too.
    session.SetOwnFiles({temp.file("simulated.bin")});
    test::TakeImage(session, SimulatedKeyboard::FactorySettings());
    std::filesystem::create_directories(temp.file("elsewhere"));
    const std::string linkToKeymap = temp.file("elsewhere/link.bin");
    // The link sits in another folder under another name, so only resolving it shows that it
    // points at keymap.bin.
    std::filesystem::create_symlink(temp.file("keymap.bin"), linkToKeymap);

    const struct {
        std::string path;
        std::string own; // the file that must stay as it was
    } cases[] = {
        {temp.file("keymap.bin"), temp.file("keymap.bin")},
        {temp.file("MacroDefine.bin"), temp.file("MacroDefine.bin")},
        {temp.file("simulated.bin"), temp.file("simulated.bin")},
        {linkToKeymap, temp.file("keymap.bin")},
    };
    // simulated.bin is filled before the loop so that it has bytes which must survive each refused
    // store.
    WriteBytes(temp.file("simulated.bin"), test::RandomBytes(50, 3));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        // before is read from the file that must survive, which for the link case is keymap.bin
        // itself.
        const auto before = test::ReadBytes(c.own);
        const ProfileResult stored = session.StoreProfile(c.path);
        EXPECT_EQ(stored.error, ProfileError::NotWritten);
        EXPECT_EQ(stored.cause.kind, FileCauseKind::OwnFile) << stored.detail;
        EXPECT_EQ(test::ReadBytes(c.own), before);
    }

    const ProfileResult missing = session.StoreProfile(temp.file("no/such/folder.bin"));
    EXPECT_EQ(missing.error, ProfileError::NotWritten);
    // A missing folder gives the plain system cause ENOENT rather than OwnFile.
    EXPECT_EQ(missing.cause, SystemCause(ENOENT));

    ASSERT_TRUE(session.StoreProfile(temp.file("copy.bin")));
    // A path the session does not own is written, and it holds exactly keymapfile::kSize bytes.
    EXPECT_EQ(test::ReadBytes(temp.file("copy.bin")).size(), keymapfile::kSize);
}
