#pragma once

#include "app/CaptureKeys.h"
#include "app/DisplayList.h"
#include "config/KeyAssignment.h"
#include "config/ShownText.h"
#include "controls/Rects.h"
#include "keyassign/KeyEditResult.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace varkel {

// The key assignment window's buttons, in hit-test order.
enum class KeyMapButton : uint8_t {
    Close = 0,
    Tab0 = 1, // single key or combination
    Tab1 = 2, // macro
    Tab2 = 3, // basic functions
    Tab3 = 4, // PC actions
    Strip = 5,
    DisableBox = 6,
    Restore = 7, // "初始值"
    Cancel = 8,
    Save = 9,
    None = 255,
};
inline constexpr int kKeyMapButtonCount = 10;

// The caption before the current key's name in the window's top left corner.
inline constexpr const char* kCurrentKeyCaption = VARKEL_TEXT("CKeyMap", "当前按键：");

enum class KeyMapPage : uint8_t { Keys = 0, Macro = 1, Functions = 2, Actions = 3 };

// The controls a rule hands the keyboard focus to.
enum class KeyMapControl : uint8_t { None, SingleKeyEdit, CombinationEdit, MacroList, FunctionTree };

enum class DialogEnd : uint8_t { Open, Ok, Cancel };

// What the widget does after a click, in this order: run the chooser of a row
// (and hand its answer to OnChooserAnswer), say "请选择子项", give the focus,
// end the dialog. It repaints after every click.
struct KeyMapClick {
    std::optional<int> chooseRow;
    bool pickSubItem = false;
    KeyMapControl focus = KeyMapControl::None;
    DialogEnd end = DialogEnd::Open;
};

// The notice a key edit shows in place of the key names: a media key refused
// in a combination, or a key that has no code on the keyboard (mute, browser
// keys ...), which would leave the key typing nothing.
enum class CaptureNotice : uint8_t { None, ConsumerKeyRefused, KeyWithoutCode };

// What a chooser answered.
enum class ChooserAnswer : uint8_t { Chosen, Cancelled, TooLong };

// The settings of the chooser of a PC-action row.
struct ChooserSettings {
    bool folder = false;          // a folder browser instead of a file-open dialog
    const char* suffix = "";      // default suffix, without the dot
    const char* filter = "";      // the filter of the file-open dialog
    const char* title = "";       // the folder browser's title
};
ChooserSettings ChooserFor(int row);

// Where a button lies (window pixels, edges inclusive) and the text it is
// named by in the "CKeyMap" context: its label, or its own name where the
// picture carries none (the close button). The strip has neither.
HitRect KeyMapButtonRect(KeyMapButton button);
const char* KeyMapButtonName(KeyMapButton button);

// The PC-action hot spots of page 3: row r, spot 0 radio, 1 label, 2 path box, 3 browse.
HitRect ActionHotSpot(int row, int spot);

// The window's painted controls as the keyboard and a screen reader reach
// them, by index: the nine buttons (the four page tabs, "禁用按键", "初始值",
// "取消", "保存", the close button), then the radio and the browse button of
// each PC-action row, which are there only while their page is shown. Placed
// by the rectangles above and named in the "CKeyMap" context.
struct KeyMapPainted {
    KeyMapButton button = KeyMapButton::None; // a button, or
    int actionRow = -1;                        // a PC-action row's
    int actionSpot = -1;                       // radio (0) or browse button (3)
};
inline constexpr int kKeyMapPaintedButtons = 9;
inline constexpr int kKeyMapPaintedCount = kKeyMapPaintedButtons + 2 * 4;
KeyMapPainted KeyMapPaintedAt(int index);
HitRect KeyMapPaintedRect(int index);
const char* KeyMapPaintedName(int index);

// How a chosen path is shown in its path box: whole below 14 characters,
// otherwise ".." and the part from its last '/' on.
std::u16string DisplayedActionPath(std::u16string_view path);

// The rules of the key assignment window (CKeyMap) without a widget. The window
// edits its own copy of the key's record and hands a KeyEditResult to the
// editing session on OK; Cancel changes nothing. The widget forwards its
// events here and paints from Paint():
//
//   opening           Open(what): then give focus() to its control, select the
//                     stored function and macro, install the hook
//   pointer move      OnPointerMove(x, y): repaint when it says so
//   left release      OnLeftButtonUp(x, y): carry out the KeyMapClick
//   WM_HOOK_KEY       OnHookKey(virtual key) while the hook is installed
//   edit focus        OnSingleKeyEditFocus() / OnCombinationEditFocus()
//   list / tree       SelectMacro(index) / SelectFunction(name), only when
//                     the user selects (never for a selection the window makes)
//
// The window opens on the page, row and keys of the key's stored entry. Every
// page keeps its own choice while the user moves between the tabs, and only
// the user's own acts make one: a key pressed in an edit, a macro or function
// selected, a path chosen. "保存" hands over the choice of the page shown;
// with none made there the result is NoneChosen, which keeps the key's entry
// (the check box still applies), so looking and confirming changes nothing.
class KeyMapRules {
public:
    // Scroll Lock leaves a capturing edit for the next control.
    static constexpr uint8_t kLeaveCaptureKey = varkel::kLeaveCaptureKey;

    struct Opening {
        uint8_t keyPosition = 0;
        KeyAssignment record;                // a copy of the key's record
        bool keyEnabled = true;              // the key's enable bit
        std::vector<std::u16string> macros;  // names of the saved macros, list index = macro number
    };

    void Open(const Opening& opening);

    // --- events -----------------------------------------------------------------
    KeyMapButton ButtonAt(int x, int y) const;
    // How many of the painted controls (KeyMapPaintedAt) the page shows, and
    // the one of them under a point.
    int paintedShown() const;
    std::optional<int> PaintedAt(int x, int y) const;
    // Whether the window is to be repainted.
    bool OnPointerMove(int x, int y);
    KeyMapClick OnLeftButtonUp(int x, int y);
    // The chooser of a row answered; a chosen path is in path.
    void OnChooserAnswer(int row, ChooserAnswer answer, std::u16string_view path);
    void OnHookKey(uint8_t virtualKey);
    void OnSingleKeyEditFocus();
    void OnCombinationEditFocus();
    void SelectMacro(int index);
    void SelectFunction(std::u16string_view name);

    // --- painting ---------------------------------------------------------------
    DisplayList Paint() const;

    // --- state ------------------------------------------------------------------
    const KeyEditResult& result() const { return m_result; }
    KeyMapPage page() const { return m_page; }
    KeyMapControl focus() const { return m_focus; }
    KeyMapButton hovered() const { return m_hovered; }
    uint8_t buttonState(KeyMapButton button) const { return m_buttonStates[static_cast<std::size_t>(button)]; }
    bool disableTicked() const { return buttonState(KeyMapButton::DisableBox) == 1; }
    std::optional<int> actionRow() const { return m_actionRow; }
    std::optional<int> markedRow() const { return m_markedRow; }
    // What the two edits hold: SingleKey, Combination or, both empty, NoneChosen.
    KeyCategory keysKind() const { return m_keysKind; }
    // The keys the edits hold (zero-filled); their count is taken at "保存".
    const std::array<uint8_t, KeyEditResult::kKeyListSize>& keys() const { return m_result.keyList; }
    // Whether the user made a choice on the page during this opening.
    bool choiceMade(KeyMapPage page) const { return m_choiceMade[static_cast<std::size_t>(page)]; }
    const std::u16string& singleKeyText() const { return m_singleKeyText; }
    const std::u16string& combinationText() const { return m_combinationText; }
    CaptureNotice captureNotice() const { return m_notice; }
    const std::vector<std::u16string>& macros() const { return m_macros; }
    int selectedMacro() const { return m_selectedMacro; }
    const std::u16string& selectedFunction() const { return m_selectedFunction; }
    std::optional<int> hoveredBrowse() const { return m_hoveredBrowse; }

private:
    void SwitchTo(KeyMapPage page, KeyMapClick& click);
    void CaptureSingleKey(uint8_t virtualKey);
    void CaptureCombinationKey(uint8_t virtualKey);
    void SaveClick(KeyMapClick& click);
    void ActionSpotClick(int x, int y, KeyMapClick& click);
    std::u16string CombinationNames() const;

    KeyEditResult m_result;
    KeyMapPage m_page = KeyMapPage::Keys;
    KeyMapControl m_focus = KeyMapControl::None;
    // Survives between openings, as the window object does.
    KeyMapButton m_hovered = KeyMapButton::None;
    std::array<uint8_t, kKeyMapButtonCount> m_buttonStates {};
    std::optional<int> m_actionRow;
    std::optional<int> m_markedRow;
    std::optional<int> m_hoveredBrowse;
    KeyCategory m_keysKind = KeyCategory::NoneChosen;
    // The next key pressed starts a new capture: set when an edit takes the focus.
    bool m_freshCapture = true;
    std::array<bool, 4> m_choiceMade {};
    std::u16string m_singleKeyText;
    std::u16string m_combinationText;
    CaptureNotice m_notice = CaptureNotice::None;
    std::vector<std::u16string> m_macros;
    int m_selectedMacro = -1;
    std::u16string m_selectedFunction;
};

} // namespace varkel
