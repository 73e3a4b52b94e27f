#pragma once

#include "config/KeyAssignment.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace varkel {

// Whether a chosen path can be stored in a record's actionPath: at most 255
// UTF-16 units and no NUL inside (the record ends the path at the first NUL,
// so such a path would be read back as a different, shorter one). The choosers
// refuse anything else with a message; the apply step refuses it as well.
[[nodiscard]] bool ActionPathFits(std::u16string_view path);

// A stored path split at its last '/': the folder before it and the name after
// it. Without a '/' the folder is the whole path and the name is empty.
struct ActionPathParts {
    std::u16string folder;
    std::u16string fileName;
    bool operator==(const ActionPathParts&) const = default;
};
ActionPathParts SplitActionPath(std::u16string_view path);

// The desktop operations a PC action needs. Neither reports failure: a file
// that cannot be opened or a program that cannot be started is ignored.
class Shell {
public:
    virtual ~Shell() = default;
    // Opens a file or a folder with the desktop's default application.
    virtual void Open(std::u16string_view path) = 0;
    // Starts a program directly, without arguments and never through a
    // command interpreter, in the given working folder. Does not wait.
    virtual void Start(std::u16string_view program, std::u16string_view workingFolder) = 0;
};

// Runs the PC action of the key the keyboard reported: the first record with
// a PC-action category whose defaultKey is the identifier. A program is
// started in its own folder; sounds, files and folders are opened. A path
// that names no file (empty name after the last '/') or is not absolute opens
// nothing. Returns at once and reports nothing.
void RunPcAction(uint8_t identifier, const KeyAssignmentTable& records, Shell& shell);

} // namespace varkel
