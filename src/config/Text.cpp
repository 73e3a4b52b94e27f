/*
 * Text helpers for parsing numbers, comparing, ordering and printing arbitrary bytes. Printable
 * walks its input one UTF-8 sequence at a time through Utf8SequenceLength, copying well-formed
 * multibyte characters and escaping control bytes, C1 controls and malformed bytes. Quoted wraps
 * that result in single quotes. SortsBefore gives the case-folded order used for name lists.
 */
#include "config/Text.h"

#include <algorithm>
#include <charconv>
#include <cstdint>

namespace varkel {

std::optional<int> ParseNumber(std::string_view text, int base)
{
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    // from_chars takes no leading '+', no spaces and no base prefix, so "+5", " 5" and "0x10" in
    // base 16 all fail. "12a" fails because parsing stops before the end, and a value outside
    // int's range gives an error.
    if (text.empty() || error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

bool SameIgnoringAsciiCase(std::string_view a, std::string_view b)
{
    // std::ranges::equal also compares lengths, and bytes outside A–Z, UTF-8 bytes included, must
    // match exactly.
    return std::ranges::equal(a, b, [](char x, char y) {
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        return lower(x) == lower(y);
    });
}

std::size_t Utf8SequenceLength(std::string_view text)
{
    // The text must not be empty, because the lead byte is read unchecked.
    const auto lead = static_cast<uint8_t>(text[0]);
    std::size_t length = 0;
    if (lead < 0x80)
        return 1;
    // Leads 0xC0 and 0xC1 (always overlong), stray continuation bytes 0x80..0xBF, and 0xF5 and
    // above all fall through to 0.
    if (lead >= 0xC2 && lead <= 0xDF)
        length = 2;
    else if (lead >= 0xE0 && lead <= 0xEF)
        length = 3;
    else if (lead >= 0xF0 && lead <= 0xF4)
        length = 4;
    else
        return 0;
    if (text.size() < length)
        return 0;
    for (std::size_t i = 1; i < length; ++i) {
        if ((static_cast<uint8_t>(text[i]) & 0xC0) != 0x80)
            return 0;
    }
    const auto second = static_cast<uint8_t>(text[1]);
    // The second byte's range rules out what the lead alone cannot: overlong three- and four-byte
    // forms (E0, F0), UTF-16 surrogates (ED A0..BF) and code points past U+10FFFF (F4 90 and up).
    if ((lead == 0xE0 && second < 0xA0) || (lead == 0xED && second > 0x9F) || (lead == 0xF0 && second < 0x90)
        || (lead == 0xF4 && second > 0x8F))
        return 0;
    return length;
}

std::string Printable(std::string_view utf8, Backslash backslash)
{
    static constexpr char kHex[] = "0123456789abcdef";
    std::string text;
    text.reserve(utf8.size());
    while (!utf8.empty()) {
        const auto byte = static_cast<uint8_t>(utf8[0]);
        const std::size_t length = Utf8SequenceLength(utf8);
        // A malformed byte is escaped on its own and scanning resumes at the next byte, so bytes
        // FF 41 give "\xffA".
        if (length == 0) {
            text += "\\x";
            text += kHex[byte >> 4];
            text += kHex[byte & 0x0F];
            utf8.remove_prefix(1);
            continue;
        }
        if (length == 2 && byte == 0xC2 && static_cast<uint8_t>(utf8[1]) < 0xA0) {
            const auto c1 = static_cast<uint8_t>(utf8[1]);
            text += "\\u00";
            text += kHex[c1 >> 4];
            text += kHex[c1 & 0x0F];
        } else if (length > 1) {
            text += utf8.substr(0, length);
        } else if (byte == '\\' && backslash == Backslash::Escape) {
            text += "\\\\";
        } else if (byte == '\n') {
            text += "\\n";
        } else if (byte == '\r') {
            text += "\\r";
        } else if (byte == '\t') {
            text += "\\t";
        } else if (byte == 0x1B) {
            text += "\\e";
        } else if (byte < 0x20 || byte == 0x7F) {
            text += "\\x";
            text += kHex[byte >> 4];
            text += kHex[byte & 0x0F];
        } else {
            text += static_cast<char>(byte);
        }
        // Single bytes advance by one, and multibyte sequences by their whole length.
        utf8.remove_prefix(length);
    }
    return text;
}

std::string Quoted(std::string_view text) { return "'" + Printable(text) + "'"; }

namespace {

char16_t FoldCase(char16_t c) { return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c - u'A' + u'a') : c; }

} // namespace

bool SortsBefore(std::u16string_view a, std::u16string_view b)
{
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        const char16_t x = FoldCase(a[i]);
        const char16_t y = FoldCase(b[i]);
        if (x != y)
            return x < y;
    }
    if (a.size() != b.size())
        return a.size() < b.size();
    // Only texts that are equal after folding reach raw code-unit order: "AB" sorts before "ab"
    // since 'A' is 0x41 and 'a' is 0x61. Before that, the shorter of two texts sharing a folded
    // prefix comes first, as "ab" before "abc".
    return a < b;
}

} // namespace varkel
