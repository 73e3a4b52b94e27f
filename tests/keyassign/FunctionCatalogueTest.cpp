/*
 * Tests the function catalogue, a flat list of group, child and item lines, and its lookups
 * CatalogueEntryOf, CatalogueNameOf and IsCatalogueGroup, which map between line names and
 * four-byte KeyMapEntry values and tell group names apart.
 */
#include "keyassign/FunctionCatalogue.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

using namespace varkel;

namespace {

// Group lines are followed by their children; the tree the window builds
// depends on that order.
TEST(FunctionCatalogue, TreeOrderAndGroups)
{
    const auto lines = FunctionCatalogue();
    // 26 lines are 3 groups, 17 children (8 + 7 + 2) and 6 top-level items, which gives the 23
    // items counted below.
    ASSERT_EQ(lines.size(), 26u);
    std::vector<std::u16string_view> topLevel;
    std::map<std::u16string_view, int> children;
    std::u16string_view group;
    int items = 0;
    for (const auto& line : lines) {
        switch (line.level) {
        case CatalogueLevel::Group:
            group = line.name;
            topLevel.push_back(line.name);
            // Groups carry an all-zero entry; only children and items map to a key entry.
            EXPECT_EQ(line.entry, KeyMapEntry {});
            break;
        case CatalogueLevel::Child:
            ASSERT_FALSE(group.empty()) << "a child before any group";
            ++children[group];
            ++items;
            break;
        case CatalogueLevel::Item:
            // An item ends the current group, so a child after it fails the ASSERT above.
            group = {};
            topLevel.push_back(line.name);
            ++items;
            break;
        }
    }
    EXPECT_EQ(items, 23);
    const std::vector<std::u16string_view> expectedTop {u"搜索",     u"运行",       u"多媒体",      u"快捷键",  u"Windows",
                                                        u"我的电脑", u"任务管理器", u"浏览器-主页", u"关闭窗口"};
    EXPECT_EQ(topLevel, expectedTop);
    EXPECT_EQ(children[u"多媒体"], 8);
    EXPECT_EQ(children[u"快捷键"], 7);
    EXPECT_EQ(children[u"Windows"], 2);
    EXPECT_EQ(lines[3].name, u"多媒体播放器");
    // Index 20 is the first child of Windows: 11 is 快捷键, 12 to 18 are its seven children, and 19
    // is Windows.
    EXPECT_EQ(lines[20].name, u"最大化");
}

// Name → entry → name gives every item back: the dialog shows the item a key
// was given by looking its stored entry up.
TEST(FunctionCatalogue, BothLookupsAgreeForEveryItem)
{
    // Each child and item must round-trip name to entry to name, so no two lines may share an
    // entry.
    for (const auto& line : FunctionCatalogue()) {
        if (line.level == CatalogueLevel::Group)
            continue;
        const auto entry = CatalogueEntryOf(line.name);
        ASSERT_TRUE(entry.has_value());
        EXPECT_EQ(*entry, line.entry);
        EXPECT_EQ(CatalogueNameOf(*entry), line.name);
    }
}

TEST(FunctionCatalogue, EntriesOfTheDescription)
{
    struct Case {
        std::u16string_view name;
        KeyMapEntry entry;
    };
    const Case cases[] = {
        {u"搜索", {0x00, 0xE3, 0x09, 0x00}},     {u"上一曲", {0x03, 0x00, 0xB6, 0x00}},
        {u"静音", {0x03, 0x00, 0xE2, 0x00}},     {u"复制", {0x00, 0xE0, 0x06, 0x00}},
        {u"全选", {0x00, 0xE0, 0x04, 0x00}},     {u"最大化", {0x00, 0xE2, 0x2C, 0x1B}},
        {u"最小化", {0x00, 0xE2, 0x2C, 0x11}},   {u"任务管理器", {0x00, 0xE0, 0xE2, 0x4C}},
        {u"关闭窗口", {0x00, 0xE2, 0x3D, 0x00}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CatalogueEntryOf(c.name), c.entry);
}

// Only three consumer items reach past the first usage page byte.
TEST(FunctionCatalogue, ConsumerItemsWithAHighByte)
{
    // Collects items whose first byte is 0x03 and whose fourth byte is non-zero.
    std::map<std::u16string_view, uint8_t> highBytes;
    for (const auto& line : FunctionCatalogue())
        if (line.level != CatalogueLevel::Group && line.entry[0] == 0x03 && line.entry[3] != 0)
            highBytes[line.name] = line.entry[3];
    const std::map<std::u16string_view, uint8_t> expected {{u"多媒体播放器", 0x01}, {u"我的电脑", 0x01}, {u"浏览器-主页", 0x02}};
    EXPECT_EQ(highBytes, expected);
}

TEST(FunctionCatalogue, Misses)
{
    // Group names, the empty name, a trailing space and an English name all miss: only exact item
    // names are found.
    for (std::u16string_view name : {u"多媒体", u"快捷键", u"Windows", u"", u"复制 ", u"copy"})
        EXPECT_FALSE(CatalogueEntryOf(name).has_value());
    // An entry no item carries, and the all-zero group entry, both give an empty name.
    EXPECT_EQ(CatalogueNameOf({0x00, 0x00, 0x04, 0x00}), u"");
    EXPECT_EQ(CatalogueNameOf({}), u"");
    EXPECT_TRUE(IsCatalogueGroup(u"Windows"));
    EXPECT_TRUE(IsCatalogueGroup(u"多媒体"));
    EXPECT_FALSE(IsCatalogueGroup(u"最大化"));
    EXPECT_FALSE(IsCatalogueGroup(u""));
}

} // namespace
