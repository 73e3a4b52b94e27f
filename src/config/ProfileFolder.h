#pragma once

#include "config/DeviceConfig.h"
#include "config/FileCause.h"
#include "config/KeyAssignment.h"
#include "config/ProfileNames.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <string_view>
#include <vector>

namespace varkel {

// One listed profile: its row text and its file.
struct ProfileEntry {
    std::string name;
    std::string path;
    bool operator==(const ProfileEntry&) const = default;
};

enum class ProfileFailure : uint8_t {
    None,
    BadName,       // detail: the name's problem
    TooMany,       // six profiles are listed already
    LastOne,       // the last profile is kept
    NoSuchProfile, // the name is not listed
    SameName,      // a rename onto a listed profile (or onto itself)
    FileExists,    // a file of that name exists though it is not listed
    OwnFile,       // the name leads to one of the tool's own files (detail: which)
    FolderMissing, // detail: the operating system's reason
    WriteFailed,   // detail: the operating system's reason
    ReadFailed,    // detail: the operating system's reason
    CopyFailed,    // detail: the operating system's reason
    DeleteFailed,  // detail: the operating system's reason
};

struct ProfileFolderResult {
    ProfileFolderResult() = default;
    ProfileFolderResult(ProfileFailure failure, std::string name, std::string detail, FileCause cause = {})
        : failure(failure), name(std::move(name)), detail(std::move(detail)), cause(std::move(cause))
    {
    }

    ProfileFailure failure = ProfileFailure::None;
    std::string name;   // the profile made, changed or named
    std::string detail; // what went wrong, in words
    FileCause cause;    // the file's cause, where there is one, for a window to say in its language

    explicit operator bool() const { return failure == ProfileFailure::None; }
};

// A message for a failed result: what was attempted, the name, the cause.
std::string DescribeProfileFailure(const ProfileFolderResult& result);

// The profile folder, Configure in the state folder. Every operation lists the
// folder afresh, acts on listed profiles only, and writes nothing but
// "<folder>/<checked name>.bin": no name can lead outside the folder.
//
// The tool's own files (keymap.bin, MacroDefine.bin, VER.bin, the simulated
// keyboard's file, the wire log) are never profiles, however they come to be
// seen here: through a link in the folder, or a folder that is itself a link
// to the state folder. They are told apart by identity (device and inode),
// not by name, and are neither listed nor written, renamed or deleted.
class ProfileFolder {
public:
    // folder without trailing '/'.
    explicit ProfileFolder(std::string folder, std::vector<std::string> ownFiles = {});

    const std::string& folder() const { return m_folder; }
    const std::vector<std::string>& ownFiles() const { return m_ownFiles; }
    std::string PathOf(std::string_view name) const;

    // Whether a file lies directly in this folder (links in either path
    // resolved) and is none of the tool's own: its profiles were made here,
    // anything else came from outside.
    bool Holds(const std::string& path) const;
    // Whether path is one of the tool's own files (or would be, once created).
    bool IsOwnFile(const std::string& path) const;

    // Creates the folder (and its parents) when missing.
    [[nodiscard]] ProfileFolderResult EnsureExists() const;

    // The first six profile files by name (*.bin regular files that are none
    // of the tool's own), each with its row text; empty when the folder is
    // missing.
    std::vector<ProfileEntry> List() const;
    // The listed profile of that name, if any.
    std::optional<ProfileEntry> Find(std::string_view name) const;

    // A new profile holding the given configuration and records, under the
    // next free Profile_N name or the one asked for.
    [[nodiscard]] ProfileFolderResult New(const DeviceConfig& config, const KeyAssignmentTable& records,
                                    std::string_view wantedName = {}) const;
    // A copy of a listed profile under "复制 NAME" (first 204,340 bytes; a
    // short source is completed with zeros). With six profiles: TooMany.
    [[nodiscard]] ProfileFolderResult Copy(std::string_view source) const;
    // Replaces a listed profile with the configuration and records; a name
    // not listed yet becomes a new profile (within the six).
    [[nodiscard]] ProfileFolderResult Store(std::string_view name, const DeviceConfig& config,
                                      const KeyAssignmentTable& records) const;
    // Deletes a listed profile, keeping the last one. A delete that finds no
    // file is tried again while retriesUsed (kept by the caller for the whole
    // run, never reset) has not passed ten.
    [[nodiscard]] ProfileFolderResult Remove(std::string_view name, int& retriesUsed) const;
    // Gives a listed profile the file ProfileFileName(newText): copied, then
    // the old file deleted. A name that is listed already, the profile's own
    // included, gives SameName and touches nothing.
    [[nodiscard]] ProfileFolderResult Rename(std::string_view oldName, std::string_view newText) const;

    static constexpr int kMostDeleteRetries = 10;

private:
    bool NameTakenByRowOrFile(const std::vector<ProfileEntry>& rows, const std::string& name) const;
    ProfileFolderResult Write(const std::string& path, const std::string& name, const DeviceConfig& config,
                              const KeyAssignmentTable& records) const;
    ProfileFolderResult OwnFileFailure(const std::string& path, const std::string& name) const;

    std::string m_folder;
    std::vector<std::string> m_ownFiles;
};

} // namespace varkel
