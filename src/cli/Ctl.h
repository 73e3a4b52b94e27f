#pragma once

#include "cli/CtlCommand.h"
#include "cli/CtlFollow.h"
#include "cli/CtlRoute.h"
#include "device/DeviceBackend.h"

#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <span>
#include <string>

namespace varkel::cli {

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
