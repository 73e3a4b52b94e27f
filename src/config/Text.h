#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace varkel {

// A whole text as a number in the given base: no sign other than '-', no
// spaces, nothing after the digits; none when it is not one or does not fit.
std::optional<int> ParseNumber(std::string_view text, int base = 10);

// Equal when only the case of ASCII letters differs.
bool SameIgnoringAsciiCase(std::string_view a, std::string_view b);

// What Printable does with a backslash: a text of its own escapes it, so
// that its escapes cannot be mistaken; a line whose escapes were made already
// (by Printable, or JSON's) keeps it, so that they stay as they are.
enum class Backslash : uint8_t { Escape, Keep };

// Text as a terminal may show it: control characters (C0, DEL and C1), bytes
// that are not UTF-8 and the backslash itself become escapes (\n, \t, \e,
// \xHH, \u0085, \\), so that a name or path cannot move the cursor, change
// colours or pass for another line. JSON output escapes on its own.
std::string Printable(std::string_view utf8, Backslash backslash = Backslash::Escape);

// The length of the well-formed UTF-8 sequence at the start of a non-empty
// text, or 0 when it does not start with one.
std::size_t Utf8SequenceLength(std::string_view text);

// A word as messages quote it: 'word', with Printable's escapes.
std::string Quoted(std::string_view text);

// The order of the tool's sorted name lists (macro names, profile names):
// without regard to the case of Latin letters, then by UTF-16 code units, so
// that texts that differ only in case still have a fixed order. The macro
// table keeps its records in this order, the same as its name list.
bool SortsBefore(std::u16string_view a, std::u16string_view b);

} // namespace varkel
