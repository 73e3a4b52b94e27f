// The protocol's generated tables, compiled as C++: the header first, so that
// the tables' names keep the C linkage and the external linkage it declares.
#include "desktop/wlr-foreign-toplevel-management-unstable-v1-client-protocol.h"

#include "desktop/wlr-foreign-toplevel-management-unstable-v1-protocol.c"
