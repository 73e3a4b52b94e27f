/*
 * Describes the main window's controls for focus and screen-reader use: which controls are shown
 * now and in what order, where each lies in window pixels, its name, and whether it is enabled,
 * checkable and checked. ShownControls builds the ordered list that the other functions take.
 * ControlRect maps a control to a rectangle taken from the panel layout, the key geometry or fixed
 * lists, and ControlAt hit-tests that list. MainWindowFocus keeps the focused control, the last
 * focused key and the list position. It moves them on steps and arrows, and through Settle after
 * the shown list changes.
 */
#include "app/MainWindowControls.h"

#include "config/KeyLayout.h"
#include "config/ShownText.h"
#include "session/KeyNames.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

namespace varkel {

namespace {

// The help panel's two lines that do something, 25 pixels apart from y 22.
constexpr HitRect kHelpLines[] = {{830, 22, 996, 46}, {830, 47, 996, 71}};

bool SliderIsShown(const SlidersShown& sliders, SliderControl control) { return sliders[SliderSlotOf(control)]; }

// Moves a key's rectangle from keyboard-picture coordinates into window coordinates by the
// picture's offset.
HitRect KeyWindowRect(int k)
{
    const KeyRect& r = keyRect(k);
    return {r.left + kKeyboardPictureX, r.top + kKeyboardPictureY, r.right + kKeyboardPictureX,
            r.bottom + kKeyboardPictureY};
}

// The smallest rectangle that holds every key position, selectable or not. It starts inverted,
// with left and top at the int maximum and right and bottom at 0, so the first key replaces it.
HitRect KeyboardRect()
{
    HitRect all {std::numeric_limits<int>::max(), std::numeric_limits<int>::max(), 0, 0};
    for (int k = 0; k < kKeyPositions; ++k) {
        const HitRect r = KeyWindowRect(k);
        all = {std::min(all.left, r.left), std::min(all.top, r.top), std::max(all.right, r.right),
               std::max(all.bottom, r.bottom)};
    }
    return all;
}

} // namespace

// Builds the reading order of what is on screen. An open effect list, response list or help panel
// hides everything else, checked in that order, so only its rows are listed. Otherwise, headers
// are always listed and a section's contents only while it is expanded. The arrows appear only for
// the wave effect, sliders only when marked shown, and the keyboard as one stop.
std::vector<MainControl> ShownControls(const MainWindowRules& rules, const DeviceConfig& working,
                                       const SlidersShown& sliders)
{
    std::vector<MainControl> shown;
    if (rules.effectListOpen()) {
        for (int row = 0; row < kEffectRows; ++row)
            shown.push_back({MainPart::EffectRow, row});
        return shown;
    }
    if (rules.responseListOpen()) {
        for (int row = 0; row < kResponseRows; ++row)
            shown.push_back({MainPart::ResponseRow, row});
        return shown;
    }
    if (rules.helpPanelOpen()) {
        for (int line = 0; line < static_cast<int>(std::size(kHelpLines)); ++line)
            shown.push_back({MainPart::HelpLine, line});
        return shown;
    }

    const PanelSections& sections = rules.sections();
    const auto button = [&](MainButton b) { shown.push_back(ButtonControl(b)); };
    const auto slider = [&](SliderControl s) {
        if (SliderIsShown(sliders, s))
            shown.push_back(SliderControlOf(s));
    };
    button(MainButton::Help);
    button(MainButton::Minimise);
    button(MainButton::Close);
    button(MainButton::LightingHeader);
    if (!sections.lightingCollapsed) {
        button(MainButton::EffectBar);
        if (working.lightEffect() == panel::kWaveEffect) {
            // The arrows from left to right as they are drawn.
            button(MainButton::DirectionTop);
            button(MainButton::DirectionBottom);
            button(MainButton::DirectionRight);
            button(MainButton::DirectionLeft);
        }
        slider(SliderControl::Brightness);
        slider(SliderControl::Speed);
    }
    button(MainButton::MacroManager);
    button(MainButton::GameModeHeader);
    if (!sections.gameModeCollapsed) {
        button(MainButton::GameModeOn);
        button(MainButton::GameModeOff);
        button(MainButton::WinLockOn);
        button(MainButton::WinLockOff);
    }
    button(MainButton::ResponseHeader);
    if (!sections.responseCollapsed)
        button(MainButton::ResponseBar);
    button(MainButton::ReportRateHeader);
    if (!sections.reportRateCollapsed)
        slider(SliderControl::ReportRate);
    button(MainButton::ProfileManager);
    // The keyboard is a single stop; its keys are reached through the focus and arrows.
    shown.push_back(kKeyboardControl);
    button(MainButton::Restore);
    button(MainButton::Cancel);
    button(MainButton::Save);
    return shown;
}

// Buttons that move with the panel layout take their place from rules.layout(); the rest use their
// constant table row. A part that matches no case gives a default HitRect.
HitRect ControlRect(const MainWindowRules& rules, MainControl control)
{
    switch (control.part) {
    case MainPart::Button: {
        const PanelLayout l = rules.layout();
        switch (static_cast<MainButton>(control.index)) {
        case MainButton::LightingHeader: return l.lightingHeader;
        case MainButton::MacroManager: return l.macroButton;
        case MainButton::GameModeHeader: return l.gameModeHeader;
        case MainButton::GameModeOn: return l.gameModeOn;
        case MainButton::GameModeOff: return l.gameModeOff;
        case MainButton::ResponseHeader: return l.responseHeader;
        case MainButton::ResponseBar: return l.responseBar;
        case MainButton::ReportRateHeader: return l.reportRateHeader;
        case MainButton::WinLockOn: return l.winLockOn;
        case MainButton::WinLockOff: return l.winLockOff;
        default: return RowOf(rules.buttons(), static_cast<MainButton>(control.index)).rect;
        }
    }
    case MainPart::Keyboard: return KeyboardRect();
    case MainPart::Key: return KeyWindowRect(control.index);
    case MainPart::Slider: {
        const PixelBox r = rules.sliderRect(static_cast<SliderControl>(control.index));
        // Taking 1 off right and bottom gives the slider box the same form as the list rows, whose
        // bottom is top + height - 1. A box from x 10 to 110 becomes 10 to 109.
        return {r.left, r.top, r.right - 1, r.bottom - 1};
    }
    case MainPart::EffectRow: {
        // Row n starts n row heights below kEffectListTop. If kListRowHeight were 20, row 2 would
        // span top + 40 to top + 59.
        const int top = kEffectListTop + control.index * kListRowHeight;
        return {kEffectListLeft, top, kEffectListRight, top + kListRowHeight - 1};
    }
    case MainPart::ResponseRow: {
        const PanelPoint q = rules.layout().responseList;
        const int top = q.y + control.index * kListRowHeight;
        return {q.x, top, q.x + kResponseListWidth, top + kListRowHeight - 1};
    }
    case MainPart::HelpLine: return kHelpLines[control.index];
    }
    return {};
}

// Tests shown in order and takes the first rectangle that holds the point. Inside the keyboard box
// it looks for a selectable key there. A gap or an unselectable key gives nullopt rather than the
// keyboard, and no later control is tried.
std::optional<MainControl> ControlAt(const MainWindowRules& rules, const std::vector<MainControl>& shown, int x, int y)
{
    for (const MainControl& control : shown) {
        if (!ControlRect(rules, control).contains(x, y))
            continue;
        if (control.part != MainPart::Keyboard)
            return control;
        for (int key = 0; key < kKeyPositions; ++key) {
            if (IsSelectableKey(key) && ControlRect(rules, KeyControl(key)).contains(x, y))
                return KeyControl(key);
        }
        return std::nullopt;
    }
    return std::nullopt;
}

// The centre, found by integer halving: edges 10 and 21 give 15.
std::pair<int, int> ControlClickPoint(const MainWindowRules& rules, MainControl control)
{
    const HitRect r = ControlRect(rules, control);
    return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

// The name a control is read by, as a context and a text. Keys use their virtual key's display
// name with no context. Effect rows use kDisplayTextContext, and response rows their bare name.
// None and the unused rows give an empty ControlText.
ControlText ControlName(MainControl control)
{
    switch (control.part) {
    case MainPart::Button:
        switch (static_cast<MainButton>(control.index)) {
        case MainButton::Help: return {"Controls", VARKEL_TEXT("Controls", "帮助")};
        case MainButton::Minimise: return {"Controls", VARKEL_TEXT("Controls", "最小化")};
        case MainButton::Close: return {"Controls", VARKEL_TEXT("Controls", "关闭窗口")};
        case MainButton::EffectBar: return {"Display", VARKEL_TEXT("Display", "效果")};
        case MainButton::DirectionTop: return {"Controls", VARKEL_TEXT("Controls", "方向：上")};
        case MainButton::DirectionBottom: return {"Controls", VARKEL_TEXT("Controls", "方向：下")};
        case MainButton::DirectionRight: return {"Controls", VARKEL_TEXT("Controls", "方向：右")};
        case MainButton::DirectionLeft: return {"Controls", VARKEL_TEXT("Controls", "方向：左")};
        case MainButton::MacroManager: return {"Display", VARKEL_TEXT("Display", "宏管理器")};
        case MainButton::GameModeOn: return {"Controls", VARKEL_TEXT("Controls", "游戏模式：开启")};
        case MainButton::GameModeOff: return {"Controls", VARKEL_TEXT("Controls", "游戏模式：关闭")};
        case MainButton::ResponseBar: return {"Controls", VARKEL_TEXT("Controls", "选择按键响应时间")};
        case MainButton::ProfileManager: return {"Controls", VARKEL_TEXT("Controls", "配置")};
        case MainButton::Restore: return {"Display", VARKEL_TEXT("Display", "恢复")};
        case MainButton::Cancel: return {"Display", VARKEL_TEXT("Display", "取消")};
        case MainButton::Save: return {"Display", VARKEL_TEXT("Display", "保存")};
        case MainButton::LightingHeader: return {"Display", VARKEL_TEXT("Display", "灯光")};
        case MainButton::GameModeHeader: return {"Controls", VARKEL_TEXT("Controls", "游戏模式和 Win Lock 模式")};
        case MainButton::ResponseHeader: return {"Display", VARKEL_TEXT("Display", "按键响应时间")};
        case MainButton::ReportRateHeader: return {"Display", VARKEL_TEXT("Display", "USB报告率")};
        case MainButton::WinLockOn: return {"Controls", VARKEL_TEXT("Controls", "Win Lock：开启")};
        case MainButton::WinLockOff: return {"Controls", VARKEL_TEXT("Controls", "Win Lock：关闭")};
        case MainButton::None:
        case MainButton::Unused8:
        case MainButton::Unused13: break;
        }
        return {};
    case MainPart::Keyboard: return {"Controls", VARKEL_TEXT("Controls", "键盘")};
    case MainPart::Key: return {nullptr, KeyDisplayName(keyVirtualKey(control.index))};
    case MainPart::Slider:
        switch (static_cast<SliderControl>(control.index)) {
        case SliderControl::Brightness: return {"Display", VARKEL_TEXT("Display", "亮度")};
        case SliderControl::Speed: return {"Display", VARKEL_TEXT("Display", "频率")};
        case SliderControl::ReportRate: return {"Display", VARKEL_TEXT("Display", "USB报告率")};
        }
        return {};
    case MainPart::EffectRow: return {kDisplayTextContext, std::string(panel::kEffects[static_cast<std::size_t>(control.index)].name)};
    case MainPart::ResponseRow: return {nullptr, std::string(panel::kResponseTimes[static_cast<std::size_t>(control.index)].name)};
    case MainPart::HelpLine:
        if (control.index == 0)
            return {"Controls", VARKEL_TEXT("Controls", "网站")};
        return {"Display", VARKEL_TEXT("Display", "驱动更新")};
    }
    return {};
}

// Keys are enabled only if selectable, and the arrows only while the wave effect is chosen.
bool ControlEnabled(const DeviceConfig& working, MainControl control)
{
    if (control.part == MainPart::Key)
        return IsSelectableKey(control.index);
    if (control.part == MainPart::Button) {
        switch (static_cast<MainButton>(control.index)) {
        case MainButton::DirectionTop:
        case MainButton::DirectionBottom:
        case MainButton::DirectionRight:
        case MainButton::DirectionLeft: return working.lightEffect() == panel::kWaveEffect;
        default: break;
        }
    }
    return true;
}

// Checkable controls are the list rows, the direction and mode choices, and the section headers.
bool ControlCheckable(MainControl control)
{
    if (control.part == MainPart::EffectRow || control.part == MainPart::ResponseRow)
        return true;
    if (control.part != MainPart::Button)
        return false;
    switch (static_cast<MainButton>(control.index)) {
    case MainButton::DirectionTop:
    case MainButton::DirectionBottom:
    case MainButton::DirectionRight:
    case MainButton::DirectionLeft:
    case MainButton::GameModeOn:
    case MainButton::GameModeOff:
    case MainButton::WinLockOn:
    case MainButton::WinLockOff:
    case MainButton::LightingHeader:
    case MainButton::GameModeHeader:
    case MainButton::ResponseHeader:
    case MainButton::ReportRateHeader: return true;
    default: return false;
    }
}

// Effect and response settings count from 1 and list rows from 0, so row 0 is checked when the
// setting is 1. Each on/off pair tests one setting both ways, so exactly one of the pair is
// checked. A header is checked while its section is expanded.
bool ControlChecked(const MainWindowRules& rules, const DeviceConfig& working, MainControl control)
{
    if (control.part == MainPart::EffectRow)
        return working.lightEffect() == control.index + 1;
    if (control.part == MainPart::ResponseRow)
        return working.responseTime() == control.index + 1;
    if (control.part != MainPart::Button)
        return false;
    const PanelSections& s = rules.sections();
    switch (static_cast<MainButton>(control.index)) {
    case MainButton::DirectionTop: return working.lightDirection() == panel::kDirectionTop;
    case MainButton::DirectionBottom: return working.lightDirection() == panel::kDirectionBottom;
    case MainButton::DirectionRight: return working.lightDirection() == panel::kDirectionRight;
    case MainButton::DirectionLeft: return working.lightDirection() == panel::kDirectionLeft;
    case MainButton::GameModeOn: return working.gameMode() != 0;
    case MainButton::GameModeOff: return working.gameMode() == 0;
    case MainButton::WinLockOn: return working.winLock() != 0;
    case MainButton::WinLockOff: return working.winLock() == 0;
    case MainButton::LightingHeader: return !s.lightingCollapsed;
    case MainButton::GameModeHeader: return !s.gameModeCollapsed;
    case MainButton::ResponseHeader: return !s.responseCollapsed;
    case MainButton::ReportRateHeader: return !s.reportRateCollapsed;
    default: return false;
    }
}

// Picks among selectable keys other than from. Doubling the centres keeps the arithmetic in whole
// numbers. Only a strictly lower score replaces the best, so a tie keeps the lower key position.
// With no candidate the result is nullopt.
std::optional<int> KeyInDirection(int from, ArrowKey arrow)
{
    const HitRect a = KeyWindowRect(from);
    // Centres doubled, to stay in whole numbers.
    const int ax = a.left + a.right;
    const int ay = a.top + a.bottom;
    std::optional<int> best;
    long bestScore = std::numeric_limits<long>::max();
    for (int k = 0; k < kKeyPositions; ++k) {
        if (k == from || !IsSelectableKey(k))
            continue;
        const HitRect b = KeyWindowRect(k);
        const int dx = b.left + b.right - ax;
        const int dy = b.top + b.bottom - ay;
        long score = 0;
        switch (arrow) {
        case ArrowKey::Left:
        case ArrowKey::Right: {
            // Only keys of the same row: their rectangles share some height.
            const bool sameRow = b.top <= a.bottom && a.top <= b.bottom;
            // Right needs dx above 0 and left needs dx below 0, so a key centred exactly in line
            // is never chosen.
            if (!sameRow || (arrow == ArrowKey::Right ? dx <= 0 : dx >= 0))
                continue;
            score = std::labs(dx) + std::labs(dy);
            break;
        }
        case ArrowKey::Up:
        case ArrowKey::Down: {
            // Only keys that share some width: nothing lies above Esc.
            const bool sameColumn = b.left <= a.right && a.left <= b.right;
            if (!sameColumn || (arrow == ArrowKey::Down ? dy <= 0 : dy >= 0))
                continue;
            // The nearest row first, then the key most nearly straight above or below.
            score = std::labs(dy) + 3L * std::labs(dx);
            break;
        }
        }
        if (score < bestScore) {
            bestScore = score;
            best = k;
        }
    }
    return best;
}

// --- focus ---------------------------------------------------------------------------

namespace {

// The stop of the reading order a control belongs to: a key stands for the keyboard.
std::optional<std::size_t> StopOf(const std::vector<MainControl>& shown, MainControl control)
{
    if (control.part == MainPart::Key)
        control = kKeyboardControl;
    const auto it = std::find(shown.begin(), shown.end(), control);
    if (it == shown.end())
        return std::nullopt;
    return static_cast<std::size_t>(it - shown.begin());
}

} // namespace

// Moves one stop through shown and wraps at both ends. Without focus, or when the focus is not
// shown, forward starts at the first stop and backward at the last. Landing on the keyboard
// focuses m_key, the last key focused. An empty list returns the keyboard and leaves the focus
// unchanged.
MainControl MainWindowFocus::Step(const std::vector<MainControl>& shown, bool forward)
{
    if (shown.empty())
        return kKeyboardControl;
    const std::optional<std::size_t> at = m_focused ? StopOf(shown, *m_focused) : std::nullopt;
    std::size_t next = 0;
    if (at)
        next = forward ? (*at + 1) % shown.size() : (*at + shown.size() - 1) % shown.size();
    else
        next = forward ? 0 : shown.size() - 1;
    MainControl control = shown[next];
    if (control.part == MainPart::Keyboard)
        control = KeyControl(m_key);
    Focus(control);
    m_lastIndex = next;
    return control;
}

// Returns whether the focus moved. On a key, the focus goes to KeyInDirection's choice. In a list
// or help panel, up and down move one row and stop at the ends. Anything else returns false.
bool MainWindowFocus::Arrow(const std::vector<MainControl>& shown, ArrowKey arrow)
{
    if (!m_focused)
        return false;
    if (m_focused->part == MainPart::Key) {
        const std::optional<int> key = KeyInDirection(m_focused->index, arrow);
        if (!key)
            return false;
        Focus(KeyControl(*key));
        return true;
    }
    // In a list, up and down go from row to row.
    const bool inList = m_focused->part == MainPart::EffectRow || m_focused->part == MainPart::ResponseRow
                        || m_focused->part == MainPart::HelpLine;
    if (!inList || arrow == ArrowKey::Left || arrow == ArrowKey::Right)
        return false;
    const std::optional<std::size_t> at = StopOf(shown, *m_focused);
    if (!at)
        return false;
    if (arrow == ArrowKey::Up ? *at == 0 : *at + 1 >= shown.size())
        return false;
    Focus(shown[arrow == ArrowKey::Up ? *at - 1 : *at + 1]);
    return true;
}

// Every focus change passes through here, so m_key always holds the last key focused. The keyboard
// itself is never stored as the focus.
void MainWindowFocus::Focus(MainControl control)
{
    if (control.part == MainPart::Keyboard)
        control = KeyControl(m_key);
    if (control.part == MainPart::Key)
        m_key = control.index;
    m_focused = control;
}

// If the focus is still shown, only m_lastIndex follows it. When a list or help panel appears, the
// old focus is kept in m_beforeList and the first row takes the focus. Otherwise the focus returns
// to m_beforeList if it is shown again. Failing that, it goes to the old m_lastIndex clamped to
// the end: index 12 with 9 stops gives stop 8.
void MainWindowFocus::Settle(const std::vector<MainControl>& shown)
{
    if (!m_focused || shown.empty())
        return;
    if (const std::optional<std::size_t> at = StopOf(shown, *m_focused)) {
        m_lastIndex = *at;
        return;
    }
    // A list or panel that opened takes the focus to its first row; once it
    // closes, the focus goes back to what opened it, or near where it was.
    const MainControl first = shown.front();
    if (first.part == MainPart::EffectRow || first.part == MainPart::ResponseRow || first.part == MainPart::HelpLine) {
        m_beforeList = m_focused;
        Focus(first);
        m_lastIndex = 0;
        return;
    }
    if (m_beforeList && StopOf(shown, *m_beforeList)) {
        Focus(*m_beforeList);
        m_lastIndex = *StopOf(shown, *m_beforeList);
    } else {
        Focus(shown[std::min(m_lastIndex, shown.size() - 1)]);
    }
    // Cleared after either choice, so m_beforeList carries the focus across only one list opening
    // and closing.
    m_beforeList.reset();
}

} // namespace varkel
