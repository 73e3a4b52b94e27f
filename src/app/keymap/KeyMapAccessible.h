#pragma once

#include "app/keymap/KeyMapRules.h"

#include <QAccessibleWidget>

#include <array>

namespace varkel {

class CKeyMap;

// The key assignment window as a screen reader sees it: its painted buttons
// (the four page tabs, "禁用按键", "初始值", "取消", "保存" and the close
// button, placed and named by the window's rules), then its edits, list and
// tree as Qt presents them.
class KeyMapAccessible final : public QAccessibleWidget {
public:
    explicit KeyMapAccessible(CKeyMap* window);
    ~KeyMapAccessible() override;

    int childCount() const override;
    QAccessibleInterface* child(int index) const override;
    int indexOfChild(const QAccessibleInterface* child) const override;
    QAccessibleInterface* focusChild() const override;

private:
    static constexpr std::array<KeyMapButton, 9> kPainted {
        KeyMapButton::Tab0,   KeyMapButton::Tab1,    KeyMapButton::Tab2,   KeyMapButton::Tab3,  KeyMapButton::DisableBox,
        KeyMapButton::Restore, KeyMapButton::Cancel, KeyMapButton::Save,   KeyMapButton::Close};
    mutable std::array<QAccessible::Id, kPainted.size()> m_parts {};
};

} // namespace varkel
