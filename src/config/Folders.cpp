#include "config/Folders.h"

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

} // namespace

std::string ProgramFolder()
{
    std::error_code error;
    auto exe = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error)
        return "./";
    return WithSlash(exe.parent_path().string());
}

std::string ChooseStateFolder(const FolderFacts& facts)
{
    if (!facts.stateDirOverride.empty())
        return WithSlash(facts.stateDirOverride);
    if (facts.programFolderWritable)
        return WithSlash(facts.programFolder);
    std::string dataHome = facts.xdgDataHome;
    // The base directory rules ignore a relative XDG_DATA_HOME.
    if (dataHome.empty() || dataHome.front() != '/')
        dataHome = WithSlash(facts.home.empty() ? "/tmp" : facts.home) + ".local/share";
    return WithSlash(dataHome) + "varkel/";
}

std::string StateFolder()
{
    FolderFacts facts;
    facts.programFolder = ProgramFolder();
    facts.programFolderWritable = ::access(facts.programFolder.c_str(), W_OK) == 0;
    facts.stateDirOverride = Env("VARKEL_STATE_DIR");
    facts.xdgDataHome = Env("XDG_DATA_HOME");
    facts.home = Env("HOME");
    std::string folder = ChooseStateFolder(facts);
    std::error_code error;
    std::filesystem::create_directories(folder, error); // a failure shows later as files that cannot be written
    return folder;
}

} // namespace varkel
