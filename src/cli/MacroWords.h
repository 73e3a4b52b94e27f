#pragma once

// Macro events in words live beside the configuration's description, which
// lists them the same way; the command line reads them from there.
#include "session/MacroWords.h"
