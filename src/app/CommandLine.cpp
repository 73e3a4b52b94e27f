#include "app/CommandLine.h"

namespace varkel {

namespace {

ParsedCommandLine Error(std::string message)
{
    ParsedCommandLine parsed;
    parsed.action = ParsedCommandLine::Action::Error;
    parsed.error = std::move(message);
    return parsed;
}

} // namespace

ParsedCommandLine ParseCommandLine(std::span<const std::string> arguments, std::string_view wireLogFromEnvironment)
{
    ParsedCommandLine parsed;
    bool wireLogGiven = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        const auto equals = argument.find('=');
        const std::string name = argument.substr(0, equals);
        std::optional<std::string> inlineValue;
        if (equals != std::string::npos)
            inlineValue = argument.substr(equals + 1);

        // The value of an option that needs one: after '=' or the next argument.
        const auto value = [&]() -> std::optional<std::string> {
            if (inlineValue)
                return inlineValue;
            if (i + 1 < arguments.size())
                return arguments[++i];
            return std::nullopt;
        };

        if (name == "--help" || name == "-h") {
            parsed.action = ParsedCommandLine::Action::Help;
            return parsed;
        }
        if (name == "--version") {
            parsed.action = ParsedCommandLine::Action::Version;
            return parsed;
        }
        if (name == "--simulate") {
            parsed.options.simulate = true;
            if (inlineValue) {
                if (inlineValue->empty())
                    return Error("--simulate=FILE needs a file name");
                parsed.options.simulateFile = *inlineValue;
            }
        } else if (name == "--sim-firmware") {
            const auto text = value();
            if (!text)
                return Error("--sim-firmware needs a version such as 1.3");
            parsed.options.simFirmware = ParseFirmwareVersion(*text);
            if (!parsed.options.simFirmware)
                return Error("--sim-firmware: \"" + *text + "\" is not MAJOR.MINOR with numbers 0..255");
        } else if (name == "--wire-log") {
            const auto file = value();
            if (!file || file->empty())
                return Error("--wire-log needs a file name");
            parsed.options.wireLog = *file;
            wireLogGiven = true;
        } else {
            return Error("unknown argument \"" + argument + "\"");
        }
    }
    if (parsed.options.simFirmware && !parsed.options.simulate)
        return Error("--sim-firmware is for the simulated keyboard: give --simulate as well");
    if (!wireLogGiven)
        parsed.options.wireLog = std::string(wireLogFromEnvironment);
    return parsed;
}

std::string CommandLineHelp()
{
    return "Usage: varkel [--simulate[=FILE]] [--sim-firmware M.N] [--wire-log FILE]\n"
           "\n"
           "Varkel configures the QD627 gaming keyboard. It lives in the notification area\n"
           "and shows its window while the keyboard is connected.\n"
           "\n"
           "Options:\n"
           "  --simulate[=FILE]   Use the simulated keyboard instead of a real one; it is\n"
           "                      plugged in at start. With FILE its memory persists there\n"
           "                      (7480 bytes, created with the factory settings if missing).\n"
           "  --sim-firmware M.N  The simulated keyboard's firmware version (default 1.0).\n"
           "  --wire-log FILE     Append every transfer with the keyboard to FILE.\n"
           "  --help              Show this text.\n"
           "  --version           Show the version.\n"
           "\n"
           "Environment:\n"
           "  VARKEL_STATE_DIR    Folder of keymap.bin, MacroDefine.bin and Configure/.\n"
           "  VARKEL_WIRE_LOG     Like --wire-log.\n";
}

} // namespace varkel
