/*
 * Checks and splits the paths stored for PC actions, and runs the action of the record whose
 * identifier the keyboard reported, through a Shell.
 */
#include "keyassign/PcAction.h"

#include "keyassign/KeyEditResult.h"

#include <algorithm>

namespace varkel {

bool ActionPathFits(std::u16string_view path)
{
    return path.size() <= KeyAssignment::kPathCharacters && path.find(u'\0') == std::u16string_view::npos;
}

ActionPathParts SplitActionPath(std::u16string_view path)
{
    // Splits at the last slash: "/usr/bin/app" gives folder "/usr/bin" and name "app"; "/app"
    // gives an empty folder, which Start replaces with "/"; a path without a slash becomes all
    // folder and no name.
    const auto slash = path.rfind(u'/');
    if (slash == std::u16string_view::npos)
        return {std::u16string(path), {}};
    return {std::u16string(path.substr(0, slash)), std::u16string(path.substr(slash + 1))};
}

void RunPcAction(uint8_t identifier, const KeyAssignmentTable& records, Shell& shell)
{
    // Takes the first PC-action record with this identifier; when none matches, nothing runs.
    auto record = std::ranges::find_if(records, [&](const KeyAssignment& r) {
        return IsPcAction(r.category()) && r.defaultKey() == identifier;
    });
    if (record == records.end())
        return;

    const std::u16string path = record->actionPath();
    const ActionPathParts parts = SplitActionPath(path);
    // Nothing to open without a name, and a relative path would depend on
    // whatever folder the tool happens to run in.
    if (parts.fileName.empty() || path.front() != u'/')
        return;

    if (static_cast<KeyCategory>(record->category()) == KeyCategory::StartProgram)
        shell.Start(path, parts.folder.empty() ? std::u16string_view(u"/") : std::u16string_view(parts.folder));
    else
        shell.Open(path);
}

} // namespace varkel
