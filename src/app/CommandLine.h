#pragma once

#include "app/Language.h"
#include "session/KeyboardSetup.h"

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace varkel {

// How the GUI was asked to start: the keyboard (the simulated one is plugged
// in at start) and the window's language.
struct StartOptions : DeviceOptions {
    // --lang zh|en; none: the locale decides.
    std::optional<Language> language;
};

struct ParsedCommandLine {
    enum class Action { Run, Help, Version, Error };
    Action action = Action::Run;
    StartOptions options;
    std::string error; // for Action::Error
};

// Parses the arguments after the program name; the device options as
// DeviceOptionParser takes them. Options take their value as "--name=value"
// or as the next argument. wireLogFromEnvironment is VARKEL_WIRE_LOG (empty
// when unset); --wire-log wins over it.
ParsedCommandLine ParseCommandLine(std::span<const std::string> arguments, std::string_view wireLogFromEnvironment);

// The text of --help (also the source of the manual page).
std::string CommandLineHelp();

} // namespace varkel
