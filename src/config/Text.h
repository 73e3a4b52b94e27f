#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace varkel {

// A whole text as a number in the given base: no sign other than '-', no
// spaces, nothing after the digits; none when it is not one or does not fit.
std::optional<int> ParseNumber(std::string_view text, int base = 10);

// Equal when only the case of ASCII letters differs.
bool SameIgnoringAsciiCase(std::string_view a, std::string_view b);

// A word as messages quote it: 'word'.
std::string Quoted(std::string_view text);

} // namespace varkel
