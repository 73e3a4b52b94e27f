#pragma once

#include "config/FileIo.h"

#include <optional>
#include <string>

namespace varkel {

// Starting Varkel at login, through the user's XDG autostart entry
// $XDG_CONFIG_HOME/autostart/varkel.desktop (~/.config/autostart/varkel.desktop).
// The tray menu's "开机启动" shows and toggles it.

std::string AutostartEntryPath(const std::string& xdgConfigHome, const std::string& home);
std::string AutostartEntryPath(); // from the environment

// The entry's text, or none when the program's path cannot be written in an
// Exec line (a line break in it).
std::optional<std::string> AutostartEntry(const std::string& program);

// The entry exists and is not hidden.
bool AutostartEnabled(const std::string& entryPath);

// Writes the entry that starts program (atomically, creating the folder), or
// removes it. Refused, with the old state left, when that failed: with the
// file's cause, or none when the program's path cannot be written in an entry.
[[nodiscard]] SaveResult SetAutostart(const std::string& entryPath, bool enabled, const std::string& program);

} // namespace varkel
