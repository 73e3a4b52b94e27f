#pragma once

#include "controls/Rects.h"
#include "controls/TransparentListModel.h"
#include "macro/MacroEvents.h"
#include "macro/MacroRecord.h"
#include "macro/MacroTableEdit.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace varkel {

// The buttons of the macro dialog, by their index in its table.
enum class MacroButton : int {
    None = -1,
    Record = 0,
    RecordDelays = 1, // check box
    Loop = 2,         // check box
    New = 3,
    Delete = 4,
    Ok = 5,
    Cancel = 6,
};

// The context menu of the event list.
namespace macrocmd {
inline constexpr int kEnterBefore = 32790;
inline constexpr int kEnterAfter = 32791;
inline constexpr int kInsertDelay = 32793;
inline constexpr int kLeftPress = 32800;
inline constexpr int kLeftRelease = 32801;
inline constexpr int kLeftClick = 32802;
inline constexpr int kRightPress = 32804;
inline constexpr int kRightRelease = 32806;
inline constexpr int kRightClick = 32807;
inline constexpr int kMiddlePress = 32811;
inline constexpr int kMiddleRelease = 32812;
inline constexpr int kMiddleClick = 32813;
inline constexpr int kDeleteRow = 32815;
} // namespace macrocmd

// What the dialog tells the user; the widget has the words.
enum class MacroNotice {
    ChooseMacroToRecord, // "请选择一个宏指令文件录制\n"
    EditCurrentDelay,    // "请编辑当前延时\n"
    ChooseMacroToDelete, // "请选择一个宏指令文件删除\n"
    EmptyName,           // a rename to nothing is refused
    DuplicateName,       // a rename to another macro's name is refused
};

// What the rules need from the window around them.
class MacroDialogHost {
public:
    virtual ~MacroDialogHost() = default;
    // The key hook for this dialog (recording mode); false when it could not start.
    virtual bool InstallHook() = 0;
    virtual void RemoveHook() = 0;
    // A message box titled "宏管理" with an OK button.
    virtual void Inform(MacroNotice notice) = 0;
    // "确认删除吗？" with OK and Cancel; true for OK.
    virtual bool ConfirmDelete() = 0;
    // Draws button i (and the labels) straight onto the window.
    virtual void RepaintButton(MacroButton button) = 0;
    // What a new macro's name starts with ("宏指令_", or its translation).
    virtual std::u16string NewMacroNamePrefix() const { return std::u16string(kNewMacroNamePrefix); }
};

enum class MacroDialogEnd { None, Ok, Cancel };

// The macro dialog without its widget: the name and event lists, the working
// table, recording with delays, the insertion mode, the context menu, new,
// delete and rename, the loop count, the buttons' hover and clicks. The
// widget forwards its events here, paints from the state below and carries
// out what the host interface asks for. Every change of the current macro is
// committed to the working table at once; Cancel throws the table away.
class MacroRecordRules {
public:
    // The seven buttons: rectangles in dialog pixels (edges included).
    static constexpr std::array<HitRect, 7> kButtonRects {{
        {290, 100, 379, 124},
        {368, 168, 382, 182},
        {296, 315, 310, 329},
        {20, 368, 77, 392},
        {80, 368, 137, 392},
        {280, 400, 337, 424},
        {340, 400, 397, 424},
    }};
    static constexpr std::size_t kPressLimit = 184;   // presses at or past this offset are dropped
    static constexpr std::size_t kReleaseLimit = 188; // releases likewise
    static constexpr uint16_t kLongestLoop = 999;

    explicit MacroRecordRules(MacroDialogHost& host);

    // Initialisation: the saved table becomes the working table, its names fill
    // the name list and the first macro is shown. ticksPerSecond is the
    // frequency of the key events' time stamps.
    void OnInitDialog(const MacroTable& saved, uint64_t ticksPerSecond = 1000);

    // --- the lists ----------------------------------------------------------
    TransparentListModel& names() { return m_listMacros; }
    TransparentListModel& events() { return m_listEvents; }
    const TransparentListModel& names() const { return m_listMacros; }
    const TransparentListModel& events() const { return m_listEvents; }

    // The user selected a row of the name list.
    void OnNameSelectionChanged() { Show(); }
    // WM_LIST_EDIT_BEGIN from either list: a running recording stops.
    void OnListEditBegin();
    // WM_LIST_ITEM_EDITED from the event list: a delay edit.
    void OnDelayEdited(int row, uint32_t delay);
    // WM_LIST_ITEM_CHANGED: a committed rename in the name list (the event
    // list's own changes are ignored here).
    void OnListItemChanged(int newIndex, const std::u16string& oldText);
    // The 100 ms timer: every row's name into its record.
    void OnTimer();
    // A delay edit that did not fit leaves the list out of step until the
    // list has finished the edit; the widget then renders the list again.
    bool renderPending() const { return m_renderPending; }
    void RenderEvents();

    // --- recording ---------------------------------------------------------
    // WM_HOOK_KEY: a key stroke with the time stamp it carries.
    void OnHookKey(uint8_t virtualKey, KeyAction action, uint64_t stamp);
    // Appends one recorded event with its rows.
    void InsertMacroToList(uint8_t virtualKey, KeyAction action, uint32_t delayMilliseconds);

    // --- commands ----------------------------------------------------------
    void OnCommand(int command);
    void NewMacro();
    void DeleteMacro();
    void ToggleRecording();
    // The loop edit's text changed; returns the text it must show (a 0 or an
    // empty text becomes "1").
    std::u16string OnLoopEditChanged(std::u16string_view text);

    // --- mouse -------------------------------------------------------------
    static MacroButton ButtonAt(int x, int y);
    // Returns whether the window is to be moved from this point.
    bool OnMouseMove(int x, int y);
    MacroDialogEnd OnLeftButtonUp(int x, int y);
    MacroDialogEnd Click(MacroButton button);

    // OK: what goes to the session. Valid once OnLeftButtonUp returned Ok.
    MacroTableChange Result() const;
    // Closing in any way: the hook goes.
    void OnDestroy();
    // The tool lost the keyboard (another program has it now, or the window
    // went out of sight): an insertion or a recording ends and the hook goes.
    void OnKeyboardLost();

    // --- state -------------------------------------------------------------
    const WorkingMacroTable& working() const { return m_working; }
    const EventArrays& current() const { return m_current; }
    std::size_t appendPos() const { return m_iAppendPos; }
    const std::u16string& lastEvent() const { return m_szLastEvent; }
    bool recordDelays() const { return m_bRecordDelays; }
    bool loop() const { return m_bLoop; }
    bool recording() const { return m_bRecording; }
    bool hookInstalled() const { return m_bHookInstalled; }
    bool insertMode() const { return m_bInsertMode; }
    int insertPos() const { return m_iInsertPos; }
    const std::u16string& loopText() const { return m_loopText; }
    // Each button's state word: hovered for the buttons, ticked for the boxes.
    int buttonState(MacroButton button) const { return m_buttonStates[static_cast<std::size_t>(button)]; }
    MacroButton hoverButton() const { return m_iHoverButton; }

private:
    void Show();
    void Commit();
    void LoadCurrent(const MacroRecord& record);
    void StartInsertion(int command);
    void InsertMouseButton(int command);
    void InsertDelay();
    void DeleteRow();
    void StopHook();
    void EndInsertion();
    void StopRecordingForEdit();
    void AfterArrayChange();
    void SetCheck(MacroButton box, bool on);
    uint16_t LoopValue() const;
    bool IsDelayRow(int row) const;

    MacroDialogHost& m_host;
    WorkingMacroTable m_working;
    std::shared_ptr<const MacroTable> m_saved;  // as it came
    std::shared_ptr<const MacroTable> m_opened; // as the lists first showed it
    TransparentListModel m_listMacros {ListMode::PlainText, ListOrder::Sorted};
    TransparentListModel m_listEvents {ListMode::MacroEvents, ListOrder::AsAdded};
    std::u16string m_loopText = u"1";
    EventArrays m_current;
    std::size_t m_iAppendPos = 0;
    std::u16string m_szLastEvent;
    bool m_bRecordDelays = false;
    bool m_bLoop = false;
    bool m_bRecording = false;
    bool m_bHookInstalled = false;
    bool m_bInsertMode = false;
    int m_iInsertPos = 0;
    uint64_t m_frequency = 1000;
    uint64_t m_qpcPrev = 0;
    uint64_t m_qpcNow = 0;
    std::array<int, 7> m_buttonStates {};
    MacroButton m_iHoverButton = MacroButton::None;
    bool m_renderPending = false;
};

} // namespace varkel
