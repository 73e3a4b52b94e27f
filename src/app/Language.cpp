/*
 * Maps the --lang words to a Language and picks the window's language from them or from the locale
 * name.
 */
#include "app/Language.h"

namespace varkel {

std::optional<Language> ParseLanguage(std::string_view word)
{
    if (word == "zh")
        return Language::Chinese;
    if (word == "en")
        return Language::English;
    return std::nullopt;
}

Language ChooseLanguage(std::optional<Language> asked, std::string_view localeName)
{
    if (asked)
        return *asked;
    // substr clamps short names: "C" stays "C" and gives English.
    return localeName.substr(0, 2) == "zh" ? Language::Chinese : Language::English;
}

} // namespace varkel
