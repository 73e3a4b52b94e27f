/*
 * Carries out the main window's mouse rules. ButtonAtPoint brings the table rows that move with
 * the sections up to date and then tests them in a fixed order. Press and move track one window
 * move per press. A release goes to exactly one of the open effect list, the open response list,
 * the open help panel, or the buttons followed by the keys, and is returned as commands for the
 * widget to run in order. The three slider models are set up here, and their positions reach the
 * working config whenever DrawSlider runs, whether from painting or from OnSliderMoved.
 */
#include "app/MainWindowRules.h"

#include "config/KeyLayout.h"

#include <algorithm>

namespace varkel {

namespace {

// The slider and key fields mean nothing for these kinds; fixing them at Speed and -1 lets
// commands be compared by value.
WindowCommand Command(WindowCommand::Kind kind) { return {kind, SliderControl::Speed, -1}; }

WindowCommand SliderCommand(WindowCommand::Kind kind, SliderControl slider) { return {kind, slider, -1}; }

// Used when the effect list opens, since its rows cover the lighting sliders.
void HideLightingSliders(WindowCommands& out)
{
    out.push_back(SliderCommand(WindowCommand::Kind::HideSlider, SliderControl::Speed));
    out.push_back(SliderCommand(WindowCommand::Kind::HideSlider, SliderControl::Brightness));
}

// The help panel: three lines of 25 pixels from y 22, the fourth partly shown.
constexpr HitRect kHelpPanel {830, 22, 996, 99};
// Worked example: y 50 gives (50 − 22) / 25 = 1, the driver-update line; y 97 to 99 gives 3, the
// partly shown line.
constexpr int kHelpLineHeight = 25;

} // namespace

// Delegates with this object's own marks, so m_keyChanged refers to m_ownMarks, and marks written
// through ownMarks() are the ones painted. m_ownMarks is declared before m_keyChanged, so the
// member it refers to is constructed first.
MainWindowRules::MainWindowRules() : MainWindowRules(m_ownMarks) { }

MainWindowRules::MainWindowRules(const KeyChangedMarks& keyChanged)
    : m_buttons(BuildMainWindowButtons())
    , m_keyChanged(keyChanged)
{
    // Slot i is set up from kSliderSetups[i]. Each model runs from 0 to its control's maximum,
    // moving one step per line or page, starting at the setup's position or 0. Its window
    // rectangle is the first placement, sized by the model's track.
    for (std::size_t i = 0; i < kSliderSetups.size(); ++i) {
        const SliderSetup& setup = kSliderSetups[i];
        SliderSlot& slot = m_sliders[i];
        slot.control = setup.control;
        slot.model.setThumbMargin(0);
        slot.model.setRange(0, SliderMaximum(setup.control));
        slot.model.setLineSize(1);
        slot.model.setPageSize(1);
        slot.model.setPosition(setup.startPosition.value_or(0));
        const auto& g = slot.model.geometry();
        slot.rect = {setup.firstPlacement.x, setup.firstPlacement.y, setup.firstPlacement.x + g.trackWidth,
                     setup.firstPlacement.y + g.trackHeight};
    }
}

// Not const, because it writes the moving rows' rectangles into the table on every call; all other
// rows keep the rectangles the table was built with.
MainButton MainWindowRules::ButtonAtPoint(int x, int y)
{
    const PanelLayout l = layout();
    RowOf(m_buttons, MainButton::LightingHeader).rect = l.lightingHeader;
    RowOf(m_buttons, MainButton::MacroManager).rect = l.macroButton;
    RowOf(m_buttons, MainButton::GameModeHeader).rect = l.gameModeHeader;
    RowOf(m_buttons, MainButton::GameModeOn).rect = l.gameModeOn;
    RowOf(m_buttons, MainButton::GameModeOff).rect = l.gameModeOff;
    RowOf(m_buttons, MainButton::ResponseHeader).rect = l.responseHeader;
    RowOf(m_buttons, MainButton::ResponseBar).rect = l.responseBar;
    RowOf(m_buttons, MainButton::ReportRateHeader).rect = l.reportRateHeader;

    const bool lightingOpen = !m_sections.lightingCollapsed;
    const bool gameModeOpen = !m_sections.gameModeCollapsed;
    const bool responseOpen = !m_sections.responseCollapsed;
    struct Step {
        MainButton button;
        bool tested;
    };
    // The first row that is tested and contains the point wins, so the on/off choices come before
    // the game mode header. The direction arrows are tested whenever lighting is open, whatever
    // the effect; RunButtonCommand ignores them unless the effect is wave.
    const Step order[] = {
        {MainButton::Help, true},
        {MainButton::Minimise, true},
        {MainButton::Close, true},
        {MainButton::LightingHeader, true},
        {MainButton::EffectBar, lightingOpen},
        {MainButton::DirectionTop, lightingOpen},
        {MainButton::DirectionBottom, lightingOpen},
        {MainButton::DirectionRight, lightingOpen},
        {MainButton::DirectionLeft, lightingOpen},
        {MainButton::MacroManager, true},
        {MainButton::GameModeOn, gameModeOpen},
        {MainButton::GameModeOff, gameModeOpen},
        {MainButton::GameModeHeader, true},
        {MainButton::ResponseBar, responseOpen},
        {MainButton::ResponseHeader, true},
        {MainButton::ReportRateHeader, true},
        {MainButton::ProfileManager, true},
        {MainButton::Restore, true},
        {MainButton::Cancel, true},
        {MainButton::Save, true},
    };
    for (const Step& step : order) {
        if (step.tested && RowOf(m_buttons, step.button).rect.contains(x, y))
            return step.button;
    }
    // Win lock's choices have no tested row in the table; they are found only from the layout, and
    // only after every row has missed.
    if (gameModeOpen) {
        if (l.winLockOn.contains(x, y))
            return MainButton::WinLockOn;
        if (l.winLockOff.contains(x, y))
            return MainButton::WinLockOff;
    }
    return MainButton::None;
}

void MainWindowRules::OnLeftButtonDown()
{
    // Each press clears the move flag, so each press can start at most one window move.
    m_mouseDown = true;
    m_windowMoveStarted = false;
}

MouseMoveResult MainWindowRules::OnMouseMove(int x, int y, MouseButton physicalLeft)
{
    // Seeing the button up clears the press even when no release reached OnLeftButtonUp, so a
    // later move cannot start a window move.
    if (physicalLeft == MouseButton::Up) {
        m_mouseDown = false;
        m_windowMoveStarted = false;
    }
    // Hover rows are refreshed before hit testing, so the repaint check below sees this move's
    // rows.
    if (m_effectListOpen)
        EffectListHover(x, y);
    if (m_responseListOpen)
        ResponseListHover(x, y);

    MouseMoveResult result;
    const MainButton button = ButtonAtPoint(x, y);
    const std::optional<int> key = KeyAt(x, y);
    // One move per press: the window system follows the pointer from here on.
    if (m_mouseDown && !m_windowMoveStarted && button == MainButton::None && !key && !m_effectListOpen
        && !m_responseListOpen) {
        // A window move starts only from empty window area: no button, no key, and neither list
        // open.
        m_windowMoveStarted = true;
        result.startSystemMove = true;
    }

    // A repaint is asked for whenever the hovered key changes, including a change to or from no
    // key.
    m_hoveredKey = key ? static_cast<uint8_t>(*key) : kNoKey;
    if (m_hoveredKey != m_lastHoveredKey) {
        m_lastHoveredKey = m_hoveredKey;
        result.repaint = true;
    } else if (m_hoveredKey == kNoKey
               && (button != MainButton::None || m_hoveredEffectRow != kNoRow || m_hoveredResponseRow != kNoRow)) {
        // The row values keep their last value after a list closes, so after a
        // selection every such move repaints.
        result.repaint = true;
    }
    return result;
}

// The Repaint is appended in every case, after any the branch added; a click on the lighting or
// report-rate header therefore returns two.
WindowCommands MainWindowRules::OnLeftButtonUp(int x, int y, DeviceConfig& working)
{
    WindowCommands out;
    // An open list or the help panel takes the whole release, even outside it: such a click only
    // closes it, and no button or key is hit.
    if (m_effectListOpen) {
        EffectListClick(x, y, working, out);
    } else if (m_responseListOpen) {
        ResponseListClick(x, y, working);
    } else if (m_helpPanelOpen) {
        HelpPanelClick(x, y, out);
    } else {
        // The button command and the key click both run for the same point; a release over a key
        // also sets the hovered key.
        RunButtonCommand(ButtonAtPoint(x, y), working, out);
        KeyClick(x, y, out);
    }
    out.push_back(Command(WindowCommand::Kind::Repaint));
    return out;
}

void MainWindowRules::RunButtonCommand(MainButton button, DeviceConfig& working, WindowCommands& out)
{
    using Kind = WindowCommand::Kind;
    switch (button) {
    // While the panel is open, a release goes to HelpPanelClick instead, so clicking the help
    // button at y 5 (above the panel's y 22) only closes it.
    case MainButton::Help: m_helpPanelOpen = !m_helpPanelOpen; break;
    case MainButton::Minimise: out.push_back(Command(Kind::Minimise)); break;
    case MainButton::Close: out.push_back(Command(Kind::Close)); break;
    // The lighting check is repeated here because RunButtonCommand can be called directly, without
    // ButtonAtPoint's guard.
    case MainButton::EffectBar:
        if (!m_sections.lightingCollapsed) {
            m_effectListOpen = true;
            HideLightingSliders(out);
        }
        break;
    case MainButton::DirectionTop:
    case MainButton::DirectionBottom:
    case MainButton::DirectionRight:
    case MainButton::DirectionLeft: {
        // The arrows are drawn for the wave effect only; elsewhere their
        // places are empty panel, and a click there chooses nothing.
        if (working.lightEffect() != panel::kWaveEffect)
            break;
        const uint8_t direction = button == MainButton::DirectionTop      ? panel::kDirectionTop
                                  : button == MainButton::DirectionBottom ? panel::kDirectionBottom
                                  : button == MainButton::DirectionRight  ? panel::kDirectionRight
                                                                          : panel::kDirectionLeft;
        working.setLightDirection(direction);
        break;
    }
    case MainButton::MacroManager: out.push_back(Command(Kind::OpenMacroManager)); break;
    case MainButton::GameModeOn: working.setGameMode(1); break;
    case MainButton::GameModeOff: working.setGameMode(0); break;
    // The sliders are not hidden here; the next paint hides speed and brightness while this list
    // is open.
    case MainButton::ResponseBar: m_responseListOpen = true; break;
    case MainButton::ProfileManager: out.push_back(Command(Kind::OpenProfileManager)); break;
    case MainButton::Restore: out.push_back(Command(Kind::ConfirmFactoryReset)); break;
    case MainButton::Cancel: out.push_back(Command(Kind::Cancel)); break;
    case MainButton::Save: out.push_back(Command(Kind::Save)); break;
    // Only the lighting and report-rate headers add their own Repaint; the other two headers rely
    // on the final one.
    case MainButton::LightingHeader:
        m_sections.lightingCollapsed = !m_sections.lightingCollapsed;
        out.push_back(Command(Kind::Repaint));
        break;
    case MainButton::GameModeHeader: m_sections.gameModeCollapsed = !m_sections.gameModeCollapsed; break;
    case MainButton::ResponseHeader: m_sections.responseCollapsed = !m_sections.responseCollapsed; break;
    case MainButton::ReportRateHeader:
        m_sections.reportRateCollapsed = !m_sections.reportRateCollapsed;
        out.push_back(Command(Kind::Repaint));
        break;
    case MainButton::WinLockOn: working.setWinLock(1); break;
    case MainButton::WinLockOff: working.setWinLock(0); break;
    // Rows 8 and 13 and a miss do nothing.
    case MainButton::None:
    case MainButton::Unused8:
    case MainButton::Unused13: break;
    }
}

void MainWindowRules::KeyClick(int x, int y, WindowCommands& out)
{
    const std::optional<int> key = KeyAt(x, y);
    // Sets the hovered key to the clicked key, or none, so painting lights the key just clicked.
    m_hoveredKey = key ? static_cast<uint8_t>(*key) : kNoKey;
    if (key)
        out.push_back({WindowCommand::Kind::OpenKeyAssignment, SliderControl::Speed, *key});
}

void MainWindowRules::EffectListClick(int x, int y, DeviceConfig& working, WindowCommands& out)
{
    // The bottom edge is exclusive and both side edges inclusive. The chosen effect is the row
    // plus one: y = kEffectListTop + 2 × kListRowHeight + 3 gives row 2 and effect 3. ShowSlider
    // for speed follows every choice; painting hides it again for steady and for effects numbered
    // 50 or higher.
    const int bottom = kEffectListTop + kEffectRows * kListRowHeight;
    if (kEffectListLeft <= x && x <= kEffectListRight && kEffectListTop <= y && y < bottom) {
        const int row = (y - kEffectListTop) / kListRowHeight;
        m_hoveredEffectRow = static_cast<uint8_t>(row);
        working.setLightEffect(static_cast<uint8_t>(row + 1));
        out.push_back(SliderCommand(WindowCommand::Kind::ShowSlider, SliderControl::Speed));
    }
    // The list closes on any release, inside or out.
    m_effectListOpen = false;
}

void MainWindowRules::ResponseListClick(int x, int y, DeviceConfig& working)
{
    // Same rule as the effect list (response time = row + 1) but at the layout's moving position,
    // and with no slider command.
    const PanelPoint q = layout().responseList;
    const int bottom = q.y + kResponseRows * kListRowHeight;
    if (q.x <= x && x <= q.x + kResponseListWidth && q.y <= y && y < bottom) {
        const int row = (y - q.y) / kListRowHeight;
        m_hoveredResponseRow = static_cast<uint8_t>(row);
        working.setResponseTime(static_cast<uint8_t>(row + 1));
    }
    m_responseListOpen = false;
}

void MainWindowRules::HelpPanelClick(int x, int y, WindowCommands& out)
{
    // Any release closes the panel, including one outside it.
    if (kHelpPanel.contains(x, y)) {
        switch ((y - kHelpPanel.top) / kHelpLineHeight) {
        case 0: out.push_back(Command(WindowCommand::Kind::OpenWebAddress)); break;
        case 1: out.push_back(Command(WindowCommand::Kind::LaunchUpdater)); break;
        default: break; // the version line and the panel's foot do nothing
        }
    }
    m_helpPanelOpen = false;
}

void MainWindowRules::EffectListHover(int x, int y)
{
    // The hover area reaches far below the six rows; rows from 6 up are not
    // drawn but still count as hovered.
    m_hoveredEffectRow = kNoRow;
    if (kEffectListLeft <= x && x <= kEffectListRight && kEffectListTop <= y && y <= 413)
        m_hoveredEffectRow = static_cast<uint8_t>((y - kEffectListTop) / kListRowHeight);
}

void MainWindowRules::ResponseListHover(int x, int y)
{
    const PanelPoint q = layout().responseList;
    m_hoveredResponseRow = kNoRow;
    // The bottom edge is inclusive here but exclusive in ResponseListClick: at y = q.y +
    // kResponseRows × kListRowHeight the hovered row is kResponseRows, which is not drawn, and a
    // click there chooses nothing.
    if (q.x <= x && x <= q.x + kResponseListWidth && q.y <= y && y <= q.y + kResponseRows * kListRowHeight)
        m_hoveredResponseRow = static_cast<uint8_t>((y - q.y) / kListRowHeight);
}

void MainWindowRules::StoreSliderPosition(DeviceConfig& working, SliderControl control, int position)
{
    // The position is cut to 8 bits before it is stored.
    const auto value = static_cast<uint8_t>(position);
    switch (control) {
    case SliderControl::Speed: working.setLightSpeed(value); break;
    case SliderControl::Brightness: working.setLightBrightness(value); break;
    case SliderControl::ReportRate: working.setReportRate(value); break;
    }
}

// Const towards the rules but writes the position into the working config, so every paint of a
// slider also stores its value.
SliderDrawing MainWindowRules::DrawSlider(SliderControl control, DeviceConfig& working) const
{
    const SliderSlot& slot = m_sliders[SliderSlotOf(control)];
    const int p = slot.model.position();
    StoreSliderPosition(working, control, p);
    // The report-rate thumb sits 2 pixels further right at its first position.
    const int t = control == SliderControl::ReportRate && p == 0 ? slot.model.thumbX() + 2 : slot.model.thumbX();

    const PixelBox r = slot.rect;
    const int h = r.height();
    const auto& g = slot.model.geometry();
    SliderDrawing d;
    d.control = control;
    d.position = p;
    d.sliderRect = r;
    d.t = t;
    // Example: with t = 40 and a slider 200 pixels wide, the filled track covers 0 to 40 and the
    // empty track 40 to 200, both placed at the slider's top-left; the thumb goes at left + 40.
    d.filledTrack = {kFilledTrackBitmap, {0, 0, t, h}, r.left, r.top};
    d.emptyTrack = {kEmptyTrackBitmap, {t, 0, r.width(), h}, r.left, r.top};
    d.thumb = {"Thumb.png", {0, 0, g.thumbWidth, g.thumbHeight}, r.left + t, r.top + slot.model.thumbY() + 1};
    return d;
}

std::optional<SliderDrawing> MainWindowRules::OnSliderMoved(int controlId, DeviceConfig& working)
{
    // Maps the widget's control id to a slider.
    const SliderControl control = SliderFromControlId(controlId);
    SliderSlot& slot = m_sliders[SliderSlotOf(control)];
    // lastDrawnPosition starts at 0 and is only updated here, so a slider still at 0 gives nothing
    // until it moves, and painting does not reset it.
    if (slot.model.position() == slot.lastDrawnPosition)
        return std::nullopt;
    SliderDrawing drawing = DrawSlider(control, working);
    slot.lastDrawnPosition = drawing.position;
    return drawing;
}

void MainWindowRules::SetSliderPositionsFromConfig(const DeviceConfig& working)
{
    slider(SliderControl::Brightness).setPosition(working.lightBrightness());
    slider(SliderControl::Speed).setPosition(working.lightSpeed());
    slider(SliderControl::ReportRate).setPosition(working.reportRate());
}

// Only the sections are reset to a default-constructed PanelSections; the list, help-panel and
// hover fields are left as they were.
void MainWindowRules::CloseAllSections() { m_sections = PanelSections {}; }

} // namespace varkel
