#pragma once

#include <cstdlib>
#include <fcntl.h>
#include <iterator>
#include <fstream>
#include <optional>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

extern char** environ;

namespace varkel::test {

struct ProgramRun {
    int status = -1; // the exit status, or -1 when the program did not exit normally
    std::string out;
    std::string err;
};

inline std::string ReadText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Runs `program` (found on PATH when it has no '/') with `args` in `folder`,
// without a shell. The environment is this process's, minus the names in
// `unset`, plus `set`. Standard output and error are caught in files of
// `folder`. With `user`, the program runs as that user (and group).
inline ProgramRun RunProgram(const std::string& program, const std::vector<std::string>& args, const std::string& folder,
                             const std::vector<std::pair<std::string, std::string>>& set,
                             const std::vector<std::string>& unset = {}, std::optional<uid_t> user = std::nullopt)
{
    std::vector<std::string> environment;
    for (char** entry = environ; *entry; ++entry) {
        const std::string text = *entry;
        const std::string name = text.substr(0, text.find('='));
        bool dropped = false;
        for (const auto& u : unset)
            dropped = dropped || name == u;
        for (const auto& s : set)
            dropped = dropped || name == s.first;
        if (!dropped)
            environment.push_back(text);
    }
    for (const auto& [name, value] : set)
        environment.push_back(name + "=" + value);

    std::vector<char*> argv {const_cast<char*>(program.c_str())};
    for (const auto& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (auto& e : environment)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    const std::string outPath = folder + "/.stdout";
    const std::string errPath = folder + "/.stderr";
    const pid_t child = ::fork();
    if (child == 0) {
        const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (out < 0 || err < 0 || ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0 || ::chdir(folder.c_str()) != 0)
            ::_exit(126);
        if (user && (::setgid(*user) != 0 || ::setuid(*user) != 0))
            ::_exit(125);
        ::execvpe(program.c_str(), argv.data(), envp.data());
        ::_exit(127);
    }
    ProgramRun run;
    int status = 0;
    if (child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status))
        run.status = WEXITSTATUS(status);
    run.out = ReadText(outPath);
    run.err = ReadText(errPath);
    ::unlink(outPath.c_str());
    ::unlink(errPath.c_str());
    return run;
}

} // namespace varkel::test
