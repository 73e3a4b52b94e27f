/*
 * Builds the main window's table of image buttons at start-up by copying a constant list of rows
 * into the ImageButton array. Each row gives a hit rectangle and three image names, and every
 * row's state starts at 0. Row order follows the MainButton values 0 to 21, so RowOf can index the
 * table by enum value.
 */
#include "app/MainWindowButtons.h"

namespace varkel {

namespace {

// One constant row: the rectangle as left, top, right and bottom in window pixels, then the image
// names for the normal, over and third states; in many rows the third name repeats the normal one.
struct ConstantRow {
    HitRect rect;
    const char* normalImage;
    const char* overImage;
    const char* thirdImage;
};

// The main window draws its buttons from its paint sequence; this table
// serves the hit test only.
constexpr std::array<ConstantRow, kMainButtonRows> kRows {{
    {{936, 5, 952, 20}, "button-help-normal.png", "button-help-over.png", "button-help-normal.png"},
    {{957, 5, 973, 20}, "button-min-normal.png", "button-min-over.png", "button-min-normal.png"},
    {{978, 5, 994, 20}, "button-close-normal.png", "button-close-over.png", "button-close-normal.png"},
    {{28, 158, 248, 173}, "灯光选项条.png", "灯光模式选中.png", "灯光选项条.png"},
    {{29, 197, 64, 212}, "Direction-T-Disable.png", "Direction-T-Enable.png", "Direction-T-Disable.png"},
    {{79, 197, 114, 212}, "Direction-B-Disable.png", "Direction-B-Enable.png", "Direction-B-Disable.png"},
    {{129, 197, 164, 212}, "Direction-L-Disable.png", "Direction-L-Enable.png", "Direction-L-Disable.png"},
    {{179, 197, 214, 212}, "Direction-R-Disable.png", "Direction-R-Enable.png", "Direction-R-Disable.png"},
    {{28, 258, 245, 280}, "1.png", "1.png", "1.png"},
    {{28, 326, 250, 344}, "宏管理器按钮-3.png", "宏管理器按钮-2.png", "宏管理器按钮-3.png"},
    {{34, 397, 44, 406}, "Disable.png", "Enable.png", "Disable.png"},
    {{105, 397, 115, 406}, "Disable.png", "Enable.png", "Disable.png"},
    {{28, 455, 247, 470}, "灯光选项条.png", "灯光模式选中.png", "灯光选项条.png"},
    {{35, 534, 247, 543}, "125Hz.png", "125Hz.png", "125Hz.png"},
    {{19, 605, 89, 633}, "Config.png", "Config.png", "Config.png"},
    {{800, 605, 857, 635}, "button-cancel-normal.png", "button-cancel-over.png", "button-cancel-normal.png"},
    {{861, 605, 918, 635}, "button-cancel-normal.png", "button-cancel-over.png", "button-cancel-normal.png"},
    {{923, 605, 980, 635}, "button-save-normal.png", "button-save-over.png", "button-save-normal.png"},
    {{19, 110, 260, 127}, "灯光底.png", "灯光底.png", "灯光底.png"},
    {{19, 363, 260, 380}, "button-save-normal.png", "button-save-over.png", "button-save-normal.png"},
    {{19, 427, 260, 444}, "button-save-normal.png", "button-save-over.png", "button-save-normal.png"},
    {{19, 507, 260, 524}, "button-save-normal.png", "button-save-over.png", "button-save-normal.png"},
}};

} // namespace

// Copies kRows row by row into an array of the same length, kMainButtonRows. The trailing 0 is
// each button's starting state.
MainButtonTable BuildMainWindowButtons()
{
    MainButtonTable table;
    for (std::size_t i = 0; i < kRows.size(); ++i)
        table[i] = {kRows[i].rect, kRows[i].normalImage, kRows[i].overImage, kRows[i].thirdImage, 0};
    return table;
}

} // namespace varkel
