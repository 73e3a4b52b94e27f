#include "config/Folders.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace varkel;

TEST(Folders, StateFolderDecision)
{
    struct Case {
        FolderFacts facts;
        std::string expected;
    };
    const Case cases[] = {
        {{"/opt/varkel/", true, "", "", "/home/u"}, "/opt/varkel/"},
        {{"/usr/bin/", false, "", "", "/home/u"}, "/home/u/.local/share/varkel/"},
        {{"/usr/bin/", false, "", "/data", "/home/u"}, "/data/varkel/"},
        {{"/usr/bin/", false, "", "relative", "/home/u"}, "/home/u/.local/share/varkel/"},
        {{"/opt/varkel/", true, "/tmp/state", "/data", "/home/u"}, "/tmp/state/"},
        {{"/usr/bin/", false, "/tmp/state/", "", ""}, "/tmp/state/"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ChooseStateFolder(c.facts), c.expected);
}

TEST(Folders, PictureRootDecision)
{
    // The folders that exist in each case.
    struct Case {
        std::vector<std::string> folders;
        const char* languageFolder;
        std::string expected;
    };
    const std::string bin = "/opt/v/bin/";
    const std::string installed = "/opt/v/share/varkel/";
    const Case cases[] = {
        // A build or a portable copy: the pictures beside the executable.
        {{bin + "png", installed + "png"}, "", bin},
        {{bin + "png", bin + "en/png"}, "en/", bin + "en/"},
        // Installed: the data folder, found from the program folder.
        {{installed + "png", installed + "en/png"}, "", installed},
        {{installed + "png", installed + "en/png"}, "en/", installed + "en/"},
        {{installed + "png", installed + "en/png"}, "en", installed + "en/"},
        // A language without its own set falls back to the Chinese pictures.
        {{installed + "png"}, "en/", installed},
        // Nothing found: the program folder, where the missing pictures are reported.
        {{}, "en/", bin},
    };
    for (const Case& c : cases) {
        const auto isFolder = [&](const std::string& path) {
            return std::find(c.folders.begin(), c.folders.end(), path) != c.folders.end();
        };
        EXPECT_EQ(ChoosePictureRoot(bin, "../share/varkel", c.languageFolder, isFolder), c.expected)
            << c.languageFolder << " with " << c.folders.size() << " folders";
    }
    // An absolute data folder is taken as it stands.
    EXPECT_EQ(ChoosePictureRoot(bin, "/usr/share/varkel/", "",
                                [](const std::string& path) { return path == "/usr/share/varkel/png"; }),
              "/usr/share/varkel/");
}

TEST(Folders, ProgramFolderIsTheExecutablesFolder)
{
    const auto folder = ProgramFolder();
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(folder.back(), '/');
    EXPECT_EQ(folder.front(), '/');
}
