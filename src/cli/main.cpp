#include "cli/Ctl.h"

#include <iostream>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    const std::vector<std::string> args(argv + 1, argv + argc);
    return varkel::cli::RunCtl(args, std::cout, std::cerr, varkel::cli::CtlServices::Real());
}
