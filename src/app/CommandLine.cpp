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
        } else if (name == "--lang") {
            const auto word = value();
            parsed.options.language = word ? ParseLanguage(*word) : std::nullopt;
            if (!parsed.options.language)
                return Error("--lang takes zh (Chinese) or en (English)");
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
    return "Usage: varkel [OPTION]...\n"
           "Configure the QD627 gaming keyboard: key assignments, macros, lighting and\n"
           "profiles. Varkel lives in the notification area and shows its window while\n"
           "the keyboard is connected.\n"
           "\n"
           "Options:\n"
           "      --lang=LANG         the language of the window: zh (Chinese) or en\n"
           "                            (English); by default Chinese for a Chinese\n"
           "                            locale and English for any other\n"
           "      --simulate[=FILE]   use the simulated keyboard instead of a real one,\n"
           "                            plugged in at start; with FILE its memory persists\n"
           "                            there (7480 bytes, created with the factory\n"
           "                            settings if missing; any other file, and one of\n"
           "                            the state files, is refused)\n"
           "      --sim-firmware=M.N  the simulated keyboard's firmware version\n"
           "                            (default 1.0)\n"
           "      --wire-log=FILE     append every transfer with the keyboard to FILE\n"
           "  -h, --help              display this help and exit\n"
           "      --version           output version information and exit\n"
           "\n"
           "Environment:\n"
           "  VARKEL_STATE_DIR        folder of keymap.bin, MacroDefine.bin and Configure/\n"
           "  VARKEL_WIRE_LOG         like --wire-log\n"
           "\n"
           "Exit status:\n"
           "  0  if OK (also when another Varkel is already running),\n"
           "  2  if the command line is wrong, or the simulated keyboard's file it\n"
           "     names cannot be used.\n"
           "\n"
           "Full documentation: man varkel, and varkelctl(1) for the command line.\n";
}

} // namespace varkel
