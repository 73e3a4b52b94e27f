#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace varkel {

// The tool's texts are UTF-16; a terminal and JSON speak UTF-8. A lone
// surrogate (a damaged record) becomes U+FFFD.
std::string Utf8FromUtf16(std::u16string_view text);

// None when the bytes are not valid UTF-8 (overlong forms, surrogates and
// code points past U+10FFFF included), so a mistyped argument is refused
// instead of being stored half-converted.
std::optional<std::u16string> Utf16FromUtf8(std::string_view text);

} // namespace varkel
