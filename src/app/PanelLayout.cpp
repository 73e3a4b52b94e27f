/*
 * Works out where each section of the options panel sits and where its hit rectangles lie, given
 * which sections are collapsed. Each section sits below the one before it by that section's open
 * or collapsed height. It also finds a lightEffect code's name through the panel's field table.
 */
#include "app/PanelLayout.h"

namespace varkel {

PanelLayout LayoutPanel(const PanelSections& sections)
{
    const int d = sections.lightingCollapsed ? 30 : 200;
    const int g = sections.gameModeCollapsed ? 48 : 80;
    const int r = sections.responseCollapsed ? 40 : 80;

    PanelLayout l;
    l.lighting = {19, 110};
    l.macro = {19, d + 110};
    l.gameMode = {19, d + 158};
    // With all sections collapsed, d=30, g=48 and r=40, so macro is at y 140, game mode at 188,
    // response at 236 and report rate at 276. The response list then sits at y 236-173=63.
    l.response = {19, d + g + 158};
    l.reportRate = {19, d + g + r + 158};
    l.responseList = {27, l.response.y - 173};

    const int gy = l.gameMode.y;
    const int ry = l.response.y;
    const int py = l.reportRate.y;
    l.lightingHeader = {19, 110, 261, 130};
    l.macroButton = {28, d + 120, 250, d + 138};
    l.gameModeHeader = {19, gy, 261, gy + 20};
    l.gameModeOn = {27, gy + 33, 37, gy + 42};
    l.gameModeOff = {78, gy + 33, 88, gy + 42};
    l.responseHeader = {19, ry, 261, ry + 20};
    l.responseBar = {28, ry + 28, 248, ry + 44};
    l.reportRateHeader = {19, py, 261, py + 20};
    l.winLockOn = {l.gameMode.x + 125, gy + 33, l.gameMode.x + 135, gy + 42};
    l.winLockOff = {198, gy + 33, 208, gy + 42};
    return l;
}

std::optional<std::string_view> EffectName(uint8_t code)
{
    if (const PanelChoice* choice = ChoiceOf(PanelField::Effect, code))
        return choice->name;
    return std::nullopt;
}

} // namespace varkel
