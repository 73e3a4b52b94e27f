/*
 * Picks the help address in a fixed order: a configured address wins outright, then the installed
 * README, then the source README, each only if it is an existing regular file. Empty when none
 * qualify.
 */
#include "app/WebAddress.h"

#include "Version.h"

#include <filesystem>
#include <system_error>

namespace varkel {

namespace {

std::string FileUrl(const std::string& path)
{
    std::error_code error;
    // weakly_canonical resolves whatever prefix of the path exists; if it fails, the path goes
    // into the URL unchanged.
    const auto canonical = std::filesystem::weakly_canonical(path, error);
    return "file://" + (error ? path : canonical.string());
}

bool IsFile(const std::string& path)
{
    std::error_code error;
    // The error_code overload makes an unreadable path count as "not a file" instead of throwing.
    return !path.empty() && std::filesystem::is_regular_file(path, error);
}

} // namespace

std::string ChooseHelpWebAddress(const std::string& configured, const std::string& installedReadme,
                                 const std::string& sourceReadme)
{
    if (!configured.empty())
        return configured;
    if (IsFile(installedReadme))
        return FileUrl(installedReadme);
    if (IsFile(sourceReadme))
        return FileUrl(sourceReadme);
    return {};
}

std::string HelpWebAddress(const std::string& programFolder)
{
    return ChooseHelpWebAddress(kWebAddress, programFolder + kInstalledReadme, kSourceReadme);
}

} // namespace varkel
