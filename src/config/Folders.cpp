/*
 * Finds the program, state and picture folders, each returned with a trailing '/'. StateFolder and
 * PictureRoot read the environment and the disk, then hand what they found to ChooseStateFolder
 * and ChoosePictureRoot. Those two decide without touching the environment; the picture one takes
 * its folder test as a function.
 */
#include "config/Folders.h"

#include "Version.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <unistd.h>

namespace varkel {

namespace {

std::string WithSlash(std::string path)
{
    if (path.empty() || path.back() != '/')
        path += '/';
    return path;
}

std::string Env(const char* name)
{
    const char* value = std::getenv(name);
    return value ? value : "";
}

bool IsFolder(const std::string& path)
{
    std::error_code error;
    return std::filesystem::is_directory(path, error);
}

} // namespace

std::string ProgramFolder()
{
    std::error_code error;
    // The link names the running executable; where it cannot be read, the current folder "./" is
    // used.
    auto exe = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error)
        return "./";
    return WithSlash(exe.parent_path().string());
}

std::string ChooseStateFolder(const FolderFacts& facts)
{
    if (!facts.stateDirOverride.empty())
        return WithSlash(facts.stateDirOverride);
    if (facts.portableCopy)
        return WithSlash(facts.programFolder);
    std::string dataHome = facts.xdgDataHome;
    // The base directory rules ignore a relative XDG_DATA_HOME.
    if (dataHome.empty() || dataHome.front() != '/')
        dataHome = WithSlash(facts.home.empty() ? "/tmp" : facts.home) + ".local/share";
    return WithSlash(dataHome) + "varkel/";
}

std::string StateFolder(WhenMissing missing)
{
    FolderFacts facts;
    facts.programFolder = ProgramFolder();
    // access() checks with the real user id, so a png folder beside the executable makes a copy
    // portable only when that folder can also be written.
    facts.portableCopy = IsFolder(facts.programFolder + "png") && ::access(facts.programFolder.c_str(), W_OK) == 0;
    facts.stateDirOverride = Env("VARKEL_STATE_DIR");
    facts.xdgDataHome = Env("XDG_DATA_HOME");
    facts.home = Env("HOME");
    std::string folder = ChooseStateFolder(facts);
    if (missing == WhenMissing::Create) {
        std::error_code error;
        std::filesystem::create_directories(folder, error); // a failure shows later as files that cannot be written
    }
    return folder;
}

std::string ChoosePictureRoot(const std::string& programFolder, const std::string& installedData,
                              std::string_view languageFolder,
                              const std::function<bool(const std::string&)>& isFolder)
{
    std::string root = programFolder;
    if (!isFolder(root + "png") && !installedData.empty()) {
        // Example: program folder "/usr/bin/" with "../share/varkel" gives "/usr/share/varkel/"
        // once normalised.
        const std::string given = installedData.front() == '/' ? installedData : programFolder + installedData;
        const std::string installed = WithSlash(std::filesystem::path(given).lexically_normal().string());
        if (isFolder(installed + "png"))
            root = installed;
    }
    if (!languageFolder.empty()) {
        const std::string translated = root + WithSlash(std::string(languageFolder));
        // A language set counts only when its own png folder exists; otherwise root is returned
        // unchanged.
        if (isFolder(translated + "png"))
            return translated;
    }
    return root;
}

std::string PictureRoot(std::string_view languageFolder)
{
    return ChoosePictureRoot(ProgramFolder(), kInstalledData, languageFolder, IsFolder);
}

} // namespace varkel
