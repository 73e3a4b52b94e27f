/*
 * Orders two UTF-16 names with the capitals A–Z folded to lower case, breaking ties by length and
 * then by raw code units, so texts that differ only in case still get a fixed order.
 */
#include "config/TextOrder.h"

#include <algorithm>

namespace varkel {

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
    return a < b;
}

} // namespace varkel
