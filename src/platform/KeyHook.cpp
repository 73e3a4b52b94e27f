#include "platform/KeyHook.h"

#include "platform/ShortcutsInhibit.h"
#include "platform/WindowMessages.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QWidget>
#include <QWindow>

#include <array>
#include <utility>

namespace varkel {

namespace {

// evdev key code -> Windows virtual-key code. Keypad Enter is reported as
// 108, the code the key name table gives it.
constexpr std::pair<uint16_t, uint8_t> kEvdevToVirtualKey[] = {
    {1, 27},    {2, '1'},   {3, '2'},   {4, '3'},   {5, '4'},   {6, '5'},   {7, '6'},   {8, '7'},   {9, '8'},
    {10, '9'},  {11, '0'},  {12, 189},  {13, 187},  {14, 8},    {15, 9},    {16, 'Q'},  {17, 'W'},  {18, 'E'},
    {19, 'R'},  {20, 'T'},  {21, 'Y'},  {22, 'U'},  {23, 'I'},  {24, 'O'},  {25, 'P'},  {26, 219},  {27, 221},
    {28, 13},   {29, 162},  {30, 'A'},  {31, 'S'},  {32, 'D'},  {33, 'F'},  {34, 'G'},  {35, 'H'},  {36, 'J'},
    {37, 'K'},  {38, 'L'},  {39, 186},  {40, 222},  {41, 192},  {42, 160},  {43, 220},  {44, 'Z'},  {45, 'X'},
    {46, 'C'},  {47, 'V'},  {48, 'B'},  {49, 'N'},  {50, 'M'},  {51, 188},  {52, 190},  {53, 191},  {54, 161},
    {55, 106},  {56, 164},  {57, 32},   {58, 20},   {59, 112},  {60, 113},  {61, 114},  {62, 115},  {63, 116},
    {64, 117},  {65, 118},  {66, 119},  {67, 120},  {68, 121},  {69, 144},  {70, 145},  {71, 103},  {72, 104},
    {73, 105},  {74, 109},  {75, 100},  {76, 101},  {77, 102},  {78, 107},  {79, 97},   {80, 98},   {81, 99},
    {82, 96},   {83, 110},  {86, 226},  {87, 122},  {88, 123},  {96, 108},  {97, 163},  {98, 111},  {99, 44},
    {100, 165}, {102, 36},  {103, 38},  {104, 33},  {105, 37},  {106, 39},  {107, 35},  {108, 40},  {109, 34},
    {110, 45},  {111, 46},  {113, 173}, {114, 174}, {115, 175}, {119, 19},  {125, 91},  {126, 92},  {127, 93},
    {128, 178}, {142, 95},  {155, 180}, {156, 171}, {158, 166}, {159, 167}, {163, 176}, {164, 179}, {165, 177},
    {166, 178}, {171, 181}, {172, 172}, {173, 168}, {183, 124}, {184, 125}, {185, 126}, {186, 127}, {187, 128},
    {188, 129}, {189, 130}, {190, 131}, {191, 132}, {192, 133}, {193, 134}, {194, 135}, {210, 44},  {217, 170},
    {226, 181},
};

constexpr std::size_t kLargestEvdevCode = 255;

constexpr std::array<uint8_t, kLargestEvdevCode + 1> BuildTable()
{
    std::array<uint8_t, kLargestEvdevCode + 1> table {};
    for (const auto& [evdev, virtualKey] : kEvdevToVirtualKey)
        table[evdev] = virtualKey;
    return table;
}

constexpr auto kVirtualKeyTable = BuildTable();

// The application-wide filter behind installhook.
class HookFilter final : public QObject {
public:
    bool Install(QWidget* target, HookMode mode)
    {
        Remove();
        m_target = target;
        m_mode = mode;
        m_through = false;
        qApp->installEventFilter(this);
        connect(target, &QObject::destroyed, this, [this] { Remove(); });
        GrabWhenShown();
        return true;
    }

    // A destroyed target has released its grab already (QWidget does on
    // destruction) and left m_target empty; the compositor's shortcuts are
    // let go of however the capture ends.
    void Remove()
    {
        qApp->removeEventFilter(this);
        if (m_target) {
            disconnect(m_target, nullptr, this, nullptr);
            if (m_grabbed)
                m_target->releaseKeyboard();
        }
        ReleaseDesktopShortcuts();
        m_target = nullptr;
        m_grabbed = false;
        m_grabbedOnScreen = false;
    }

    bool installed() const { return m_target != nullptr; }
    bool m_through = false;

protected:
    bool eventFilter(QObject* receiver, QEvent* event) override
    {
        if (!m_target) // the target went away between events
            return false;
        switch (event->type()) {
        case QEvent::Show:
            if (receiver == m_target)
                GrabWhenShown();
            return false;
        case QEvent::Expose:
            // The window system grants a grab only to a window on screen, and
            // a widget hears that it is shown before its window is mapped: the
            // grab asked for then may have been refused. Asked again once the
            // window is first exposed, it holds.
            if (m_grabbed && !m_grabbedOnScreen && m_target->windowHandle() == receiver &&
                m_target->windowHandle()->isExposed()) {
                m_target->grabKeyboard();
                InhibitDesktopShortcuts(m_target->windowHandle());
                m_grabbedOnScreen = true;
            } else if (m_grabbed && m_target->windowHandle() == receiver && m_target->windowHandle()->isExposed()) {
                // A window shown anew on Wayland (see DialogStacking) has a
                // surface of its own: the inhibition follows it. Asked for the
                // surface that holds it already, nothing happens.
                InhibitDesktopShortcuts(m_target->windowHandle());
            }
            return false;
        case QEvent::Hide:
            if (receiver == m_target && m_grabbed) {
                m_target->releaseKeyboard();
                ReleaseDesktopShortcuts();
                m_grabbed = false;
                m_grabbedOnScreen = false;
            }
            return false;
        case QEvent::ShortcutOverride:
            // Claiming the key keeps application shortcuts from taking it.
            if (m_through || !ForTarget(receiver))
                return false;
            event->accept();
            return true;
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
            if (m_through || !ForTarget(receiver))
                return false;
            Report(static_cast<QKeyEvent&>(*event));
            return true; // the stroke ends here, whether reported or not
        default:
            return false;
        }
    }

private:
    // A key event reaches the target's window first and then its focus
    // widget; the first of the two that arrives here is the one reported.
    bool ForTarget(QObject* receiver) const
    {
        QWidget* window = m_target->window();
        if (auto* widget = qobject_cast<QWidget*>(receiver))
            return widget->window() == window;
        if (auto* qwindow = qobject_cast<QWindow*>(receiver))
            return qwindow == window->windowHandle();
        return false;
    }

    void Report(const QKeyEvent& key)
    {
        const bool release = key.type() == QEvent::KeyRelease;
        // Held keys repeat as press, release, press... The releases in
        // between are never strokes. A recorder takes the repeated presses
        // as the keyboard sends them; a capture takes a held key once, so
        // that a held modifier cannot fill a combination with itself.
        if (key.isAutoRepeat() && (release || m_mode == HookMode::KeyAssignment))
            return;
        if (release && m_mode == HookMode::KeyAssignment)
            return;
        const uint8_t virtualKey = VirtualKeyOf(key);
        if (virtualKey == 0)
            return;
        SendWindowMessage(m_target, WM_HOOK_KEY, virtualKey, HookKeyParam(release, key.timestamp()));
    }

    void GrabWhenShown()
    {
        // A grab needs a window on screen; a hidden target grabs when shown.
        if (m_grabbed || !m_target->isVisible())
            return;
        m_target->grabKeyboard();
        m_grabbed = true;
        // A window that is on screen already has its grab now. A Wayland
        // compositor takes no grab: it holds back its shortcuts for the
        // window's surface instead, once there is one.
        QWindow* window = m_target->windowHandle();
        m_grabbedOnScreen = window && window->isExposed();
        if (m_grabbedOnScreen)
            InhibitDesktopShortcuts(window);
    }

    QPointer<QWidget> m_target;
    HookMode m_mode = HookMode::KeyAssignment;
    bool m_grabbed = false;
    bool m_grabbedOnScreen = false;
};

HookFilter* theFilter = nullptr;

} // namespace

bool installhook(QWidget* target, int mode)
{
    if (!target || !qApp || (mode != 0 && mode != 1))
        return false;
    if (!theFilter) {
        // Owned by the application, so it goes before the widgets it watches.
        theFilter = new HookFilter;
        theFilter->setParent(qApp);
        QObject::connect(theFilter, &QObject::destroyed, [] { theFilter = nullptr; });
    }
    return theFilter->Install(target, static_cast<HookMode>(mode));
}

void removehook()
{
    if (theFilter)
        theFilter->Remove();
}

bool hookInstalled() { return theFilter && theFilter->installed(); }

void letkeysthrough(bool through)
{
    if (theFilter)
        theFilter->m_through = through;
}

bool keysLetThrough() { return theFilter && theFilter->installed() && theFilter->m_through; }

uint8_t VirtualKeyFromEvdev(uint32_t evdevCode)
{
    return evdevCode <= kLargestEvdevCode ? kVirtualKeyTable[evdevCode] : 0;
}

uint8_t VirtualKeyOf(const QKeyEvent& event)
{
    constexpr uint32_t kEvdevOffset = 8;
    const uint32_t scanCode = event.nativeScanCode();
    return scanCode > kEvdevOffset ? VirtualKeyFromEvdev(scanCode - kEvdevOffset) : 0;
}

} // namespace varkel
