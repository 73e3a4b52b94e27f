#include "app/keymap/KeyMapAccessible.h"

#include "app/keymap/KeyMap.h"

#include <QAccessibleActionInterface>
#include <QCoreApplication>
#include <QPointer>
#include <QWindow>

namespace varkel {

namespace {

bool IsTab(KeyMapButton b)
{
    return b == KeyMapButton::Tab0 || b == KeyMapButton::Tab1 || b == KeyMapButton::Tab2 || b == KeyMapButton::Tab3;
}

// One painted button of the key assignment window.
class KeyMapButtonAccessible final : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    KeyMapButtonAccessible(CKeyMap* window, KeyMapButton button) : m_window(window), m_button(button) {}

    bool isValid() const override { return !m_window.isNull(); }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return m_window ? m_window->windowHandle() : nullptr; }
    QAccessibleInterface* parent() const override
    {
        return m_window ? QAccessible::queryAccessibleInterface(m_window.data()) : nullptr;
    }
    int childCount() const override { return 0; }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }

    QString text(QAccessible::Text t) const override
    {
        if (t != QAccessible::Name)
            return {};
        return QCoreApplication::translate("CKeyMap", KeyMapButtonName(m_button));
    }
    void setText(QAccessible::Text, const QString&) override { }
    QRect rect() const override
    {
        if (!m_window)
            return {};
        const HitRect r = KeyMapButtonRect(m_button);
        return {m_window->mapToGlobal(QPoint(r.left, r.top)), QSize(r.right - r.left + 1, r.bottom - r.top + 1)};
    }
    QAccessible::Role role() const override
    {
        if (IsTab(m_button))
            return QAccessible::PageTab;
        return m_button == KeyMapButton::DisableBox ? QAccessible::CheckBox : QAccessible::Button;
    }
    QAccessible::State state() const override
    {
        QAccessible::State s;
        if (!m_window) {
            s.invalid = true;
            return s;
        }
        s.focusable = true;
        s.focused = m_window->focusedButton() == m_button;
        s.invisible = !m_window->isVisible();
        if (IsTab(m_button)) {
            s.selectable = true;
            s.selected = static_cast<int>(m_window->rules().page()) == static_cast<int>(m_button) - 1;
        } else if (m_button == KeyMapButton::DisableBox) {
            s.checkable = true;
            s.checked = m_window->rules().disableTicked();
        }
        return s;
    }
    void* interface_cast(QAccessible::InterfaceType type) override
    {
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
    }
    QStringList actionNames() const override
    {
        if (m_button == KeyMapButton::DisableBox)
            return {pressAction(), toggleAction()};
        return {pressAction()};
    }
    void doAction(const QString& name) override
    {
        if (m_window && (name == pressAction() || name == toggleAction()))
            m_window->PressButton(m_button);
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    QPointer<CKeyMap> m_window;
    KeyMapButton m_button;
};

} // namespace

KeyMapAccessible::KeyMapAccessible(CKeyMap* window) : QAccessibleWidget(window, QAccessible::Dialog) { }

KeyMapAccessible::~KeyMapAccessible()
{
    for (QAccessible::Id id : m_parts) {
        if (id)
            QAccessible::deleteAccessibleInterface(id);
    }
}

int KeyMapAccessible::childCount() const { return static_cast<int>(kPainted.size()) + QAccessibleWidget::childCount(); }

QAccessibleInterface* KeyMapAccessible::child(int index) const
{
    if (index < 0)
        return nullptr;
    const auto i = static_cast<std::size_t>(index);
    if (i >= kPainted.size())
        return QAccessibleWidget::child(index - static_cast<int>(kPainted.size()));
    if (!m_parts[i])
        m_parts[i] = QAccessible::registerAccessibleInterface(
            new KeyMapButtonAccessible(static_cast<CKeyMap*>(widget()), kPainted[i]));
    return QAccessible::accessibleInterface(m_parts[i]);
}

QAccessibleInterface* KeyMapAccessible::focusChild() const
{
    // A painted button with the focus leaves Qt's focus on the window itself.
    if (const std::optional<KeyMapButton> focused = static_cast<CKeyMap*>(widget())->focusedButton()) {
        for (std::size_t i = 0; i < kPainted.size(); ++i) {
            if (kPainted[i] == *focused)
                return child(static_cast<int>(i));
        }
    }
    return QAccessibleWidget::focusChild();
}

int KeyMapAccessible::indexOfChild(const QAccessibleInterface* child) const
{
    for (std::size_t i = 0; i < kPainted.size(); ++i) {
        if (m_parts[i] && QAccessible::accessibleInterface(m_parts[i]) == child)
            return static_cast<int>(i);
    }
    const int widgetIndex = QAccessibleWidget::indexOfChild(child);
    return widgetIndex < 0 ? -1 : widgetIndex + static_cast<int>(kPainted.size());
}

} // namespace varkel
