/*
 * Manages the profile files of one folder. Each public operation lists the folder afresh through
 * List and checks names and limits against that listing. It then writes through SaveProfileFile or
 * ReplaceFile, passing the tool's own files along so they are refused by identity. Failures come
 * back as ProfileFolderResult values holding a kind, the name, words and a FileCause, which
 * DescribeProfileFailure turns into a message. Names are checked by CheckProfileName or generated
 * by NewProfileName and CopyProfileName, with NameTakenByRowOrFile deciding what is taken.
 */
#include "config/ProfileFolder.h"

#include "config/FileIo.h"
#include "config/SettingsFiles.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace varkel {

namespace {

std::string Reason(int error) { return std::strerror(error); }

// A failure the system gave the reason for: in words, and as a cause.
ProfileFolderResult SystemFailure(ProfileFailure failure, std::string name, int error)
{
    return {failure, std::move(name), Reason(error), SystemCause(error)};
}

bool Exists(const std::string& path)
{
    // lstat does not follow links, so a symbolic link counts as existing even when it points
    // nowhere.
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

bool IsRegularFile(const std::string& path)
{
    struct stat info {};
    // stat follows links, so a link to a regular file counts as a regular file.
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool EndsWithExtension(std::string_view name)
{
    const std::string_view extension = kProfileExtension;
    // The name must be longer than the extension, so a file named only ".bin" is never a profile.
    return name.size() > extension.size() && name.ends_with(extension);
}

// A failure of a write into the folder: a missing folder is named as such.
// The cause is the errno of the step that failed (the clean-up after it
// succeeds and leaves errno alone).
ProfileFolderResult WriteFailure(const std::string& folder, const std::string& name, int error)
{
    if (error == ENOENT)
        return {ProfileFailure::FolderMissing, name, "the folder " + folder + " does not exist", SystemCause(error)};
    return SystemFailure(ProfileFailure::WriteFailed, name, error);
}

// The profile files of the folder by name: regular files whose name ends in
// ".bin" (the temporary files of a save never do).
std::vector<std::string> ProfileFileNames(const std::string& folder)
{
    std::vector<std::string> names;
    // A folder that cannot be opened gives no names, which is how List comes to be empty for a
    // missing folder.
    std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.c_str()), ::closedir);
    if (!dir)
        return names;
    while (const dirent* entry = ::readdir(dir.get())) {
        const std::string name = entry->d_name;
        if (!EndsWithExtension(name))
            continue;
        if (IsRegularFile(folder + "/" + name))
            names.push_back(name);
    }
    // Sorting makes which files List keeps independent of the order readdir returns them in.
    std::ranges::sort(names);
    return names;
}

// A renamed file is copied whole up to this size where no hard link can be made.
constexpr std::size_t kLargestCopy = std::size_t {16} << 20;

} // namespace

std::string DescribeProfileFailure(const ProfileFolderResult& result)
{
    // The name is quoted once here for every message that shows it.
    const std::string name = "'" + result.name + "'";
    switch (result.failure) {
    case ProfileFailure::None: return "";
    case ProfileFailure::BadName: return name + ": " + result.detail;
    case ProfileFailure::TooMany: return "at most " + std::to_string(kMostProfiles) + " profiles can be kept";
    case ProfileFailure::LastOne: return "the last profile is kept: at least one must remain";
    case ProfileFailure::NoSuchProfile: return "there is no profile " + name;
    case ProfileFailure::SameName: return "a profile " + name + " exists already";
    case ProfileFailure::FileExists: return "a file named " + name + " exists already in the profile folder";
    case ProfileFailure::OwnFile: return name + " would be " + result.detail + ", one of Varkel's own files, not a profile";
    case ProfileFailure::FolderMissing: return result.detail;
    case ProfileFailure::WriteFailed: return name + " cannot be written: " + result.detail;
    case ProfileFailure::ReadFailed: return name + " cannot be read: " + result.detail;
    case ProfileFailure::CopyFailed: return name + " cannot be copied: " + result.detail;
    case ProfileFailure::DeleteFailed: return name + " cannot be deleted: " + result.detail;
    }
    // Reached only by a value outside the enumeration.
    return "";
}

ProfileFolder::ProfileFolder(std::string folder, std::vector<std::string> ownFiles)
    : m_folder(std::move(folder)), m_ownFiles(std::move(ownFiles))
{
    // Trailing slashes are dropped so that PathOf and List can append "/name"; a lone "/" is kept.
    while (m_folder.size() > 1 && m_folder.ends_with('/'))
        m_folder.pop_back();
    // Empty entries are removed before any comparison uses the list.
    std::erase(m_ownFiles, std::string());
}

std::string ProfileFolder::PathOf(std::string_view name) const { return m_folder + "/" + std::string(name) + kProfileExtension; }

bool ProfileFolder::Holds(const std::string& path) const
{
    const auto slash = path.rfind('/');
    // The parent is "." for a bare name and "/" for a file directly under the root. Both it and
    // the folder are resolved by realpath, and a failure of either means the file is not held.
    const std::string parent = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    std::unique_ptr<char, decltype(&std::free)> resolvedParent(::realpath(parent.c_str(), nullptr), &std::free);
    std::unique_ptr<char, decltype(&std::free)> resolvedFolder(::realpath(m_folder.c_str(), nullptr), &std::free);
    return resolvedParent && resolvedFolder && std::strcmp(resolvedParent.get(), resolvedFolder.get()) == 0 &&
           !IsOwnFile(path);
}

bool ProfileFolder::IsOwnFile(const std::string& path) const
{
    return std::ranges::any_of(m_ownFiles, [&](const std::string& own) { return SameFile(path, own); });
}

ProfileFolderResult ProfileFolder::OwnFileFailure(const std::string& path, const std::string& name) const
{
    const auto own = std::ranges::find_if(m_ownFiles, [&](const std::string& file) { return SameFile(path, file); });
    // The detail names the own file that matched; when none matches, the path itself is named.
    const std::string& file = own == m_ownFiles.end() ? path : *own;
    return {ProfileFailure::OwnFile, name, file, {FileCauseKind::OwnFile, 0, file}};
}

ProfileFolderResult ProfileFolder::EnsureExists() const
{
    // Parents first, as mkdir -p does; an existing folder is fine.
    for (std::size_t at = 1; at <= m_folder.size(); ++at) {
        // Each prefix ending just before a '/', then the whole path, is made in turn: "/a/b" makes
        // "/a", then "/a/b". Because at starts at 1, a leading '/' alone is never passed to mkdir.
        if (at < m_folder.size() && m_folder[at] != '/')
            continue;
        const std::string part = m_folder.substr(0, at);
        if (::mkdir(part.c_str(), 0777) != 0 && errno != EEXIST)
            return {ProfileFailure::FolderMissing, "", "the folder " + m_folder + " cannot be created: " + Reason(errno),
                    SystemCause(errno)};
    }
    struct stat info {};
    // mkdir also gives EEXIST for a plain file of that name, so this check decides whether a
    // folder really stands there.
    if (::stat(m_folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
        return {ProfileFailure::FolderMissing, "", m_folder + " is not a folder"};
    return {};
}

std::vector<ProfileEntry> ProfileFolder::List() const
{
    std::vector<ProfileEntry> rows;
    for (const auto& file : ProfileFileNames(m_folder)) {
        // The limit is tested before the own-file check, so skipped own files never count toward
        // it.
        if (rows.size() == kMostProfiles)
            break;
        const std::string path = m_folder + "/" + file;
        if (IsOwnFile(path))
            continue;
        rows.push_back({ProfileRowText(file), path});
    }
    return rows;
}

std::optional<ProfileEntry> ProfileFolder::Find(std::string_view name) const
{
    // Matches the row text, not the file name, against a fresh listing.
    for (auto& row : List()) {
        if (row.name == name)
            return row;
    }
    return std::nullopt;
}

// A name is taken by a listed row of that name or by anything at its path, including a dangling
// link, since Exists uses lstat.
bool ProfileFolder::NameTakenByRowOrFile(const std::vector<ProfileEntry>& rows, const std::string& name) const
{
    // A file that exists but is not listed (a seventh profile) is never
    // overwritten by a new name.
    return std::ranges::any_of(rows, [&](const ProfileEntry& row) { return row.name == name; }) || Exists(PathOf(name));
}

ProfileFolderResult ProfileFolder::Write(const std::string& path, const std::string& name, const DeviceConfig& config,
                                         const KeyAssignmentTable& records) const
{
    // Checked here for a clear message; the save checks once more as it writes.
    if (IsOwnFile(path))
        return OwnFileFailure(path, name);
    // The own files go along so that the save checks them again. On failure, errno from the
    // failing step chooses between FolderMissing and WriteFailed.
    if (!SaveProfileFile(path, config, records, {.ownFiles = m_ownFiles, .lockedNewFile = nullptr, .onlyIfMissing = false}))
        return WriteFailure(m_folder, name, errno);
    return {ProfileFailure::None, name, ""};
}

ProfileFolderResult ProfileFolder::New(const DeviceConfig& config, const KeyAssignmentTable& records,
                                 std::string_view wantedName) const
{
    const auto rows = List();
    // A full listing is refused before any name is chosen or checked.
    if (rows.size() >= kMostProfiles)
        return {ProfileFailure::TooMany, std::string(wantedName), ""};
    std::string name(wantedName);
    if (name.empty()) {
        // A generated name already avoids listed names and existing paths, so it skips the checks
        // below.
        name = NewProfileName([&](const std::string& candidate) { return NameTakenByRowOrFile(rows, candidate); });
    } else {
        if (const NameProblem problem = CheckProfileName(name); problem != NameProblem::None)
            return {ProfileFailure::BadName, name, DescribeNameProblem(problem)};
        // SameName is tested before OwnFile and FileExists, so a listed profile is reported as
        // such; FileExists names the file with its extension.
        if (std::ranges::any_of(rows, [&](const ProfileEntry& row) { return row.name == name; }))
            return {ProfileFailure::SameName, name, ""};
        if (IsOwnFile(PathOf(name)))
            return OwnFileFailure(PathOf(name), name);
        if (Exists(PathOf(name)))
            return {ProfileFailure::FileExists, name + kProfileExtension, ""};
    }
    return Write(PathOf(name), name, config, records);
}

ProfileFolderResult ProfileFolder::Copy(std::string_view sourceName) const
{
    const auto rows = List();
    const auto source = std::ranges::find(rows, sourceName, &ProfileEntry::name);
    if (source == rows.end())
        return {ProfileFailure::NoSuchProfile, std::string(sourceName), ""};
    if (rows.size() >= kMostProfiles)
        return {ProfileFailure::TooMany, std::string(sourceName), ""};

    // Both parts start zero-filled, so a short source leaves zeros.
    DeviceConfig config;
    // The table is 196,860 bytes (255 records of 772), so it is allocated rather than kept on the
    // stack.
    auto records = std::make_unique<KeyAssignmentTable>();
    const LoadStatus status = LoadProfileFile(source->path, config, *records);
    if (status != LoadStatus::Read) {
        // A missing file gets the ENOENT cause directly; otherwise FileCauseOf looks again, and
        // when it finds nothing wrong the words become "not a readable file".
        const FileCause cause = status == LoadStatus::Missing ? SystemCause(ENOENT) : FileCauseOf(source->path);
        return {ProfileFailure::ReadFailed, source->name, cause ? CauseWords(cause) : "not a readable file", cause};
    }

    const std::string name =
        CopyProfileName(source->name, [&](const std::string& candidate) { return NameTakenByRowOrFile(rows, candidate); });
    // The generated copy name is still checked, and a problem returns BadName before anything is
    // written.
    if (const NameProblem problem = CheckProfileName(name); problem != NameProblem::None)
        return {ProfileFailure::BadName, name, DescribeNameProblem(problem)};
    return Write(PathOf(name), name, config, *records);
}

ProfileFolderResult ProfileFolder::Store(std::string_view name, const DeviceConfig& config,
                                   const KeyAssignmentTable& records) const
{
    // A listed profile is rewritten at its own path under its row name; an unlisted name goes
    // through New, with its limit and name checks.
    if (const auto row = Find(name))
        return Write(row->path, row->name, config, records);
    return New(config, records, name);
}

ProfileFolderResult ProfileFolder::Remove(std::string_view name, int& retriesUsed) const
{
    const auto rows = List();
    const auto row = std::ranges::find(rows, name, &ProfileEntry::name);
    if (row == rows.end())
        return {ProfileFailure::NoSuchProfile, std::string(name), ""};
    // Only listed rows are counted, so a single listed profile is the last one even with unlisted
    // files beside it.
    if (rows.size() == 1)
        return {ProfileFailure::LastOne, row->name, ""};
    int result = ::unlink(row->path.c_str()) == 0 ? 0 : errno;
    // retriesUsed is kept by the caller across calls, so the retries are shared by the whole run.
    // Starting from 0, the test against 10 with <= allows eleven retries in all.
    while (result == ENOENT && retriesUsed <= kMostDeleteRetries) {
        ++retriesUsed;
        result = ::unlink(row->path.c_str()) == 0 ? 0 : errno;
    }
    // A file that is gone already leaves nothing to delete.
    if (result != 0 && result != ENOENT)
        return SystemFailure(ProfileFailure::DeleteFailed, row->name, result);
    return {ProfileFailure::None, row->name, ""};
}

ProfileFolderResult ProfileFolder::Rename(std::string_view oldName, std::string_view newText) const
{
    const auto rows = List();
    const auto row = std::ranges::find(rows, oldName, &ProfileEntry::name);
    if (row == rows.end())
        return {ProfileFailure::NoSuchProfile, std::string(oldName), ""};
    if (const NameProblem problem = CheckProfileName(newText); problem != NameProblem::None)
        return {ProfileFailure::BadName, std::string(newText), DescribeNameProblem(problem)};

    // SameName compares file paths, so giving a profile its own name, or text whose file is a
    // listed one, is refused with nothing touched.
    const std::string newPath = m_folder + "/" + ProfileFileName(newText);
    if (std::ranges::any_of(rows, [&](const ProfileEntry& other) { return other.path == newPath; }))
        return {ProfileFailure::SameName, std::string(newText), ""};
    if (IsOwnFile(newPath))
        return OwnFileFailure(newPath, std::string(newText));
    if (Exists(newPath))
        return {ProfileFailure::FileExists, ProfileFileName(newText), ""};

    // Copy, then delete: the old file goes only once the new one is complete.
    // A hard link is the copy where the file system has them: it keeps every
    // byte and never replaces a file that appeared meanwhile.
    if (::link(row->path.c_str(), newPath.c_str()) != 0) {
        // Only these errors, which mean no hard link can be made here, fall back to copying the
        // bytes; any other link failure, EEXIST among them, stops the rename.
        if (errno != EPERM && errno != EOPNOTSUPP && errno != EMLINK && errno != EXDEV)
            return SystemFailure(ProfileFailure::CopyFailed, row->name, errno);
        // Reads at most 16 << 20 bytes (16 MiB). A status other than Read becomes ENOENT when the
        // file is missing and EIO otherwise.
        const auto bytes = ReadFileUpTo(row->path, kLargestCopy);
        if (bytes.status != LoadStatus::Read)
            return SystemFailure(ProfileFailure::CopyFailed, row->name, bytes.status == LoadStatus::Missing ? ENOENT : EIO);
        // onlyIfMissing keeps any file that appeared at newPath since the Exists check, and the
        // copy is then refused.
        const ReplaceOptions options {.ownFiles = m_ownFiles, .lockedNewFile = nullptr, .onlyIfMissing = true};
        if (const SaveResult copied = ReplaceFile(newPath, bytes.bytes, options); !copied)
            return {ProfileFailure::CopyFailed, row->name, copied.problem, copied.cause};
    }
    // If this unlink fails, the new file stays beside the old one and DeleteFailed is returned; a
    // file already gone counts as deleted.
    if (::unlink(row->path.c_str()) != 0 && errno != ENOENT)
        return SystemFailure(ProfileFailure::DeleteFailed, row->name, errno);
    // The result carries the new text as its name.
    return {ProfileFailure::None, std::string(newText), ""};
}

} // namespace varkel
