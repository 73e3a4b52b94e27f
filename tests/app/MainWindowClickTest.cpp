/*
 * Tests MainWindowRules on its own, without a window. Each test builds rules and a working
 * DeviceConfig, feeds clicks, moves or presses as panel coordinates, and checks three things: the
 * returned WindowCommands, the writes to the image, and the rules' own state (open sections and
 * lists, hovered rows and keys, the help panel, window moves). OnLeftButtonUp both hit-tests and
 * runs the command, while RunButtonCommand is called directly where no hit test is wanted. Panel
 * state steers every click: a closed section ignores its controls, and an open list or help panel
 * takes the next click whatever lies under it.
 */
#include "app/MainWindowRules.h"
#include "RulesTestImage.h"
#include "config/KeyLayout.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace varkel;
using Kind = WindowCommand::Kind;

namespace {

// A command with the slider Speed and key -1, the form the expected lists compare against.
WindowCommand Cmd(Kind kind) { return {kind, SliderControl::Speed, -1}; }
WindowCommand SliderCmd(Kind kind, SliderControl c) { return {kind, c, -1}; }
// Opens the key window for key position k.
WindowCommand KeyCmd(int k) { return {Kind::OpenKeyAssignment, SliderControl::Speed, k}; }

// The reply to a click that changes only what is drawn.
const WindowCommands kOnlyRepaint {Cmd(Kind::Repaint)};


struct Center {
    int x, y;
};
// Integer midpoint of a hit rect; the effect-bar case, for instance, releases there.
Center CenterOf(HitRect r) { return {(r.left + r.right) / 2, (r.top + r.bottom) / 2}; }

// All four sections open.
PanelSections AllOpen() { return {false, false, false, false}; }

} // namespace

// Every panel click as the dispatcher hands it over, driven by a release at
// the centre of the clicked place, with everything else of the image checked
// to stay as it was.
TEST(PanelClicks, EachIndexWritesItsFieldOrFlag)
{
    struct Case {
        const char* name;
        MainButton button;
        // Non-capturing lambdas, so they convert to these plain function pointers.
        void (*expectImage)(DeviceConfig&);
        void (*expectRules)(const MainWindowRules&);
        WindowCommands commands;
    };
    const auto none = [](DeviceConfig&) {};
    const auto rulesUnchanged = [](const MainWindowRules& r) {
        EXPECT_EQ(r.sections(), AllOpen());
        EXPECT_FALSE(r.effectListOpen());
        EXPECT_FALSE(r.responseListOpen());
    };
    // The effect bar alone hides the speed and brightness sliders before repainting. The lighting
    // and report-rate headers answer with two repaints, the other buttons with one. Arrows write
    // 3, 4, 2 and 1 for top, bottom, right and left.
    const Case cases[] = {
        {"effect bar", MainButton::EffectBar, none,
         [](const MainWindowRules& r) { EXPECT_TRUE(r.effectListOpen()); },
         {SliderCmd(Kind::HideSlider, SliderControl::Speed), SliderCmd(Kind::HideSlider, SliderControl::Brightness),
          Cmd(Kind::Repaint)}},
        {"arrow at 29", MainButton::DirectionTop, [](DeviceConfig& c) { c.setLightDirection(3); }, rulesUnchanged, kOnlyRepaint},
        {"arrow at 79", MainButton::DirectionBottom, [](DeviceConfig& c) { c.setLightDirection(4); }, rulesUnchanged, kOnlyRepaint},
        {"arrow at 129", MainButton::DirectionRight, [](DeviceConfig& c) { c.setLightDirection(2); }, rulesUnchanged, kOnlyRepaint},
        {"arrow at 179", MainButton::DirectionLeft, [](DeviceConfig& c) { c.setLightDirection(1); }, rulesUnchanged, kOnlyRepaint},
        {"game mode on", MainButton::GameModeOn, [](DeviceConfig& c) { c.setGameMode(1); }, rulesUnchanged, kOnlyRepaint},
        {"game mode off", MainButton::GameModeOff, [](DeviceConfig& c) { c.setGameMode(0); }, rulesUnchanged, kOnlyRepaint},
        {"response bar", MainButton::ResponseBar, none,
         [](const MainWindowRules& r) { EXPECT_TRUE(r.responseListOpen()); }, kOnlyRepaint},
        {"lighting header", MainButton::LightingHeader, none,
         [](const MainWindowRules& r) { EXPECT_TRUE(r.sections().lightingCollapsed); },
         {Cmd(Kind::Repaint), Cmd(Kind::Repaint)}},
        {"game-mode header", MainButton::GameModeHeader, none,
         [](const MainWindowRules& r) { EXPECT_TRUE(r.sections().gameModeCollapsed); }, kOnlyRepaint},
        {"response header", MainButton::ResponseHeader, none,
         [](const MainWindowRules& r) { EXPECT_TRUE(r.sections().responseCollapsed); }, kOnlyRepaint},
        {"report-rate header", MainButton::ReportRateHeader, none,
         [](const MainWindowRules& r) { EXPECT_TRUE(r.sections().reportRateCollapsed); },
         {Cmd(Kind::Repaint), Cmd(Kind::Repaint)}},
        {"win lock on", MainButton::WinLockOn, [](DeviceConfig& c) { c.setWinLock(1); }, rulesUnchanged, kOnlyRepaint},
        {"win lock off", MainButton::WinLockOff, [](DeviceConfig& c) { c.setWinLock(0); }, rulesUnchanged, kOnlyRepaint},
    };

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MainWindowRules rules;
        rules.setSections(AllOpen());
        DeviceConfig working = FactoryImage();
        // Start from the opposite of what the click sets, so that each write shows.
        working.setGameMode(c.button == MainButton::GameModeOff ? 1 : 0);
        working.setWinLock(c.button == MainButton::WinLockOff ? 1 : 0);
        // 9 matches none of the four direction codes, so an arrow's write shows, and buttons that
        // set no direction must leave it at 9.
        working.setLightDirection(9);
        DeviceConfig expected = working;
        c.expectImage(expected);

        const PanelLayout l = rules.layout();
        HitRect target {};
        // Buttons that move with the sections take their rect from the layout, the rest from the
        // button table.
        switch (c.button) {
        case MainButton::GameModeOn: target = l.gameModeOn; break;
        case MainButton::GameModeOff: target = l.gameModeOff; break;
        case MainButton::ResponseBar: target = l.responseBar; break;
        case MainButton::LightingHeader: target = l.lightingHeader; break;
        case MainButton::GameModeHeader: target = l.gameModeHeader; break;
        case MainButton::ResponseHeader: target = l.responseHeader; break;
        case MainButton::ReportRateHeader: target = l.reportRateHeader; break;
        case MainButton::WinLockOn: target = l.winLockOn; break;
        case MainButton::WinLockOff: target = l.winLockOff; break;
        default: target = RowOf(rules.buttons(), c.button).rect; break;
        }
        const Center at = CenterOf(target);
        // The hit test is checked first, so a layout error fails here rather than as a wrong
        // command.
        ASSERT_EQ(rules.ButtonAtPoint(at.x, at.y), c.button);
        const WindowCommands commands = rules.OnLeftButtonUp(at.x, at.y, working);
        EXPECT_EQ(commands, c.commands);
        EXPECT_EQ(working, expected);
        c.expectRules(rules);
    }
}

// New rules start with the lighting section closed; then the bar leaves the list shut and adds no
// command.
TEST(PanelClicks, EffectBarOpensNothingWhileLightingIsClosed)
{
    MainWindowRules rules;
    DeviceConfig working = FactoryImage();
    WindowCommands out;
    rules.RunButtonCommand(MainButton::EffectBar, working, out);
    EXPECT_FALSE(rules.effectListOpen());
    EXPECT_TRUE(out.empty());
}

TEST(PanelClicks, GameModeChoicesDoNothingWhileTheSectionIsClosed)
{
    MainWindowRules rules;
    DeviceConfig working = FactoryImage();
    working.setGameMode(0);
    working.setWinLock(1);
    const DeviceConfig before = working;
    // Where the four choices lie when the section is open (Gy = 188 with lighting closed).
    const HitRect places[] = {{27, 221, 37, 230}, {78, 221, 88, 230}, {144, 221, 154, 230}, {198, 221, 208, 230}};
    for (const HitRect& r : places) {
        // Each place is probed at its top-left corner, its bottom-right corner and its middle at y
        // 225: twelve clicks, each answered with a repaint and no change.
        for (auto [x, y] : {std::pair {r.left, r.top}, std::pair {r.right, r.bottom}, std::pair {(r.left + r.right) / 2, 225}}) {
            EXPECT_EQ(rules.OnLeftButtonUp(x, y, working), kOnlyRepaint) << x << "," << y;
            EXPECT_EQ(working, before);
        }
    }
    // Open, the same places switch.
    rules.setSections({true, false, true, true});
    rules.OnLeftButtonUp(30, 225, working);
    EXPECT_EQ(working.gameMode(), 1);
    rules.OnLeftButtonUp(200, 225, working);
    EXPECT_EQ(working.winLock(), 0);
}

TEST(EffectList, ClickSelectsARowOrOnlyCloses)
{
    struct Case {
        int x, y;
        int effect; // 0: the click only closes the list
    };
    // The list spans x 28 to 248, with rows of 20 px from y 173. Thus 173 to 192 is effect 1, 193
    // starts effect 2, 218 falls in effect 3, and 292 ends effect 6 (173 + 6 × 20 − 1). Any click
    // outside, even on save or a key, only closes it.
    const Case cases[] = {
        {28, 173, 1}, {248, 192, 1}, {100, 193, 2}, {100, 218, 3}, {100, 292, 6},
        {100, 293, 0}, // the pixel line below the last row
        {27, 200, 0},  {249, 200, 0}, {100, 172, 0},
        {923 + 5, 610, 0}, // the save button
        {360, 208, 0},     // the Esc key
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.x << "," << c.y);
        MainWindowRules rules;
        rules.setSections(AllOpen());
        DeviceConfig working = FactoryImage();
        // (100, 165) is on the effect bar.
        rules.OnLeftButtonUp(100, 165, working); // the effect bar
        ASSERT_TRUE(rules.effectListOpen());
        DeviceConfig expected = working;
        const WindowCommands commands = rules.OnLeftButtonUp(c.x, c.y, working);
        EXPECT_FALSE(rules.effectListOpen());
        if (c.effect == 0) {
            EXPECT_EQ(commands, kOnlyRepaint);
            EXPECT_EQ(rules.hoveredEffectRow(), kNoRow);
        } else {
            expected.setLightEffect(static_cast<uint8_t>(c.effect));
            // A chosen effect brings the speed slider back; the hovered row stays on the chosen
            // one, zero-based, so effect minus one.
            EXPECT_EQ(commands, (WindowCommands {SliderCmd(Kind::ShowSlider, SliderControl::Speed), Cmd(Kind::Repaint)}));
            EXPECT_EQ(rules.hoveredEffectRow(), c.effect - 1);
        }
        EXPECT_EQ(working, expected);
        // A closing click does not hover the key under it either.
        EXPECT_EQ(rules.hoveredKey(), kNoKey);
    }
}

TEST(ResponseList, ClickSelectsARowOrOnlyCloses)
{
    MainWindowRules probe;
    probe.setSections(AllOpen());
    const PanelPoint q = probe.layout().responseList;
    const Center bar = CenterOf(probe.layout().responseBar);
    ASSERT_EQ(q.x, 27);
    // q.y = 200 + 80 + 158 − 173 = 265.
    ASSERT_EQ(q.y, 200 + 80 + 158 - 173);

    struct Case {
        int x, y;
        int responseTime; // 0: the click only closes the list
    };
    // Ten rows of 20 px from q: q.y to q.y + 19 is time 1, q.y + 20 time 2, q.y + 199 time 10, and
    // q.y + 200 lies outside; columns run from q.x to q.x + 220.
    const Case cases[] = {
        {q.x, q.y, 1},          {q.x + 220, q.y + 19, 1}, {q.x + 100, q.y + 20, 2},
        {q.x + 100, q.y + 199, 10},
        {q.x + 100, q.y + 200, 0}, // the pixel line below the last row
        {q.x - 1, q.y + 50, 0},    {q.x + 221, q.y + 50, 0}, {q.x + 100, q.y - 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.x << "," << c.y);
        MainWindowRules rules;
        rules.setSections(AllOpen());
        DeviceConfig working = FactoryImage();
        // 5 sets an untouched time apart from a choice of row 1.
        working.setResponseTime(5);
        rules.OnLeftButtonUp(bar.x, bar.y, working);
        ASSERT_TRUE(rules.responseListOpen());
        // Unlike an effect choice, a response choice answers with a repaint alone.
        EXPECT_EQ(rules.OnLeftButtonUp(c.x, c.y, working), kOnlyRepaint);
        EXPECT_FALSE(rules.responseListOpen());
        EXPECT_EQ(working.responseTime(), c.responseTime == 0 ? 5 : c.responseTime);
        EXPECT_EQ(rules.hoveredResponseRow(), c.responseTime == 0 ? kNoRow : c.responseTime - 1);
    }
}

TEST(ListHover, RowsFollowThePointerAndReachBelowTheList)
{
    MainWindowRules rules;
    rules.setSections(AllOpen());
    DeviceConfig working = FactoryImage();
    rules.OnLeftButtonUp(100, 165, working);
    ASSERT_TRUE(rules.effectListOpen());
    struct Case {
        int x, y;
        uint8_t row;
    };
    // The hover area runs to y 413, twelve rows; rows from 6 up are not drawn.
    const Case cases[] = {{28, 173, 0}, {248, 212, 1}, {100, 293, 6}, {100, 413, 12}, {100, 414, kNoRow},
                          {27, 200, kNoRow}, {100, 172, kNoRow}};
    for (const Case& c : cases) {
        rules.OnMouseMove(c.x, c.y, MouseButton::Up);
        EXPECT_EQ(rules.hoveredEffectRow(), c.row) << c.x << "," << c.y;
    }
}

TEST(HelpPanel, LinesAndClosing)
{
    struct Case {
        int x, y;
        WindowCommands commands;
    };
    // Help lines are 25 px tall: y 22 to 46 opens the web address, 47 to 71 launches the updater.
    // Clicks on lower lines, below the panel, on the help button or on any other control only
    // close it.
    const Case cases[] = {
        {830, 22, {Cmd(Kind::OpenWebAddress), Cmd(Kind::Repaint)}},
        {996, 46, {Cmd(Kind::OpenWebAddress), Cmd(Kind::Repaint)}},
        {900, 47, {Cmd(Kind::LaunchUpdater), Cmd(Kind::Repaint)}},
        {900, 71, {Cmd(Kind::LaunchUpdater), Cmd(Kind::Repaint)}},
        {900, 72, kOnlyRepaint},  // third line: the version
        {900, 97, kOnlyRepaint},  // fourth line
        {900, 99, kOnlyRepaint},
        {900, 100, kOnlyRepaint}, // below the panel
        {940, 10, kOnlyRepaint},  // the help button itself: closes, does not toggle twice
        {930, 610, kOnlyRepaint}, // the save button is not reached
        {360, 208, kOnlyRepaint}, // nor a key
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.x << "," << c.y);
        MainWindowRules rules;
        DeviceConfig working = FactoryImage();
        // The help button at (940, 10) opens the panel.
        EXPECT_EQ(rules.OnLeftButtonUp(940, 10, working), kOnlyRepaint);
        ASSERT_TRUE(rules.helpPanelOpen());
        EXPECT_EQ(rules.OnLeftButtonUp(c.x, c.y, working), c.commands);
        EXPECT_FALSE(rules.helpPanelOpen());
    }
}

TEST(ButtonCommands, WindowCommandsAndTheKeyClick)
{
    struct Case {
        int x, y;
        WindowCommands commands;
    };
    // Title buttons sit at y 10 and the bottom row at y 620; key points are written as offsets
    // from (325, 90), and positions 96 and 100 answer with a repaint only.
    const Case cases[] = {
        {960, 10, {Cmd(Kind::Minimise), Cmd(Kind::Repaint)}},
        {980, 10, {Cmd(Kind::Close), Cmd(Kind::Repaint)}},
        {100, 155, {Cmd(Kind::OpenMacroManager), Cmd(Kind::Repaint)}},
        {50, 620, {Cmd(Kind::OpenProfileManager), Cmd(Kind::Repaint)}},
        {820, 620, {Cmd(Kind::ConfirmFactoryReset), Cmd(Kind::Repaint)}},
        {880, 620, {Cmd(Kind::Cancel), Cmd(Kind::Repaint)}},
        {950, 620, {Cmd(Kind::Save), Cmd(Kind::Repaint)}},
        {360, 208, {KeyCmd(0), Cmd(Kind::Repaint)}},      // Esc, on its left edge
        {325 + 573, 90 + 264, {KeyCmd(94), Cmd(Kind::Repaint)}},
        {325 + 70, 90 + 250, kOnlyRepaint},                // the left Windows key
        {325 + 310, 90 + 250, kOnlyRepaint},               // position 100
        {325 + 340, 90 + 250, {KeyCmd(101), Cmd(Kind::Repaint)}},
        {600, 50, kOnlyRepaint},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.x << "," << c.y);
        MainWindowRules rules;
        DeviceConfig working = FactoryImage();
        const DeviceConfig before = working;
        EXPECT_EQ(rules.OnLeftButtonUp(c.x, c.y, working), c.commands);
        // No button click writes the image.
        EXPECT_EQ(working, before);
        // The hovered key follows KeyAt for the same point, kNoKey where there is none.
        const auto key = KeyAt(c.x, c.y);
        EXPECT_EQ(rules.hoveredKey(), key ? *key : kNoKey);
    }
}

TEST(ButtonCommands, HelpButtonTogglesThePanel)
{
    MainWindowRules rules;
    DeviceConfig working;
    WindowCommands out;
    rules.RunButtonCommand(MainButton::Help, working, out);
    EXPECT_TRUE(rules.helpPanelOpen());
    rules.RunButtonCommand(MainButton::Help, working, out);
    EXPECT_FALSE(rules.helpPanelOpen());
    // Toggling the help panel adds no command of its own.
    EXPECT_TRUE(out.empty());
}

TEST(MouseMove, WindowMoveStartsOnlyFromEmptyPlaces)
{
    struct Case {
        const char* name;
        int x, y;
        bool listOpen;
        bool starts;
    };
    const Case cases[] = {
        {"empty place", 600, 50, false, true},
        {"button", 960, 10, false, false},
        {"key", 360, 208, false, false},
        {"position 96, drawn but never a key", 325 + 70, 90 + 250, false, true},
        {"empty place with a list open", 600, 50, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MainWindowRules rules;
        DeviceConfig working = FactoryImage();
        if (c.listOpen) {
            rules.setSections(AllOpen());
            rules.OnLeftButtonUp(100, 165, working);
        }
        // Without a press nothing moves.
        EXPECT_FALSE(rules.OnMouseMove(c.x, c.y, MouseButton::Up).startSystemMove);
        // After a press, the first move starts a system move only where the case says so.
        rules.OnLeftButtonDown();
        EXPECT_EQ(rules.OnMouseMove(c.x, c.y, MouseButton::Down).startSystemMove, c.starts);
        // One move per press.
        EXPECT_FALSE(rules.OnMouseMove(c.x + 1, c.y, MouseButton::Down).startSystemMove);
        EXPECT_EQ(rules.windowMoveStarted(), c.starts);
    }
}

TEST(MouseMove, ReleaseAloneKeepsThePressAndAMoveWithTheButtonUpClearsIt)
{
    MainWindowRules rules;
    DeviceConfig working = FactoryImage();
    rules.OnLeftButtonDown();
    rules.OnLeftButtonUp(600, 50, working);
    // Release alone leaves the press recorded; only a move with the button up clears it, and no
    // window move starts.
    EXPECT_TRUE(rules.mouseDown());
    rules.OnMouseMove(600, 51, MouseButton::Up);
    EXPECT_FALSE(rules.mouseDown());
    EXPECT_FALSE(rules.windowMoveStarted());
}

TEST(MouseMove, RepaintsOncePerKeyChangeAndOverButtons)
{
    MainWindowRules rules;
    // Esc, then inside Esc again, then F1, then nothing, then nothing again.
    EXPECT_TRUE(rules.OnMouseMove(360, 208, MouseButton::Up).repaint);
    EXPECT_EQ(rules.hoveredKey(), 0);
    // Still inside Esc, so no repaint.
    EXPECT_FALSE(rules.OnMouseMove(370, 220, MouseButton::Up).repaint);
    EXPECT_TRUE(rules.OnMouseMove(325 + 90, 90 + 130, MouseButton::Up).repaint);
    EXPECT_EQ(rules.hoveredKey(), 1);
    EXPECT_EQ(rules.lastHoveredKey(), 1);
    EXPECT_TRUE(rules.OnMouseMove(600, 50, MouseButton::Up).repaint);
    EXPECT_EQ(rules.hoveredKey(), kNoKey);
    EXPECT_FALSE(rules.OnMouseMove(601, 50, MouseButton::Up).repaint);
    // Over a button every move repaints.
    EXPECT_TRUE(rules.OnMouseMove(940, 10, MouseButton::Up).repaint);
    EXPECT_TRUE(rules.OnMouseMove(941, 10, MouseButton::Up).repaint);
}

TEST(MouseMove, AfterAListSelectionEveryMoveRepaints)
{
    MainWindowRules rules;
    rules.setSections(AllOpen());
    DeviceConfig working = FactoryImage();
    // No list choice yet: a move over an empty place does not repaint.
    EXPECT_FALSE(rules.OnMouseMove(600, 50, MouseButton::Up).repaint);
    rules.OnLeftButtonUp(100, 165, working);
    // (100, 200) picks the second row, so hoveredEffectRow is 1; from then on every move repaints.
    rules.OnLeftButtonUp(100, 200, working);
    ASSERT_EQ(rules.hoveredEffectRow(), 1);
    EXPECT_TRUE(rules.OnMouseMove(600, 50, MouseButton::Up).repaint);
    EXPECT_TRUE(rules.OnMouseMove(601, 50, MouseButton::Up).repaint);
}

TEST(FactoryReset, ClosesEverySection)
{
    MainWindowRules rules;
    rules.setSections(AllOpen());
    rules.CloseAllSections();
    // Compared against a default PanelSections, the state that CloseAllSections must produce.
    EXPECT_EQ(rules.sections(), PanelSections {});
}

// Cancel puts the shadow copies back (EditSession::Cancel). The sliders write
// their positions into the image at every draw, so the window puts them back
// too; otherwise the next repaint would bring the discarded brightness back.
TEST(Cancel, SlidersPutBackKeepTheRestoredImage)
{
    MainWindowRules rules;
    rules.setSections(AllOpen());
    const DeviceConfig shadow = FactoryImage();
    DeviceConfig working = shadow;
    rules.SetSliderPositionsFromConfig(working);

    rules.slider(SliderControl::Brightness).setPosition(40);
    // Painting writes the slider's 40 into the image.
    rules.PaintMainWindow(working, "");
    ASSERT_EQ(working.lightBrightness(), 40);

    working = shadow;
    // Without resetting the slider, the paint below would write 40 back into the restored image.
    rules.SetSliderPositionsFromConfig(working);
    rules.PaintMainWindow(working, "");
    // 10 is the factory brightness kept in the shadow copy.
    EXPECT_EQ(working.lightBrightness(), 10);
    EXPECT_EQ(working, shadow);
}
