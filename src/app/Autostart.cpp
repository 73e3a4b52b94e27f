/*
 * Manages the XDG autostart entry that starts the program at login. AutostartEntryPath picks the
 * entry's path from XDG_CONFIG_HOME or HOME. AutostartEntry builds the entry's text, with the
 * program's path quoted by ExecArgument. SetAutostart either writes that text through ReplaceFile
 * or deletes the file. AutostartEnabled reads an entry back and counts it as off when it is
 * missing or hidden.
 */
#include "app/Autostart.h"

#include "config/FileIo.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <span>
#include <system_error>

namespace varkel {

namespace {

std::string Env(const char* name)
{
    const char* value = std::getenv(name);
    return value ? value : "";
}

// A path as one quoted argument of an Exec line: the desktop entry rules
// escape " ` $ \ inside quotes, then the value's own escaping doubles every
// backslash, and % is written %%.
std::optional<std::string> ExecArgument(const std::string& path)
{
    // For example, /a$b%c becomes "/a\\$b%%c", and a single backslash becomes four.
    std::string quoted = "\"";
    for (const char c : path) {
        // A line break cannot be written in a one-line Exec value, so the whole entry is refused.
        if (c == '\n' || c == '\r')
            return std::nullopt;
        if (c == '"' || c == '`' || c == '$')
            quoted += "\\\\";
        if (c == '\\')
            quoted += "\\\\\\";
        quoted += c == '%' ? std::string("%%") : std::string(1, c);
    }
    return quoted + "\"";
}

} // namespace

std::string AutostartEntryPath(const std::string& xdgConfigHome, const std::string& home)
{
    // The base directory rules ignore a relative XDG_CONFIG_HOME.
    std::string config = xdgConfigHome;
    // An empty HOME as well falls back to /tmp, which gives /tmp/.config.
    if (config.empty() || config.front() != '/')
        config = (home.empty() ? std::string("/tmp") : home) + "/.config";
    // The string is never empty at this point, so "/x/" becomes /x/autostart/varkel.desktop with
    // no doubled slash.
    if (config.back() == '/')
        config.pop_back();
    return config + "/autostart/varkel.desktop";
}

std::string AutostartEntryPath() { return AutostartEntryPath(Env("XDG_CONFIG_HOME"), Env("HOME")); }

std::optional<std::string> AutostartEntry(const std::string& program)
{
    const auto exec = ExecArgument(program);
    if (!exec)
        return std::nullopt;
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=Varkel\n"
           "Comment=QD627 keyboard settings in the notification area\n"
           "Exec=" + *exec + "\n"
           "Icon=varkel\n"
           "Terminal=false\n"
           "X-GNOME-Autostart-enabled=true\n";
}

bool AutostartEnabled(const std::string& entryPath)
{
    std::ifstream entry(entryPath);
    // A missing or unreadable entry counts as off.
    if (!entry)
        return false;
    std::string line;
    while (std::getline(entry, line)) {
        // Lines are compared whole, so "Hidden = true" with spaces does not count as hidden.
        if (line == "Hidden=true" || line == "X-GNOME-Autostart-enabled=false")
            return false;
    }
    return true;
}

SaveResult SetAutostart(const std::string& entryPath, bool enabled, const std::string& program)
{
    std::error_code error;
    if (!enabled) {
        // Removing an entry that does not exist sets no error, so disabling twice still reports
        // Saved.
        std::filesystem::remove(entryPath, error);
        return error ? SaveResult::Refused(SystemCause(error.value())) : SaveResult::Saved();
    }
    const auto text = AutostartEntry(program);
    if (!text)
        return SaveResult::Refused("the program's path holds a line break", {});
    std::filesystem::create_directories(std::filesystem::path(entryPath).parent_path(), error);
    if (error)
        return SaveResult::Refused(SystemCause(error.value()));
    const auto* bytes = reinterpret_cast<const uint8_t*>(text->data());
    return ReplaceFile(entryPath, std::span<const uint8_t>(bytes, text->size()));
}

} // namespace varkel
