#include "Version.h"

#include <cstdio>
#include <cstring>

namespace {

void PrintHelp()
{
    std::puts("Usage: varkelctl [--help] [--version]\n"
              "\n"
              "Command-line configuration of the QD627 gaming keyboard.\n"
              "The keyboard commands are not built yet.");
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("varkelctl %s\n", varkel::kVersion);
        return 0;
    }
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
        PrintHelp();
        return 0;
    }
    PrintHelp();
    return 2;
}
