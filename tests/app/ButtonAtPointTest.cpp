/*
 * Tests MainWindowRules' hit testing of the main window: which button a point falls in for every
 * combination of open and closed sections, the fixed rows, the empty places, the rows that are
 * never hit, and the button table as first built. SectionsFrom turns a four-bit mask into
 * PanelSections in which a set bit opens a section. The expected rectangles are worked out from
 * the all-closed layout plus each open section's shift.
 */
#include "app/MainWindowRules.h"

#include <gtest/gtest.h>

#include <string>

using namespace varkel;

namespace {

// Moves a rectangle down by dy pixels and keeps its width and height.
HitRect Shifted(HitRect r, int dy) { return {r.left, r.top + dy, r.right, r.bottom + dy}; }

// Bit 0 is lighting, bit 1 game mode, bit 2 response time and bit 3 report rate. A clear bit
// collapses the section, so mask 5 opens lighting and response only.
PanelSections SectionsFrom(int mask)
{
    PanelSections s;
    s.lightingCollapsed = (mask & 1) == 0;
    s.gameModeCollapsed = (mask & 2) == 0;
    s.responseCollapsed = (mask & 4) == 0;
    s.reportRateCollapsed = (mask & 8) == 0;
    return s;
}

std::string Describe(int mask)
{
    return std::string("lighting ") + ((mask & 1) ? "open" : "closed") + ", game mode " + ((mask & 2) ? "open" : "closed")
        + ", response " + ((mask & 4) ? "open" : "closed") + ", report rate " + ((mask & 8) ? "open" : "closed");
}

} // namespace

// The rows below each section move by what the section adds when it opens:
// lighting 170, game mode 32, response time 40; the report-rate section moves
// nothing. The expected rectangles are the all-closed ones plus those shifts.
TEST(ButtonAtPoint, MovedRowsForEveryCombinationOfSections)
{
    // All four sections closed.
    const HitRect macro {28, 150, 250, 168};
    // These rectangles are where the rows sit with every section closed; open sections shift them
    // down.
    const HitRect gameHeader {19, 188, 261, 208};
    const HitRect gameOn {27, 221, 37, 230};
    const HitRect gameOff {78, 221, 88, 230};
    const HitRect winOn {144, 221, 154, 230};
    const HitRect winOff {198, 221, 208, 230};
    const HitRect responseHeader {19, 236, 261, 256};
    const HitRect responseBar {28, 264, 248, 280};
    const HitRect reportHeader {19, 276, 261, 296};

    for (int mask = 0; mask < 16; ++mask) {
        SCOPED_TRACE(Describe(mask));
        const bool lightingOpen = mask & 1;
        const bool gameOpen = mask & 2;
        const bool responseOpen = mask & 4;
        // Mask 3, for example, moves the macro row by 170 and the response header by 202. The
        // report-rate header also moves by 202, because response time is closed.
        const int dl = lightingOpen ? 170 : 0;
        const int dg = gameOpen ? 32 : 0;
        const int dr = responseOpen ? 40 : 0;

        MainWindowRules rules;
        rules.setSections(SectionsFrom(mask));

        struct Row {
            MainButton button;
            HitRect rect;
            bool tested;
        };
        // The rows of a closed section are tested on every pixel, because rows that have moved up
        // can lie over their rectangles.
        const Row rows[] = {
            {MainButton::LightingHeader, {19, 110, 261, 130}, true},
            {MainButton::EffectBar, {28, 158, 248, 173}, lightingOpen},
            {MainButton::DirectionTop, {29, 197, 64, 212}, lightingOpen},
            {MainButton::DirectionBottom, {79, 197, 114, 212}, lightingOpen},
            {MainButton::DirectionRight, {129, 197, 164, 212}, lightingOpen},
            {MainButton::DirectionLeft, {179, 197, 214, 212}, lightingOpen},
            {MainButton::MacroManager, Shifted(macro, dl), true},
            {MainButton::GameModeHeader, Shifted(gameHeader, dl), true},
            {MainButton::GameModeOn, Shifted(gameOn, dl), gameOpen},
            {MainButton::GameModeOff, Shifted(gameOff, dl), gameOpen},
            {MainButton::WinLockOn, Shifted(winOn, dl), gameOpen},
            {MainButton::WinLockOff, Shifted(winOff, dl), gameOpen},
            {MainButton::ResponseHeader, Shifted(responseHeader, dl + dg), true},
            {MainButton::ResponseBar, Shifted(responseBar, dl + dg), responseOpen},
            {MainButton::ReportRateHeader, Shifted(reportHeader, dl + dg + dr), true},
        };
        for (const Row& row : rows) {
            SCOPED_TRACE(static_cast<int>(row.button));
            const HitRect r = row.rect;
            // The edges are inclusive: both corners hit the button, and one pixel outside does
            // not.
            if (row.tested) {
                // All four edges are inside.
                EXPECT_EQ(rules.ButtonAtPoint(r.left, r.top), row.button);
                EXPECT_EQ(rules.ButtonAtPoint(r.right, r.bottom), row.button);
                EXPECT_NE(rules.ButtonAtPoint(r.left - 1, r.top), row.button);
                EXPECT_NE(rules.ButtonAtPoint(r.right, r.bottom + 1), row.button);
            } else {
                for (int y = r.top; y <= r.bottom; ++y) {
                    for (int x = r.left; x <= r.right; ++x)
                        ASSERT_NE(rules.ButtonAtPoint(x, y), row.button) << x << "," << y;
                }
            }
        }
        // The table's moving rows hold the layout's rectangles after a hit test.
        EXPECT_EQ(RowOf(rules.buttons(), MainButton::MacroManager).rect, Shifted(macro, dl));
        EXPECT_EQ(RowOf(rules.buttons(), MainButton::ReportRateHeader).rect, Shifted(reportHeader, dl + dg + dr));
        EXPECT_EQ(RowOf(rules.buttons(), MainButton::ResponseBar).rect, Shifted(responseBar, dl + dg));
    }
}

TEST(ButtonAtPoint, FixedRowsAndEmptyPlaces)
{
    MainWindowRules rules;
    struct Case {
        int x, y;
        MainButton expected;
    };
    // Neighbouring buttons leave gaps, such as x 953 between Help and Minimise, and a point in a
    // gap hits no button.
    const Case cases[] = {
        {936, 5, MainButton::Help},       {952, 20, MainButton::Help},       {953, 12, MainButton::None},
        {957, 5, MainButton::Minimise},   {973, 20, MainButton::Minimise},   {978, 5, MainButton::Close},
        {994, 20, MainButton::Close},     {995, 20, MainButton::None},       {19, 605, MainButton::ProfileManager},
        {89, 633, MainButton::ProfileManager}, {800, 605, MainButton::Restore}, {857, 635, MainButton::Restore},
        {858, 620, MainButton::None},     {861, 605, MainButton::Cancel},    {918, 635, MainButton::Cancel},
        {923, 605, MainButton::Save},     {980, 635, MainButton::Save},      {981, 635, MainButton::None},
        // The lighting header uses the layout's rectangle, wider and taller than the constant row.
        {261, 130, MainButton::LightingHeader},
        {600, 50, MainButton::None},
    };
    for (const auto& c : cases)
        EXPECT_EQ(rules.ButtonAtPoint(c.x, c.y), c.expected) << c.x << "," << c.y;
}

// Rows 8 and 13 are in the table but never tested, whatever the sections.
TEST(ButtonAtPoint, RowsEightAndThirteenAreNeverHit)
{
    // This holds for all 16 combinations of sections.
    for (int mask = 0; mask < 16; ++mask) {
        MainWindowRules rules;
        rules.setSections(SectionsFrom(mask));
        for (MainButton unused : {MainButton::Unused8, MainButton::Unused13}) {
            // Every pixel of each unused row's rectangle is checked.
            const HitRect r = RowOf(rules.buttons(), unused).rect;
            for (int y = r.top; y <= r.bottom; ++y) {
                for (int x = r.left; x <= r.right; ++x)
                    ASSERT_NE(rules.ButtonAtPoint(x, y), unused) << Describe(mask);
            }
        }
    }
}

// With lighting closed the effect bar's place belongs to the macro manager
// button, which moved up into it; with lighting open the bar is hit.
TEST(ButtonAtPoint, ClosedLightingRowsAreSkippedInOrder)
{
    MainWindowRules rules;
    // Lighting is closed here, so y 160 falls in the macro row (150..168) and y 200 in the
    // game-mode header (188..208).
    EXPECT_EQ(rules.ButtonAtPoint(100, 160), MainButton::MacroManager);
    EXPECT_EQ(rules.ButtonAtPoint(100, 200), MainButton::GameModeHeader);
    rules.setSections(SectionsFrom(1));
    EXPECT_EQ(rules.ButtonAtPoint(100, 160), MainButton::EffectBar);
    // With lighting open, y 200 and x 100 fall in the direction row at 197..212, inside the bottom
    // button's 79..114.
    EXPECT_EQ(rules.ButtonAtPoint(100, 200), MainButton::DirectionBottom);

    // With the response section closed, its bar's place is partly the report-rate header.
    MainWindowRules closed;
    // The report-rate header spans 276..296 with everything closed, so y 278 hits it. y 270 lies
    // between the response header's bottom at 256 and that top, where the closed bar is not hit.
    EXPECT_EQ(closed.ButtonAtPoint(100, 278), MainButton::ReportRateHeader);
    EXPECT_EQ(closed.ButtonAtPoint(100, 270), MainButton::None);
}

TEST(ButtonTable, BuiltWithConstantRowsAndClearedStates)
{
    // Rows are looked up by index: 0 is Help, and 18 is the constant lighting-header row.
    const MainButtonTable table = BuildMainWindowButtons();
    EXPECT_EQ(table[0].rect, (HitRect {936, 5, 952, 20}));
    EXPECT_EQ(table[0].normalImage, "button-help-normal.png");
    EXPECT_EQ(table[0].overImage, "button-help-over.png");
    EXPECT_EQ(table[3].overImage, "灯光模式选中.png");
    EXPECT_EQ(table[8].normalImage, "1.png");
    EXPECT_EQ(table[13].thirdImage, "125Hz.png");
    EXPECT_EQ(table[18].rect, (HitRect {19, 110, 260, 127}));
    EXPECT_EQ(table[21].rect, (HitRect {19, 507, 260, 524}));
    // Every row starts in state 0 and draws its normal image.
    for (const auto& row : table) {
        EXPECT_EQ(row.state, 0);
        EXPECT_EQ(&row.imageToDraw(), &row.normalImage);
    }
}
