/*
 * Checks that Utf8FromUtf16 and Utf16FromUtf8 give back each other's text, including a character
 * beyond U+FFFF, and that malformed UTF-8 yields no value.
 */
#include "config/Utf.h"

#include <gtest/gtest.h>

using namespace varkel;

TEST(Utf, ConvertsBothWaysAndRefusesBrokenUtf8)
{
    EXPECT_EQ(Utf8FromUtf16(u"复制 A\u00e9\U0001F600"), "复制 A\xc3\xa9\xf0\x9f\x98\x80");
    EXPECT_EQ(Utf16FromUtf8("复制 A\xc3\xa9\xf0\x9f\x98\x80"), std::u16string(u"复制 A\u00e9\U0001F600"));
    // A lone surrogate from a damaged record comes out as U+FFFD.
    EXPECT_EQ(Utf8FromUtf16(std::u16string(1, char16_t(0xD800)) + u"x"), "\xef\xbf\xbdx");
    // Each input is refused as a whole; streaming it names the failing case.
    for (const char* broken : {"\xc3", "\xc0\xaf", "\xed\xa0\x80", "\xf4\x90\x80\x80", "\xff", "a\x80"})
        EXPECT_FALSE(Utf16FromUtf8(broken).has_value()) << broken;
}
