// The record of the brightness to bring back after a lock: what it reads,
// and every kind of text that is no such record.

#include "desktop/DarkRecord.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

using namespace varkel;

TEST(DarkRecord, ReadsWhatItWrites)
{
    for (const uint8_t brightness : {0, 1, 37, 50}) {
        SCOPED_TRACE(int {brightness});
        EXPECT_EQ(ParseDarkRecord(DarkRecordText(brightness)), brightness);
    }
}

TEST(DarkRecord, RefusesWhatIsNoRecord)
{
    struct Case {
        const char* text;
        std::optional<uint8_t> brightness;
    };
    const Case cases[] = {
        {"version 1\nbrightness 20\n", 20},
        {"# note\n\nbrightness 20\r\nversion 1", 20}, // order, comments, blank lines and CR LF do not matter
        {"", std::nullopt},
        {"version 1\n", std::nullopt},                  // no brightness
        {"brightness 20\n", std::nullopt},               // no version
        {"version 2\nbrightness 20\n", std::nullopt},    // a later layout
        {"version 1\nbrightness 51\n", std::nullopt},    // above the slider's range
        {"version 1\nbrightness -1\n", std::nullopt},
        {"version 1\nbrightness 2O\n", std::nullopt},
        {"version 1\nbrightness\n", std::nullopt},
        {"version 1\nbrightness 20 30\n", std::nullopt},
        {"version 1\nbrightness 20\nbrightness 30\n", std::nullopt},
        {"version 1\nbrightness 20\ncolour red\n", std::nullopt},
        {"version 1\nbrightnesses 20\n", std::nullopt},
        {"version 1\nbrightness 99999999999999999999\n", std::nullopt},
        {"\x00\xff\xfe garbage", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ParseDarkRecord(c.text), c.brightness);
    }
}
