#pragma once

#include "config/DeviceConfig.h"
#include "device/SimulatedKeyboard.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace varkel {

// Why the bytes of keymap.bin cannot be taken as the tool's own state, in
// words after the file's name ("is 1 bytes long, ..."); empty when they can.
// A file this tool wrote has one of the two layouts, an image whose values
// are ones the panel and the assignments write (or still zero, from before
// the keyboard was first read), and key records of the kinds an assignment
// makes, the ones past the key positions zero. Anything else would show keys
// as changed that the keyboard does not hold and start actions nobody chose.
std::string KeymapImageProblem(std::span<const uint8_t> bytes);

// The simulated keyboard behind --simulate[=FILE], as both front ends open it.
struct SimulatedKeyboardFile {
    enum class Status : uint8_t {
        Ready,    // keyboard is in use: in memory, or kept in the file
        Busy,     // another process drives the keyboard of this file
        Unusable, // the file cannot hold the keyboard: problem says why
    };
    Status status = Status::Ready;
    std::string problem; // in words after the file's name
    std::unique_ptr<SimulatedKeyboard> keyboard; // null unless Ready
};

// Opens the simulated keyboard, in memory when `file` is empty. A file is
// refused, untouched, when it is one of `stateFiles` (compared by identity:
// device and inode, or the same place once created), is no 7480-byte image
// this process can replace, or holds values that no keyboard configured by
// this tool holds.
SimulatedKeyboardFile OpenSimulatedKeyboard(const std::string& file, const std::vector<std::string>& stateFiles);

} // namespace varkel
