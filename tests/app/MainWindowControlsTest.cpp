// The main window's controls as the keyboard reaches them: what is shown in
// which state, and the arrow moves across the keyboard picture.

#include "app/MainWindowControls.h"
#include "config/KeyLayout.h"

#include <gtest/gtest.h>

#include <deque>
#include <set>

using namespace varkel;

namespace {

constexpr SlidersShown kAllSliders {true, true, true};

TEST(MainWindowControls, EveryChoosableKeyIsReachedWithTheArrowsAndNoOther)
{
    std::set<int> reached {0};
    std::deque<int> next {0};
    while (!next.empty()) {
        const int from = next.front();
        next.pop_front();
        for (ArrowKey arrow : {ArrowKey::Left, ArrowKey::Right, ArrowKey::Up, ArrowKey::Down}) {
            if (const std::optional<int> to = KeyInDirection(from, arrow); to && reached.insert(*to).second)
                next.push_back(*to);
        }
    }
    EXPECT_EQ(reached.size(), 106u); // 108 positions less the left Windows key and the second Apps position
    EXPECT_EQ(reached.count(96), 0u);
    EXPECT_EQ(reached.count(100), 0u);
}

TEST(MainWindowControls, ArrowMovesFollowThePicture)
{
    struct Move {
        int from;
        ArrowKey arrow;
        std::optional<int> to;
    };
    const Move moves[] = {
        {0, ArrowKey::Right, 1},        // Esc -> F1
        {0, ArrowKey::Up, std::nullopt}, // nothing above Esc
        {0, ArrowKey::Left, std::nullopt},
        {1, ArrowKey::Down, 22},        // F1 -> 2, the key most nearly below
        {95, ArrowKey::Right, 97},      // LCtrl -> LAlt, over the left Windows key
        {99, ArrowKey::Right, 101},     // RAlt -> Apps, over the position that shares its slot
        {33, ArrowKey::Right, 34},      // Back -> Inst, across the gap
        {60, ArrowKey::Right, 61},      // 9-num -> the tall +
        {39, ArrowKey::Up, 16},         // * -> Volume DOWN, up to the media keys
        {98, ArrowKey::Down, std::nullopt},
        {90, ArrowKey::Down, 104},      // Up -> Down
    };
    for (const Move& m : moves)
        EXPECT_EQ(KeyInDirection(m.from, m.arrow), m.to) << "from " << m.from << " arrow " << static_cast<int>(m.arrow);
}

TEST(MainWindowControls, AnOpenListOrHelpPanelIsAllThatIsOffered)
{
    MainWindowRules rules;
    DeviceConfig working;
    working.setLightEffect(1);
    std::vector<MainControl> shown = ShownControls(rules, working, kAllSliders);
    ASSERT_EQ(shown.size(), 13u);
    EXPECT_EQ(shown.front(), ButtonControl(MainButton::Help));
    EXPECT_EQ(shown[9], kKeyboardControl);
    EXPECT_EQ(shown.back(), ButtonControl(MainButton::Save));

    WindowCommands out;
    rules.RunButtonCommand(MainButton::Help, working, out);
    shown = ShownControls(rules, working, kAllSliders);
    EXPECT_EQ(shown, (std::vector<MainControl> {{MainPart::HelpLine, 0}, {MainPart::HelpLine, 1}}));
}

// Every section open, the wave chosen: the most controls the panel shows.
void OpenEverySectionOnTheWave(MainWindowRules& rules, DeviceConfig& working)
{
    working.setLightEffect(3);
    PanelSections open;
    open.lightingCollapsed = open.gameModeCollapsed = open.responseCollapsed = open.reportRateCollapsed = false;
    rules.setSections(open);
}

TEST(MainWindowControls, TheWaveShowsItsArrowsAndEveryPressPointHitsItsButton)
{
    MainWindowRules rules;
    DeviceConfig working;
    OpenEverySectionOnTheWave(rules, working);
    const std::vector<MainControl> shown = ShownControls(rules, working, kAllSliders);
    for (const MainControl& control : shown) {
        if (control.part != MainPart::Button)
            continue;
        const auto [x, y] = ControlClickPoint(rules, control);
        EXPECT_EQ(rules.ButtonAtPoint(x, y), static_cast<MainButton>(control.index)) << ControlName(control).text;
        EXPECT_FALSE(ControlName(control).text.empty());
    }
    EXPECT_NE(std::find(shown.begin(), shown.end(), ButtonControl(MainButton::DirectionLeft)), shown.end());
    EXPECT_NE(std::find(shown.begin(), shown.end(), SliderControlOf(SliderControl::ReportRate)), shown.end());
    working.setLightEffect(1);
    const std::vector<MainControl> steady = ShownControls(rules, working, kAllSliders);
    EXPECT_EQ(std::find(steady.begin(), steady.end(), ButtonControl(MainButton::DirectionLeft)), steady.end());
}

// A click finds the control that a press of it clicks: every shown control
// at its own press point, a key of the keyboard picture (never the picture),
// and nothing beside them.
TEST(MainWindowControls, AClickFindsTheControlItsPressPointBelongsTo)
{
    MainWindowRules rules;
    DeviceConfig working;
    OpenEverySectionOnTheWave(rules, working);
    const std::vector<MainControl> shown = ShownControls(rules, working, kAllSliders);
    for (const MainControl& control : shown) {
        // A click on a slider reaches the slider's own window, placed when painted.
        if (control.part == MainPart::Keyboard || control.part == MainPart::Slider)
            continue;
        const auto [x, y] = ControlClickPoint(rules, control);
        EXPECT_EQ(ControlAt(rules, shown, x, y), control) << ControlName(control).text;
    }
    for (int key : {0, 62, 63, 104}) {
        const auto [x, y] = ControlClickPoint(rules, KeyControl(key));
        EXPECT_EQ(ControlAt(rules, shown, x, y), KeyControl(key)) << key;
    }
    const auto [wx, wy] = ControlClickPoint(rules, KeyControl(96)); // the left Windows key's place is never chosen
    const std::optional<MainControl> onWindowsKey = ControlAt(rules, shown, wx, wy);
    EXPECT_TRUE(!onWindowsKey || onWindowsKey->index != 96);
    EXPECT_EQ(ControlAt(rules, shown, 0, 799), std::nullopt);
}

TEST(MainWindowControls, FocusStepsRoundAndComesBackFromAList)
{
    MainWindowRules rules;
    DeviceConfig working;
    MainWindowFocus focus;
    std::vector<MainControl> shown = ShownControls(rules, working, kAllSliders);
    EXPECT_EQ(focus.Step(shown, false), ButtonControl(MainButton::Save));
    EXPECT_EQ(focus.Step(shown, true), ButtonControl(MainButton::Help));
    // The keyboard is entered at the key it was left on.
    focus.Focus(KeyControl(63));
    EXPECT_EQ(focus.Step(shown, true), ButtonControl(MainButton::Restore));
    EXPECT_EQ(focus.Step(shown, false), KeyControl(63));

    WindowCommands out;
    rules.RunButtonCommand(MainButton::LightingHeader, working, out);
    focus.Focus(ButtonControl(MainButton::EffectBar));
    rules.RunButtonCommand(MainButton::EffectBar, working, out);
    focus.Settle(ShownControls(rules, working, kAllSliders));
    EXPECT_EQ(focus.focused(), (MainControl {MainPart::EffectRow, 0}));
    EXPECT_TRUE(focus.Arrow(ShownControls(rules, working, kAllSliders), ArrowKey::Down));
    EXPECT_EQ(focus.focused(), (MainControl {MainPart::EffectRow, 1}));
    rules.EffectListClick(0, 0, working, out); // a click beside the list closes it
    focus.Settle(ShownControls(rules, working, kAllSliders));
    EXPECT_EQ(focus.focused(), ButtonControl(MainButton::EffectBar));
}

} // namespace
