#pragma once

#include "app/macros/MacroRecordRules.h"
#include "controls/ControlsAccessible.h"
#include "controls/FocusMark.h"
#include "controls/WindowDrag.h"
#include "macro/MacroRecord.h"

#include <QDialog>
#include <QPoint>
#include <QString>
#include <QTimer>

#include <optional>

class QLineEdit;
class QMenu;

namespace varkel {

class CTransparentListBox;
class WindowServices;

// The macro manager: a borderless dialog painted from png/MacroManagement/,
// the name list and the event list, the loop count edit and seven painted
// buttons. Its rules live in MacroRecordRules; this widget forwards the
// mouse, the key hook's strokes, the lists' messages and the context menu
// there, paints from the rules' state and carries out what they ask. On OK
// the edited table and where each macro went are in result().
class CMacroRecordDlg final : public QDialog, public PaintedControls, private MacroDialogHost {
    Q_OBJECT

public:
    CMacroRecordDlg(const QString& pictureRoot, const MacroTable& saved, WindowServices& services,
                    QWidget* parent = nullptr);
    ~CMacroRecordDlg() override;

    MacroRecordRules& rules() { return m_rules; }
    CTransparentListBox* nameList() const { return m_listMacros; }
    CTransparentListBox* eventList() const { return m_listEvents; }
    QLineEdit* loopEdit() const { return m_editLoop; }
    // Set when the dialog ended with OK.
    const std::optional<MacroTableChange>& result() const { return m_result; }

    // The context menu of the event list, built once; its actions carry the
    // command numbers as data.
    QMenu* contextMenu() const { return m_menu; }
    void RunCommand(int command);

    // PaintedControls: the seven buttons in the rules' order.
    int paintedCount() const override;
    QString paintedName(int index) const override;
    QRect paintedRect(int index) const override;
    QAccessible::Role paintedRole(int index) const override;
    std::optional<bool> paintedChecked(int index) const override;
    void pressPainted(int index) override;
    std::optional<int> paintedFocus() const override { return m_tabOrder.focusedPainted(); }

    // What the user is told, in the dialog's words.
    static QString NoticeText(MacroNotice notice);

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void done(int result) override;
    bool focusNextPrevChild(bool next) override;
    void hideEvent(QHideEvent* event) override;

private:
    // MacroDialogHost
    bool InstallHook() override;
    void RemoveHook() override;
    void Inform(MacroNotice notice) override;
    bool ConfirmDelete() override;
    void RepaintButton(MacroButton button) override;
    std::u16string NewMacroNamePrefix() const override;

    void OnInitDialog(const MacroTable& saved);
    void BuildContextMenu();
    void SyncControls();
    void Finish(MacroDialogEnd end);
    void OnLoopTextChanged(const QString& text);
    uint64_t Unwrap(uint32_t stamp);
    void KeyboardLost();

    QString m_imageFolder;
    WindowServices& m_services;
    MacroRecordRules m_rules;
    CTransparentListBox* m_listMacros = nullptr;
    CTransparentListBox* m_listEvents = nullptr;
    QObject* m_eventViewport = nullptr; // where a right press opens the context menu
    QLineEdit* m_editLoop = nullptr;
    QMenu* m_menu = nullptr;
    QTimer m_timer;
    std::optional<MacroTableChange> m_result;
    bool m_syncing = false;
    // The hook's stamps are 32-bit milliseconds; delays are measured on an
    // unwrapped count.
    std::optional<uint32_t> m_lastStamp;
    uint64_t m_stamp = 0;
    // Tab through the lists, the painted buttons and the loop count.
    PaintedTabOrder m_tabOrder {*this, *this};
    // Moving the window by hand where the window system will not.
    WindowDrag m_drag {*this};
};

} // namespace varkel
