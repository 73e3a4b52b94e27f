#pragma once

#include <string_view>

namespace varkel {

// The order of the tool's sorted name lists (macro names, profile names):
// without regard to the case of Latin letters, then by UTF-16 code units, so
// that texts that differ only in case still have a fixed order. The macro
// table keeps its records in this order, the same as its name list.
bool SortsBefore(std::u16string_view a, std::u16string_view b);

} // namespace varkel
