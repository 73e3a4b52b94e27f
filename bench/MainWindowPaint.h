/*
 * Draws a fixed picture of the main window from a MainWindowState, with no window object involved.
 * PaintMainWindow builds a Canvas on the background picture and paints each part through the
 * canvas's Surface painter in a set order. It then hands the finished frame to the caller's
 * painter with a single CopyTo. The lower panel bands are placed from the collapse flags, and the
 * two drop-down lists are drawn last so they cover what lies beneath. detail::Slider draws the
 * three slider tracks.
 */
#pragma once

// The main window's full repaint, step by step as the window does it: the
// background as canvas, the window buttons, the help panel, the keyboard with
// the hovered and the changed keys lit, the bottom buttons and labels, and the
// lighting and options panel with its sliders; then one copy to the window.
// It runs on the drawing layer alone, with the panel state given, so that the
// cost of a repaint can be measured (and looked at) apart from the window.

#include "config/KeyLayout.h"
#include "controls/Drawing.h"
#include "controls/PictureNames.h"

#include <QImage>
#include <QPainter>
#include <QString>

#include <array>
#include <cstdint>

namespace varkel::bench {

struct MainWindowState {
    bool helpPanelOpen = false;
    // 255 means no key is hovered; any other value is a key position passed to keyRect.
    uint8_t hoveredKey = 255;
    // Indexed by key position: a nonzero entry lights that key. Position 96 is never lit, and
    // kKeyPositions must not exceed the array's 255 entries.
    std::array<uint8_t, 255> keyChanged {};
    bool lightingCollapsed = false;
    bool gameModeCollapsed = false;
    bool responseCollapsed = false;
    bool reportRateCollapsed = false;
    bool effectListOpen = false;
    bool responseListOpen = false;
    // 255 matches no row, since the lists have only 6 and 10 rows.
    uint8_t hoveredEffectRow = 255;
    uint8_t hoveredResponseRow = 255;
    // Effect 3 adds the direction arrows; effect 1, and any value of 50 or more, hide the speed
    // slider; values 1 to 6 pick the effect label.
    int lightEffect = 3;
    // 1 to 4 light the left, right, top or bottom arrow; any other value leaves all four off.
    int lightDirection = 1;
    // For both choices, 0 lights the right-hand picture of the pair and any other value lights the
    // left-hand one.
    int gameMode = 0;
    int winLock = 1;
    // Shown doubled, so 1 reads "2 ms".
    int responseTime = 1;
    // Where each slider's filled track ends (the thumb's x in the track).
    int speedThumb = 90;
    int brightnessThumb = 150;
    int reportThumb = 68;
};

namespace detail {

inline QString Name(std::u16string_view name)
{
    return ToQString(name);
}

// t splits the 220-pixel track: the filled picture is drawn left of it, the empty one from it
// onward, and the 15 by 14 thumb sits at left + t, one pixel down.
inline void Slider(QPainter& s, const QString& folder, int left, int top, int t)
{
    const QImage empty = LoadResourceBitmap(bitmaps::kTrackEmpty);
    const QImage filled = LoadResourceBitmap(bitmaps::kTrackFilled);
    constexpr int kWidth = 220;
    constexpr int kHeight = 17;
    CopyImagePart(s, filled, 0, 0, t, kHeight, left, top);
    CopyImagePart(s, empty, t, 0, kWidth, kHeight, left + t, top);
    DrawImagePart(s, folder, Name(pictures::mainwnd::kSliderThumb), 0, 0, 15, 14, left + t, top + 1);
}

} // namespace detail

// Later draws cover earlier ones, so the order of the steps below decides what lies on top.
inline void PaintMainWindow(QPainter& window, const QString& programFolder, const MainWindowState& state)
{
    namespace n = pictures::mainwnd;
    using detail::Name;
    const QString folder = programFolder + ToQString(n::kFolder);
    const QString face = QStringLiteral("黑体");
    const QColor white(255, 255, 255);

    // Each draw goes to this canvas, so the window sees no half-drawn frame.
    Canvas canvas(folder, Name(n::kBackground));
    QPainter& s = canvas.Surface();
    DrawImageFile(s, folder, Name(n::kHelpNormal), 936, 5);
    if (state.helpPanelOpen) {
        DrawImageFile(s, folder, Name(n::kHelpPanel), 830, 22);
        DrawLabel(s, QStringLiteral("https://varkel.example"), 850, 25, Qt::black, 15, face);
        DrawLabel(s, QStringLiteral("驱动更新"), 850, 50, Qt::black, 15, face);
        DrawLabel(s, QStringLiteral("Ver1.0"), 850, 75, Qt::black, 15, face);
    }
    DrawImageFile(s, folder, Name(n::kMinimiseNormal), 957, 5);
    DrawImageFile(s, folder, Name(n::kCloseNormal), 978, 5);
    DrawImageFile(s, folder, Name(n::kLogo), 19, 32);
    DrawImageFile(s, folder, Name(n::kKeyboard), kKeyboardPictureX, kKeyboardPictureY);
    // The key's rectangle picks the part of the lit keyboard picture to draw, with the keyboard
    // picture's origin passed as the placement so it lines up with the plain keyboard.
    auto lightKey = [&](int k) {
        const KeyRect& r = keyRect(k);
        DrawImagePart(s, folder, Name(n::kKeyboardLit), r.left, r.top, r.right, r.bottom, kKeyboardPictureX,
                      kKeyboardPictureY);
    };
    if (state.hoveredKey != 255)
        lightKey(state.hoveredKey);
    // A key that is both hovered and changed is drawn twice, with the same result.
    for (int k = 0; k < kKeyPositions; ++k) {
        if (k != 96 && state.keyChanged[static_cast<std::size_t>(k)])
            lightKey(k);
    }
    DrawImageFile(s, folder, Name(n::kCancelNormal), 800, 605);
    DrawImageFile(s, folder, Name(n::kCancelNormal), 862, 605);
    DrawImageFile(s, folder, Name(n::kSaveNormal), 924, 605);
    DrawImageFile(s, folder, Name(n::kProfileCaption), 96, 610);
    DrawImageFile(s, folder, Name(n::kProfileButton), 17, 603);
    DrawLabel(s, QStringLiteral("恢复"), 810, 612, white, 15, face);
    DrawLabel(s, QStringLiteral("取消"), 872, 612, white, 15, face);
    DrawLabel(s, QStringLiteral("保存"), 934, 612, white, 15, face);

    // The lighting and options panel.
    const int d = state.lightingCollapsed ? 30 : 200;
    const int g = state.gameModeCollapsed ? 48 : 80;
    const int r = state.responseCollapsed ? 40 : 80;
    const int my = d + 110;
    const int gy = d + 158;
    const int ry = d + g + 158;
    const int py = d + g + r + 158;
    DrawImageFile(s, folder, Name(n::kLightingHeader), 19, 110);
    DrawLabel(s, QStringLiteral("灯光"), 30, 112, white, 15, face);
    if (!state.lightingCollapsed) {
        DrawImageFile(s, folder, Name(n::kLightingBody), 19, 130);
        DrawLabel(s, QStringLiteral("效果"), 28, 137, white, 15, face);
        DrawImageFile(s, folder, Name(n::kChoiceBar), 28, 158);
        // The open effect list's rows span y 173 to 293, across both slider areas, which is why
        // both sliders are skipped while it is open.
        if (state.lightEffect != 1 && state.lightEffect < 50 && !state.effectListOpen) {
            detail::Slider(s, folder, 28, 278, state.speedThumb);
            DrawLabel(s, QStringLiteral("频率"), 28, 265, white, 13, face);
            DrawLabel(s, QStringLiteral("慢"), 30, 295, white, 13, face);
            DrawLabel(s, QStringLiteral("快"), 230, 295, white, 13, face);
        }
        DrawLabel(s, QStringLiteral("亮度"), 28, 217, white, 13, face);
        DrawLabel(s, QStringLiteral("暗"), 30, 247, white, 13, face);
        DrawLabel(s, QStringLiteral("亮"), 230, 247, white, 13, face);
        if (!state.effectListOpen)
            detail::Slider(s, folder, 28, 230, state.brightnessThumb);
        if (state.lightEffect == 3) {
            DrawLabel(s, QStringLiteral("方向"), 29, 177, white, 15, face);
            DrawImageFile(s, folder, Name(n::kDirectionTopOff), 29, 197);
            DrawImageFile(s, folder, Name(n::kDirectionBottomOff), 79, 197);
            DrawImageFile(s, folder, Name(n::kDirectionRightOff), 129, 197);
            DrawImageFile(s, folder, Name(n::kDirectionLeftOff), 179, 197);
            // All four arrows are drawn off first; the chosen one's lit picture then goes over the
            // same spot.
            switch (state.lightDirection) {
            case 1: DrawImageFile(s, folder, Name(n::kDirectionLeftOn), 179, 197); break;
            case 2: DrawImageFile(s, folder, Name(n::kDirectionRightOn), 129, 197); break;
            case 3: DrawImageFile(s, folder, Name(n::kDirectionTopOn), 29, 197); break;
            case 4: DrawImageFile(s, folder, Name(n::kDirectionBottomOn), 79, 197); break;
            default: break;
            }
        }
        static const QString effects[] = {QStringLiteral("全亮"), QStringLiteral("呼吸"), QStringLiteral("波浪"),
                                          QStringLiteral("随按渐灭"), QStringLiteral("跑马"), QStringLiteral("涟漪")};
        // Only values 1 to 6 get a label, so effect 3 shows the third entry and 0 or 7 show none.
        if (state.lightEffect >= 1 && state.lightEffect <= 6)
            DrawLabel(s, effects[state.lightEffect - 1], 28, 158, white, 14, face);
    }
    DrawImageFile(s, folder, Name(n::kMacroBand), 19, my);
    DrawImageFile(s, folder, Name(n::kMacroButton), 28, my + 10);
    DrawLabel(s, QStringLiteral("宏管理器"), 29, my + 12, white, 15, face);

    const QString gameHeader = QStringLiteral("游戏模式      Win Lock模式");
    if (state.gameModeCollapsed) {
        DrawImageFile(s, folder, Name(n::kGameModeClosed), 19, gy);
        DrawLabel(s, gameHeader, 28, gy + 3, white, 15, face);
    } else {
        DrawImageFile(s, folder, Name(n::kGameModeOpen), 19, gy);
        DrawLabel(s, gameHeader, 28, gy + 3, white, 15, face);
        // A value of 0 puts the off picture at leftX and the on picture at rightX, so the default
        // gameMode 0 lights the choice at 78 and winLock 1 lights the one at 144.
        auto pair = [&](int value, int leftX, int rightX) {
            DrawImageFile(s, folder, Name(value == 0 ? n::kChoiceOff : n::kChoiceOn), leftX, gy + 33);
            DrawImageFile(s, folder, Name(value == 0 ? n::kChoiceOn : n::kChoiceOff), rightX, gy + 33);
        };
        pair(state.gameMode, 27, 78);
        DrawLabel(s, QStringLiteral("开启"), 43, gy + 31, white, 13, face);
        DrawLabel(s, QStringLiteral("关闭"), 94, gy + 31, white, 13, face);
        pair(state.winLock, 144, 198);
        DrawLabel(s, QStringLiteral("开启"), 161, gy + 31, white, 13, face);
        DrawLabel(s, QStringLiteral("关闭"), 213, gy + 31, white, 13, face);
    }
    if (state.responseCollapsed) {
        DrawImageFile(s, folder, Name(n::kResponseClosed), 19, ry);
        DrawLabel(s, QStringLiteral("按键响应时间"), 30, ry + 2, white, 15, face);
    } else {
        DrawImageFile(s, folder, Name(n::kResponseOpen), 19, ry);
        DrawLabel(s, QStringLiteral("按键响应时间"), 30, ry + 2, white, 15, face);
        DrawImageFile(s, folder, Name(n::kChoiceBar), 28, ry + 28);
        DrawLabel(s, QStringLiteral("%1 ms").arg(2 * state.responseTime), 100, ry + 28, white, 15, face);
    }
    if (state.reportRateCollapsed) {
        DrawImageFile(s, folder, Name(n::kReportRateClosed), 19, py);
        DrawLabel(s, QStringLiteral("USB报告率"), 30, py + 2, white, 15, face);
    } else {
        DrawImageFile(s, folder, Name(n::kReportRateOpen), 19, py);
        DrawLabel(s, QStringLiteral("USB报告率"), 30, py + 2, white, 15, face);
        // The slider follows its band: with everything open, py is 518 and the track starts at y
        // 541.
        detail::Slider(s, folder, 28, py + 23, state.reportThumb);
    }
    if (state.effectListOpen) {
        static const QString effects[] = {QStringLiteral("全亮"), QStringLiteral("呼吸"), QStringLiteral("波浪"),
                                          QStringLiteral("随按渐灭"), QStringLiteral("跑马"), QStringLiteral("涟漪")};
        for (int i = 0; i < 6; ++i) {
            // Six 20-pixel rows from y 173; the hovered row is filled with the darker red and the
            // rest with grey.
            FillBox(s, 28, 173 + 20 * i, 248, 193 + 20 * i,
                    i == state.hoveredEffectRow ? QColor(80, 0, 0) : QColor(59, 59, 59));
            DrawLabel(s, effects[i], 28, 173 + 20 * i, white, 15, face);
        }
    }
    if (state.responseListOpen) {
        const int qx = 27;
        // Ten 20-pixel rows end at ry + 27, just above the choice bar at ry + 28. With ry 438, the
        // rows run from 265 to 465 and read 2ms to 20ms.
        const int qy = ry - 173;
        for (int i = 0; i < 10; ++i) {
            FillBox(s, qx, qy + 20 * i, qx + 220, qy + 20 * i + 20,
                    i == state.hoveredResponseRow ? QColor(80, 0, 0) : QColor(59, 59, 59));
            DrawLabel(s, QStringLiteral("%1ms").arg(2 * (i + 1)), qx + 70, qy + 20 * i, white, 16, face);
        }
    }
    // The one copy to the window, after everything above is drawn.
    canvas.CopyTo(window);
}

} // namespace varkel::bench
