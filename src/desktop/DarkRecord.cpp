/*
 * Writes and reads the brightness record kept while the screen is locked. ParseDarkRecord reads
 * line by line, skipping blank and '#' lines. It accepts one "version" line and one "brightness"
 * line in any order. A repeated field, any other line, the wrong version or a missing or
 * out-of-range brightness rejects the whole text.
 */
#include "desktop/DarkRecord.h"

#include "session/PanelFields.h"

#include <charconv>

namespace varkel {

namespace {

std::string_view Trimmed(std::string_view line)
{
    const auto first = line.find_first_not_of(" \t\r");
    if (first == std::string_view::npos)
        return {};
    const auto last = line.find_last_not_of(" \t\r");
    return line.substr(first, last - first + 1);
}

// "WORD NUMBER" with nothing else on the line.
std::optional<int> NumberAfter(std::string_view line, std::string_view word)
{
    // The word must be followed by a space or tab, so "versions 1" and a bare "version" do not
    // match.
    if (!line.starts_with(word) || line.size() <= word.size() || (line[word.size()] != ' ' && line[word.size()] != '\t'))
        return std::nullopt;
    const std::string_view digits = Trimmed(line.substr(word.size()));
    int value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // Trailing text such as "brightness 37 x" leaves end short of the digits' end and is refused,
    // as is a number too large for int.
    if (error != std::errc() || end != digits.data() + digits.size() || digits.empty())
        return std::nullopt;
    return value;
}

} // namespace

std::string DarkRecordText(uint8_t brightness)
{
    // ParseDarkRecord reads this text back: the comment line is skipped, then both fields are
    // found.
    return "# Varkel: the keyboard's brightness before the screen locked, put back when it unlocks.\n"
           "version 1\n"
           "brightness " +
           std::to_string(brightness) + "\n";
}

std::optional<uint8_t> ParseDarkRecord(std::string_view text)
{
    std::optional<int> version;
    std::optional<int> brightness;
    while (!text.empty()) {
        const auto end = text.find('\n');
        const std::string_view line = Trimmed(text.substr(0, end));
        // A last line with no newline is still read.
        text = end == std::string_view::npos ? std::string_view {} : text.substr(end + 1);
        if (line.empty() || line.front() == '#')
            continue;
        // A second "version" line fails this test and also fails the brightness test, so the
        // record is refused.
        if (const auto v = NumberAfter(line, "version"); v && !version)
            version = v;
        else if (const auto b = NumberAfter(line, "brightness"); b && !brightness)
            brightness = b;
        else
            return std::nullopt;
    }
    // The allowed range comes from the brightness field's own range, so the record accepts only
    // what that field accepts.
    if (version != 1 || !brightness || !InRange(PanelField::Brightness, *brightness))
        return std::nullopt;
    return static_cast<uint8_t>(*brightness);
}

} // namespace varkel
