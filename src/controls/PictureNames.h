#pragma once

// Every picture file a window draws, and every embedded bitmap, in one place.
// The windows take their names from here, tools/artgen draws exactly this
// list, and a test checks that each name exists in the build's picture
// folders. Names are the files' own (some are Chinese); folders end with '/'
// and are relative to the program folder.

#include <array>
#include <span>
#include <string_view>

namespace varkel::pictures {

using Name = std::u16string_view;

// The main window and the splash screen.
namespace mainwnd {
inline constexpr Name kFolder = u"png/";

inline constexpr Name kBackground = u"main.png";
inline constexpr Name kLogo = u"logo.png";
inline constexpr Name kKeyboard = u"kb_BK.png";
inline constexpr Name kKeyboardLit = u"kb_hl.png"; // the same picture with every key lit
inline constexpr Name kProfileCaption = u"text.png";
inline constexpr Name kProfileButton = u"Config.png";
inline constexpr Name kHelpPanel = u"HelpWindow.png";
inline constexpr Name kHelpNormal = u"button-help-normal.png";
inline constexpr Name kHelpOver = u"button-help-over.png";
inline constexpr Name kMinimiseNormal = u"button-min-normal.png";
inline constexpr Name kMinimiseOver = u"button-min-over.png";
inline constexpr Name kCloseNormal = u"button-close-normal.png";
inline constexpr Name kCloseOver = u"button-close-over.png";
inline constexpr Name kCancelNormal = u"button-cancel-normal.png";
inline constexpr Name kCancelOver = u"button-cancel-over.png";
inline constexpr Name kSaveNormal = u"button-save-normal.png";
inline constexpr Name kSaveOver = u"button-save-over.png";

// The lighting and options panel.
inline constexpr Name kLightingHeader = u"itemBK.png";
inline constexpr Name kLightingHeaderAlt = u"灯光底.png"; // carried in the button table only
inline constexpr Name kLightingBody = u"LEDEffect_open.png";
inline constexpr Name kChoiceBar = u"灯光选项条.png"; // the effect and response-time bars
inline constexpr Name kChoiceBarOver = u"灯光模式选中.png";
inline constexpr Name kDirectionTopOff = u"Direction-T-Disable.png";
inline constexpr Name kDirectionBottomOff = u"Direction-B-Disable.png";
inline constexpr Name kDirectionLeftOff = u"Direction-L-Disable.png";
inline constexpr Name kDirectionRightOff = u"Direction-R-Disable.png";
inline constexpr Name kDirectionTopOn = u"Direction-T-Enable.png";
inline constexpr Name kDirectionBottomOn = u"Direction-B-Enable.png";
inline constexpr Name kDirectionLeftOn = u"Direction-L-Enable.png";
inline constexpr Name kDirectionRightOn = u"Direction-R-Enable.png";
inline constexpr Name kMacroBand = u"MacroManagementBK.png";
inline constexpr Name kMacroButton = u"宏管理器按钮-3.png";
inline constexpr Name kMacroButtonOver = u"宏管理器按钮-2.png";
inline constexpr Name kGameModeClosed = u"gamemode_Close.png";
inline constexpr Name kGameModeOpen = u"gamemode_open.png";
inline constexpr Name kChoiceOff = u"Disable.png";
inline constexpr Name kChoiceOn = u"Enable.png";
inline constexpr Name kResponseClosed = u"responsetime_close.png";
inline constexpr Name kResponseOpen = u"responsetime_open.png";
inline constexpr Name kReportRateClosed = u"reportrate_Close.png";
inline constexpr Name kReportRateOpen = u"reportrate_Open.png";
inline constexpr Name kReportRateScale = u"125Hz.png"; // carried in the button table only
inline constexpr Name kPlaceholder = u"1.png";         // carried in the button table only
inline constexpr Name kSliderThumb = u"Thumb.png";

inline constexpr Name kSplash = u"SplashScreen.png";

inline constexpr std::array kAll {
    kBackground, kLogo, kKeyboard, kKeyboardLit, kProfileCaption, kProfileButton, kHelpPanel,
    kHelpNormal, kHelpOver, kMinimiseNormal, kMinimiseOver, kCloseNormal, kCloseOver,
    kCancelNormal, kCancelOver, kSaveNormal, kSaveOver,
    kLightingHeader, kLightingHeaderAlt, kLightingBody, kChoiceBar, kChoiceBarOver,
    kDirectionTopOff, kDirectionBottomOff, kDirectionLeftOff, kDirectionRightOff,
    kDirectionTopOn, kDirectionBottomOn, kDirectionLeftOn, kDirectionRightOn,
    kMacroBand, kMacroButton, kMacroButtonOver, kGameModeClosed, kGameModeOpen, kChoiceOff, kChoiceOn,
    kResponseClosed, kResponseOpen, kReportRateClosed, kReportRateOpen, kReportRateScale, kPlaceholder,
    kSliderThumb, kSplash,
};
} // namespace mainwnd

// The profile manager.
namespace config {
inline constexpr Name kFolder = u"png/Config/";

inline constexpr Name kBackground = u"Config.png";
inline constexpr Name kCloseNormal = u"button-close-normal.png";
inline constexpr Name kNew = u"New.png";
inline constexpr Name kDelete = u"Delete.png";

inline constexpr std::array kAll {kBackground, kCloseNormal, kNew, kDelete};
} // namespace config

// The key assignment dialog. This folder is matched without regard to case:
// its windows also ask for "disable.png" and "enable.png".
namespace custom {
inline constexpr Name kFolder = u"png/Custom/";

inline constexpr Name kBackground = u"自定义底.png";
inline constexpr Name kCloseNormal = u"button-close-normal.png";
inline constexpr Name kCloseOver = u"button-close-over.png";
inline constexpr Name kTab = u"large_button.png";
inline constexpr Name kTabStrip = u"单键-组合键-功能选项.png";
inline constexpr Name kTabCursor = u"cursor.png";
inline constexpr Name kChoiceOff = u"Disable.png";
inline constexpr Name kChoiceOn = u"Enable.png";
inline constexpr Name kCancelNormal = u"button-cancel-normal.png";
inline constexpr Name kCancelOver = u"button-cancel-over.png";
inline constexpr Name kSaveNormal = u"button-save-normal.png";
inline constexpr Name kSaveOver = u"button-save-over.png";
inline constexpr Name kActionPanel = u"宏-底.png";
inline constexpr Name kPathBox = u"高级功能.png";
inline constexpr Name kBrowse = u"浏览.png";
inline constexpr Name kBrowseOver = u"浏览02.png";

inline constexpr std::array kAll {
    kBackground, kCloseNormal, kCloseOver, kTab, kTabStrip, kTabCursor, kChoiceOff, kChoiceOn,
    kCancelNormal, kCancelOver, kSaveNormal, kSaveOver, kActionPanel, kPathBox, kBrowse, kBrowseOver,
};
} // namespace custom

// The macro dialog.
namespace macro {
inline constexpr Name kFolder = u"png/MacroManagement/";

inline constexpr Name kBackground = u"MacroManagement.png";
inline constexpr Name kRecordNormal = u"Record-normal.png";
inline constexpr Name kRecordOver = u"Record-over.png";
inline constexpr Name kRecordLeave = u"Record-leave.png"; // carried in the button table only
inline constexpr Name kCheckBox = u"Pane.png";
inline constexpr Name kCheckBoxTicked = u"PaneMakingTick.png";
inline constexpr Name kButtonNormal = u"button-new-normal.png";
inline constexpr Name kButtonOver = u"button-new-over.png";
inline constexpr Name kButtonLeave = u"button-new-leave.png"; // carried in the button table only

inline constexpr std::array kAll {
    kBackground, kRecordNormal, kRecordOver, kRecordLeave, kCheckBox, kCheckBoxTicked,
    kButtonNormal, kButtonOver, kButtonLeave,
};
} // namespace macro

// One folder and the names drawn from it.
struct PictureFolder {
    Name folder;
    std::span<const Name> names;
    bool ignoreCase;
};

inline constexpr std::array<PictureFolder, 4> kFolders {{
    {mainwnd::kFolder, mainwnd::kAll, false},
    {config::kFolder, config::kAll, false},
    {custom::kFolder, custom::kAll, true},
    {macro::kFolder, macro::kAll, false},
}};

} // namespace varkel::pictures

// Bitmaps embedded in the program (Qt resources named by id).
namespace varkel::bitmaps {

inline constexpr int kAppIcon = 128;
inline constexpr int kPressIcon = 131;   // event list row "dn": a downward arrow
inline constexpr int kTreePlus = 133;    // collapsed tree group
inline constexpr int kTreeMinus = 134;   // expanded tree group
inline constexpr int kDelayIcon = 137;   // event list row "ms": a clock
inline constexpr int kReleaseIcon = 138; // event list row "up": an upward arrow
inline constexpr int kTrackEmpty = 139;  // slider track, unfilled part
inline constexpr int kTrackFilled = 140; // slider track, filled part
inline constexpr int kSliderThumb = 141; // the slider's hidden thumb window
inline constexpr int kListPanel = 145;   // background of the macro dialog's lists

struct BitmapSize {
    int id;
    int width;
    int height;
};

inline constexpr std::array<BitmapSize, 10> kAll {{
    {kAppIcon, 128, 128},
    {kPressIcon, 10, 14},
    {kTreePlus, 9, 9},
    {kTreeMinus, 9, 9},
    {kDelayIcon, 14, 14},
    {kReleaseIcon, 10, 14},
    {kTrackEmpty, 220, 17},
    {kTrackFilled, 220, 17},
    {kSliderThumb, 15, 14},
    {kListPanel, 127, 305},
}};

} // namespace varkel::bitmaps
