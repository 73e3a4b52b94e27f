#pragma once

#include "macro/MacroEvents.h"

#include <string>
#include <string_view>
#include <vector>

namespace varkel::cli {

// The events of `macro set`, written as the rows of the macro manager's event
// list and of `varkelctl macros`: "A dn", "A up", "120 ms", "MsLB dn". A row
// may be one argument ("A  dn") or two ("A" "dn"); a delay row ("120 ms" or
// "120ms") belongs to the event after it. Keys are named as the key-name
// table names them (without the trailing blank, not case-sensitive), or as
// vk:N. The first event carries no delay; delays are 2..60000 ms.
struct MacroEventsParse {
    EventArrays arrays;
    std::size_t eventCount = 0;
    std::string error; // names the word that is wrong; empty on success

    explicit operator bool() const { return error.empty(); }
};
MacroEventsParse ParseMacroEvents(const std::vector<std::string_view>& words);

} // namespace varkel::cli
