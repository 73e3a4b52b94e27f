#pragma once

// What the end-to-end tests read back from the files the running program
// writes: the simulated keyboard's and the state folder's images, and the
// frames of its wire log.

#include "config/DeviceConfig.h"
#include "support/TempFolder.h"

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace varkel::test {

// The configuration image at the start of a file's bytes; the initial image
// when the file is shorter.
inline DeviceConfig ImageFrom(const std::vector<uint8_t>& bytes)
{
    DeviceConfig config;
    if (bytes.size() >= DeviceConfig::kSize)
        std::copy_n(bytes.begin(), DeviceConfig::kSize, config.bytes().begin());
    return config;
}

// The frames the program sent to the keyboard, in order, as the wire log
// holds them ("feature-out" lines).
inline std::vector<std::vector<uint8_t>> FramesIn(const std::string& wireLog)
{
    std::vector<std::vector<uint8_t>> frames;
    std::ifstream in(wireLog);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        long ms = 0;
        std::string kind;
        words >> ms >> kind;
        if (kind != "feature-out")
            continue;
        std::vector<uint8_t> bytes;
        std::string byte;
        while (words >> byte)
            bytes.push_back(static_cast<uint8_t>(std::stoul(byte, nullptr, 16)));
        frames.push_back(std::move(bytes));
    }
    return frames;
}

} // namespace varkel::test
