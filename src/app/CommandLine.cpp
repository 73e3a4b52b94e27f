/*
 * Turns the program's arguments into a ParsedCommandLine, which holds an action (run, help,
 * version or error) and the start options. Each argument is split at its first '=' to get its
 * name. Help and version end the scan at once. The device options go to a DeviceOptionParser that
 * fills the same options, and only --lang is handled here. After the last argument the parser's
 * Finish settles what depends on the whole line and the environment. CommandLineHelp gives the
 * matching usage text.
 */
#include "app/CommandLine.h"

namespace varkel {

namespace {

// Builds the result for a refused line: only action and error are set, so the options filled so
// far are dropped.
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
    // Given parsed.options, which it fills with the device options it takes.
    DeviceOptionParser device(parsed.options);
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        const auto equals = argument.find('=');
        // For "--lang=en" the name is "--lang"; without '=' find gives npos and substr keeps the
        // whole argument.
        const std::string name = argument.substr(0, equals);

        // Help and version win over everything after them: "--help --bogus" gives the help. An
        // error in an earlier argument still returns first: "--bogus --help" is refused.
        if (name == "--help" || name == "-h") {
            parsed.action = ParsedCommandLine::Action::Help;
            return parsed;
        }
        if (name == "--version") {
            parsed.action = ParsedCommandLine::Action::Version;
            return parsed;
        }
        // Device options are checked before --lang, so a name the parser claims never reaches the
        // checks below; Refused carries the parser's own message.
        switch (device.Take(arguments, i)) {
        case DeviceOptionParser::Step::Taken: continue;
        case DeviceOptionParser::Step::Refused: return Error(device.error());
        case DeviceOptionParser::Step::NotDeviceOption: break;
        }
        if (name == "--lang") {
            // The value is the text after '=' or else the following argument, which is then
            // skipped. "--lang" as the last argument has no value and is refused, as are "--lang="
            // and any word ParseLanguage does not know.
            std::optional<std::string> word;
            if (equals != std::string::npos)
                word = argument.substr(equals + 1);
            else if (i + 1 < arguments.size())
                word = arguments[++i];
            parsed.options.language = word ? ParseLanguage(*word) : std::nullopt;
            if (!parsed.options.language)
                return Error("--lang takes zh (Chinese) or en (English)");
        } else {
            return Error("unknown argument \"" + argument + "\"");
        }
    }
    // Runs once after every argument and gets VARKEL_WIRE_LOG, so a --wire-log anywhere on the
    // line can win over the environment.
    if (!device.Finish(wireLogFromEnvironment))
        return Error(device.error());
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
