#pragma once

#include <optional>
#include <string_view>

namespace varkel {

// The language of the windows and of the pictures. Chinese is the tool's own;
// English is a translation on top of it.
enum class Language { Chinese, English };

// "zh" or "en", as --lang takes them.
std::optional<Language> ParseLanguage(std::string_view word);

// --lang when given; otherwise Chinese for a Chinese locale (its name starts
// with "zh", e.g. zh_CN, zh_TW) and English for any other, "C" included.
Language ChooseLanguage(std::optional<Language> asked, std::string_view localeName);

} // namespace varkel
