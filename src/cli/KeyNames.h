#pragma once

// Key names live beside the configuration's description, which names keys
// the same way; the command line reads them from there.
#include "session/KeyNames.h"
