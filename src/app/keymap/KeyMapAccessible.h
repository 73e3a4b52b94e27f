#pragma once

#include <QAccessibleWidget>

#include <vector>

namespace varkel {

class CKeyMap;

// The key assignment window as a screen reader sees it: its painted controls
// as the window's rules list, place and name them (KeyMapPaintedAt: the page
// tabs and buttons, and on the PC-action page each row's radio and browse
// button), then its edits, list and tree as Qt presents them.
class KeyMapAccessible final : public QAccessibleWidget {
public:
    explicit KeyMapAccessible(CKeyMap* window);
    ~KeyMapAccessible() override;

    int childCount() const override;
    QAccessibleInterface* child(int index) const override;
    int indexOfChild(const QAccessibleInterface* child) const override;
    QAccessibleInterface* focusChild() const override;

private:
    int paintedShown() const;
    mutable std::vector<QAccessible::Id> m_parts;
};

} // namespace varkel
