/*
 * Tests the profile folder: how names are checked and turned into file names and list rows, how
 * new and copied profiles are named, and how ProfileFolder lists, creates, copies, stores, renames
 * and removes .bin files while refusing the program's own files however they are reached. Helpers
 * build working data with three known values and read back list names and folder entries. Each
 * test uses its own TempFolder and checks both the returned failure and that refused operations
 * left every file as it was. Full profiles are keymapfile::kSize bytes, short ones
 * kNewProfileSize.
 */
#include "config/ProfileFolder.h"
#include "config/SettingsFiles.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <memory>
#include <sys/stat.h>

using namespace varkel;
using varkel::test::ReadBytes;
using varkel::test::RandomBytes;
using varkel::test::TempFolder;
using varkel::test::WriteBytes;

namespace {

// The working data a profile is made from: the device configuration and the key assignment
// records, the records value-initialised.
struct Working {
    DeviceConfig config;
    KeyAssignmentTable records {};
};

// Sets three values that can be found again in a written file: effect 3, brightness 40, and
// category 5 on record 5.
std::unique_ptr<Working> SampleWorking()
{
    auto working = std::make_unique<Working>();
    working->config.setLightEffect(3);
    working->config.setLightBrightness(40);
    working->records[5].setCategory(5);
    return working;
}

// The profile names in the order List gives them.
std::vector<std::string> Names(const ProfileFolder& folder)
{
    std::vector<std::string> names;
    for (const auto& row : folder.List())
        names.push_back(row.name);
    return names;
}

// Folder entries sorted, so comparisons do not depend on directory order.
std::vector<std::string> SortedEntries(const TempFolder& folder)
{
    auto names = folder.entries();
    std::ranges::sort(names);
    return names;
}

// Writes a file of the given size filled with 0x11, by default the size of a full profile.
void Touch(const TempFolder& folder, const std::string& file, std::size_t size = keymapfile::kSize)
{
    WriteBytes(folder.file(file), std::vector<uint8_t>(size, 0x11));
}

} // namespace

// ---- names ----

TEST(ProfileNames, RefusedNames)
{
    // The length limit applies to the file name: 251 bytes plus .bin passes, 252 reaches 256 and
    // is refused, and a 257-byte name without .bin is refused too.
    const struct {
        std::string name;
        NameProblem problem;
    } cases[] = {
        {"", NameProblem::Empty},
        {".", NameProblem::DotName},
        {"..", NameProblem::DotName},
        {"../evil", NameProblem::Slash},
        {"a/b", NameProblem::Slash},
        {"/etc/passwd", NameProblem::Slash},
        {"tab\there", NameProblem::ControlCharacter},
        {"line\nbreak", NameProblem::ControlCharacter},
        {"del\x7f", NameProblem::ControlCharacter},
        {"c1\xc2\x85", NameProblem::ControlCharacter},
        {std::string(252, 'x'), NameProblem::TooLong}, // 252 + ".bin" = 256 bytes
        {std::string(251, 'x'), NameProblem::None},
        {std::string(255, 'x') + ".x", NameProblem::TooLong},
        {"abc", NameProblem::None},
        {"...", NameProblem::None},
        {".hidden", NameProblem::None},
        {"复制 Profile_1", NameProblem::None},
        {"my.bin.x", NameProblem::None},
        {"x.binary", NameProblem::None},
        {"x.BIN", NameProblem::None},
        // Bytes that are not UTF-8: a stray byte, a cut sequence, an overlong
        // form, a surrogate.
        {"\xff", NameProblem::NotUtf8},
        {"abc\xc3", NameProblem::NotUtf8},
        {"\xc0\xaf", NameProblem::NotUtf8},
        {"\xed\xa0\x80", NameProblem::NotUtf8},
        // Its file would be keymap.bin.bin, listed as "keymap.bin" beside a
        // "keymap"; varkelctl reads such a word as a file.
        {"keymap.bin", NameProblem::EndsInExtension},
        {".bin", NameProblem::EndsInExtension},
    };
    // A lowercase .bin ending is refused, while .BIN, .binary and names that merely contain or
    // start with dots pass.
    for (const auto& c : cases)
        EXPECT_EQ(CheckProfileName(c.name), c.problem) << "'" << c.name << "'";
}

TEST(ProfileNames, FileNameAndRowText)
{
    // The file is always the name and ".bin"; the row is the file without it:
    // every name comes back from its file as it was.
    for (const std::string name : {"abc", "my.bin.x", "x.binary", ".bin.x", "复制 Profile_1", "x.BIN"}) {
        EXPECT_EQ(ProfileFileName(name), name + ".bin");
        // ProfileRowText drops exactly one trailing .bin, which is why a.bin.bin lists as a.bin
        // and every name comes back unchanged.
        EXPECT_EQ(ProfileRowText(ProfileFileName(name)), name);
    }
    EXPECT_EQ(ProfileRowText("Profile_1.bin"), "Profile_1");
    // Files made by hand keep their row apart from every other file's.
    EXPECT_EQ(ProfileRowText("a.bin.bin"), "a.bin");
    EXPECT_EQ(ProfileRowText("x.binary.bin"), "x.binary");
}

TEST(ProfileNames, NewNameTakesTheFirstFreeNumberInItsForm)
{
    // Turns a list into the predicate the naming functions use to ask whether a name is in use.
    const auto takenOf = [](std::vector<std::string> taken) {
        return [taken](const std::string& name) { return std::ranges::find(taken, name) != taken.end(); };
    };
    EXPECT_EQ(NewProfileName(takenOf({})), "Profile_1");
    // The lowest free number wins: with 1 and 3 taken the gap at 2 is filled.
    EXPECT_EQ(NewProfileName(takenOf({"Profile_1", "Profile_3"})), "Profile_2");
    std::vector<std::string> nine;
    for (int i = 1; i <= 9; ++i)
        nine.push_back("Profile_" + std::to_string(i));
    // With 1 to 9 taken, the name changes form: 10 is written as Profile010, not Profile_10.
    EXPECT_EQ(NewProfileName(takenOf(nine)), "Profile010");
    EXPECT_EQ(CopyProfileName("Profile_1", takenOf({"Profile_1"})), "复制 Profile_1");
    // A copy first tries the prefixed name alone, then adds a space and the first free number from
    // 1, so with the plain copy and copy 1 taken the next is 2.
    EXPECT_EQ(CopyProfileName("Profile_1", takenOf({"Profile_1", "复制 Profile_1"})), "复制 Profile_1 1");
    EXPECT_EQ(CopyProfileName("P", takenOf({"复制 P", "复制 P 1"})), "复制 P 2");
}

// ---- folder ----

TEST(ProfileFolder, EmptyFolderPlusNewCreatesProfile1WithTheWorkingData)
{
    TempFolder temp;
    const ProfileFolder folder(temp.path());
    const auto working = SampleWorking();

    // New on an empty folder picks Profile_1 and writes the working data passed in.
    const auto result = folder.New(working->config, working->records);
    ASSERT_TRUE(result) << DescribeProfileFailure(result);
    EXPECT_EQ(result.name, "Profile_1");
    EXPECT_EQ(Names(folder), std::vector<std::string>({"Profile_1"}));

    // Not 7480 zero bytes: the whole current configuration, so that loading
    // it back gives a working keyboard.
    const auto bytes = ReadBytes(temp.file("Profile_1.bin"));
    // The full kSize is written, so the file holds the current configuration and records, not an
    // empty profile.
    ASSERT_EQ(bytes.size(), 204340u);
    EXPECT_EQ(bytes[layout::lightEffect.offset], 3);
    EXPECT_EQ(bytes[layout::lightBrightness.offset], 40);
    // Record 5's category lies after the first 7480 bytes at 772 bytes a record, one byte into the
    // record: 7480 + 3860 + 1 = 11341.
    EXPECT_EQ(bytes[7480 + 5 * 772 + 1], 5);
}

TEST(ProfileFolder, NewFillsTheGap)
{
    TempFolder temp;
    Touch(temp, "Profile_1.bin");
    Touch(temp, "Profile_3.bin");
    const ProfileFolder folder(temp.path());
    const auto working = SampleWorking();
    const auto result = folder.New(working->config, working->records);
    ASSERT_TRUE(result);
    EXPECT_EQ(result.name, "Profile_2");
    EXPECT_EQ(SortedEntries(temp), std::vector<std::string>({"Profile_1.bin", "Profile_2.bin", "Profile_3.bin"}));
}

TEST(ProfileFolder, NewStopsAtSixAndNeverTakesAnExistingName)
{
    TempFolder temp;
    for (const char* name : {"A.bin", "B.bin", "C.bin", "D.bin", "E.bin", "F.bin"})
        Touch(temp, name);
    const ProfileFolder folder(temp.path());
    const auto working = SampleWorking();
    // Six .bin files are the limit whatever their names: New refuses with TooMany and the folder
    // still holds six entries.
    EXPECT_EQ(folder.New(working->config, working->records).failure, ProfileFailure::TooMany);
    EXPECT_EQ(temp.entries().size(), 6u);

    // Profile_1.bin exists but is no profile (a folder): the name is taken.
    std::filesystem::remove(temp.file("F.bin"));
    // A directory is not listed, so five profiles remain and New may run, but the directory's name
    // still counts as taken.
    std::filesystem::create_directory(temp.file("Profile_1.bin"));
    const auto result = folder.New(working->config, working->records);
    ASSERT_TRUE(result);
    EXPECT_EQ(result.name, "Profile_2");
    EXPECT_TRUE(std::filesystem::is_directory(temp.file("Profile_1.bin")));
}

TEST(ProfileFolder, NewWithAGivenName)
{
    TempFolder temp;
    const ProfileFolder folder(temp.path());
    const auto working = SampleWorking();
    ASSERT_TRUE(folder.New(working->config, working->records, "game"));
    // A name already listed gives SameName, and a dot name gives BadName; neither adds a second
    // entry.
    EXPECT_EQ(folder.New(working->config, working->records, "game").failure, ProfileFailure::SameName);
    EXPECT_EQ(folder.New(working->config, working->records, "..").failure, ProfileFailure::BadName);
    EXPECT_EQ(Names(folder), std::vector<std::string>({"game"}));
}

TEST(ProfileFolder, ListsSixRegularBinFilesByName)
{
    TempFolder temp;
    // Seven .bin files but only six rows: ".a" sorts first because a dot comes before letters, and
    // g falls off the end.
    for (const char* name : {"g.bin", "f.bin", "e.bin", "d.bin", "c.bin", "b.bin", ".a.bin"})
        Touch(temp, name);
    Touch(temp, "notes.txt");
    Touch(temp, ".a.bin.tmp-1-0");
    // Not listed: a file without .bin, a temporary, and a directory whose name ends in .bin.
    std::filesystem::create_directory(temp.file("dir.bin"));
    const ProfileFolder folder(temp.path());
    // A name that starts with a dot is a name like any other.
    EXPECT_EQ(Names(folder), std::vector<std::string>({".a", "b", "c", "d", "e", "f"}));
    EXPECT_EQ(folder.List()[0].path, temp.file(".a.bin"));
}

TEST(ProfileFolder, MissingFolderListsNothingAndIsCreatedOnRequest)
{
    TempFolder temp;
    // A folder that does not exist lists nothing, and New refuses with FolderMissing instead of
    // creating it.
    const ProfileFolder folder(temp.file("state/Configure"));
    EXPECT_TRUE(folder.List().empty());
    const auto working = SampleWorking();
    const auto failed = folder.New(working->config, working->records);
    EXPECT_EQ(failed.failure, ProfileFailure::FolderMissing);
    EXPECT_NE(DescribeProfileFailure(failed).find("does not exist"), std::string::npos);

    // EnsureExists creates the missing parent state folder as well, and succeeds again once the
    // folder is there.
    ASSERT_TRUE(folder.EnsureExists());
    ASSERT_TRUE(folder.EnsureExists()); // again: nothing to do
    EXPECT_TRUE(folder.New(working->config, working->records));
    EXPECT_EQ(Names(folder), std::vector<std::string>({"Profile_1"}));
}

TEST(ProfileFolder, FolderThatCannotBeCreatedNamesTheCause)
{
    TempFolder temp;
    Touch(temp, "file");
    // The parent is a regular file, so creation fails with ENOTDIR, whose system text appears in
    // detail.
    const ProfileFolder folder(temp.file("file/Configure"));
    const auto result = folder.EnsureExists();
    EXPECT_EQ(result.failure, ProfileFailure::FolderMissing);
    EXPECT_NE(result.detail.find("Not a directory"), std::string::npos) << result.detail;
}

TEST(ProfileFolder, CopyTwiceAndCopyWithSixRows)
{
    TempFolder temp;
    const auto source = RandomBytes(keymapfile::kSize, 7);
    WriteBytes(temp.file("Profile_1.bin"), source);
    const ProfileFolder folder(temp.path());

    // Copies are byte-for-byte and named by CopyProfileName, the second taking the numbered form.
    const auto first = folder.Copy("Profile_1");
    ASSERT_TRUE(first);
    EXPECT_EQ(first.name, "复制 Profile_1");
    const auto second = folder.Copy("Profile_1");
    ASSERT_TRUE(second);
    EXPECT_EQ(second.name, "复制 Profile_1 1");
    EXPECT_EQ(ReadBytes(temp.file("复制 Profile_1.bin")), source);
    EXPECT_EQ(ReadBytes(temp.file("复制 Profile_1 1.bin")), source);

    // Three more files make six rows, so a seventh copy is refused with TooMany and nothing on
    // disk changes.
    for (const char* name : {"x.bin", "y.bin", "z.bin"})
        Touch(temp, name);
    ASSERT_EQ(folder.List().size(), 6u);
    const auto before = SortedEntries(temp);
    EXPECT_EQ(folder.Copy("Profile_1").failure, ProfileFailure::TooMany);
    EXPECT_EQ(SortedEntries(temp), before);
}

TEST(ProfileFolder, CopyOfAShortProfileIsCompletedWithZeros)
{
    TempFolder temp;
    Touch(temp, "short.bin", keymapfile::kNewProfileSize);
    const ProfileFolder folder(temp.path());
    ASSERT_TRUE(folder.Copy("short"));
    // The copy is padded to full size: kNewProfileSize bytes of 0x11, then zeros up to kSize.
    auto expected = std::vector<uint8_t>(keymapfile::kNewProfileSize, 0x11);
    expected.resize(keymapfile::kSize, 0);
    EXPECT_EQ(ReadBytes(temp.file("复制 short.bin")), expected);
}

TEST(ProfileFolder, StoreReplacesAListedProfileOrMakesANewOne)
{
    TempFolder temp;
    Touch(temp, "mine.bin", 100);
    const ProfileFolder folder(temp.path());
    const auto working = SampleWorking();
    // Store on a listed name replaces the 100-byte file with a full-size one.
    ASSERT_TRUE(folder.Store("mine", working->config, working->records));
    EXPECT_EQ(ReadBytes(temp.file("mine.bin")).size(), keymapfile::kSize);
    // A valid name that is not listed becomes a new profile.
    ASSERT_TRUE(folder.Store("other", working->config, working->records));
    EXPECT_EQ(Names(folder), std::vector<std::string>({"mine", "other"}));
    // A name with a slash is refused before any path is built, so nothing appears beside the
    // folder.
    EXPECT_EQ(folder.Store("../outside", working->config, working->records).failure, ProfileFailure::BadName);
    EXPECT_FALSE(std::filesystem::exists(temp.path() + "/../outside.bin"));
}

TEST(ProfileFolder, DeleteKeepsTheLastProfile)
{
    TempFolder temp;
    Touch(temp, "only.bin");
    const ProfileFolder folder(temp.path());
    // Remove counts its retries into this; none occur here, as the last check shows.
    int retries = 0;
    // The only listed profile can't be removed, and its file stays.
    EXPECT_EQ(folder.Remove("only", retries).failure, ProfileFailure::LastOne);
    EXPECT_TRUE(std::filesystem::exists(temp.file("only.bin")));

    Touch(temp, "second.bin");
    ASSERT_TRUE(folder.Remove("only", retries));
    EXPECT_EQ(Names(folder), std::vector<std::string>({"second"}));
    // A name that is not listed gives NoSuchProfile.
    EXPECT_EQ(folder.Remove("nothing", retries).failure, ProfileFailure::NoSuchProfile);
    EXPECT_EQ(retries, 0);
}

TEST(ProfileFolder, DeleteThatIsRefusedNamesTheCause)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "root deletes from a read-only folder";
    TempFolder temp;
    Touch(temp, "a.bin");
    Touch(temp, "b.bin");
    ::chmod(temp.path().c_str(), 0555);
    const ProfileFolder folder(temp.path());
    int retries = 0;
    // Folder mode 0555 forbids removing entries; the mode is restored before the checks so the
    // folder can still be cleaned up if one of them fails.
    const auto result = folder.Remove("a", retries);
    ::chmod(temp.path().c_str(), 0755);
    EXPECT_EQ(result.failure, ProfileFailure::DeleteFailed);
    // The failure keeps both the system's text and the EACCES cause.
    EXPECT_EQ(result.detail, "Permission denied");
    EXPECT_EQ(result.cause, SystemCause(EACCES));
}

TEST(ProfileFolder, RenameRules)
{
    TempFolder temp;
    const auto first = RandomBytes(keymapfile::kSize, 1);
    const auto other = RandomBytes(keymapfile::kSize, 2);
    WriteBytes(temp.file("Profile_1.bin"), first);
    WriteBytes(temp.file("Profile_2.bin"), other);
    const ProfileFolder folder(temp.path());

    // Onto another profile, or onto itself: both files untouched.
    EXPECT_EQ(folder.Rename("Profile_1", "Profile_2").failure, ProfileFailure::SameName);
    EXPECT_EQ(folder.Rename("Profile_1", "Profile_1").failure, ProfileFailure::SameName);
    EXPECT_EQ(ReadBytes(temp.file("Profile_1.bin")), first);
    EXPECT_EQ(ReadBytes(temp.file("Profile_2.bin")), other);

    // To abc: only abc.bin is left, with the same bytes.
    const auto renamed = folder.Rename("Profile_1", "abc");
    ASSERT_TRUE(renamed) << DescribeProfileFailure(renamed);
    EXPECT_EQ(renamed.name, "abc");
    EXPECT_EQ(SortedEntries(temp), std::vector<std::string>({"Profile_2.bin", "abc.bin"}));
    EXPECT_EQ(ReadBytes(temp.file("abc.bin")), first);

    // To my.bin.x: the file my.bin.x.bin, listed under the name given.
    const auto dotted = folder.Rename("abc", "my.bin.x");
    ASSERT_TRUE(dotted) << DescribeProfileFailure(dotted);
    EXPECT_EQ(dotted.name, "my.bin.x");
    EXPECT_EQ(SortedEntries(temp), std::vector<std::string>({"Profile_2.bin", "my.bin.x.bin"}));
    // The row is the name given, with only the last .bin taken off.
    EXPECT_EQ(Names(folder), std::vector<std::string>({"Profile_2", "my.bin.x"}));
    EXPECT_EQ(ReadBytes(temp.file("my.bin.x.bin")), first);
}

TEST(ProfileFolder, EveryNameIsListedOnceOrRefused)
{
    TempFolder temp;
    Touch(temp, "keymap.bin");
    // Made by hand: once listed as a second "keymap".
    Touch(temp, "keymap.bin.bin");
    const ProfileFolder folder(temp.path());
    // The hand-made keymap.bin.bin lists as keymap.bin, a row apart from keymap.
    EXPECT_EQ(Names(folder), std::vector<std::string>({"keymap", "keymap.bin"}));

    const auto working = SampleWorking();
    const auto before = SortedEntries(temp);
    // A name ending in .bin or not valid UTF-8 is refused by New and as a new name for Rename.
    for (const std::string name : {"keymap.bin", "other.bin", "\xff", "bad\xc3"}) {
        SCOPED_TRACE(name);
        const auto made = folder.New(working->config, working->records, name);
        EXPECT_EQ(made.failure, ProfileFailure::BadName);
        EXPECT_FALSE(DescribeProfileFailure(made).empty());
        EXPECT_EQ(folder.Rename("keymap", name).failure, ProfileFailure::BadName);
        // Store on a listed name would replace that profile, so only unlisted names are tried
        // here; keymap.bin is listed and is skipped.
        if (!folder.Find(name)) {
            EXPECT_EQ(folder.Store(name, working->config, working->records).failure, ProfileFailure::BadName);
        }
    }
    // The refusals wrote, renamed and removed nothing.
    EXPECT_EQ(SortedEntries(temp), before);
    // The row made by hand is a profile like any other: it can be renamed.
    ASSERT_TRUE(folder.Rename("keymap.bin", "spare"));
    EXPECT_EQ(Names(folder), std::vector<std::string>({"keymap", "spare"}));
}

// The state folder as a profile folder: Configure is a link back to it.
class OwnFilesInTheProfileFolder : public ::testing::Test {
protected:
    // Three own files and one profile; Configure is a symbolic link to the folder itself, so the
    // profile folder and the state folder are one directory under two paths.
    void SetUp() override
    {
        for (const char* name : {"keymap.bin", "MacroDefine.bin", "sim.bin"})
            WriteBytes(m_temp.file(name), RandomBytes(100, 3));
        Touch(m_temp, "p.bin");
        std::filesystem::create_directory_symlink(".", m_temp.file("Configure"));
    }
    std::vector<std::string> OwnFiles() const
    {
        return {m_temp.file("keymap.bin"), m_temp.file("MacroDefine.bin"), m_temp.file("sim.bin")};
    }
    std::vector<std::vector<uint8_t>> OwnBytes() const
    {
        std::vector<std::vector<uint8_t>> bytes;
        for (const auto& file : OwnFiles())
            bytes.push_back(ReadBytes(file));
        return bytes;
    }

    TempFolder m_temp;
};

TEST_F(OwnFilesInTheProfileFolder, AreNeverListedWrittenRenamedOrDeleted)
{
    // The folder is opened through the link while the own files are named by their direct paths,
    // yet only p is listed.
    const ProfileFolder folder(m_temp.file("Configure"), OwnFiles());
    const auto own = OwnBytes();
    EXPECT_EQ(Names(folder), std::vector<std::string>({"p"}));
    EXPECT_FALSE(folder.Find("keymap"));

    const auto working = SampleWorking();
    int retries = 0;
    for (const std::string name : {"keymap", "MacroDefine", "sim"}) {
        SCOPED_TRACE(name);
        const auto stored = folder.Store(name, working->config, working->records);
        EXPECT_EQ(stored.failure, ProfileFailure::OwnFile);
        EXPECT_NE(DescribeProfileFailure(stored).find("one of Varkel's own files"), std::string::npos);
        EXPECT_EQ(folder.New(working->config, working->records, name).failure, ProfileFailure::OwnFile);
        EXPECT_EQ(folder.Rename("p", name).failure, ProfileFailure::OwnFile);
        // Own files are not listed, so operations that need an existing profile answer
        // NoSuchProfile rather than OwnFile.
        EXPECT_EQ(folder.Rename(name, "q").failure, ProfileFailure::NoSuchProfile);
        EXPECT_EQ(folder.Remove(name, retries).failure, ProfileFailure::NoSuchProfile);
        EXPECT_EQ(folder.Copy(name).failure, ProfileFailure::NoSuchProfile);
    }
    EXPECT_EQ(OwnBytes(), own);
    EXPECT_TRUE(std::filesystem::exists(m_temp.file("p.bin")));
    // Holds excludes an own file even when it is reached through the Configure link.
    EXPECT_FALSE(folder.Holds(m_temp.file("Configure/keymap.bin")));
    EXPECT_TRUE(folder.Holds(m_temp.file("Configure/p.bin")));
}

TEST_F(OwnFilesInTheProfileFolder, AreKnownByIdentityThroughLinksOfEitherKind)
{
    TempFolder profiles;
    Touch(profiles, "p.bin");
    // Own files reached under other names: two symbolic links and a hard link that shares
    // keymap.bin's file, none of which is listed.
    std::filesystem::create_symlink(m_temp.file("MacroDefine.bin"), profiles.file("macros.bin"));
    std::filesystem::create_hard_link(m_temp.file("keymap.bin"), profiles.file("state.bin"));
    std::filesystem::create_symlink(m_temp.file("sim.bin"), profiles.file("keyboard.bin"));
    const ProfileFolder folder(profiles.path(), OwnFiles());
    const auto own = OwnBytes();
    EXPECT_EQ(Names(folder), std::vector<std::string>({"p"}));

    const auto working = SampleWorking();
    for (const std::string name : {"macros", "state", "keyboard"}) {
        SCOPED_TRACE(name);
        // Each is refused by identity, and the own files' bytes stay unchanged.
        EXPECT_EQ(folder.Store(name, working->config, working->records).failure, ProfileFailure::OwnFile);
    }
    EXPECT_EQ(OwnBytes(), own);
}

TEST(ProfileFolder, RenameRefusesUnsafeNamesAndExistingFiles)
{
    TempFolder temp;
    std::filesystem::create_directory(temp.file("Configure"));
    const ProfileFolder folder(temp.file("Configure"));
    WriteBytes(temp.file("Configure/p.bin"), RandomBytes(keymapfile::kSize, 3));
    // Not listed: a folder named as a profile file, and a link to nowhere.
    std::filesystem::create_directory(temp.file("Configure/kept.bin"));
    std::filesystem::create_symlink("nowhere", temp.file("Configure/dangling.bin"));
    // Each bad name is refused with a detail that says why.
    for (const std::string bad : {"", ".", "..", "../p", "a/b", "x\ty"}) {
        const auto result = folder.Rename("p", bad);
        EXPECT_EQ(result.failure, ProfileFailure::BadName) << bad;
        EXPECT_FALSE(result.detail.empty());
    }
    // A file the list does not show is never replaced.
    EXPECT_EQ(folder.Rename("p", "kept").failure, ProfileFailure::FileExists);
    // The dangling link is neither followed nor replaced and stays a link.
    EXPECT_EQ(folder.Rename("p", "dangling").failure, ProfileFailure::FileExists);
    EXPECT_TRUE(std::filesystem::is_symlink(temp.file("Configure/dangling.bin")));
    EXPECT_EQ(folder.Rename("missing", "q").failure, ProfileFailure::NoSuchProfile);
    // Only Configure remains at the top level: nothing escaped upward through ../p.
    EXPECT_EQ(SortedEntries(temp), std::vector<std::string>({"Configure"}));
    EXPECT_TRUE(std::filesystem::exists(temp.file("Configure/p.bin")));
}

TEST(ProfileFolder, HoldsOnlyFilesDirectlyInside)
{
    TempFolder temp;
    std::filesystem::create_directory(temp.file("Configure"));
    std::filesystem::create_directory(temp.file("Configure/sub"));
    // A trailing slash on the folder path makes no difference.
    const ProfileFolder folder(temp.file("Configure/"));
    EXPECT_TRUE(folder.Holds(temp.file("Configure/a.bin")));
    // sub/.. leads back into Configure, so the file counts as directly inside.
    EXPECT_TRUE(folder.Holds(temp.file("Configure/sub/../a.bin")));
    EXPECT_FALSE(folder.Holds(temp.file("Configure/sub/a.bin")));
    EXPECT_FALSE(folder.Holds(temp.file("a.bin")));
}

TEST(ProfileFolder, FullDiskNamesTheCauseAndKeepsTheOldFile)
{
    TempFolder temp;
    const auto old = RandomBytes(keymapfile::kSize, 9);
    WriteBytes(temp.file("p.bin"), old);
    const ProfileFolder folder(temp.path());
    // Under a 1000-byte file size limit a full-size profile can't be written; the lambda returns 0
    // only for WriteFailed carrying the system text for EFBIG.
    const int exit = varkel::test::RunWithFileSizeLimit(1000, [&] {
        auto working = SampleWorking();
        const auto result = folder.Store("p", working->config, working->records);
        return result.failure == ProfileFailure::WriteFailed && result.detail == "File too large" ? 0 : 1;
    });
    EXPECT_EQ(exit, 0);
    // The failed store left the old bytes in place.
    EXPECT_EQ(ReadBytes(temp.file("p.bin")), old);
}
