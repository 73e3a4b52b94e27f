#pragma once

// Programs that a benchmark starts as a user would, their output thrown away.

#include <filesystem>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace varkel::bench {

// Starts arguments[0] (found on PATH unless it names a path), in `folder`
// unless that is empty. Its environment is `environment` followed by this
// process's own variables, less those beginning with one of `withheld`: what
// the benchmark sets for the child itself. The child's pid, or -1.
inline pid_t SpawnQuiet(const std::vector<std::string>& arguments, const std::vector<std::string>& environment,
                        std::initializer_list<std::string_view> withheld, const std::filesystem::path& folder = {})
{
    std::vector<char*> argv;
    for (const auto& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    std::vector<std::string> variables = environment;
    for (char** e = environ; *e; ++e) {
        const std::string_view variable(*e);
        bool kept = true;
        for (const std::string_view prefix : withheld)
            kept = kept && !variable.starts_with(prefix);
        if (kept)
            variables.emplace_back(variable);
    }
    std::vector<char*> envp;
    for (auto& variable : variables)
        envp.push_back(variable.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    if (!folder.empty())
        posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    pid_t child = 0;
    const int spawned = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    return spawned == 0 ? child : -1;
}

// Waits for the child's end: its exit status, or -1 when it did not exit by itself.
inline int Wait(pid_t child)
{
    int status = 0;
    while (::waitpid(child, &status, 0) < 0) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace varkel::bench
