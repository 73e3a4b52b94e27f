#pragma once

#include "app/profiles/ConfigureRules.h"
#include "controls/ControlsAccessible.h"
#include "controls/FocusMark.h"

#include <QDialog>
#include <QRect>
#include <QString>

#include <optional>
#include <string>

class QMenu;

namespace varkel {

class CTransparentListBox;
class EditSession;
class WindowServices;

// The file choosers of Save and Load; tests put a fake in their place.
class ProfileChoosers {
public:
    virtual ~ProfileChoosers() = default;
    // A Save As dialog for "bin Files(*.bin)" starting in folder; none when cancelled.
    virtual std::optional<QString> SaveAs(QWidget* parent, const QString& folder) = 0;
    // An Open dialog for an existing "*.bin" file starting in folder; none when cancelled.
    virtual std::optional<QString> Open(QWidget* parent, const QString& folder) = 0;
};

// Qt's own file dialogs (the same on every desktop, and under Xvfb).
class DesktopProfileChoosers final : public ProfileChoosers {
public:
    std::optional<QString> SaveAs(QWidget* parent, const QString& folder) override;
    std::optional<QString> Open(QWidget* parent, const QString& folder) override;
};

// The profile manager: a small painted dialog over the main window with the
// list of profiles, New and Delete buttons and the context menu (New, Copy,
// Save, Load, Delete); a double-click renames a profile in place. Its rules
// live in ConfigureRules; this widget paints, asks the user and forwards.
// Loading goes through the editing session and changes only its working
// data; the keyboard gets it with the main window's "保存".
class CConfigureDlg final : public QDialog, public PaintedControls {
    Q_OBJECT

public:
    struct Setup {
        std::string pictureRoot; // holds png/ in the window's language; ends with '/'
        std::string profileFolder; // Configure in the state folder, without trailing '/'
        WindowServices* services = nullptr;
        EditSession* session = nullptr; // the data profiles move in and out of
        ProfileChoosers* choosers = nullptr; // none: the desktop's
    };

    CConfigureDlg(Setup setup, QWidget* parent);
    ~CConfigureDlg() override;

    // Opening: placed one pixel up and left of the owner's rectangle, the
    // rows read from the folder (nothing is written).
    void OnInitDialog(const QRect& ownerRect);
    // OnInitDialog, then modal until closed.
    int OpenModal(const QRect& ownerRect);

    // The commands of the context menu and the buttons.
    void OnCommand(ConfigureCommand command);
    void New();
    void Copy();
    void Save();
    void Load();
    void Delete();

    ConfigureRules& rules() { return m_rules; }
    CTransparentListBox* list() const { return m_list; }
    QMenu* contextMenu() const { return m_menu; }
    void setChoosers(ProfileChoosers* choosers) { m_choosers = choosers ? choosers : &m_desktopChoosers; }

    // PaintedControls: the close button, New and Delete.
    int paintedCount() const override;
    QString paintedName(int index) const override;
    QRect paintedRect(int index) const override;
    void pressPainted(int index) override;
    std::optional<int> paintedFocus() const override { return m_tabOrder.focusedPainted(); }

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    void Press(ConfigureArea area);
    void Rename(int oldIndex, const QString& newText);
    void ShowRows(std::optional<int> select);
    void Show(const ConfigureOutcome& outcome);
    QString ImageFolder() const;
    int Selected() const;

    Setup m_setup;
    ConfigureRules m_rules;
    DesktopProfileChoosers m_desktopChoosers;
    ProfileChoosers* m_choosers;
    CTransparentListBox* m_list = nullptr;
    QMenu* m_menu = nullptr;
    // Tab through the close button, the list, New and Delete.
    PaintedTabOrder m_tabOrder {*this, *this};
};

} // namespace varkel
