/*
 * Runs the profile commands that need only the profile folder, and formats profile lists and PC
 * actions. Each folder command returns an outcome: on success, a report for standard output with
 * Done; on failure, an empty report and a printable message with Usage. Names and paths go through
 * Printable in text and through JsonSafe in JSON, so file names put into the folder by hand still
 * print.
 */
#include "cli/CtlProfiles.h"

#include "cli/Json.h"
#include "config/Utf.h"
#include "config/KeyLayout.h"
#include "config/SettingsFiles.h"
#include "config/Text.h"
#include "session/KeyNames.h"

namespace varkel::cli {

namespace {

// Every folder failure ends with the Usage exit status. Its description is made printable before
// it reaches standard error.
ProfileCommandOutcome Failed(const ProfileFolderResult& result)
{
    return {ExitStatus::Usage, "", Printable(DescribeProfileFailure(result))};
}

ProfileCommandOutcome Done(std::string report) { return {ExitStatus::Done, std::move(report), ""}; }

// A file name as JSON can carry it: as it is when it is UTF-8, otherwise with
// the stray bytes written as escapes (a file put into the folder by hand).
std::string JsonSafe(const std::string& text) { return Utf16FromUtf8(text) ? text : Printable(text); }

} // namespace

std::string ProfileListJson(const ProfileFolder& folder)
{
    JsonWriter json;
    json.BeginObject();
    json.Key("folder");
    json.String(JsonSafe(folder.folder()));
    json.Key("profiles");
    json.BeginArray();
    for (const auto& row : folder.List()) {
        json.BeginObject(JsonWriter::Layout::Line);
        json.Key("name");
        json.String(JsonSafe(row.name));
        json.Key("file");
        json.String(JsonSafe(row.path));
        json.EndObject();
    }
    json.EndArray();
    json.EndObject();
    return json.Finish();
}

// A record below kKeyPositions is named by the display name of its key's virtual key plus its
// number, e.g. "Esc (#0)". Higher records are shown only as "record #N". The path is converted
// from UTF-16 and made printable.
std::string PcActionLines(const std::vector<PcActionItem>& actions)
{
    std::string text;
    for (const auto& action : actions) {
        const std::string key = action.record < kKeyPositions
                                    ? KeyDisplayName(keyVirtualKey(action.record)) + " (#" + std::to_string(action.record) + ")"
                                    : "record #" + std::to_string(action.record);
        text += "  key " + key + ": " + std::string(PcActionWord(action.category)) + " " +
                Printable(Utf8FromUtf16(action.path)) + "\n";
    }
    return text;
}

ProfileCommandOutcome RunProfileFolderCommand(const Invocation& invocation, const ProfileFolder& folder)
{
    switch (invocation.command) {
    case CommandKind::ProfileList: {
        if (invocation.options.json)
            return Done(ProfileListJson(folder));
        std::string text;
        // The text list gives one name per line, without paths; only the JSON form carries each
        // file.
        for (const auto& row : folder.List())
            text += Printable(row.name) + "\n";
        return Done(text);
    }
    case CommandKind::ProfileCopy: {
        const auto result = folder.Copy(invocation.profileName);
        if (!result)
            return Failed(result);
        return Done("profile copy " + Printable(invocation.profileName) + ": made " + Printable(result.name) + "\n");
    }
    case CommandKind::ProfileRename: {
        const auto result = folder.Rename(invocation.profileName, invocation.newName);
        if (!result)
            return Failed(result);
        return Done("profile rename " + Printable(invocation.profileName) + ": now " + Printable(result.name) + " (" +
                    Printable(folder.PathOf(result.name)) + ")\n");
    }
    case CommandKind::ProfileDelete: {
        // varkelctl runs once: its retry budget starts afresh with each run.
        int retries = 0;
        const auto result = folder.Remove(invocation.profileName, retries);
        if (!result)
            return Failed(result);
        return Done("profile delete " + Printable(invocation.profileName) + ": deleted\n");
    }
    // Any other command kind ends with Usage and this message as the error.
    default: return {ExitStatus::Usage, "", "not a profile folder command"};
    }
}

} // namespace varkel::cli
