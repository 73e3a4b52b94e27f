/*
 * Tests three things: how the program language is chosen, how the --lang option and help text are
 * parsed and laid out, and the autostart desktop entry. For the entry it checks where the file
 * goes, how the program path is quoted on its Exec line, and how it is written, removed and read
 * back as on or off. The autostart tests work in a temporary folder and pass the config and home
 * folders in explicitly. The environment is left untouched.
 */
#include "app/Autostart.h"
#include "app/CommandLine.h"
#include "app/Language.h"

#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

using namespace varkel;

TEST(Language, TheLocaleDecidesUnlessLangIsGiven)
{
    struct Case {
        std::optional<Language> asked;
        const char* locale;
        Language expected;
    };
    // A locale beginning with "zh" picks Chinese whether it has a "-" or "_" region or none. Every
    // other locale gives English, including "C" and an empty one, and an explicit choice overrides
    // the locale either way.
    const Case cases[] = {
        {std::nullopt, "zh-CN", Language::Chinese},
        {std::nullopt, "zh_TW", Language::Chinese},
        {std::nullopt, "zh", Language::Chinese},
        {std::nullopt, "en-US", Language::English},
        {std::nullopt, "de-DE", Language::English},
        {std::nullopt, "C", Language::English},
        {std::nullopt, "", Language::English},
        {Language::Chinese, "en-US", Language::Chinese},
        {Language::English, "zh-CN", Language::English},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ChooseLanguage(c.asked, c.locale), c.expected) << c.locale;
}

TEST(Language, LangOptionTakesZhOrEn)
{
    struct Case {
        std::vector<std::string> arguments;
        std::optional<Language> expected;
    };
    const Case cases[] = {
        {{}, std::nullopt},
        {{"--lang", "en"}, Language::English},
        {{"--lang=zh"}, Language::Chinese},
        {{"--simulate", "--lang=en"}, Language::English},
    };
    for (const Case& c : cases) {
        // Each accepted form must parse to Run, and a failure prints the parser's error text.
        const ParsedCommandLine parsed = ParseCommandLine(c.arguments, "");
        ASSERT_EQ(parsed.action, ParsedCommandLine::Action::Run) << parsed.error;
        EXPECT_EQ(parsed.options.language, c.expected);
    }
    // The rejected forms are a missing value, an unknown language, an uppercase value (so matching
    // is case-sensitive) and an empty value after "=". Each must give Error with a message that
    // names --lang.
    for (const std::vector<std::string>& wrong : std::vector<std::vector<std::string>> {
             {"--lang"}, {"--lang=fr"}, {"--lang", "EN"}, {"--lang="}}) {
        const ParsedCommandLine parsed = ParseCommandLine(wrong, "");
        EXPECT_EQ(parsed.action, ParsedCommandLine::Action::Error) << wrong.back();
        EXPECT_NE(parsed.error.find("--lang"), std::string::npos) << parsed.error;
    }
}

TEST(Language, HelpFollowsTheGnuLayout)
{
    const std::string help = CommandLineHelp();
    // rfind at position 0 returning 0 means the help text starts with this usage line.
    EXPECT_EQ(help.rfind("Usage: varkel [OPTION]...\n", 0), 0u);
    for (const char* part : {"--lang=LANG", "  -h, --help ", "      --version ", "\nExit status:\n", "man varkel"})
        EXPECT_NE(help.find(part), std::string::npos) << part;
}

namespace {

// Reads the whole file into a string, so the written entry can be compared with AutostartEntry's
// text.
std::string Read(const std::string& path)
{
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

} // namespace

TEST(Autostart, EntryPathFollowsXdgConfigHome)
{
    EXPECT_EQ(AutostartEntryPath("/x/config", "/home/u"), "/x/config/autostart/varkel.desktop");
    // A trailing slash on the config folder must not produce a doubled separator.
    EXPECT_EQ(AutostartEntryPath("/x/config/", "/home/u"), "/x/config/autostart/varkel.desktop");
    // An empty config folder falls back to .config under the home folder.
    EXPECT_EQ(AutostartEntryPath("", "/home/u"), "/home/u/.config/autostart/varkel.desktop");
    // A relative XDG_CONFIG_HOME is ignored, as the base directory rules say.
    EXPECT_EQ(AutostartEntryPath("config", "/home/u"), "/home/u/.config/autostart/varkel.desktop");
}

TEST(Autostart, ExecQuotesThePathAsTheDesktopEntryRulesSay)
{
    struct Case {
        const char* program;
        const char* exec;
    };
    // Inside the quotes, "%" is doubled, and each of ", $ and ` gets a backslash. That backslash
    // is then escaped once more as a string value, so the file shows two. A literal backslash
    // therefore becomes four.
    const Case cases[] = {
        {"/usr/bin/varkel", "Exec=\"/usr/bin/varkel\"\n"},
        {"/opt/my tools/varkel", "Exec=\"/opt/my tools/varkel\"\n"},
        {"/opt/100%/varkel", "Exec=\"/opt/100%%/varkel\"\n"},
        {"/opt/a\"b$c`d/varkel", "Exec=\"/opt/a\\\\\"b\\\\$c\\\\`d/varkel\"\n"},
        {"/opt/back\\slash/varkel", "Exec=\"/opt/back\\\\\\\\slash/varkel\"\n"},
    };
    for (const Case& c : cases) {
        const auto entry = AutostartEntry(c.program);
        ASSERT_TRUE(entry) << c.program;
        EXPECT_NE(entry->find(c.exec), std::string::npos) << *entry;
        EXPECT_EQ(entry->rfind("[Desktop Entry]\n", 0), 0u);
    }
    // A newline in the path cannot be written on one Exec line, so no entry is made.
    EXPECT_FALSE(AutostartEntry("/opt/two\nlines/varkel"));
}

TEST(Autostart, TurningOnWritesTheEntryAndOffRemovesIt)
{
    test::TempFolder folder;
    // The config folder is given explicitly, so the "/nowhere" home is never used.
    const std::string entry = AutostartEntryPath(folder.path() + "/config", "/nowhere");
    EXPECT_FALSE(AutostartEnabled(entry));
    ASSERT_TRUE(SetAutostart(entry, true, "/usr/bin/varkel"));
    EXPECT_TRUE(AutostartEnabled(entry));
    EXPECT_EQ(Read(entry), *AutostartEntry("/usr/bin/varkel"));
    ASSERT_TRUE(SetAutostart(entry, false, "/usr/bin/varkel"));
    EXPECT_FALSE(AutostartEnabled(entry));
    EXPECT_TRUE(SetAutostart(entry, false, "/usr/bin/varkel")) << "turning off what is off is no failure";
    // The unwritable path is refused with no file cause, and the earlier removal stays in effect.
    const SaveResult badPath = SetAutostart(entry, true, "/bad\npath");
    EXPECT_FALSE(badPath) << "an entry that cannot be written";
    EXPECT_FALSE(badPath.cause) << "no file is to blame";
    EXPECT_FALSE(AutostartEnabled(entry));
}

TEST(Autostart, AHiddenEntryCountsAsOff)
{
    test::TempFolder folder;
    const std::string entry = folder.file("varkel.desktop");
    // The file exists, but Hidden=true in it must read as off.
    std::ofstream(entry) << "[Desktop Entry]\nType=Application\nExec=varkel\nHidden=true\n";
    EXPECT_FALSE(AutostartEnabled(entry));
}

TEST(Autostart, AFolderThatCannotBeMadeIsAFailure)
{
    test::TempFolder folder;
    // A plain file named "config" blocks creating the autostart folder, so the failure must report
    // a System cause with a nonzero error code.
    std::ofstream(folder.file("config")) << "a file where the folder should be";
    const std::string entry = AutostartEntryPath(folder.file("config"), "/nowhere");
    const SaveResult refused = SetAutostart(entry, true, "/usr/bin/varkel");
    EXPECT_FALSE(refused);
    EXPECT_EQ(refused.cause.kind, FileCauseKind::System) << "the message gives the system's cause";
    EXPECT_NE(refused.cause.error, 0);
    EXPECT_FALSE(AutostartEnabled(entry));
}
