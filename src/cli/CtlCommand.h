#pragma once

#include "cli/CtlFollow.h"
#include "keyassign/KeyEditResult.h"
#include "macro/MacroEvents.h"
#include "session/KeyboardSetup.h"
#include "session/PanelFields.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace varkel {
class DeviceConfig;
}

namespace varkel::cli {

// varkelctl's exit statuses.
enum class ExitStatus : int {
    Done = 0,
    NoKeyboard = 1,      // not found, or present but not accessible
    Usage = 2,           // a wrong word or value, or a file named on the command line that cannot be used
    KeyboardStopped = 3, // the keyboard stopped answering during a transfer
    WindowRunning = 4,   // the Varkel window (or another varkelctl) holds the instance lock
    NotRunning = 5,      // follow: no running Varkel answers on the session bus
};

// One `set`: the field of the panel's table and the code it stores.
struct PanelChange {
    PanelField field = PanelField::Effect;
    uint8_t value = 0;
};

// What `key ... disable|enable` do to the enable bit; every other kind keeps
// it as it is, as the key assignment window keeps its "禁用按键" box.
enum class KeyEnable : uint8_t { Keep, Enable, Disable };

struct KeyChange {
    KeyEditResult result; // keyEnabled is decided at run time when enable is Keep
    KeyEnable enable = KeyEnable::Keep;
    std::string keyText;  // the position as typed, for messages
    std::string summary;  // the change in words, e.g. "single B"
};

// One `macro` command; names are checked against the table when it runs.
enum class MacroAction : uint8_t { New, Delete, Rename, Set, Loop, Delays };

struct MacroCommand {
    MacroAction action = MacroAction::New;
    std::u16string name;     // empty for `macro new` without a name: the name 新建 would give
    std::u16string newName;  // rename
    EventArrays events;      // set
    uint16_t loopCount = 1;  // loop: 1..999
    bool recordDelays = false; // delays on|off
};

enum class CommandKind : uint8_t {
    Help,
    Version,
    Status,
    Dump,
    Macros,
    Set,
    Key,
    Reset,
    ProfileList,
    ProfileNew,
    ProfileSave,
    ProfileLoad,
    ProfileCopy,
    ProfileRename,
    ProfileDelete,
    Macro,
    Follow, // answered by the running tool only
};

// The keyboard's options, as the window takes them, and varkelctl's own.
struct Options : DeviceOptions {
    bool json = false;
    bool allowActions = false; // profile load: keep the PC actions of a file from outside the profile folder
};

struct Invocation {
    Options options;
    CommandKind command = CommandKind::Help;
    PanelChange panel;
    KeyChange key;
    MacroCommand macro;
    FollowCommand follow;
    // profile commands: a profile of the profile folder by name, or (save and
    // load) a file by path: a word that contains '/' or ends in ".bin".
    std::string file;        // the path, when a file was named
    std::string profileName; // the profile, when a name was given (empty for `profile new` without one)
    std::string newName;     // profile rename: the new name
    std::string words; // the command's words as typed, for messages
};

struct ParseResult {
    Invocation invocation;
    std::string error; // a usage error: names the wrong word and what is allowed

    explicit operator bool() const { return error.empty(); }
};

// Parses the arguments after the program name. Everything a command needs is
// checked here (ranges, key names, key counts, catalogue names, macro numbers,
// path length); only what depends on the files and the keyboard (whether a
// macro exists, the profile file) is checked when the command runs. The
// device options are DeviceOptionParser's; wireLogFromEnvironment is
// VARKEL_WIRE_LOG (empty when unset), which --wire-log overrides.
// A PC action's path is made absolute from `baseFolder` (the caller's
// folder, when the running tool parses for a client); empty: the current folder.
ParseResult ParseCommandLine(std::span<const std::string> args, std::string_view wireLogFromEnvironment = {},
                             const std::string& baseFolder = {});

std::string HelpText();

// The commands that send to the keyboard and then save keymap.bin.
constexpr bool ChangesKeyboard(CommandKind command)
{
    return command == CommandKind::Set || command == CommandKind::Key || command == CommandKind::Reset
        || command == CommandKind::ProfileLoad || command == CommandKind::Macro;
}

// The commands that only read: they create no file and no folder.
constexpr bool OnlyReads(CommandKind command)
{
    return command == CommandKind::Help || command == CommandKind::Version || command == CommandKind::Status ||
           command == CommandKind::Follow ||
           command == CommandKind::Dump || command == CommandKind::Macros || command == CommandKind::ProfileList;
}

// The profile commands that work on the profile folder alone.
constexpr bool WorksOnProfileFolder(CommandKind command)
{
    return command == CommandKind::ProfileList || command == CommandKind::ProfileCopy ||
           command == CommandKind::ProfileRename || command == CommandKind::ProfileDelete;
}

// Whether a word of a profile command names a file rather than a profile.
constexpr bool IsProfileFileWord(std::string_view word)
{
    return word.find('/') != std::string_view::npos || word.ends_with(".bin");
}

} // namespace varkel::cli
