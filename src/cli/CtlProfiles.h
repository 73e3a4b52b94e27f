#pragma once

#include "cli/CtlCommand.h"
#include "config/ProfileFolder.h"
#include "session/ProfileCheck.h"

#include <string>
#include <vector>

namespace varkel::cli {

// What a profile command that needs no keyboard printed and how it ended.
struct ProfileCommandOutcome {
    ExitStatus status = ExitStatus::Done;
    std::string out;   // the report on standard output
    std::string error; // the message on standard error, without the program's name
};

// profile list, copy, rename and delete: they work on the folder alone.
ProfileCommandOutcome RunProfileFolderCommand(const Invocation& invocation, const ProfileFolder& folder);

// `profile list --json`: the folder and every listed profile with its file.
std::string ProfileListJson(const ProfileFolder& folder);

// The PC actions of a profile, one per line: "key Esc (#0): start program /usr/bin/xterm".
std::string PcActionLines(const std::vector<PcActionItem>& actions);

} // namespace varkel::cli
