/*
 * Gives screen readers a view of controls Qt cannot see on its own: buttons painted onto a window,
 * rows of the transparent list, and the bitmap slider's value. A factory installed once makes the
 * interfaces; the window and list interfaces create one child interface per index on first
 * request, register it, and unregister all of them when they go. Child interfaces hold their owner
 * through a QPointer and read everything live from it, so they turn invalid rather than stale when
 * the owner or the index goes. PaintedChanges and the Announce functions send the events that tell
 * a reader what changed.
 */
#include "controls/ControlsAccessible.h"

#include "controls/BitSlider.h"
#include "controls/TransparentListBox.h"

#include <QAccessibleActionInterface>
#include <QPointer>
#include <QWindow>

namespace varkel {

namespace {

QRect Global(const QWidget& widget, const QRect& local)
{
    // Only the top-left corner is mapped; the size carries over unchanged.
    return {widget.mapToGlobal(local.topLeft()), local.size()};
}

void DeleteAll(std::vector<QAccessible::Id>& ids)
{
    // Unregistering also deletes each interface, so none of these ids may be used afterwards.
    for (QAccessible::Id id : ids)
        QAccessible::deleteAccessibleInterface(id);
    ids.clear();
}

// The interface of part `index`, made by make(index) and registered the
// first time it is asked for; a screen reader keeps asking for the same ones.
template <typename Make>
QAccessibleInterface* PartAt(std::vector<QAccessible::Id>& ids, int index, Make make)
{
    // Fills every missing index up to the one asked for, so ids[i] always belongs to part i:
    // asking for 5 on an empty list makes parts 0 to 5.
    while (static_cast<int>(ids.size()) <= index)
        ids.push_back(QAccessible::registerAccessibleInterface(make(static_cast<int>(ids.size()))));
    return QAccessible::accessibleInterface(ids[static_cast<std::size_t>(index)]);
}

int IndexIn(const std::vector<QAccessible::Id>& ids, const QAccessibleInterface* child)
{
    for (std::size_t i = 0; i < ids.size(); ++i) {
        if (QAccessible::accessibleInterface(ids[i]) == child)
            return static_cast<int>(i);
    }
    // -1 when the interface is not one of these parts.
    return -1;
}

// A child drawn inside a widget, with no object of its own.
class DrawnPart : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    // The QPointer turns null when the owner is destroyed, which makes isValid false.
    explicit DrawnPart(QWidget* owner) : m_owner(owner) {}

    bool isValid() const override { return !m_owner.isNull(); }
    // Having no QObject is what lets ReadNow tell painted children from widget children.
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return m_owner ? m_owner->window()->windowHandle() : nullptr; }
    QAccessibleInterface* parent() const override
    {
        return m_owner ? QAccessible::queryAccessibleInterface(m_owner.data()) : nullptr;
    }
    int childCount() const override { return 0; }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    void setText(QAccessible::Text, const QString&) override { }
    void* interface_cast(QAccessible::InterfaceType type) override
    {
        // Only the action interface is offered; every other type gets nullptr.
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

protected:
    QPointer<QWidget> m_owner;
};

class PaintedPartAccessible final : public DrawnPart {
public:
    PaintedPartAccessible(QWidget* window, int index) : DrawnPart(window), m_index(index) {}

    // An index the window no longer shows, after its count shrank, makes the part invalid rather
    // than describing another button.
    bool isValid() const override { return painted() && m_index < painted()->paintedCount(); }
    QString text(QAccessible::Text t) const override
    {
        if (!isValid())
            return {};
        if (t == QAccessible::Name)
            return painted()->paintedName(m_index);
        return t == QAccessible::Description ? painted()->paintedDescription(m_index) : QString();
    }
    QRect rect() const override { return isValid() ? Global(*m_owner, painted()->paintedRect(m_index)) : QRect(); }
    QAccessible::Role role() const override { return isValid() ? painted()->paintedRole(m_index) : QAccessible::Button; }
    QAccessible::State state() const override
    {
        QAccessible::State s;
        if (!isValid()) {
            s.invalid = true;
            return s;
        }
        s.focusable = true;
        // An empty paintedFocus compares unequal to every index, so no part is focused then.
        s.focused = painted()->paintedFocus() == m_index;
        s.invisible = !m_owner->isVisible();
        // Checkable and selectable are set only for parts that report them; the others keep both
        // cleared.
        if (const std::optional<bool> checked = painted()->paintedChecked(m_index)) {
            s.checkable = true;
            s.checked = *checked;
        }
        if (const std::optional<bool> selected = painted()->paintedSelected(m_index)) {
            s.selectable = true;
            s.selected = *selected;
        }
        return s;
    }
    QStringList actionNames() const override
    {
        // The optional is tested for holding a value, not for true: every checkable part offers
        // the toggle action, ticked or not.
        if (isValid() && painted()->paintedChecked(m_index))
            return {pressAction(), toggleAction()};
        return {pressAction()};
    }
    void doAction(const QString& name) override
    {
        // Both actions do the same press.
        if (isValid() && (name == pressAction() || name == toggleAction()))
            painted()->pressPainted(m_index);
    }

private:
    // Null when the owner is gone or does not implement PaintedControls, which isValid checks
    // before any other call.
    PaintedControls* painted() const { return dynamic_cast<PaintedControls*>(m_owner.data()); }

    int m_index;
};

class ListRowAccessible final : public DrawnPart {
public:
    ListRowAccessible(CTransparentListBox* list, int row) : DrawnPart(list), m_row(row) {}

    bool isValid() const override { return list() && m_row < list()->GetCount(); }
    QString text(QAccessible::Text t) const override
    {
        return t == QAccessible::Name && isValid() ? list()->GetText(m_row) : QString();
    }
    QRect rect() const override { return isValid() ? Global(*list()->viewport(), list()->ItemRect(m_row)) : QRect(); }
    QAccessible::Role role() const override { return QAccessible::ListItem; }
    QAccessible::State state() const override
    {
        QAccessible::State s;
        if (!isValid()) {
            s.invalid = true;
            return s;
        }
        s.selectable = true;
        s.focusable = true;
        s.selected = list()->GetCurSel() == m_row;
        // A row counts as focused only while it is the chosen one and the list itself has focus.
        s.focused = s.selected && list()->hasFocus();
        s.invisible = !list()->isVisible();
        return s;
    }
    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& name) override
    {
        if (isValid() && name == pressAction())
            list()->ChooseRow(m_row);
    }

private:
    CTransparentListBox* list() const { return static_cast<CTransparentListBox*>(m_owner.data()); }

    int m_row;
};

QAccessibleInterface* MakeInterface(const QString& className, QObject* object)
{
    // The list is matched by its class name, so only that exact class gets the list interface.
    if (className == QLatin1String("varkel::CTransparentListBox") && object && object->isWidgetType())
        return new TransparentListAccessible(static_cast<CTransparentListBox*>(object));
    // Painted windows are matched by implementing PaintedControls, whatever their class, but only
    // when the name asked for is the object's own class name.
    if (auto* window = qobject_cast<QWidget*>(object); window && dynamic_cast<PaintedControls*>(window)
                                                       && className == QLatin1String(object->metaObject()->className()))
        return new PaintedWindowAccessible(window);
    if (className == QLatin1String("varkel::CBitSlider") && object && object->isWidgetType())
        return new BitSliderAccessible(static_cast<CBitSlider*>(object));
    // nullptr leaves the object to Qt's other factories and built-in interfaces.
    return nullptr;
}

} // namespace

BitSliderAccessible::BitSliderAccessible(CBitSlider* slider) : QAccessibleWidget(slider, QAccessible::Slider) { }

CBitSlider* BitSliderAccessible::slider() const { return static_cast<CBitSlider*>(widget()); }

void* BitSliderAccessible::interface_cast(QAccessible::InterfaceType type)
{
    // Only the value interface is added; everything else comes from QAccessibleWidget.
    if (type == QAccessible::ValueInterface)
        return static_cast<QAccessibleValueInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
}

QVariant BitSliderAccessible::currentValue() const { return slider()->model().position(); }

// The model clamps the value into range; QVariant::toInt turns anything that is not a number into
// 0 first.
void BitSliderAccessible::setCurrentValue(const QVariant& value) { slider()->setPosition(value.toInt()); }

QVariant BitSliderAccessible::maximumValue() const { return slider()->model().rangeMax(); }

QVariant BitSliderAccessible::minimumValue() const { return slider()->model().rangeMin(); }

QVariant BitSliderAccessible::minimumStepSize() const { return slider()->model().lineSize(); }

PaintedWindowAccessible::PaintedWindowAccessible(QWidget* window) : QAccessibleWidget(window, QAccessible::Dialog) { }

PaintedWindowAccessible::~PaintedWindowAccessible() { DeleteAll(m_parts); }

int PaintedWindowAccessible::paintedCount() const
{
    auto* painted = dynamic_cast<PaintedControls*>(widget());
    // A widget that does not implement PaintedControls has no painted children.
    return painted ? painted->paintedCount() : 0;
}

int PaintedWindowAccessible::childCount() const { return paintedCount() + QAccessibleWidget::childCount(); }

QAccessibleInterface* PaintedWindowAccessible::child(int index) const
{
    const int painted = paintedCount();
    if (index < 0)
        return nullptr;
    // Widget children follow the painted ones: with 3 painted parts, index 4 is widget child 1.
    if (index >= painted)
        return QAccessibleWidget::child(index - painted);
    return PartAt(m_parts, index, [this](int i) { return new PaintedPartAccessible(widget(), i); });
}

int PaintedWindowAccessible::indexOfChild(const QAccessibleInterface* child) const
{
    const int i = IndexIn(m_parts, child);
    // A registered part past the current count, left over after the count shrank, is no longer a
    // child.
    if (i >= 0)
        return i < paintedCount() ? i : -1;
    const int widgetIndex = QAccessibleWidget::indexOfChild(child);
    // Widget children are shifted by the painted count to match child().
    return widgetIndex < 0 ? -1 : widgetIndex + paintedCount();
}

QAccessibleInterface* PaintedWindowAccessible::focusChild() const
{
    auto* painted = dynamic_cast<PaintedControls*>(widget());
    // A focused painted part wins over any focused widget.
    if (const std::optional<int> focused = painted ? painted->paintedFocus() : std::nullopt)
        return child(*focused);
    return QAccessibleWidget::focusChild();
}

TransparentListAccessible::TransparentListAccessible(CTransparentListBox* list) : QAccessibleWidget(list, QAccessible::List) { }

TransparentListAccessible::~TransparentListAccessible() { DeleteAll(m_rows); }

CTransparentListBox* TransparentListAccessible::list() const { return static_cast<CTransparentListBox*>(widget()); }

int TransparentListAccessible::childCount() const { return list()->GetCount(); }

QAccessibleInterface* TransparentListAccessible::child(int index) const
{
    // Row interfaces are made only for rows that exist now; m_rows may still hold ids from a
    // longer list.
    if (index < 0 || index >= list()->GetCount())
        return nullptr;
    return PartAt(m_rows, index, [this](int i) { return new ListRowAccessible(list(), i); });
}

int TransparentListAccessible::indexOfChild(const QAccessibleInterface* child) const
{
    const int i = IndexIn(m_rows, child);
    // An unknown child gives -1 from IndexIn, which passes through as -1 since it is below any
    // count.
    return i < list()->GetCount() ? i : -1;
}

QString TransparentListAccessible::text(QAccessible::Text t) const
{
    if (t == QAccessible::Value) {
        const int chosen = list()->GetCurSel();
        // No chosen row gives an empty value.
        return chosen >= 0 ? list()->GetText(chosen) : QString();
    }
    return QAccessibleWidget::text(t);
}

PaintedChanges::PaintedChanges(QWidget& window) : m_window(window)
{
    // With no active reader nothing is read, and Announce then compares against an empty list.
    if (QAccessible::isActive())
        m_before = ReadNow(QAccessible::queryAccessibleInterface(&window));
}

std::vector<PaintedChanges::Read> PaintedChanges::ReadNow(QAccessibleInterface* window)
{
    std::vector<Read> parts;
    for (int i = 0; window && i < window->childCount(); ++i) {
        QAccessibleInterface* child = window->child(i);
        if (!child || child->object())
            break; // the painted children come first
        const QAccessible::State state = child->state();
        parts.push_back({child->text(QAccessible::Name), bool(state.checked), bool(state.selected)});
    }
    return parts;
}

void PaintedChanges::Announce()
{
    if (!QAccessible::isActive())
        return;
    QAccessibleInterface* window = QAccessible::queryAccessibleInterface(&m_window);
    const std::vector<Read> now = ReadNow(window);
    // Only indexes present both before and now are compared; a changed count is reported once
    // below.
    for (std::size_t i = 0; i < now.size() && i < m_before.size(); ++i) {
        QAccessibleInterface* part = window->child(static_cast<int>(i));
        if (now[i].name != m_before[i].name) {
            QAccessibleEvent event(part, QAccessible::NameChanged);
            QAccessible::updateAccessibility(&event);
        }
        QAccessible::State changed;
        // Only the flags that changed are set, which is what a state change event carries.
        changed.checked = now[i].checked != m_before[i].checked;
        changed.selected = now[i].selected != m_before[i].selected;
        if (changed.checked || changed.selected) {
            QAccessibleStateChangeEvent event(part, changed);
            QAccessible::updateAccessibility(&event);
        }
    }
    if (now.size() != m_before.size()) {
        QAccessibleEvent event(&m_window, QAccessible::ObjectReorder);
        QAccessible::updateAccessibility(&event);
    }
    // The new reading becomes the base, so a second Announce reports only later changes.
    m_before = now;
}

void AnnounceListChoice(CTransparentListBox& list, bool rowChanged)
{
    if (!QAccessible::isActive())
        return;
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(&list);
    if (!iface)
        return;
    const int chosen = list.GetCurSel();
    // The value event goes out even when nothing is chosen, with an empty text.
    QAccessibleValueChangeEvent value(iface, chosen >= 0 ? list.GetText(chosen) : QString());
    QAccessible::updateAccessibility(&value);
    QAccessibleInterface* row = chosen >= 0 ? iface->child(chosen) : nullptr;
    if (!row)
        return;
    // Same row, new text: only its name is announced.
    if (!rowChanged) {
        QAccessibleEvent name(row, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&name);
        return;
    }
    QAccessibleEvent selection(row, QAccessible::Selection);
    QAccessible::updateAccessibility(&selection);
    // Focus moves to the row only while the list holds keyboard focus.
    if (list.hasFocus()) {
        QAccessibleEvent focus(row, QAccessible::Focus);
        QAccessible::updateAccessibility(&focus);
    }
}

void AnnounceSliderValue(CBitSlider& slider)
{
    if (!QAccessible::isActive())
        return;
    QAccessibleValueChangeEvent event(&slider, slider.model().position());
    QAccessible::updateAccessibility(&event);
}

void InstallControlsAccessibility()
{
    // The flag makes later calls return at once, so the factory is installed only once.
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    QAccessible::installFactory(&MakeInterface);
}

} // namespace varkel
