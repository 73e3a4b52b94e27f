// Writes the full-size seed files into the folder given.

#include "SeedFiles.h"

#include <filesystem>
#include <fstream>
#include <iostream>

int main(int argc, char** argv)
{
    // Exactly one argument, the folder, is taken; anything else returns 2, apart from the 1 of a
    // failed write.
    if (argc != 2) {
        std::cerr << "usage: settings_fuzz_seeds FOLDER\n";
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    std::filesystem::create_directories(folder);
    for (const auto& [name, bytes] : varkel::fuzz::SeedFiles()) {
        // trunc makes a rerun replace an earlier file instead of leaving its tail.
        std::ofstream out(folder / name, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        // One check after the write also catches a failed open, since writing to an unopened
        // stream sets failbit.
        if (!out) {
            std::cerr << "cannot write " << (folder / name) << "\n";
            return 1;
        }
    }
    return 0;
}
