#pragma once

#include "device/FirmwareVersion.h"

namespace varkel {

// Whether the version the tool was delivered for (from VER.bin) is newer than
// the keyboard's firmware, which is when the updater is offered. A missing
// VER.bin reads as 0.0 and is never newer.
constexpr bool ToolVersionIsNewer(FirmwareVersion file, FirmwareVersion firmware)
{
    return file.major > firmware.major || (file.major == firmware.major && file.minor > firmware.minor);
}

} // namespace varkel
