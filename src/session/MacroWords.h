#pragma once

#include "macro/MacroEvents.h"

#include <string>
#include <string_view>
#include <vector>

namespace varkel {

// The rows `varkelctl macros` and the bus service list for a macro's
// events: the macro manager's event list ("A  dn", "Volume UP  up", "120 ms"),
// except that a key whose name does not say which key it is (a name two keys
// share, such as "Enter", or none) is written vk:N ("vk:108 dn").
// ParseMacroEvents reads every row back to the same bytes.
std::vector<std::string> MacroEventRows(const EventArrays& arrays);

// The events of `macro set`, written as the rows of the macro manager's event
// list and of `varkelctl macros`: "A dn", "A up", "120 ms", "MsLB dn". A row
// may be one argument ("A  dn") or several ("A" "dn"); a delay row ("120 ms"
// or "120ms") belongs to the event after it. Keys are named as the key-name
// table names them (without the trailing blank, not case-sensitive, names of
// several words such as "Volume UP" included), or as vk:N. The first event
// carries no delay; delays are 2..60000 ms.
struct MacroEventsParse {
    EventArrays arrays;
    std::size_t eventCount = 0;
    std::string error; // names the word that is wrong; empty on success

    explicit operator bool() const { return error.empty(); }
};
MacroEventsParse ParseMacroEvents(const std::vector<std::string_view>& words);

} // namespace varkel
