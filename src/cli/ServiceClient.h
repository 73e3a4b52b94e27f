#pragma once

#include "cli/Ctl.h"

namespace varkel::cli {

// The running tool's service on the session bus, reached through Qt D-Bus;
// `served` answers nullopt where no session bus exists or no tool owns the name.
RunningTool RunningToolOnSessionBus();

// varkelctl follow, carried out by the running tool's io.github.varkel.Follow1.
FollowAtRunningTool FollowOnSessionBus();

} // namespace varkel::cli
