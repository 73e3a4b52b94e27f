#pragma once

#include "cli/CtlCommand.h"
#include "cli/CtlExecute.h"

#include <functional>
#include <optional>
#include <span>
#include <string>

namespace varkel::cli {

// What the running tool (window or tray) answered to a command line it ran.
struct RunningToolAnswer {
    enum class Call : uint8_t {
        Answered, // exitStatus, out and err are the tool's
        Busy,     // the tool takes no command now; `why` is its message
        Lost,     // the call did not come back; `why` is what the bus said
        NoTool,   // no tool serves this user on the session bus (or there is no bus)
    };
    Call call = Call::Answered;
    int exitStatus = 0;
    std::string out;
    std::string err;
    std::string why;
};

// The running tool as its bus service offers it; empty functions: none is reached.
struct RunningTool {
    // The keyboard the tool serves: "" for the real keyboard, or the
    // canonical path of its simulated keyboard's file; nullopt when no tool
    // serves on the session bus.
    std::function<std::optional<std::string>()> served;
    // Runs the command line there, from `folder` (this process's folder).
    // Asked at once where no device option needs `served` first: a call
    // that finds no tool answers Call::NoTool.
    std::function<RunningToolAnswer(std::span<const std::string> args, const std::string& folder)> run;
};

// Whether a command with `options` goes through a running tool that serves
// `served` (see RunningTool::served): with no device option always; with
// --simulate=FILE only when FILE is the tool's simulated keyboard (`canonical`
// is FILE's canonical path, empty when it has none). The options of this
// run's own link (--sim-firmware, --sim-faults, --wire-log) keep it direct.
bool GoesThroughRunningTool(const Options& options, const std::string& served, const std::string& canonical);

// Runs `args` (parsed as `invocation`) at the running tool when it goes
// there, printing what the tool answered: the exit status; nullopt when the
// command is to run in this process.
std::optional<int> RunAtRunningTool(const Invocation& invocation, std::span<const std::string> args, const Io& io,
                                    const RunningTool& tool);

// The exit status once standard output is closed: output that did not
// arrive (a full disk, /dev/full, a closed pipe) is a failure even when the
// command itself succeeded, so that a script never takes a missing dump for
// an empty one.
int AfterOutputClosed(int status);

} // namespace varkel::cli
