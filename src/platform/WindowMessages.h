#pragma once

// The numbered window messages between the parts of the program. Each travels
// as a Qt event of type QEvent::User + its number, carrying the two message
// parameters. A message is handled before SendWindowMessage returns (the
// sender and the window share the user-interface thread). Threads other than
// the user-interface thread never send: the reader posts its events through
// the device link's mailbox, which sends them on that thread, and the
// start-up read worker ends before its WM_CONFIG_LOADED is handled on that
// thread, so that it is as blocked as a sender would be.

#include <QCoreApplication>
#include <QEvent>

#include <cstdint>

namespace varkel {

// Notification icon -> main window; lParam is the mouse message below.
inline constexpr int WM_TRAY_NOTIFY = 1029;
// Main window -> itself; wParam 15 shows the balloon that no keyboard was found.
inline constexpr int WM_TRAY_BALLOON = 1030;
// Key hook -> the capturing dialog; wParam virtual-key code, lParam bit 31 = release.
inline constexpr int WM_HOOK_KEY = 1779;
// CTransparentListBox -> its parent.
inline constexpr int WM_LIST_EDIT_BEGIN = 1780;
inline constexpr int WM_LIST_ITEM_EDITED = 1781;
// Reader -> main window; wParam the key identifier of the event report.
inline constexpr int WM_DEVICE_EVENT = 1912;
// CBitSlider -> main window; wParam the slider's control id.
inline constexpr int WM_SLIDER_MOVED = 1913;
// Read worker, plug-in handling, profile command -> main window; lParam 0
// after a read, 1 for a refresh only.
inline constexpr int WM_CONFIG_LOADED = 1915;
// CTransparentListBox -> its parent; CEditHelper -> its list box.
inline constexpr int WM_LIST_ITEM_CHANGED = 34880;
inline constexpr int WM_EDIT_FINISHED = 34881;

// The mouse messages WM_TRAY_NOTIFY carries, and the wParam of the balloon.
inline constexpr intptr_t kTrayLeftButtonUp = 0x202;
inline constexpr intptr_t kTrayLeftDoubleClick = 0x203;
inline constexpr intptr_t kTrayRightButtonDown = 0x204;
inline constexpr uintptr_t kBalloonNoKeyboard = 15;

constexpr QEvent::Type MessageEventType(int message) { return static_cast<QEvent::Type>(QEvent::User + message); }
static_assert(QEvent::User + WM_EDIT_FINISHED <= QEvent::MaxUser);

class WindowMessage final : public QEvent {
public:
    WindowMessage(int message, uintptr_t wParam, intptr_t lParam)
        : QEvent(MessageEventType(message)), m_message(message), m_wParam(wParam), m_lParam(lParam)
    {
    }

    int message() const { return m_message; }
    uintptr_t wParam() const { return m_wParam; }
    intptr_t lParam() const { return m_lParam; }

    // What the handler answers; 0 unless it says otherwise.
    intptr_t result() const { return m_result; }
    void setResult(intptr_t result) { m_result = result; }

    // The message an event carries, or none (0) for any other event.
    static WindowMessage* From(QEvent* event)
    {
        const int number = static_cast<int>(event->type()) - QEvent::User;
        if (number <= 0 || number > WM_EDIT_FINISHED)
            return nullptr;
        return dynamic_cast<WindowMessage*>(event);
    }

private:
    int m_message;
    uintptr_t m_wParam;
    intptr_t m_lParam;
    intptr_t m_result = 0;
};

// Handled by the target before this returns; gives the handler's answer.
inline intptr_t SendWindowMessage(QObject* target, int message, uintptr_t wParam, intptr_t lParam)
{
    WindowMessage event(message, wParam, lParam);
    QCoreApplication::sendEvent(target, &event);
    return event.result();
}

} // namespace varkel
