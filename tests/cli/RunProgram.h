#pragma once

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <grp.h>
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
    bool hung = false; // killed by the watchdog
    std::string out;
    std::string err;
};

inline std::string ReadText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct RunOptions {
    // The program is killed when it has not ended by then: a hang fails the
    // test that waits for it, not the whole test run.
    std::chrono::milliseconds watchdog {std::chrono::seconds(30)};
    // Run as the user nobody when started as root, so that file permissions
    // count (root may open any file); ignored for other users.
    bool dropPrivileges = false;
    // Run as this user (and group) instead.
    std::optional<uid_t> user;
    // Names of the files that catch standard output and error, in `folder`.
    std::string outName = ".stdout";
    std::string errName = ".stderr";
};

inline constexpr uid_t kNobody = 65534;

// Starts `program` (found on PATH when it has no '/') with `args` in `folder`,
// without a shell. The environment is this process's, minus the names in
// `unset`, plus `set`. Standard output and error go to files of `folder`.
inline pid_t StartProgram(const std::string& program, const std::vector<std::string>& args, const std::string& folder,
                          const std::vector<std::pair<std::string, std::string>>& set,
                          const std::vector<std::string>& unset, const RunOptions& options)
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

    const std::string outPath = folder + "/" + options.outName;
    const std::string errPath = folder + "/" + options.errName;
    const pid_t child = ::fork();
    if (child == 0) {
        const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (out < 0 || err < 0 || ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0 || ::chdir(folder.c_str()) != 0)
            ::_exit(126);
        if (options.user) {
            if (::setgroups(0, nullptr) != 0 || ::setgid(*options.user) != 0 || ::setuid(*options.user) != 0)
                ::_exit(125);
        } else if (options.dropPrivileges && ::geteuid() == 0) {
            if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)
                ::_exit(125);
        }
        ::execvpe(program.c_str(), argv.data(), envp.data());
        ::_exit(127);
    }
    return child;
}

// Waits for a program StartProgram started, killing it when the watchdog
// runs out, and collects its output.
inline ProgramRun FinishProgram(pid_t child, const std::string& folder, const RunOptions& options)
{
    ProgramRun run;
    const auto deadline = std::chrono::steady_clock::now() + options.watchdog;
    int status = 0;
    pid_t ended = 0;
    while (child > 0 && (ended = ::waitpid(child, &status, WNOHANG)) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(child, SIGKILL);
            ended = ::waitpid(child, &status, 0);
            run.hung = true;
            break;
        }
        ::usleep(5000);
    }
    if (ended == child && !run.hung && WIFEXITED(status))
        run.status = WEXITSTATUS(status);
    const std::string outPath = folder + "/" + options.outName;
    const std::string errPath = folder + "/" + options.errName;
    run.out = ReadText(outPath);
    run.err = ReadText(errPath);
    ::unlink(outPath.c_str());
    ::unlink(errPath.c_str());
    return run;
}

inline ProgramRun RunProgram(const std::string& program, const std::vector<std::string>& args, const std::string& folder,
                             const std::vector<std::pair<std::string, std::string>>& set,
                             const std::vector<std::string>& unset = {}, const RunOptions& options = {})
{
    return FinishProgram(StartProgram(program, args, folder, set, unset, options), folder, options);
}

// The same, run as `user` (and its group).
inline ProgramRun RunProgram(const std::string& program, const std::vector<std::string>& args, const std::string& folder,
                             const std::vector<std::pair<std::string, std::string>>& set,
                             const std::vector<std::string>& unset, uid_t user)
{
    RunOptions options;
    options.user = user;
    return RunProgram(program, args, folder, set, unset, options);
}

} // namespace varkel::test
