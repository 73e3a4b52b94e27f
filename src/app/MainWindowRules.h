#pragma once

#include "app/DisplayList.h"
#include "app/MainWindowButtons.h"
#include "app/PanelLayout.h"
#include "config/DeviceConfig.h"
#include "config/KeyAssignment.h"
#include "controls/BitSliderModel.h"
#include "keyassign/ApplyKeyAssignment.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace varkel {

inline constexpr uint8_t kNoKey = 255;
inline constexpr uint8_t kNoRow = 255;

// Something the main window widget has to do after an event, in order.
struct WindowCommand {
    enum class Kind {
        Repaint,             // PaintMainWindow now
        ShowSlider,          // slider
        HideSlider,          // slider
        OpenWebAddress,      // the maker's web address in the browser, not waited for
        LaunchUpdater,       // start the firmware updater and wait for it
        Minimise,            // hide (iconify without a tray host)
        Close,               // EditSession::KeepShadowOnClose, then end
        OpenMacroManager,    // the macro dialog, modal
        OpenProfileManager,  // store the window rectangle, run the profile manager, refresh
        ConfirmFactoryReset, // ask; on OK EditSession::FactoryReset
        Cancel,              // hide, EditSession::Cancel, sliders back to the restored values
        Save,                // EditSession::Save under the wait cursor
        OpenKeyAssignment,   // keyPosition: ReloadRecords, run the key assignment dialog
    };
    Kind kind = Kind::Repaint;
    SliderControl slider = SliderControl::Speed;
    int keyPosition = -1;

    bool operator==(const WindowCommand&) const = default;
};
using WindowCommands = std::vector<WindowCommand>;

struct MouseMoveResult {
    bool startSystemMove = false; // start moving the window from this point
    bool repaint = false;
};

// The main window's rules without any widget: hit testing, the panel and its
// lists, what a click does, the sliders' values, the changed-key marks and the
// paint sequence. The widget forwards its mouse events here, carries out the
// returned commands and runs the display list:
//
//   press          OnLeftButtonDown()
//   move           OnMouseMove(x, y, real button state): startSystemMove, repaint
//   release        OnLeftButtonUp(x, y, working): run the commands in order
//   paint          PaintMainWindow(working, webAddress): run the operations
//   slider event   slider(control).OnLeftButtonDown(x in slider pixels) etc.;
//                  on its paint or mouse move, OnSliderMoved(control, working)
//                  gives the drawing to put on the window, if any
//
// The three slider models live here; the slider widgets are views of them.
class MainWindowRules {
public:
    // The marks painted are the caller's (the editing session's, which only
    // the session changes); without them the rules keep their own, for tests
    // and benchmarks.
    MainWindowRules();
    explicit MainWindowRules(const KeyChangedMarks& keyChanged);
    MainWindowRules(const MainWindowRules&) = delete;
    MainWindowRules& operator=(const MainWindowRules&) = delete;

    // --- hit testing -----------------------------------------------------
    // Updates the moving rows from the panel layout, then tests in the fixed
    // order. Rows 8 and 13 are never returned.
    MainButton ButtonAtPoint(int x, int y);
    const MainButtonTable& buttons() const { return m_buttons; }
    PanelLayout layout() const { return LayoutPanel(m_sections); }

    // --- mouse ---------------------------------------------------------------
    void OnLeftButtonDown();
    // physicalLeft is the real state of the left button: a move seen with it
    // up clears the press (the window's message pre-filter).
    MouseMoveResult OnMouseMove(int x, int y, MouseButton physicalLeft);
    // Exactly one branch runs: effect list, response list, help panel, or the
    // button command followed by the key click. Always ends with Repaint.
    WindowCommands OnLeftButtonUp(int x, int y, DeviceConfig& working);

    // The pieces of the dispatch, for the widget and for tests.
    void RunButtonCommand(MainButton button, DeviceConfig& working, WindowCommands& out);
    void EffectListClick(int x, int y, DeviceConfig& working, WindowCommands& out);
    void ResponseListClick(int x, int y, DeviceConfig& working);
    void HelpPanelClick(int x, int y, WindowCommands& out);
    void EffectListHover(int x, int y);
    void ResponseListHover(int x, int y);

    // --- painting --------------------------------------------------------------
    // The full repaint. It never lights position 96, stores every drawn
    // slider's position into its field and may re-place the report-rate slider.
    DisplayList PaintMainWindow(DeviceConfig& working, std::string_view webAddress);
    void PaintPanel(DeviceConfig& working, std::vector<PaintOp>& ops);

    // --- sliders -------------------------------------------------------------
    BitSliderModel& slider(SliderControl control) { return m_sliders[SliderSlotOf(control)].model; }
    const BitSliderModel& slider(SliderControl control) const { return m_sliders[SliderSlotOf(control)].model; }
    // The slider window in main-window pixels.
    PixelBox sliderRect(SliderControl control) const { return m_sliders[SliderSlotOf(control)].rect; }
    int lastDrawnPosition(SliderControl control) const { return m_sliders[SliderSlotOf(control)].lastDrawnPosition; }
    int reportSliderY() const { return m_reportSliderY; }

    // Stores the slider's position into its field and lays out the drawing.
    SliderDrawing DrawSlider(SliderControl control, DeviceConfig& working) const;
    // WM_SLIDER_MOVED: a drawing to put straight onto the window, or none when
    // the position is the one drawn last time.
    std::optional<SliderDrawing> OnSliderMoved(int controlId, DeviceConfig& working);
    // Brightness, speed, report rate from the image, clamped to their ranges.
    void SetSliderPositionsFromConfig(const DeviceConfig& working);

    // A factory reset closes every section of the panel.
    void CloseAllSections();

    // --- state -----------------------------------------------------------------
    const PanelSections& sections() const { return m_sections; }
    void setSections(const PanelSections& sections) { m_sections = sections; }
    bool effectListOpen() const { return m_effectListOpen; }
    bool responseListOpen() const { return m_responseListOpen; }
    uint8_t hoveredEffectRow() const { return m_hoveredEffectRow; }
    uint8_t hoveredResponseRow() const { return m_hoveredResponseRow; }
    bool helpPanelOpen() const { return m_helpPanelOpen; }
    uint8_t hoveredKey() const { return m_hoveredKey; }
    uint8_t lastHoveredKey() const { return m_lastHoveredKey; }
    bool mouseDown() const { return m_mouseDown; }
    // A window move was started by the current press.
    bool windowMoveStarted() const { return m_windowMoveStarted; }
    const KeyChangedMarks& keyChanged() const { return m_keyChanged; }
    // The rules' own marks, painted when no others were given.
    KeyChangedMarks& ownMarks() { return m_ownMarks; }

private:
    struct SliderSlot {
        SliderControl control = SliderControl::Speed;
        BitSliderModel model;
        PixelBox rect;
        int lastDrawnPosition = 0;
    };
    static void StoreSliderPosition(DeviceConfig& working, SliderControl control, int position);

    void KeyClick(int x, int y, WindowCommands& out);
    void PaintLighting(DeviceConfig& working, std::vector<PaintOp>& ops);

    MainButtonTable m_buttons;
    PanelSections m_sections;
    bool m_effectListOpen = false;
    bool m_responseListOpen = false;
    uint8_t m_hoveredEffectRow = kNoRow;
    uint8_t m_hoveredResponseRow = kNoRow;
    bool m_helpPanelOpen = false;
    uint8_t m_hoveredKey = kNoKey;
    uint8_t m_lastHoveredKey = kNoKey;
    bool m_mouseDown = false;
    bool m_windowMoveStarted = false;
    KeyChangedMarks m_ownMarks {};
    const KeyChangedMarks& m_keyChanged;
    std::array<SliderSlot, 3> m_sliders;
    int m_reportSliderY = 0;
};

// Every picture the main window's paint sequence can name.
std::vector<std::string> MainWindowPictureNames();

} // namespace varkel
