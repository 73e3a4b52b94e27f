#pragma once

#include "app/MainWindowControls.h"

#include <QAccessibleWidget>

#include <map>
#include <utility>

namespace varkel {

class CBitSlider;
class CVarkelDlg;

// What a screen reader reads of the main window: the window itself with one
// child per control that ShownControls lists (the keyboard picture with its
// 108 keys as its own children; the slider windows as themselves). The
// painted parts have no widget of their own; their interfaces are made on
// first use and live as long as the window's.
class MainWindowAccessible final : public QAccessibleWidget {
public:
    explicit MainWindowAccessible(CVarkelDlg* window);
    ~MainWindowAccessible() override;

    int childCount() const override;
    QAccessibleInterface* child(int index) const override;
    int indexOfChild(const QAccessibleInterface* child) const override;
    QAccessibleInterface* childAt(int x, int y) const override;
    QAccessibleInterface* focusChild() const override;

    // The interface of a control: a painted part's, or a slider window's.
    QAccessibleInterface* ControlInterface(MainControl control) const;

    CVarkelDlg* dialog() const;

private:
    mutable std::map<std::pair<int, int>, QAccessible::Id> m_parts;
};

// Installs the factory that makes the interfaces of the main window and of
// the painted controls; once per program.
void InstallMainWindowAccessibility();

// Names a slider window by the label painted beside it, in the language of
// the moment.
void NameSlider(CBitSlider& slider, SliderControl control);

// The announcements a screen reader speaks: the focus moved to a control;
// a control was pressed, and what the controls show may have changed (its state, its
// value, the controls shown); the start-up read is over and the controls
// take presses; a key's assignment changed.
void AnnounceFocus(CVarkelDlg& window, MainControl control);
void AnnouncePress(CVarkelDlg& window, const std::vector<MainControl>& shownBefore);
void AnnounceReady(CVarkelDlg& window);
void AnnounceKeyDescription(CVarkelDlg& window, int keyPosition);

} // namespace varkel
