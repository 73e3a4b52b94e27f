#pragma once

#include "app/Language.h"
#include "device/FirmwareVersion.h"

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace varkel {

// How the GUI was asked to start.
struct StartOptions {
    // --simulate[=FILE]: the simulated keyboard instead of the real one,
    // plugged in at start; its memory persists in simulateFile when given.
    bool simulate = false;
    std::string simulateFile;
    // --sim-firmware M.N: the simulated keyboard's firmware version.
    std::optional<FirmwareVersion> simFirmware;
    // --wire-log FILE, else VARKEL_WIRE_LOG: where every transfer is logged.
    std::string wireLog;
    // --lang zh|en; none: the locale decides.
    std::optional<Language> language;
};

struct ParsedCommandLine {
    enum class Action { Run, Help, Version, Error };
    Action action = Action::Run;
    StartOptions options;
    std::string error; // for Action::Error
};

// Parses the arguments after the program name. Options take their value as
// "--name=value" or as the next argument, except --simulate, whose file is
// given with '=' only. wireLogFromEnvironment is VARKEL_WIRE_LOG (empty when
// unset); --wire-log wins over it.
ParsedCommandLine ParseCommandLine(std::span<const std::string> arguments, std::string_view wireLogFromEnvironment);

// The text of --help (also the source of the manual page).
std::string CommandLineHelp();

} // namespace varkel
