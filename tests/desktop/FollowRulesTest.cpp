// The application-to-profile rules: the file's text both ways, bad files
// (each reported, none replaced), the decision for an application, and rules
// whose profile went away.

#include "desktop/FollowRules.h"

#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <string>

using namespace varkel;
using namespace varkel::test;

namespace {

// Replaces the file's whole content with the given bytes, opened in binary mode so no line endings
// are translated. The tests use it to put a garbled or foreign file in place behind FollowRules'
// back.
void WriteText(const std::string& path, std::string_view text)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

// Reads the file byte for byte, so comparing two results proves that a refused change left the
// file exactly as it was.
std::string ReadText(const std::string& path)
{
    const std::vector<uint8_t> bytes = ReadBytes(path);
    return {bytes.begin(), bytes.end()};
}

// The profile names that the decision and change calls are told exist. A name such as Deleted,
// Renamed, Gone, Old or NoSuch that is absent from this list counts as a profile that went away.
// The last entry holds non-ASCII text and a space, so the round trip shows such names survive
// writing and parsing.
const std::vector<std::string> kListed {"Profile_1", "Gaming", "复制 Gaming"};

TEST(FollowFile, TextReadsBackAsWritten)
{
    FollowSettings settings;
    settings.following = true;
    settings.darkWhenLocked = true;
    settings.defaultProfile = "复制 Gaming";
    // The rules are not given in sorted order. Bytewise, 'S' sorts before 'f' and 'f' before 'o',
    // so the order read back is "Steam Game", "firefox", "org.gnome.Terminal".
    settings.rules = {{"firefox", "Profile_1"}, {"org.gnome.Terminal", "Gaming"}, {"Steam Game", "复制 Gaming"}};
    const std::string text = FollowFileText(settings);
    const FollowFileParse parse = ParseFollowFile(text);
    ASSERT_TRUE(parse) << parse.problem;
    // Sorted by application on the way in.
    std::ranges::sort(settings.rules, {}, &FollowRule::app);
    EXPECT_EQ(parse.settings, settings);
    // A person can read it: one line per setting.
    EXPECT_NE(text.find("\nvarkel-follow 1\n"), std::string::npos);
    EXPECT_NE(text.find("\nfollowing on\n"), std::string::npos);
    // A tab separates the application from its profile, which lets an application name contain
    // spaces, as "Steam Game" does.
    EXPECT_NE(text.find("\napp firefox\tProfile_1\n"), std::string::npos);
}

TEST(FollowFile, HandWrittenFileWithCommentsAndBlankLines)
{
    // Comments and blank lines may come before the version line. A setting the file does not name
    // keeps its default, so following stays false here.
    const FollowFileParse parse = ParseFollowFile("# mine\n\nvarkel-follow 1\nnotify on\n\napp mpv\tGaming\n# end\n");
    ASSERT_TRUE(parse) << parse.problem;
    EXPECT_TRUE(parse.settings.notifySwitches);
    EXPECT_FALSE(parse.settings.following);
    EXPECT_EQ(parse.settings.rules, (std::vector<FollowRule> {{"mpv", "Gaming"}}));
}

// `what` names the case and becomes the generated test name. `problem` only has to appear
// somewhere in the reported message.
struct BadFile {
    const char* what;
    std::string text;
    const char* problem; // a part of the message
};

class FollowFileBad : public ::testing::TestWithParam<BadFile> { };

// Every bad file must also leave the settings at their defaults. Lines parsed before the fault,
// such as "following on" in the cut-short case, must not survive.
TEST_P(FollowFileBad, IsRefusedWithItsReason)
{
    const FollowFileParse parse = ParseFollowFile(GetParam().text);
    EXPECT_FALSE(parse);
    EXPECT_NE(parse.problem.find(GetParam().problem), std::string::npos) << parse.problem;
    EXPECT_EQ(parse.settings, FollowSettings {});
}

INSTANTIATE_TEST_SUITE_P(
    Table, FollowFileBad,
    ::testing::Values(BadFile {"empty", "", "is empty"},
                      BadFile {"cut in the middle of a line", "varkel-follow 1\nfollowing on\napp fire", "cut short"},
                      BadFile {"no version line", "following on\n", "not a Varkel rules file"},
                      BadFile {"only comments", "# x\n", "holds no 'varkel-follow' line"},
                      BadFile {"later format", "varkel-follow 2\nfollowing on\n", "later Varkel (format 2"},
                      BadFile {"version no number", "varkel-follow one\n", "line 1: the version 'one' is no number"},
                      BadFile {"on or off", "varkel-follow 1\nfollowing yes\n", "line 2: following is followed by 'yes'"},
                      BadFile {"unknown word", "varkel-follow 1\ncolour red\n", "line 2: unknown setting 'colour'"},
                      BadFile {"app without tab", "varkel-follow 1\napp firefox Gaming\n", "line 2: an app line needs"},
                      BadFile {"app twice", "varkel-follow 1\napp a\tGaming\napp a\tProfile_1\n", "line 3: the application 'a' has a rule already"},
                      BadFile {"empty app", "varkel-follow 1\napp \tGaming\n", "the application '' is empty"},
                      BadFile {"profile with slash", "varkel-follow 1\napp a\t../keymap\n", "line 2: the profile '../keymap'"},
                      BadFile {"default empty name", "varkel-follow 1\ndefault \n", "line 2: the default profile ''"},
                      BadFile {"not UTF-8", "varkel-follow 1\napp \xff\xfe\tGaming\n", "is not UTF-8"},
                      BadFile {"control character", "varkel-follow 1\napp a\x1b[2J\tGaming\n", "control character"},
                      BadFile {"binary", std::string("\0\x01\x02\n", 4), "not a Varkel rules file"}),
    [](const ::testing::TestParamInfo<BadFile>& info) {
        // Test names may hold only letters, digits and underscores, so each other character
        // becomes '_'; for example, "not UTF-8" becomes "not_UTF_8". The cast to unsigned char is
        // there because passing a negative char to std::isalnum is undefined.
        std::string name = info.param.what;
        std::ranges::replace_if(name, [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
        return name;
    });

// Seeds 1 to 200 give inputs of 3 to 600 bytes. Each input is parsed on its own, and again behind
// a valid version line, so the per-line parsing sees it as well as the header check. The results
// are discarded; only a crash or a sanitizer report fails the test.
TEST(FollowFile, RandomBytesNeverCrash)
{
    for (uint32_t seed = 1; seed <= 200; ++seed) {
        const std::vector<uint8_t> bytes = RandomBytes(seed * 3, seed);
        std::string text(bytes.begin(), bytes.end());
        (void)ParseFollowFile(text);
        (void)ParseFollowFile("varkel-follow 1\n" + text + "\n");
    }
    // 200 seeds, each parsed twice, make 400 files.
    SUCCEED() << "no crash on 400 random files";
}

// `skipped` true expects a non-empty skip message; false expects an empty one.
struct DecisionCase {
    const char* app;
    const char* profile; // expected
    bool byDefault;
    bool skipped;
};

TEST(FollowDecision, RuleThenDefaultThenNone)
{
    FollowSettings settings;
    // "Deleted" is not in kListed, so the rule for "game" names a profile that went away.
    settings.rules = {{"firefox", "Profile_1"}, {"game", "Deleted"}};
    settings.defaultProfile = "Gaming";
    const DecisionCase cases[] = {
        {"firefox", "Profile_1", false, false},
        {"mpv", "Gaming", true, false},
        {"", "Gaming", true, false},
        {"game", "", false, true}, // its profile went away: skipped, not the default
        {"Firefox", "Gaming", true, false}, // classes are matched as reported
    };
    for (const DecisionCase& c : cases) {
        // Traced through the cases: "game" matches its rule, but "Deleted" is not listed, so the
        // result is an empty profile plus a skip message, and the default is not used. "Firefox"
        // matches no rule because matching is case-sensitive, so it falls through to the default,
        // "Gaming".
        const FollowDecision decision = DecideProfile(settings, c.app, kListed);
        EXPECT_EQ(decision.profile, c.profile) << c.app;
        EXPECT_EQ(decision.byDefault, c.byDefault) << c.app;
        EXPECT_EQ(!decision.skipped.empty(), c.skipped) << c.app << ": " << decision.skipped;
    }
    // With no default, an application without a rule gives no profile and no message. Not being
    // covered is not a problem to report.
    settings.defaultProfile.clear();
    EXPECT_EQ(DecideProfile(settings, "mpv", kListed).profile, "");
    EXPECT_EQ(DecideProfile(settings, "mpv", kListed).skipped, "");
    // A default that is not listed is reported the same way a rule's missing profile is.
    settings.defaultProfile = "Gone";
    const FollowDecision gone = DecideProfile(settings, "mpv", kListed);
    EXPECT_EQ(gone.profile, "");
    EXPECT_NE(gone.skipped.find("'Gone' is no longer in the profile folder"), std::string::npos) << gone.skipped;
}

TEST(FollowDecision, StaleRulesAreNamed)
{
    FollowSettings settings;
    settings.rules = {{"a", "Gaming"}, {"b", "Renamed"}};
    settings.defaultProfile = "Old";
    // Rule "a" names a listed profile and is not reported. The stale rule "b" comes first, then
    // the stale default, "Old".
    const std::vector<std::string> stale = StaleRules(settings, kListed);
    ASSERT_EQ(stale.size(), 2u);
    EXPECT_NE(stale[0].find("'b' names the profile 'Renamed'"), std::string::npos) << stale[0];
    EXPECT_NE(stale[1].find("'Old'"), std::string::npos) << stale[1];
}

TEST(FollowRulesFile, MissingFileGivesDefaultsAndFirstChangeCreatesIt)
{
    TempFolder folder;
    FollowRules rules(folder.file(kFollowFileName));
    // A missing file loads successfully as the defaults, and loading does not create it.
    EXPECT_TRUE(rules.Load());
    EXPECT_EQ(rules.settings(), FollowSettings {});
    EXPECT_FALSE(std::filesystem::exists(rules.path()));

    // The first change writes the file; every later change rewrites it.
    ASSERT_TRUE(rules.Add("firefox", "Gaming", kListed));
    ASSERT_TRUE(rules.SetFollowing(true));
    ASSERT_TRUE(rules.SetDarkWhenLocked(true));
    ASSERT_TRUE(rules.SetDefault("Profile_1", kListed));

    // A second object on the same path reads what is on disk, not what the first object holds in
    // memory.
    FollowRules again(rules.path());
    ASSERT_TRUE(again.Load()) << again.problem();
    EXPECT_TRUE(again.settings().following);
    EXPECT_TRUE(again.darkWhenLocked());
    EXPECT_FALSE(again.settings().notifySwitches);
    EXPECT_EQ(again.settings().defaultProfile, "Profile_1");
    EXPECT_EQ(again.settings().rules, (std::vector<FollowRule> {{"firefox", "Gaming"}}));
    // No temporary left beside it.
    EXPECT_EQ(folder.entries(), std::vector<std::string> {kFollowFileName});

    // Adding a rule for an application that already has one replaces it. The first object then
    // reloads to see what the second wrote, since two objects on one path share nothing but the
    // file.
    ASSERT_TRUE(again.Add("firefox", "Profile_1", kListed)); // replaces its rule
    ASSERT_TRUE(again.Remove("firefox") );
    ASSERT_TRUE(again.SetDefault("", kListed));
    ASSERT_TRUE(rules.Load());
    EXPECT_TRUE(rules.settings().rules.empty());
    EXPECT_EQ(rules.settings().defaultProfile, "");
}

TEST(FollowRulesFile, ChangesThatAreRefusedLeaveTheFile)
{
    TempFolder folder;
    FollowRules rules(folder.file(kFollowFileName));
    ASSERT_TRUE(rules.Add("firefox", "Gaming", kListed));
    // A snapshot taken after the one accepted change, to compare against once all the refusals
    // have run.
    const std::string before = ReadText(rules.path());
    struct Refusal {
        FollowRules::Change change;
        const char* message;
    };
    // The changes run in order while the array is initialised. "a\nb" is refused as a control
    // character, since a newline would break the line format.
    const Refusal refusals[] = {
        {rules.Add("mpv", "NoSuch", kListed), "there is no profile 'NoSuch'"},
        {rules.Add("", "Gaming", kListed), "the application '' is empty"},
        {rules.Add("a\nb", "Gaming", kListed), "control character"},
        {rules.Remove("mpv"), "there is no rule for 'mpv'"},
        {rules.SetDefault("NoSuch", kListed), "there is no profile 'NoSuch'"},
    };
    for (const Refusal& refusal : refusals) {
        EXPECT_FALSE(refusal.change);
        EXPECT_NE(refusal.change.error.find(refusal.message), std::string::npos) << refusal.change.error;
    }
    EXPECT_EQ(ReadText(rules.path()), before);
}

// A file whose last line has no newline is taken as cut short, and it must never be overwritten.
TEST(FollowRulesFile, GarbledFileIsReportedAndNeverReplaced)
{
    TempFolder folder;
    const std::string path = folder.file(kFollowFileName);
    const std::string garbled = "varkel-follow 1\nfollowing on\napp fire";
    WriteText(path, garbled);
    FollowRules rules(path);
    EXPECT_FALSE(rules.Load());
    // The message names the file, so the user knows which file to mend.
    EXPECT_NE(rules.problem().find("follow.conf' is cut short"), std::string::npos) << rules.problem();
    // Following goes on with nothing.
    EXPECT_EQ(rules.settings(), FollowSettings {});
    // Every change is refused with the reason; the file stays as it was.
    const FollowRules::Change changes[] = {rules.SetFollowing(false), rules.Add("mpv", "Gaming", kListed),
                                           rules.Remove("fire"), rules.SetNotifySwitches(true)};
    for (const FollowRules::Change& change : changes) {
        EXPECT_FALSE(change);
        EXPECT_NE(change.error.find("cut short (its last line has no end); it is left as it is and nothing was changed (mend or remove it)"),
                  std::string::npos)
            << change.error;
    }
    EXPECT_EQ(ReadText(path), garbled);

    // Once mended by hand, it is read and changed again.
    WriteText(path, "varkel-follow 1\nfollowing on\n");
    EXPECT_TRUE(rules.SetNotifySwitches(true));
    EXPECT_TRUE(rules.settings().following);
}

TEST(FollowRulesFile, UnusableFilesAreLeftAlone)
{
    TempFolder folder;
    // A folder in its place, a file too large, a later format.
    const std::string path = folder.file(kFollowFileName);
    // A directory at the file's path makes loading fail and any change be refused, and the
    // directory is left in place.
    std::filesystem::create_directory(path);
    FollowRules rules(path);
    EXPECT_FALSE(rules.Load());
    EXPECT_NE(rules.problem().find("cannot be read"), std::string::npos) << rules.problem();
    EXPECT_FALSE(rules.SetFollowing(true));
    EXPECT_TRUE(std::filesystem::is_directory(path));
    std::filesystem::remove(path);

    // The comment characters alone fill kLargestFollowFile bytes, so with the header and final
    // newline the file is over the limit. It is refused for its size even though every line is
    // valid.
    WriteText(path, "varkel-follow 1\n" + std::string(kLargestFollowFile, '#') + "\n");
    EXPECT_FALSE(rules.Load());
    EXPECT_NE(rules.problem().find("larger than any rules file"), std::string::npos) << rules.problem();

    // A file in a later format is neither rewritten nor downgraded; its bytes stay identical.
    WriteText(path, "varkel-follow 7\nfollowing on\nwhatever 7 means\n");
    EXPECT_FALSE(rules.SetFollowing(false));
    EXPECT_EQ(ReadText(path), "varkel-follow 7\nfollowing on\nwhatever 7 means\n");
}

TEST(FollowRulesFile, AFileThatCannotBeWrittenRefusesTheChange)
{
    TempFolder folder;
    // Its folder went away (a state folder removed under the running tool).
    FollowRules rules(folder.file("gone/" + std::string(kFollowFileName)));
    ASSERT_TRUE(rules.Load());
    // The write fails because the folder is absent. The settings in memory must not take the
    // change either, so following stays false.
    const FollowRules::Change change = rules.SetFollowing(true);
    EXPECT_FALSE(change);
    EXPECT_NE(change.error.find("could not be written: it "), std::string::npos) << change.error;
    EXPECT_NE(change.error.find("; nothing was changed"), std::string::npos) << change.error;
    EXPECT_FALSE(rules.settings().following);
    // The folder stays empty: the write created neither the missing parent nor a temporary file.
    EXPECT_EQ(folder.entries(), std::vector<std::string> {});
}

} // namespace
