#include "platform/DesktopShell.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include <unistd.h>

using namespace varkel;
namespace fs = std::filesystem;

namespace {

std::u16string ToU16(const std::string& ascii) { return {ascii.begin(), ascii.end()}; }

// A fresh folder that is removed again however the test ends.
struct TempFolder {
    explicit TempFolder(const fs::path& p) : path(p)
    {
        fs::remove_all(path);
        fs::create_directories(path);
    }
    ~TempFolder() { fs::remove_all(path); }
    fs::path path;
};

// A program whose path holds a blank and a ';' is started as it is, without a
// command interpreter splitting it, and runs in the folder it was given.
TEST(DesktopShell, StartsTheProgramItselfInItsFolder)
{
    const TempFolder temp(fs::temp_directory_path() / ("varkel shell;test " + std::to_string(::getpid())));
    const fs::path& folder = temp.path;
    const fs::path program = folder / "run me;touch pwned";
    {
        std::ofstream script(program);
        script << "#!/bin/sh\npwd > started.tmp && mv started.tmp started\n";
    }
    fs::permissions(program, fs::perms::owner_all);

    DesktopShell shell;
    shell.Start(ToU16(program.string()), ToU16(folder.string()));

    // Detached: the shell does not wait, so neither could this test but by polling.
    const auto started = folder / "started";
    for (int i = 0; i < 1000 && !fs::exists(started); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(fs::exists(started));
    std::ifstream in(started);
    std::string cwd;
    std::getline(in, cwd);
    EXPECT_EQ(fs::path(cwd), folder);
    EXPECT_FALSE(fs::exists(folder / "pwned"));
    EXPECT_FALSE(fs::exists("pwned"));
}

} // namespace
