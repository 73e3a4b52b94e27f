// The configuration in words: the names the panel gives its codes, and the
// words of a code no name covers.

#include "config/KeyLayout.h"
#include "session/ConfigurationWords.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

using namespace varkel;

TEST(ConfigurationWords, EffectDirectionAndResponseCodesGetThePanelsNames)
{
    const struct {
        PanelField field;
        uint8_t code;
        std::string name;
        std::string alias;
    } cases[] = {
        {PanelField::Effect, 1, "全亮", "steady"},      {PanelField::Effect, 2, "呼吸", "breathing"},
        {PanelField::Effect, 3, "波浪", "wave"},        {PanelField::Effect, 4, "随按渐灭", "reactive"},
        {PanelField::Effect, 5, "跑马", "marquee"},     {PanelField::Effect, 6, "涟漪", "ripple"},
        {PanelField::Direction, 1, "", "left"},         {PanelField::Direction, 2, "", "right"},
        {PanelField::Direction, 3, "", "top"},          {PanelField::Direction, 4, "", "bottom"},
        {PanelField::ResponseTime, 1, "2ms", "2"},      {PanelField::ResponseTime, 6, "12ms", "12"},
        {PanelField::GameMode, 1, "", "on"},            {PanelField::WinLock, 0, "", "off"},
        // Codes no name covers keep their number and get no words.
        {PanelField::Effect, 0, "", ""},                {PanelField::Direction, 7, "", ""},
        {PanelField::Speed, 4, "", ""},
    };
    for (const auto& c : cases) {
        DeviceConfig config;
        StorePanelValue(config, c.field, c.code);
        const DescribedPanel panel = DescribePanel(config);
        const DescribedPanelField& described = panel[c.field];
        SCOPED_TRACE(described.word + " " + std::to_string(c.code));
        EXPECT_EQ(described.code, c.code);
        EXPECT_EQ(described.name, c.name);
        EXPECT_EQ(described.alias, c.alias);
    }
}

// Each key's entry in words, with the key's name as the key-name table gives
// it without its trailing blank.
TEST(ConfigurationWords, KeysAreNamedAndTheirEntriesDescribed)
{
    DeviceConfig config;
    auto records = std::make_unique<KeyAssignmentTable>();
    constexpr int kKeyA = 63; // code 0x41
    SetEntryOfSlot(config, SlotOfKey(kKeyA), {0x04, 0x01, 0x02, 0x00});
    const std::vector<DescribedKey> keys = DescribeKeys(config, *records);
    ASSERT_EQ(keys.size(), static_cast<std::size_t>(kKeyPositions));
    EXPECT_EQ(keys[kKeyA].virtualKey, 0x41);
    EXPECT_EQ(keys[kKeyA].name, "A");
    EXPECT_EQ(keys[kKeyA].function, "macro 2");
    EXPECT_EQ(EntryHex(keys[kKeyA].entry), "04 01 02 00");
    EXPECT_FALSE(keys[96].assignable);
}
