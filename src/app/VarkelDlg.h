#pragma once

#include "app/DisplayListPainter.h"
#include "app/MainWindowControls.h"
#include "app/MainWindowRules.h"
#include "app/profiles/ConfigureDlg.h"
#include "controls/WindowDrag.h"
#include "device/DeviceLink.h"
#include "device/FirmwareVersion.h"
#include "session/EditSession.h"

#include <QImage>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace varkel {

class CBitSlider;
class CKeyMap;
class DeviceBackend;
class HotplugMonitor;
class TrayIcon;
class WindowServices;

// The main window: borderless, painted from pictures, with the keyboard, the
// window buttons and the lighting and options panel; its icon in the
// notification area. The edited data and its save, cancel and reset
// sequences live in the EditSession; the window owns it and the device link.
// Its rules (hit tests, clicks, the panel, the paint sequence) live in
// MainWindowRules; this widget forwards the mouse there, carries out the
// commands it returns, runs the display list it paints, and does what needs
// the desktop and the keyboard: confirm boxes, the wait cursor, the sliders
// and the messages.
class CVarkelDlg final : public QWidget, private SliderWindows {
    Q_OBJECT

public:
    struct Setup {
        std::string programFolder; // pictures, VER.bin, the updater; ends with '/'
        std::string pictureRoot;   // where png/ is when not in programFolder (installed, or another language)
        std::string stateFolder;   // keymap.bin, MacroDefine.bin; ends with '/'
        // The tool's other files that no save may replace and that are never
        // profiles: the simulated keyboard's file, the wire log (VER.bin is added).
        std::vector<std::string> ownFiles;
        DeviceBackend* backend = nullptr;
        HotplugMonitor* monitor = nullptr; // none: no plug-in detection
        WindowServices* services = nullptr;
        DeviceLink::Pauses pauses {};
        std::string webAddress;
        // Whether a notification area is there to hold the icon; empty: ask Qt.
        std::function<bool()> trayAvailable;
        // How often a missing notification area is looked for again.
        std::chrono::milliseconds trayRecheck {5000};
    };

    explicit CVarkelDlg(Setup setup, QWidget* parent = nullptr);
    ~CVarkelDlg() override;

    // The initialisation, in its fixed order: folders and VER.bin, the
    // window's size, device notifications, sliders and the splash,
    // MacroDefine.bin, keymap.bin into the working and shadow copies, the
    // keyboard, the notification icon. Returns whether the window is to be
    // shown: with the keyboard, or without a notification area to live in.
    [[nodiscard]] bool OnInitDialog();

    // Command 32772, the "退出" item of the notification menu: ends the
    // program without writing anything.
    void ExitCommand();
    // The About box of the notification menu.
    void AboutCommand();

    // What the window holds, for its tests (and the dialogs to come).
    EditSession& session() { return *m_session; }
    const DeviceConfig& working() const { return m_session->working(); }
    const DeviceConfig& shadow() const { return m_session->shadow(); }
    const KeyAssignmentTable& records() const { return m_session->records(); }
    const KeyAssignmentTable& shadowRecords() const { return m_session->shadowRecords(); }
    const MacroTable& savedMacros() const { return m_session->savedMacros(); }
    MainWindowRules& rules() { return m_rules; }
    const MainWindowRules& rules() const { return m_rules; }
    DeviceLink& link() { return *m_link; }
    ConfigTransfer& transfer() { return m_session->transfer(); }
    FirmwareVersion fileVersion() const { return m_fileVersion; }
    CBitSlider* slider(SliderControl control) const;
    bool startupReadPending() const { return m_startupReadPending; }
    bool ending() const { return m_ending; }
    bool updaterRunning() const { return m_updaterRunning; }
    bool trayIconShown() const;
    const std::string& keymapPath() const { return m_session->files().keymapPath; }
    // The key assignment window once a key was clicked; none before.
    CKeyMap* keyMapWindow() const { return m_keyMap; }
    // The profile manager, made at the first opening.
    CConfigureDlg& profileManager();
    // The icon in the notification area and its menu.
    TrayIcon& trayIcon() { return *m_trayIcon; }

    QString webAddress() const { return QString::fromStdString(m_setup.webAddress); }

    // Keyboard use and the screen reader (MainWindowAccessible): the controls
    // shown now in reading order, the keyboard focus among them, and a press,
    // which is a click on the control. The screen reader's presses run Later,
    // so that its call has its answer before a dialog the press opens runs.
    enum class PressTiming { Now, Later };
    std::vector<MainControl> shownControls() const;
    const MainWindowFocus& keyboardFocus() const { return m_focus; }
    void PressControl(MainControl control, PressTiming timing);

signals:
    // The dialog has ended and the link is shut down: the program ends.
    void ended();
    // A save or a factory reset changed what the keyboard holds.
    void keyboardConfigurationChanged();

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool SliderHasFocus(MainControl control) const;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool focusNextPrevChild(bool next) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    // Window messages.
    void OnConfigLoaded(intptr_t lParam);
    void OnDeviceEvent(uintptr_t keyId);
    void OnSliderMoved(uintptr_t controlId);
    void OnTrayNotify(intptr_t mouseMessage);
    void OnTrayBalloon(uintptr_t which);

    // The commands of a click, in order.
    void RunCommands(const WindowCommands& commands);
    void HideWindow();
    void CloseCommand();
    void FactoryResetCommand();
    void CancelCommand();
    void SaveCommand();
    void LaunchUpdater();
    void UpdaterEnded();
    // While the updater runs, a command that would talk to the keyboard is
    // refused with a message; true when it was.
    bool RefusedWhileUpdating(const QString& caption);
    void OpenWebAddress();
    // Where the later windows open; their buttons and the key click do
    // nothing else until they exist.
    void OpenMacroManager();
    void OpenProfileManager();
    void OpenKeyAssignment(int keyPosition);

    // The keyboard focus moved to a control: a slider window takes Qt's
    // focus, a painted control is marked and announced.
    void ShowFocus(MainControl control);
    // Enter, Space and Esc of the keyboard use; true when the key was used.
    bool KeyboardPress(const QKeyEvent& event);

    // Start-up pieces.
    void CreateSlider(SliderControl control);
    void RunSplash();
    void CreateTray();
    void OnOpenFailed(OpenError error);
    void TellAboutPermission();
    void ShowSliderPositions();
    // Runs a step of the rules that edits the panel: on a copy of the working
    // image, whose panel fields the session then takes.
    template <typename Step>
    auto EditPanel(Step&& step);

    // The keyboard for one sequence, as the link has it now.
    KeyboardAccess Keyboard() const;
    void TellUnreadableFiles();
    void TellReadFailed();
    void TellReconnecting(const QString& caption);
    void KeyboardDidNotAnswer(const QString& caption, const QString& text);
    void EndDialog();
    void FinishEnd();
    QString PictureRoot() const;
    QString ImageFolder() const;

    // SliderWindows: what the display list shows, hides and moves.
    void SetSliderVisible(SliderControl control, Visibility visibility) override;
    void PlaceSlider(SliderControl control, PixelBox rect) override;

    Setup m_setup;
    WindowServices& m_services;
    QString m_webAddress;
    FirmwareVersion m_fileVersion;

    std::unique_ptr<EditSession> m_session;
    std::unique_ptr<DeviceLink> m_link;

    MainWindowRules m_rules;
    std::array<CBitSlider*, 3> m_sliders {};

    // The key assignment window: one object for every opening.
    CKeyMap* m_keyMap = nullptr;
    std::unique_ptr<CConfigureDlg> m_configureDlg;
    QRect m_ownerRect; // the window's screen rectangle when it opened the profile manager

    TrayIcon* m_trayIcon = nullptr;

    bool m_keymapLoaded = false; // finished reads are handled from here on
    bool m_trayReady = false;    // start-up is over: notices can go to the tray
    bool m_startupReadPending = false;
    bool m_toldAboutPermission = false;
    bool m_toldKeymapNotSaved = false;
    bool m_toldUnreadableFiles = false;
    bool m_permissionNoticePending = false;
    bool m_ending = false;
    bool m_updaterRunning = false;
    WindowDrag m_drag {*this};
    MainWindowFocus m_focus;
    // Whether the focus mark is drawn: since the keyboard or a screen reader
    // last moved the focus, not since a click did.
    bool m_focusMarked = false;
};

} // namespace varkel
