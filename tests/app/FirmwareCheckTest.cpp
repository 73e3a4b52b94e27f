/*
 * Checks ToolVersionIsNewer against a table of file and firmware version pairs: the update is
 * offered only when the file's version is strictly later, with major compared before minor.
 */
#include "app/FirmwareCheck.h"

#include <gtest/gtest.h>

using namespace varkel;

TEST(FirmwareCheck, OffersTheUpdateOnlyForANewerToolVersion)
{
    struct Case {
        FirmwareVersion file;
        FirmwareVersion firmware;
        bool offered;
    };
    // Equal versions, including 0.0 against 0.0, are not offered, and 255.0 against 254.255 shows
    // that a higher major wins whatever the minor.
    const Case cases[] = {
        {{1, 3}, {1, 2}, true},  {{1, 3}, {1, 3}, false}, {{1, 3}, {1, 4}, false}, {{2, 0}, {1, 9}, true},
        {{1, 9}, {2, 0}, false}, {{0, 0}, {0, 0}, false}, {{0, 0}, {1, 0}, false}, {{255, 0}, {254, 255}, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ToolVersionIsNewer(c.file, c.firmware), c.offered)
            << int(c.file.major) << "." << int(c.file.minor) << " against " << int(c.firmware.major) << "."
            << int(c.firmware.minor);
    }
}
