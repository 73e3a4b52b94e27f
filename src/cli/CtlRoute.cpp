/*
 * Decides whether a varkelctl command runs in this process or at the running tool, and carries it
 * there when it does. RunAtRunningTool first asks GoesThroughRunningTool, and fetches the tool's
 * served keyboard only under --simulate. It then calls RunningTool::run, retrying while the tool
 * reports Busy, and maps each answer to an exit status, or to nullopt for a local run.
 * AfterOutputClosed is applied last, to whatever status the command produced.
 */
#include "cli/CtlRoute.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <thread>

namespace varkel::cli {

namespace {

// The tool takes no call while it reads the keyboard at start: a command
// waits this long for it.
constexpr auto kBusyPatience = std::chrono::seconds(10);
// A busy tool is asked again every 100 ms, so the 10 s patience allows roughly a hundred calls.
constexpr auto kBusyRetry = std::chrono::milliseconds(100);

} // namespace

bool GoesThroughRunningTool(const Options& options, const std::string& served, const std::string& canonical)
{
    if (options.simFirmware || options.simFaults || !options.wireLog.empty())
        return false;
    // Without --simulate no comparison is made: the answer is true whatever `served` holds.
    if (!options.simulate)
        return true;
    // Example: a tool serving "/tmp/kb.sim", with --simulate=kb.sim run from /tmp, gives canonical
    // "/tmp/kb.sim", a match. An empty served (the real keyboard) or a file that does not resolve
    // never matches.
    return !served.empty() && !canonical.empty() && canonical == served;
}

std::optional<int> RunAtRunningTool(const Invocation& invocation, std::span<const std::string> args, const Io& io,
                                    const RunningTool& tool)
{
    if (!tool.served || !tool.run)
        return std::nullopt;
    std::error_code error;
    const std::string folder = std::filesystem::current_path(error).string();
    // A folder that cannot be read leaves the string empty, and the command then runs in this
    // process.
    if (folder.empty())
        return std::nullopt;
    // Only --simulate needs to know what the tool serves; without a device
    // option the command goes to whichever tool runs, so that one call both
    // finds it and runs the command.
    std::optional<std::string> served;
    std::string canonical;
    if (invocation.options.simulate) {
        served = tool.served();
        if (!served)
            return std::nullopt;
        if (!invocation.options.simulateFile.empty()) {
            const std::filesystem::path file = std::filesystem::canonical(invocation.options.simulateFile, error);
            // A FILE that does not exist yields an empty canonical path, which
            // GoesThroughRunningTool never takes as a match.
            canonical = error ? std::string() : file.string();
        }
    }
    if (!GoesThroughRunningTool(invocation.options, served.value_or(std::string()), canonical))
        return std::nullopt;

    // The deadline is fixed before the first call, so the time that call takes counts against it.
    const auto patience = std::chrono::steady_clock::now() + kBusyPatience;
    RunningToolAnswer answer = tool.run(args, folder);
    while (answer.call == RunningToolAnswer::Call::Busy && std::chrono::steady_clock::now() < patience) {
        std::this_thread::sleep_for(kBusyRetry);
        answer = tool.run(args, folder);
    }
    switch (answer.call) {
    case RunningToolAnswer::Call::Answered: break;
    case RunningToolAnswer::Call::NoTool: return std::nullopt;
    case RunningToolAnswer::Call::Busy:
        // Reached only when the tool was still busy once the deadline passed.
        return io.Fail(ExitStatus::KeyboardStopped, "the running Varkel takes no command now: " + answer.why);
    case RunningToolAnswer::Call::Lost:
        return io.Fail(ExitStatus::KeyboardStopped,
                       "the running Varkel went away before it answered (" + answer.why +
                           "); the keyboard may or may not have taken the command ('varkelctl status' shows what it holds)");
    }
    // The tool's output and status are passed on unchanged, as if the command had run here.
    io.out << answer.out;
    io.err << answer.err;
    return answer.exitStatus;
}

int AfterOutputClosed(int status)
{
    std::cout.flush();
    const bool lost = !std::cout || std::fflush(stdout) != 0 || std::ferror(stdout);
    // errno is read at once, before fclose or the stream writes below can overwrite it.
    const int reason = errno;
    // fclose runs only when the earlier checks passed; its failure reports its own errno.
    if (lost || std::fclose(stdout) != 0) {
        const int why = lost ? reason : errno;
        std::cerr << "varkelctl: write error: " << (why != 0 ? std::strerror(why) : "the output could not be written")
                  << "\n";
        // Any lost output turns the exit status into Usage, whatever the command returned.
        return static_cast<int>(ExitStatus::Usage);
    }
    return status;
}

} // namespace varkel::cli
