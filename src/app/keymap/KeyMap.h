#pragma once

#include "app/keymap/KeyMapRules.h"
#include "controls/ControlsAccessible.h"
#include "controls/WindowDrag.h"

#include <QDialog>
#include <QImage>
#include <QPoint>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QLineEdit;
class QListWidget;
class QTreeWidgetItem;

namespace varkel {

class PaintedTabOrder;
class VividTree;

// The key assignment window: a borderless dialog painted from the pictures of
// png/Custom/, in which the user decides what one key does. It edits its own
// copy of the key's record (KeyMapRules) and ends with OK or Cancel; the
// caller hands result() to the editing session on OK. While it is open the
// key hook reports the real keyboard's strokes to it and keeps them from the
// desktop. One object serves every opening.
class CKeyMap final : public QDialog, public PaintedControls {
    Q_OBJECT

public:
    // Asks for the path of a PC-action row (the row's ChooserSettings); no
    // value when the user cancelled.
    using Chooser = std::function<std::optional<QString>(QWidget* owner, int row)>;
    // Shows a message with an OK button.
    using Messenger = std::function<void(QWidget* owner, const QString& text)>;

    // imageFolder holds the window's pictures and ends with '/'.
    explicit CKeyMap(QString imageFolder, QWidget* parent = nullptr);
    ~CKeyMap() override;

    // The opening steps: pictures, pages, tree, macro list, the stored
    // choice shown, the hook installed. Then exec() runs the dialog.
    void Prepare(const KeyMapRules::Opening& opening);
    // Prepare and exec in one.
    int Run(const KeyMapRules::Opening& opening);

    const KeyEditResult& editResult() const { return m_rules.result(); }
    const KeyMapRules& rules() const { return m_rules; }
    bool hookInstalled() const { return m_hookInstalled; }
    // Whether the focused edit takes the keys as keys now.
    bool capturing() const;
    // The painted button that has the keyboard focus, if any.
    std::optional<KeyMapButton> focusedButton() const;
    // How to leave the capture, in the language of the moment.
    static QString LeaveCaptureHint();

    // For the window's tests and for other desktops.
    void setChooser(Chooser chooser) { m_chooser = std::move(chooser); }
    void setMessenger(Messenger messenger) { m_messenger = std::move(messenger); }
    QLineEdit* singleKeyEdit() const { return m_singleKey; }
    QLineEdit* combinationEdit() const { return m_combination; }
    QListWidget* macroList() const { return m_macroList; }
    VividTree* functionTree() const { return m_tree; }
    // The finished canvas, as the window shows it.
    QImage Render() const;

    // PaintedControls: the controls of KeyMapPaintedAt that the page shows.
    int paintedCount() const override;
    QString paintedName(int index) const override;
    QRect paintedRect(int index) const override;
    QAccessible::Role paintedRole(int index) const override;
    std::optional<bool> paintedChecked(int index) const override;
    std::optional<bool> paintedSelected(int index) const override;
    QString paintedDescription(int index) const override;
    std::optional<int> paintedFocus() const override;
    // A press of a painted control, as a click on it, once the caller (a key
    // press, a screen reader's call) has returned; the control keeps the focus.
    void pressPainted(int index) override;

    // The file-open dialogs and the folder browser of the PC-action rows.
    static std::optional<QString> ChooseActionPath(QWidget* owner, int row);
    // The message box of the window's rules.
    static void ShowMessage(QWidget* owner, const QString& text);

    void done(int result) override;

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    void FillTree();
    void FillMacroList();
    // Carries out a click; `pressed` is the painted control clicked, which
    // takes the focus where the rules hand it to no other control (`how`:
    // the mouse, or a key or screen reader that pressed it).
    void Carry(const KeyMapClick& click, std::optional<int> pressed, Qt::FocusReason how);
    void RunChooser(int row);
    void Tell(const QString& text);
    void GiveFocus(KeyMapControl control);
    // Brings the controls in line with the rules: texts, pages, selections.
    void Sync();
    void InstallHook();
    void RemoveHook();
    // Keys reach the other controls as keys; only the edits capture.
    void FollowCapture();
    void OnTreeSelection();

    QString m_imageFolder;
    KeyMapRules m_rules;
    QLineEdit* m_singleKey;
    QLineEdit* m_combination;
    QListWidget* m_macroList;
    VividTree* m_tree;
    Chooser m_chooser;
    Messenger m_messenger;
    bool m_hookInstalled = false;
    bool m_syncing = false;
    // Tab through the page tabs, the page's controls and the buttons.
    std::unique_ptr<PaintedTabOrder> m_tabOrder;
    // A press outside the buttons that the pointer has moved away from
    // drags the window; its release is no click.
    WindowDrag m_drag {*this};
};

} // namespace varkel
