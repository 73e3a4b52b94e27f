/*
 * Exposes the key assignment window to screen readers. The painted controls of the current page
 * come first among the dialog's accessible children, by their KeyMapPaintedAt index, and its real
 * widgets follow. Each painted control gets a KeyMapPartAccessible, created on first request,
 * which reads its name, role, state and place from the window on every call and forwards press or
 * toggle actions to it. The dialog's interface registers each part once and deletes them all when
 * it goes.
 */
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

// One painted control of the key assignment window, by its KeyMapPaintedAt index.
class KeyMapPartAccessible final : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    // The part's description is read once here; its index stays fixed.
    KeyMapPartAccessible(CKeyMap* window, int index) : m_window(window), m_index(index), m_part(KeyMapPaintedAt(index)) {}

    // QPointer becomes null when the window is destroyed, which leaves the interface invalid
    // rather than dangling.
    bool isValid() const override { return !m_window.isNull(); }
    // No QObject stands behind a painted part.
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
        if (t == QAccessible::Name)
            return QCoreApplication::translate("CKeyMap", KeyMapPaintedName(m_index));
        // A row's radio tells the path chosen for it.
        if (t == QAccessible::Description && isRadio() && m_window && m_window->rules().actionRow() == m_part.actionRow)
            return QString::fromStdU16String(m_window->rules().result().actionPath);
        return {};
    }
    void setText(QAccessible::Text, const QString&) override { }
    QRect rect() const override
    {
        if (!m_window)
            return {};
        const HitRect r = KeyMapPaintedRect(m_index);
        // HitRect's right and bottom are inclusive, so each size adds one; for example, left 10
        // and right 29 give a width of 20.
        return {m_window->mapToGlobal(QPoint(r.left, r.top)), QSize(r.right - r.left + 1, r.bottom - r.top + 1)};
    }
    QAccessible::Role role() const override
    {
        if (IsTab(m_part.button))
            return QAccessible::PageTab;
        if (m_part.button == KeyMapButton::DisableBox)
            return QAccessible::CheckBox;
        return isRadio() ? QAccessible::RadioButton : QAccessible::Button;
    }
    QAccessible::State state() const override
    {
        QAccessible::State s;
        // With the window gone, only invalid is reported.
        if (!m_window) {
            s.invalid = true;
            return s;
        }
        const KeyMapRules& rules = m_window->rules();
        s.focusable = true;
        s.focused = m_window->focusedPainted() == m_index;
        // Parts at or past paintedShown belong to another page and are reported as invisible.
        s.invisible = !m_window->isVisible() || m_index >= rules.paintedShown();
        if (IsTab(m_part.button)) {
            s.selectable = true;
            s.selected = static_cast<int>(rules.page()) == static_cast<int>(m_part.button) - 1;
        } else if (m_part.button == KeyMapButton::DisableBox) {
            s.checkable = true;
            s.checked = rules.disableTicked();
        } else if (isRadio()) {
            s.checkable = true;
            s.checked = rules.markedRow() == m_part.actionRow || rules.actionRow() == m_part.actionRow;
        }
        return s;
    }
    void* interface_cast(QAccessible::InterfaceType type) override
    {
        // The action interface is the only extra interface offered.
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
    }
    QStringList actionNames() const override
    {
        // The check box also answers to toggle; either action presses it.
        if (m_part.button == KeyMapButton::DisableBox)
            return {pressAction(), toggleAction()};
        return {pressAction()};
    }
    void doAction(const QString& name) override
    {
        if (m_window && (name == pressAction() || name == toggleAction()))
            m_window->PressPainted(m_index);
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    bool isRadio() const { return m_part.button == KeyMapButton::None && m_part.actionSpot == 0; }

    QPointer<CKeyMap> m_window;
    int m_index;
    KeyMapPainted m_part;
};

} // namespace

KeyMapAccessible::KeyMapAccessible(CKeyMap* window) : QAccessibleWidget(window, QAccessible::Dialog) { }

KeyMapAccessible::~KeyMapAccessible()
{
    // The parts registered by child are deleted here.
    for (QAccessible::Id id : m_parts)
        QAccessible::deleteAccessibleInterface(id);
}

int KeyMapAccessible::paintedShown() const { return static_cast<CKeyMap*>(widget())->rules().paintedShown(); }

// Painted parts come first, then the real widgets' children.
int KeyMapAccessible::childCount() const { return paintedShown() + QAccessibleWidget::childCount(); }

QAccessibleInterface* KeyMapAccessible::child(int index) const
{
    const int painted = paintedShown();
    if (index < 0)
        return nullptr;
    // Indices past the painted parts map to the widget children, shifted down by the number of
    // parts.
    if (index >= painted)
        return QAccessibleWidget::child(index - painted);
    // Parts are registered on demand and kept: asking first for index 3 creates parts 0 to 3, and
    // each is reused by later calls.
    while (static_cast<int>(m_parts.size()) <= index)
        m_parts.push_back(QAccessible::registerAccessibleInterface(
            new KeyMapPartAccessible(static_cast<CKeyMap*>(widget()), static_cast<int>(m_parts.size()))));
    return QAccessible::accessibleInterface(m_parts[static_cast<std::size_t>(index)]);
}

int KeyMapAccessible::indexOfChild(const QAccessibleInterface* child) const
{
    const int painted = paintedShown();
    for (std::size_t i = 0; i < m_parts.size(); ++i) {
        // A known part beyond the current page's count is not a child at the moment, so the result
        // is -1.
        if (QAccessible::accessibleInterface(m_parts[i]) == child)
            return static_cast<int>(i) < painted ? static_cast<int>(i) : -1;
    }
    const int widgetIndex = QAccessibleWidget::indexOfChild(child);
    // Widget children are shifted up by the painted count, mirroring child.
    return widgetIndex < 0 ? -1 : widgetIndex + painted;
}

QAccessibleInterface* KeyMapAccessible::focusChild() const
{
    // A focused painted part comes before any focused widget.
    if (const std::optional<int> focused = static_cast<CKeyMap*>(widget())->focusedPainted())
        return child(*focused);
    return QAccessibleWidget::focusChild();
}

} // namespace varkel
