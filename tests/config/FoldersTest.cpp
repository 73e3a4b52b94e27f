#include "config/Folders.h"

#include <gtest/gtest.h>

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

TEST(Folders, ProgramFolderIsTheExecutablesFolder)
{
    const auto folder = ProgramFolder();
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(folder.back(), '/');
    EXPECT_EQ(folder.front(), '/');
}
