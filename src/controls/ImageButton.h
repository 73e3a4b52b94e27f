#pragma once

#include "controls/Rects.h"

#include <string>

namespace varkel {

// A painted button of a dialog: its rectangle, three picture names and whether
// the pointer is over it. Picture names are UTF-8.
struct ImageButton {
    HitRect rect;
    std::string normalImage;
    std::string overImage;
    std::string thirdImage; // carried in the tables, drawn by no window
    int state = 0;          // 0 draws normalImage, anything else overImage

    const std::string& imageToDraw() const { return state == 0 ? normalImage : overImage; }
};

} // namespace varkel
