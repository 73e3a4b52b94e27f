/*
 * Exposes the painted main window to screen readers through Qt's accessibility layer. A factory
 * makes a MainWindowAccessible for the CVarkelDlg, whose children are the window's currently shown
 * controls. Each control is a MainPartAccessible created on first request, registered with Qt and
 * kept in m_parts; the keyboard control in turn makes one child per key position. Names, roles,
 * states and values are read from the window's rules and working image at each query, and presses
 * go back to the window through PressControl. The Announce functions send the events that tell a
 * reader of focus moves, shown or hidden controls, changed choices and the end of the startup
 * read.
 */
#include "app/MainWindowAccessible.h"

#include "app/VarkelDlg.h"
#include "config/KeyLayout.h"
#include "config/Text.h"
#include "controls/BitSlider.h"
#include "controls/ControlsAccessible.h"
#include "keyassign/KeyMapEntry.h"
#include "session/ConfigurationWords.h"

#include <QAccessible>
#include <QCoreApplication>
#include <QPointer>
#include <QWindow>

#include <algorithm>

namespace varkel {

namespace {

// A ControlText without a context is shown as it stands. One with a context goes through the
// installed translation, which gives the text back unchanged when it lacks it.
QString Translated(const ControlText& name)
{
    if (!name.context)
        return QString::fromStdString(name.text);
    return QCoreApplication::translate(name.context, name.text.c_str());
}

// The rows of the effect and response lists, which are reported as selectable list items.
bool IsList(MainControl c) { return c.part == MainPart::EffectRow || c.part == MainPart::ResponseRow; }

QAccessible::Role RoleOf(MainControl control)
{
    switch (control.part) {
    case MainPart::Keyboard: return QAccessible::Grouping;
    case MainPart::Key: return QAccessible::Button;
    case MainPart::Slider: return QAccessible::Slider;
    case MainPart::EffectRow:
    case MainPart::ResponseRow: return QAccessible::ListItem;
    case MainPart::HelpLine: return QAccessible::Link;
    case MainPart::Button: break;
    }
    // Buttons are told apart by their index read as a MainButton. The direction, game-mode and
    // Windows-lock pairs are choices within a group, so they are radio buttons; the two bars are
    // combo boxes.
    switch (static_cast<MainButton>(control.index)) {
    case MainButton::EffectBar:
    case MainButton::ResponseBar: return QAccessible::ComboBox;
    case MainButton::DirectionTop:
    case MainButton::DirectionBottom:
    case MainButton::DirectionRight:
    case MainButton::DirectionLeft:
    case MainButton::GameModeOn:
    case MainButton::GameModeOff:
    case MainButton::WinLockOn:
    case MainButton::WinLockOff: return QAccessible::RadioButton;
    default: return QAccessible::Button;
    }
}

// The four section headers are reported as expandable rather than checkable, and ControlChecked
// gives their expanded state.
bool IsSectionHeader(MainControl c)
{
    if (c.part != MainPart::Button)
        return false;
    const auto b = static_cast<MainButton>(c.index);
    return b == MainButton::LightingHeader || b == MainButton::GameModeHeader || b == MainButton::ResponseHeader
           || b == MainButton::ReportRateHeader;
}

// What a key does, in words: the keys it sends, the macro with its name, the
// PC action with its path, or that it is disabled.
QString KeyDescription(const CVarkelDlg& window, int k)
{
    const DeviceConfig& working = window.working();
    // A disabled key is described only as disabled, whatever its entry holds.
    if (!working.keyEnabled(k))
        return QCoreApplication::translate("Controls", "已禁用");
    // The entry is read from the key's slot in the working image, and the key's own record goes
    // along to DescribeEntry.
    const KeyMapEntry entry = EntryOfSlot(working, SlotOfKey(k));
    QString words = QString::fromStdString(DescribeEntry(entry, window.records()[static_cast<std::size_t>(k)]));
    // The macro's name is added only when entry[2] indexes a saved macro and that name is not
    // empty.
    if (static_cast<EntryType>(entry[0]) == EntryType::Macro && entry[2] < window.savedMacros().size()) {
        const std::u16string name = window.savedMacros()[entry[2]].name();
        if (!name.empty())
            words += QStringLiteral(": ") + QString::fromStdU16String(name);
    }
    return words;
}

// One painted control of the main window.
class MainPartAccessible final : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    // Holds the window through a QPointer, so every method checks it and answers empty or invalid
    // once the window is gone.
    MainPartAccessible(CVarkelDlg* window, MainControl control) : m_window(window), m_control(control) {}
    // The key interfaces that child() registered are owned here and unregistered with this part.
    ~MainPartAccessible() override
    {
        for (QAccessible::Id id : m_keys)
            QAccessible::deleteAccessibleInterface(id);
    }

    bool isValid() const override { return !m_window.isNull(); }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return m_window ? m_window->windowHandle() : nullptr; }

    // Keys hang under the keyboard control and everything else under the window's own interface.
    // The static_cast relies on that interface being the MainWindowAccessible that MakeInterface
    // creates.
    QAccessibleInterface* parent() const override
    {
        if (!m_window)
            return nullptr;
        auto* top = static_cast<MainWindowAccessible*>(QAccessible::queryAccessibleInterface(m_window.data()));
        if (m_control.part == MainPart::Key)
            return top->ControlInterface(kKeyboardControl);
        return top;
    }
    // Only the keyboard control has children, one per key position.
    int childCount() const override { return m_control.part == MainPart::Keyboard ? kKeyPositions : 0; }
    QAccessibleInterface* child(int index) const override
    {
        if (m_control.part != MainPart::Keyboard || index < 0 || index >= kKeyPositions || !m_window)
            return nullptr;
        // All key interfaces are made together on the first request for any one of them, so m_keys
        // is indexed by key position.
        if (m_keys.empty()) {
            for (int k = 0; k < kKeyPositions; ++k)
                m_keys.push_back(QAccessible::registerAccessibleInterface(new MainPartAccessible(m_window, KeyControl(k))));
        }
        return QAccessible::accessibleInterface(m_keys[static_cast<std::size_t>(index)]);
    }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        // The id is looked up among the keys only, so any other child, or a query made before
        // child() has run, gives -1.
        const QAccessible::Id id = QAccessible::uniqueId(const_cast<QAccessibleInterface*>(child));
        for (std::size_t i = 0; i < m_keys.size(); ++i) {
            if (m_keys[i] == id)
                return static_cast<int>(i);
        }
        return -1;
    }
    QAccessibleInterface* childAt(int x, int y) const override
    {
        if (m_control.part != MainPart::Keyboard || !m_window)
            return nullptr;
        // Maps global coordinates into the window's, then uses the key layout's hit test.
        const QPoint p = m_window->mapFromGlobal(QPoint(x, y));
        if (const std::optional<int> k = KeyAt(p.x(), p.y()))
            return child(*k);
        return nullptr;
    }
    QAccessibleInterface* focusChild() const override
    {
        if (m_control.part != MainPart::Keyboard || !m_window)
            return nullptr;
        // The window's own focus among its painted controls decides; a focused control that is not
        // a key gives no focus child.
        const std::optional<MainControl> focused = m_window->keyboardFocus().focused();
        return focused && focused->part == MainPart::Key ? child(focused->index) : nullptr;
    }

    QString text(QAccessible::Text t) const override
    {
        if (!m_window)
            return {};
        switch (t) {
        case QAccessible::Name: return Translated(ControlName(m_control));
        case QAccessible::Description:
            if (m_control.part == MainPart::Key)
                return KeyDescription(*m_window, m_control.index);
            // The first help line is described by the window's web address.
            if (m_control.part == MainPart::HelpLine && m_control.index == 0)
                return m_window->webAddress();
            return {};
        case QAccessible::Value: return Value();
        default: return {};
        }
    }
    // Texts are read-only; the window's state changes only through presses.
    void setText(QAccessible::Text, const QString&) override { }

    QRect rect() const override
    {
        if (!m_window)
            return {};
        const HitRect r = ControlRect(m_window->rules(), m_control);
        // The hit rectangle's right and bottom are taken as inclusive, hence the +1: left 10 and
        // right 19 give a width of 10.
        return {m_window->mapToGlobal(QPoint(r.left, r.top)), QSize(r.right - r.left + 1, r.bottom - r.top + 1)};
    }
    QAccessible::Role role() const override { return RoleOf(m_control); }

    QAccessible::State state() const override
    {
        QAccessible::State s;
        if (!m_window) {
            s.invalid = true;
            return s;
        }
        const DeviceConfig& working = m_window->working();
        // The keyboard group itself never takes focus; its keys do.
        s.focusable = m_control.part != MainPart::Keyboard;
        const std::optional<MainControl> focused = m_window->keyboardFocus().focused();
        // Focused only while the window has Qt's focus and its own focus is on this control.
        s.focused = m_window->hasFocus() && focused == m_control;
        s.disabled = !Pressable();
        s.invisible = !m_window->isVisible();
        // Headers report expanded or collapsed instead of checked. A checkable list row is also
        // selected when checked, so both ways of reading the choice agree.
        if (IsSectionHeader(m_control)) {
            s.expandable = true;
            s.expanded = ControlChecked(m_window->rules(), working, m_control);
            s.collapsed = !s.expanded;
        } else if (ControlCheckable(m_control)) {
            s.checkable = true;
            s.checked = ControlChecked(m_window->rules(), working, m_control);
            if (IsList(m_control)) {
                s.selectable = true;
                s.selected = s.checked;
            }
        }
        // The bars open a list, hence hasPopup.
        if (RoleOf(m_control) == QAccessible::ComboBox)
            s.hasPopup = true;
        return s;
    }

    void* interface_cast(QAccessible::InterfaceType type) override
    {
        // Every control but the keyboard group offers actions.
        if (type == QAccessible::ActionInterface && m_control.part != MainPart::Keyboard)
            return static_cast<QAccessibleActionInterface*>(this);
        return nullptr;
    }

    QStringList actionNames() const override
    {
        if (!m_window || !Pressable())
            return {};
        // Choices offer toggle as well as press; headers and plain buttons offer only press.
        if (ControlCheckable(m_control) && !IsSectionHeader(m_control))
            return {pressAction(), toggleAction()};
        return {pressAction()};
    }
    void doAction(const QString& name) override
    {
        if (!m_window || !Pressable())
            return;
        // A choice is pressed or toggled; either is the click on it.
        if (name == pressAction() || name == toggleAction())
            m_window->PressControl(m_control, CVarkelDlg::PressTiming::Later);
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    // Until the keyboard has been read the window takes no press: the
    // controls are shown dimmed, so that a screen reader says so.
    bool Pressable() const
    {
        // Actions are withheld, and the state reports disabled, while the startup read is pending
        // or when the working image disables the control.
        return !m_window->startupReadPending() && ControlEnabled(m_window->working(), m_control);
    }

    QString Value() const
    {
        // Only the two bars carry a value: the effect's translated name, or the response time.
        if (m_control.part != MainPart::Button)
            return {};
        const DeviceConfig& working = m_window->working();
        switch (static_cast<MainButton>(m_control.index)) {
        case MainButton::EffectBar:
            if (const std::optional<std::string_view> name = EffectName(working.lightEffect()))
                return QCoreApplication::translate(kDisplayTextContext, std::string(*name).c_str());
            return {};
        // The stored response time counts in 2 ms steps: a stored 4 reads "8 ms".
        case MainButton::ResponseBar: return QStringLiteral("%1 ms").arg(2 * working.responseTime());
        default: return {};
        }
    }

    QPointer<CVarkelDlg> m_window;
    MainControl m_control;
    // Mutable because the const child() fills it on first use.
    mutable std::vector<QAccessible::Id> m_keys; // the keyboard's children
};

// Qt asks the factory with each object's class name. Only the main window gets an interface here;
// a nullptr leaves every other object to other factories.
QAccessibleInterface* MakeInterface(const QString& className, QObject* object)
{
    if (className == QLatin1String("varkel::CVarkelDlg") && object && object->isWidgetType())
        return new MainWindowAccessible(static_cast<CVarkelDlg*>(object));
    return nullptr;
}

} // namespace

MainWindowAccessible::MainWindowAccessible(CVarkelDlg* window) : QAccessibleWidget(window, QAccessible::Window) { }

// Unregisters every part that ControlInterface made; the keyboard part unregisters its keys in
// turn.
MainWindowAccessible::~MainWindowAccessible()
{
    for (const auto& [control, id] : m_parts)
        QAccessible::deleteAccessibleInterface(id);
}

CVarkelDlg* MainWindowAccessible::dialog() const { return static_cast<CVarkelDlg*>(widget()); }

// Sliders are real widgets, so they answer through their own interface, or with none when the
// slider is missing. Keys go through the keyboard part. Every other control is made once per part
// and index and then reused, so the same control always gives the same pointer, which indexOfChild
// compares.
QAccessibleInterface* MainWindowAccessible::ControlInterface(MainControl control) const
{
    if (control.part == MainPart::Slider) {
        CBitSlider* slider = dialog()->slider(static_cast<SliderControl>(control.index));
        return slider ? QAccessible::queryAccessibleInterface(slider) : nullptr;
    }
    if (control.part == MainPart::Key) {
        QAccessibleInterface* keyboard = ControlInterface(kKeyboardControl);
        return keyboard->child(control.index);
    }
    const std::pair<int, int> key {static_cast<int>(control.part), control.index};
    auto it = m_parts.find(key);
    if (it == m_parts.end())
        it = m_parts.emplace(key, QAccessible::registerAccessibleInterface(new MainPartAccessible(dialog(), control))).first;
    return QAccessible::accessibleInterface(it->second);
}

// Children follow shownControls at each query, so opening or closing a section changes the count
// and the indices.
int MainWindowAccessible::childCount() const { return static_cast<int>(dialog()->shownControls().size()); }

QAccessibleInterface* MainWindowAccessible::child(int index) const
{
    const std::vector<MainControl> shown = dialog()->shownControls();
    if (index < 0 || index >= static_cast<int>(shown.size()))
        return nullptr;
    return ControlInterface(shown[static_cast<std::size_t>(index)]);
}

int MainWindowAccessible::indexOfChild(const QAccessibleInterface* child) const
{
    const std::vector<MainControl> shown = dialog()->shownControls();
    for (std::size_t i = 0; i < shown.size(); ++i) {
        // Compares interface pointers, which ControlInterface keeps the same for each control.
        if (ControlInterface(shown[i]) == child)
            return static_cast<int>(i);
    }
    return -1;
}

QAccessibleInterface* MainWindowAccessible::childAt(int x, int y) const
{
    const QPoint p = dialog()->mapFromGlobal(QPoint(x, y));
    // Returns the first shown control whose rectangle holds the point, so where controls overlap
    // the order of shownControls decides.
    for (const MainControl& control : dialog()->shownControls()) {
        if (ControlRect(dialog()->rules(), control).contains(p.x(), p.y()))
            return ControlInterface(control);
    }
    return nullptr;
}

QAccessibleInterface* MainWindowAccessible::focusChild() const
{
    const std::optional<MainControl> focused = dialog()->keyboardFocus().focused();
    if (!focused)
        return nullptr;
    return ControlInterface(*focused);
}

// The slider widget gets the same translated name as its painted control.
void NameSlider(CBitSlider& slider, SliderControl control)
{
    slider.setAccessibleName(Translated(ControlName(SliderControlOf(control))));
}

// Runs only once per process: the controls' own factory is installed first, then this one.
void InstallMainWindowAccessibility()
{
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    InstallControlsAccessibility();
    QAccessible::installFactory(&MakeInterface);
}

void AnnounceFocus(CVarkelDlg& window, MainControl control)
{
    // Nothing is sent, and no interface is made, while no reader is active.
    if (!QAccessible::isActive())
        return;
    auto* top = static_cast<MainWindowAccessible*>(QAccessible::queryAccessibleInterface(&window));
    if (QAccessibleInterface* iface = top ? top->ControlInterface(control) : nullptr) {
        QAccessibleEvent event(iface, QAccessible::Focus);
        QAccessible::updateAccessibility(&event);
    }
}

void AnnouncePress(CVarkelDlg& window, const std::vector<MainControl>& shownBefore)
{
    if (!QAccessible::isActive())
        return;
    auto* top = static_cast<MainWindowAccessible*>(QAccessible::queryAccessibleInterface(&window));
    if (!top)
        return;
    // Controls that a section or a list showed or hid come and go.
    const std::vector<MainControl> shown = window.shownControls();
    const auto contains = [](const std::vector<MainControl>& list, MainControl c) {
        return std::find(list.begin(), list.end(), c) != list.end();
    };
    // A control that is no longer shown gets ObjectHide, and a newly shown one gets ObjectShow.
    // Any change in the list, its order included, gives a reorder event on the window.
    for (const MainControl& control : shownBefore) {
        QAccessibleInterface* iface = top->ControlInterface(control);
        if (iface && !contains(shown, control)) {
            QAccessibleEvent gone(iface, QAccessible::ObjectHide);
            QAccessible::updateAccessibility(&gone);
        }
    }
    for (const MainControl& control : shown) {
        QAccessibleInterface* iface = top->ControlInterface(control);
        if (iface && !contains(shownBefore, control)) {
            QAccessibleEvent added(iface, QAccessible::ObjectShow);
            QAccessible::updateAccessibility(&added);
        }
    }
    if (shown != shownBefore) {
        QAccessibleEvent reorder(&window, QAccessible::ObjectReorder);
        QAccessible::updateAccessibility(&reorder);
    }
    // The chosen one of a group, an opened section, a value shown on a bar.
    for (const MainControl& control : window.shownControls()) {
        QAccessibleInterface* iface = top->ControlInterface(control);
        if (!iface || control.part == MainPart::Slider)
            continue;
        // Every shown checkable control is sent, since the press may have moved the choice from
        // any of them. The event names checked and expanded as changed and leaves the reader to
        // ask for the new state; a bar sends its value text anew.
        if (ControlCheckable(control)) {
            QAccessible::State changed;
            changed.checked = true;
            changed.expanded = true;
            QAccessibleStateChangeEvent event(iface, changed);
            QAccessible::updateAccessibility(&event);
        } else if (iface->role() == QAccessible::ComboBox) {
            QAccessibleValueChangeEvent value(iface, iface->text(QAccessible::Value));
            QAccessible::updateAccessibility(&value);
        }
    }
}

// Names disabled as changed on every shown control, so a reader asks again and drops the dimmed
// state that Pressable gave while the startup read was pending.
void AnnounceReady(CVarkelDlg& window)
{
    if (!QAccessible::isActive())
        return;
    auto* top = static_cast<MainWindowAccessible*>(QAccessible::queryAccessibleInterface(&window));
    if (!top)
        return;
    for (const MainControl& control : window.shownControls()) {
        if (QAccessibleInterface* iface = top->ControlInterface(control)) {
            QAccessible::State changed;
            changed.disabled = true;
            QAccessibleStateChangeEvent event(iface, changed);
            QAccessible::updateAccessibility(&event);
        }
    }
}

void AnnounceKeyDescription(CVarkelDlg& window, int keyPosition)
{
    if (!QAccessible::isActive())
        return;
    auto* top = static_cast<MainWindowAccessible*>(QAccessible::queryAccessibleInterface(&window));
    // The key's interface is made through the keyboard part if it does not exist yet.
    if (QAccessibleInterface* iface = top ? top->ControlInterface(KeyControl(keyPosition)) : nullptr) {
        QAccessibleEvent event(iface, QAccessible::DescriptionChanged);
        QAccessible::updateAccessibility(&event);
    }
}

} // namespace varkel
