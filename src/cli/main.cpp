// The whole varkelctl: the command run in this process, or at the running
// tool through Qt D-Bus (and following, which only the running tool does).
// The small front that usually starts first (CtlFront.cpp) runs this one for
// everything it does not pass to the running tool itself.

#include "cli/Ctl.h"
#include "cli/CtlRoute.h"
#include "cli/ServiceClient.h"

#include <iostream>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    const std::vector<std::string> args(argv + 1, argv + argc);
    varkel::cli::CtlServices services = varkel::cli::CtlServices::Real();
    services.runningTool = varkel::cli::RunningToolOnSessionBus();
    services.follow = varkel::cli::FollowOnSessionBus();
    return varkel::cli::AfterOutputClosed(varkel::cli::RunCtl(args, std::cout, std::cerr, services));
}
