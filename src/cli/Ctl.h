#pragma once

#include "cli/CtlCommand.h"
#include "cli/CtlFollow.h"
#include "device/DeviceBackend.h"

#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <span>
#include <string>

namespace varkel::cli {

// What the running tool (window or tray) answered to a command line it ran.
struct RunningToolAnswer {
    int exitStatus = 0;
    std::string out;
    std::string err;
    std::string failure; // the call did not come back: why, in words; empty when it did
};

// The running tool as its bus service offers it; empty functions: none is reached.
struct RunningTool {
    // The keyboard the tool serves: "" for the real keyboard, or the
    // canonical path of its simulated keyboard's file; nullopt when no tool
    // serves on the session bus.
    std::function<std::optional<std::string>()> served;
    // Runs the command line there, from `folder` (this process's folder).
    std::function<RunningToolAnswer(std::span<const std::string> args, const std::string& folder)> run;
};

// Whether a command with `options` goes through a running tool that serves
// `served` (see RunningTool::served): with no device option always; with
// --simulate=FILE only when FILE is the tool's simulated keyboard (`canonical`
// is FILE's canonical path, empty when it has none). The options of this
// run's own link (--sim-firmware, --sim-faults, --wire-log) keep it direct.
bool GoesThroughRunningTool(const Options& options, const std::string& served, const std::string& canonical);

// What varkelctl takes from its surroundings; tests replace parts of it.
struct CtlServices {
    // The backend of the real keyboard (hidapi) when --simulate is not given.
    std::function<std::unique_ptr<DeviceBackend>()> hardware;
    // The folder of keymap.bin and MacroDefine.bin; empty: StateFolder().
    std::string stateFolder;
    // The single-instance lock the GUI holds.
    std::string lockName;
    // VARKEL_WIRE_LOG: the wire log when --wire-log is not given.
    std::string environmentWireLog;
    // The running tool's bus service, when this build reaches it.
    RunningTool runningTool;
    // The running tool's following (varkelctl follow); empty: this build reaches none.
    FollowAtRunningTool follow;

    // hidapi, the state folder, the GUI's lock and the environment.
    static CtlServices Real();
};

// Runs one command line (the arguments after the program name) and returns
// the exit status. Output goes to `out`, messages and warnings to `err`.
int RunCtl(std::span<const std::string> args, std::ostream& out, std::ostream& err, const CtlServices& services);

} // namespace varkel::cli
