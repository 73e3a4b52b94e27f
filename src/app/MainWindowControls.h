#pragma once

#include "app/MainWindowRules.h"

#include <array>
#include <optional>
#include <string>
#include <vector>

namespace varkel {

// The main window's painted controls as something to read and to reach with
// the keyboard: what is shown now, in reading order, where it lies and what
// it is called. Everything comes from the rules that paint and hit-test the
// window (the button table with the panel layout, the key layout, the list
// rows), so the screen reader, the Tab order and the mouse agree.

enum class MainPart {
    Button,      // index: a MainButton
    Keyboard,    // the keyboard picture, whose children are the keys
    Key,         // index: the key position 0..107
    Slider,      // index: a SliderControl
    EffectRow,   // index: the row of the effect list
    ResponseRow, // index: the row of the response-time list
    HelpLine,    // index: the line of the help panel (0 web address, 1 driver update)
};

struct MainControl {
    MainPart part = MainPart::Button;
    int index = 0;
    constexpr bool operator==(const MainControl&) const = default;
};

constexpr MainControl ButtonControl(MainButton button) { return {MainPart::Button, static_cast<int>(button)}; }
constexpr MainControl KeyControl(int position) { return {MainPart::Key, position}; }
constexpr MainControl SliderControlOf(SliderControl slider) { return {MainPart::Slider, static_cast<int>(slider)}; }
inline constexpr MainControl kKeyboardControl {MainPart::Keyboard, 0};

// Which slider windows are shown: the paint sequence decides, the widget knows.
using SlidersShown = std::array<bool, 3>; // by SliderSlotOf

// The controls shown now, in reading order: the window buttons at the top,
// the panel from top to bottom, the profile manager button below it, the
// keyboard picture (one stop; its keys are its children), then restore,
// cancel and save. An open list or help panel takes the next click, so while
// one is open only its rows are offered.
std::vector<MainControl> ShownControls(const MainWindowRules& rules, const DeviceConfig& working,
                                       const SlidersShown& sliders);

// Where a control lies, in main-window pixels, edges inclusive.
HitRect ControlRect(const MainWindowRules& rules, MainControl control);

// The control of `shown` under a point (a key of the keyboard picture, not
// the picture); none beside them.
std::optional<MainControl> ControlAt(const MainWindowRules& rules, const std::vector<MainControl>& shown, int x, int y);

// The point a press of the control clicks: its centre.
std::pair<int, int> ControlClickPoint(const MainWindowRules& rules, MainControl control);

// The text the control is named by: the window's own label where it paints
// one, else a name of its own (Chinese, translated in `context`). Keys are
// named by the key-name table and list rows by the panel's table; a context
// of none means the text is shown as it stands.
struct ControlText {
    const char* context = nullptr;
    std::string text;
};
ControlText ControlName(MainControl control);

// Whether a press does something now (arrows of a direction that is not
// drawn do not; keys 96 and 100 never do).
bool ControlEnabled(const DeviceConfig& working, MainControl control);

// Whether the control is the chosen one of its group: the lit direction
// arrow, the chosen on/off choice, an open section, the current list row.
bool ControlChecked(const MainWindowRules& rules, const DeviceConfig& working, MainControl control);

// Whether the control is a section header or a choice that can be checked.
bool ControlCheckable(MainControl control);

enum class ArrowKey { Left, Right, Up, Down };

// The key reached from `from` with an arrow key, by the keys' places in the
// picture: left and right stay on keys that share the row, up and down go to
// the nearest key above or below that shares some of the key's width. Keys that can never be chosen are passed
// over; none when there is no key that way.
std::optional<int> KeyInDirection(int from, ArrowKey arrow);

// The keyboard focus of the main window: one control of ShownControls, the
// key within the keyboard picture, and the step to the next or previous one.
class MainWindowFocus {
public:
    // The focused control; a key when the keyboard picture has the focus.
    std::optional<MainControl> focused() const { return m_focused; }
    int currentKey() const { return m_key; }

    // Tab (forward) and Shift+Tab; from nothing, the first or the last.
    MainControl Step(const std::vector<MainControl>& shown, bool forward);
    // An arrow: across the keys, up and down a list. Returns whether the
    // focus moved.
    bool Arrow(const std::vector<MainControl>& shown, ArrowKey arrow);
    // The focus follows a control that was pressed with the mouse or
    // through the screen reader; a control no longer shown drops it.
    void Focus(MainControl control);
    void Forget() { m_focused.reset(); }
    // Keeps the focus on something shown: after a section closed or a list
    // opened, the nearest control in reading order.
    void Settle(const std::vector<MainControl>& shown);

private:
    std::optional<MainControl> m_focused;
    int m_key = 0; // Esc
    std::size_t m_lastIndex = 0;
    std::optional<MainControl> m_beforeList; // what had the focus when a list opened
};

} // namespace varkel
