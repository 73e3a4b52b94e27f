// The protocol's generated tables, compiled as C++: the header first, so that
// the tables' names keep the C linkage and the external linkage it declares.
#include "platform/keyboard-shortcuts-inhibit-unstable-v1-client-protocol.h"

#include "platform/keyboard-shortcuts-inhibit-unstable-v1-protocol.c"
