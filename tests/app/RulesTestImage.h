#pragma once

#include "config/DeviceConfig.h"
#include "config/KeyLayout.h"

#include <algorithm>

namespace varkel {

// A working image as the keyboard leaves the factory, with the breathing
// effect so that the speed slider takes part in the panel.
inline DeviceConfig FactoryImage()
{
    DeviceConfig c;
    std::ranges::copy(defaultKeyMap, c.keyMap().begin());
    std::ranges::fill(c.keyEnableBits(), uint8_t {0xFF});
    c.setLightEffect(2);
    c.setLightSpeed(5);
    c.setLightBrightness(10);
    c.setLightDirection(1);
    c.setResponseTime(1);
    c.setReportRate(1);
    return c;
}

} // namespace varkel
