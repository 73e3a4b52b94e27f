#include "cli/Ctl.h"
#include "cli/CtlCommand.h"
#include "cli/ServiceClient.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    const std::vector<std::string> args(argv + 1, argv + argc);
    varkel::cli::CtlServices services = varkel::cli::CtlServices::Real();
    services.runningTool = varkel::cli::RunningToolOnSessionBus();
    services.follow = varkel::cli::FollowOnSessionBus();
    const int status = varkel::cli::RunCtl(args, std::cout, std::cerr, services);
    // Output that did not arrive (a full disk, /dev/full, a closed pipe) is a
    // failure even when the command itself succeeded: a script must not take
    // a missing dump for an empty one.
    std::cout.flush();
    const bool lost = !std::cout || std::fflush(stdout) != 0 || std::ferror(stdout);
    const int reason = errno;
    if (lost || std::fclose(stdout) != 0) {
        const int why = lost ? reason : errno;
        std::cerr << "varkelctl: write error: " << (why != 0 ? std::strerror(why) : "the output could not be written")
                  << "\n";
        return static_cast<int>(varkel::cli::ExitStatus::Usage);
    }
    return status;
}
