#include "app/VarkelDlg.h"

#include "Version.h"
#include "app/FirmwareCheck.h"
#include "app/MainWindowAccessible.h"
#include "app/Translation.h"
#include "app/TrayIcon.h"
#include "app/WindowServices.h"
#include "app/keymap/KeyMap.h"
#include "config/KeyLayout.h"
#include "config/SettingsFiles.h"
#include "controls/BitSlider.h"
#include "controls/ControlsAccessible.h"
#include "controls/Drawing.h"
#include "controls/FocusMark.h"
#include "controls/PictureNames.h"
#include "controls/SplashScreen.h"
#include "keyassign/PcAction.h"
#include "app/macros/MacroRecordDlg.h"
#include "macro/MacroFile.h"
#include "platform/WindowMessages.h"

#include <QCloseEvent>
#include <QCursor>
#include <QGuiApplication>
#include <QIcon>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QWindow>

#include <cmath>
#include <tuple>
#include <utility>

namespace varkel {

namespace {

// After the profile manager closed, the display is refreshed from the
// working data this much later.
constexpr std::chrono::milliseconds kRefreshAfterProfiles {50};

// Translated where it is shown, after the translation is installed.
const char* const kNoKeyboardText = QT_TRANSLATE_NOOP("varkel::CVarkelDlg", "系统没有检测到游戏键盘！");
const char* const kPermissionText =
    QT_TRANSLATE_NOOP("varkel::CVarkelDlg", "QD627 键盘已连接，但当前用户无权打开它：缺少让用户访问其 hidraw 设备的 udev 规则。"
                                            "README 中 \"Keyboard access (udev rule)\" 一节说明了如何添加。");

// The wait cursor for as long as a device sequence runs.
class WaitCursor {
public:
    WaitCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QGuiApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

// Enter, Escape and F1 never reach the window's own key handling: they
// neither close the window nor ask for help.
bool IsSwallowedKey(const QEvent* event)
{
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease)
        return false;
    const int key = static_cast<const QKeyEvent*>(event)->key();
    return key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape || key == Qt::Key_F1;
}

QPoint PointerPosition(const QMouseEvent* event)
{
    const QPointF p = event->position();
    return {static_cast<int>(std::floor(p.x())), static_cast<int>(std::floor(p.y()))};
}

QPoint CentredOn(const QScreen* screen, QSize size)
{
    if (!screen)
        return {0, 0};
    const QRect area = screen->availableGeometry();
    return area.center() - QPoint(size.width() / 2, size.height() / 2);
}

} // namespace

CVarkelDlg::CVarkelDlg(Setup setup, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint)
    , m_setup(std::move(setup))
    , m_services(*m_setup.services)
    , m_session(std::make_unique<EditSession>(
          EditSession::Files {m_setup.stateFolder + kKeymapFileName, m_setup.stateFolder + kMacroFileName},
          KeymapTiming::AtEachEdit))
    , m_link(std::make_unique<DeviceLink>(*m_setup.backend, m_session->transfer(), m_session->ackFlag()))
    , m_rules(m_session->keyChanged())
{
    setWindowTitle(QStringLiteral("Varkel"));
    // Every repaint covers the whole window with the canvas.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    setMouseTracking(true);
    // Tab, the arrows, Enter and Space reach the painted controls.
    setFocusPolicy(Qt::StrongFocus);
    InstallMainWindowAccessibility();

    std::vector<std::string> ownFiles = m_setup.ownFiles;
    if (!m_setup.programFolder.empty())
        ownFiles.push_back(m_setup.programFolder + kVersionFileName);
    m_session->SetOwnFiles(std::move(ownFiles));

    // A state file that cannot be written is skipped; the images stay as they
    // are. The user hears of it once, not at every change.
    m_session->SetWriteFailureHandler([this](const std::string& path, const SaveResult& refused) {
        if (m_toldKeymapNotSaved)
            return;
        m_toldKeymapNotSaved = true;
        m_services.Inform(this, QStringLiteral("Varkel"),
                          tr("%1 没有保存。%2\n键盘保留了这些设置，但这个文件没有。")
                              .arg(QString::fromStdString(path), CauseText(refused.cause)));
    });
    m_link->setPauses(m_setup.pauses);
    // The session reads the keyboard, so that it knows what was really read.
    // The start-up read's worker reads into values of its own; the session
    // takes them on this thread, in one step.
    m_link->setReads(
        [session = m_session.get()] {
            const uint64_t read = session->BeginStartupRead();
            return DeviceLink::WorkerRead([session, read](CommandChannel& channel) -> DeviceLink::HandOver {
                return [session, read, result = session->ReadKeyboard(channel)] { (void)session->TakeStartupRead(read, result); };
            });
        },
        [session = m_session.get()](CommandChannel& channel) { return session->ReadAfterPlugIn(channel); });
    // The link delivers on the user-interface thread; from there each reaches
    // the window as its numbered message.
    connect(m_link.get(), &DeviceLink::configLoaded, this,
            [this](int refreshOnly) { SendWindowMessage(this, WM_CONFIG_LOADED, 0, refreshOnly); });
    connect(m_link.get(), &DeviceLink::deviceEvent, this,
            [this](int keyId) { SendWindowMessage(this, WM_DEVICE_EVENT, static_cast<uintptr_t>(keyId), 0); });
    connect(m_link.get(), &DeviceLink::configurationRead, this, &CVarkelDlg::ShowSliderPositions);
    connect(m_link.get(), &DeviceLink::openFailed, this, [this](OpenError error, const QString&) { OnOpenFailed(error); });
    connect(m_link.get(), &DeviceLink::shutdownFinished, this, &CVarkelDlg::FinishEnd);

    TrayIcon::Setup tray;
    tray.window = this;
    tray.session = m_session.get();
    tray.services = &m_services;
    tray.profileFolder = m_setup.stateFolder + kProfileFolderName;
    tray.available = m_setup.trayAvailable;
    tray.recheck = m_setup.trayRecheck;
    tray.keyboard = [this] { return Keyboard(); };
    tray.busy = [this]() -> QString {
        if (m_startupReadPending)
            return tr("正在读取键盘，请稍后再试。");
        if (m_updaterRunning)
            return tr("固件升级程序正在运行。请在它结束后再试。");
        return {};
    };
    m_trayIcon = new TrayIcon(std::move(tray), this);
    connect(m_trayIcon, &TrayIcon::showWindowRequested, this,
            [this] { SendWindowMessage(this, WM_TRAY_NOTIFY, 0, kTrayLeftButtonUp); });
    connect(m_trayIcon, &TrayIcon::doubleClicked, this,
            [this] { SendWindowMessage(this, WM_TRAY_NOTIFY, 0, kTrayLeftDoubleClick); });
    connect(m_trayIcon, &TrayIcon::aboutRequested, this, &CVarkelDlg::AboutCommand);
    connect(m_trayIcon, &TrayIcon::exitRequested, this, &CVarkelDlg::ExitCommand);
    // The checked profile follows what the keyboard holds.
    connect(this, &CVarkelDlg::keyboardConfigurationChanged, m_trayIcon, &TrayIcon::RefreshProfiles);
    // A profile chosen in the menu: the window shows it, and the service's
    // clients hear of what the keyboard took.
    connect(m_trayIcon, &TrayIcon::profileLoaded, this, [this](bool sent) {
        ShowSliderPositions();
        update();
        if (sent)
            emit keyboardConfigurationChanged();
    });
}

CVarkelDlg::~CVarkelDlg()
{
    // The link's threads use the session's transfer; they end before it goes.
    m_link.reset();
    // The sliders view models of the rules, which go before the child widgets would.
    for (CBitSlider*& s : m_sliders) {
        delete s;
        s = nullptr;
    }
}

QString CVarkelDlg::PictureRoot() const
{
    return QString::fromStdString(m_setup.pictureRoot.empty() ? m_setup.programFolder : m_setup.pictureRoot);
}

QString CVarkelDlg::ImageFolder() const
{
    return PictureRoot() + ToQString(pictures::mainwnd::kFolder);
}

CBitSlider* CVarkelDlg::slider(SliderControl control) const { return m_sliders[SliderSlotOf(control)]; }

// --- start-up -----------------------------------------------------------------

bool CVarkelDlg::OnInitDialog()
{
    // The big and small icon. A borderless window has no reachable system
    // menu here, so the About entry is in the notification menu.
    setWindowIcon(QIcon(ResourceBitmapPath(bitmaps::kAppIcon)));

    // The three slider windows at their first places.
    for (const SliderSetup& setup : kSliderSetups)
        CreateSlider(setup.control);

    m_webAddress = QString::fromStdString(m_setup.webAddress);
    const FileVersion version = ReadVersionFile(m_setup.programFolder + kVersionFileName);
    m_fileVersion = {version.major, version.minor};

    // The window takes exactly the size of its background picture.
    const QImage background = LoadImageFile(ImageFolder() + ToQString(pictures::mainwnd::kBackground));
    setFixedSize(background.size());
    // Without its picture the window is 0 x 0, which no window system maps:
    // it then stays off the screen and the tool goes on in the notification area.
    setAttribute(Qt::WA_DontShowOnScreen, background.isNull());
    move(CentredOn(screen(), size()));

    m_link->setHotplugMonitor(m_setup.monitor);
    if (!m_link->RegisterNotifications())
        m_services.Inform(this, QStringLiteral("Varkel"), QStringLiteral("Cannot register for Wdm2 class device notification"));

    // The panel starts with every section closed (the rules' own start).
    // Sliders: speed, brightness, the splash, then the report rate.
    for (const SliderControl control : {SliderControl::Speed, SliderControl::Brightness}) {
        CBitSlider* s = slider(control);
        s->CreateThumb();
        s->LoadTrack();
        s->setControlId(static_cast<int>(control));
    }
    RunSplash();
    CBitSlider* report = slider(SliderControl::ReportRate);
    report->CreateThumb();
    report->LoadTrack();
    report->setControlId(static_cast<int>(SliderControl::ReportRate));

    (void)keyCodeTable();
    // MacroDefine.bin, then keymap.bin into the working and shadow copies.
    (void)m_session->Open();

    // From here on a finished read is handled. The start-up read worker
    // overwrites what the keyboard reports and makes the shadow equal to it;
    // until its WM_CONFIG_LOADED the window takes no edit and starts no
    // command sequence.
    m_keymapLoaded = true;
    const DeviceLink::OpenOutcome outcome = m_link->OpenKeyboard();
    m_startupReadPending = outcome.command == OpenError::None;

    CreateTray();
    m_trayReady = true;
    if (m_permissionNoticePending)
        TellAboutPermission();
    TellUnreadableFiles();
    // Without the keyboard the tool lives in the notification area; with no
    // notification area it stays reachable as a window.
    return outcome.opened() || !trayIconShown();
}

void CVarkelDlg::CreateSlider(SliderControl control)
{
    const std::size_t slot = SliderSlotOf(control);
    if (m_sliders[slot])
        return;
    auto* s = new CBitSlider(m_rules.slider(control), this);
    // The slider's move becomes the window's message, handled before the
    // slider goes on (a sent message).
    connect(s, &CBitSlider::moved, this,
            [this](int controlId) { SendWindowMessage(this, WM_SLIDER_MOVED, static_cast<uintptr_t>(controlId), 0); });
    const PanelPoint at = kSliderSetups[slot].firstPlacement;
    s->setGeometry(at.x, at.y, 30, 10);
    s->hide();
    s->installEventFilter(this);
    m_sliders[slot] = s;
    NameSlider(*s, control);
}

void CVarkelDlg::RunSplash()
{
    CSplashScreen splash(PictureRoot(), this);
    splash.setWindowTitle(QStringLiteral("Varkel splash"));
    // The splash stands where the main window will appear, centred on it.
    const QSize picture = LoadImageFile(ImageFolder() + ToQString(pictures::mainwnd::kSplash)).size();
    splash.move(CentredOn(screen(), picture));
    splash.exec();
}

bool CVarkelDlg::trayIconShown() const { return m_trayIcon->shown(); }

void CVarkelDlg::CreateTray()
{
    if (!m_ending)
        m_trayIcon->Create();
}

void CVarkelDlg::OnOpenFailed(OpenError error)
{
    if (error != OpenError::PermissionDenied || m_toldAboutPermission)
        return;
    // During start-up the notice waits for the notification icon.
    if (!m_trayReady) {
        m_permissionNoticePending = true;
        return;
    }
    TellAboutPermission();
}

void CVarkelDlg::TellUnreadableFiles()
{
    if (m_toldUnreadableFiles)
        return;
    QStringList files;
    for (const auto& [unreadable, path, cause] :
         {std::tuple {m_session->keymapUnreadable(), m_session->files().keymapPath, m_session->keymapCause()},
          std::tuple {m_session->macrosUnreadable(), m_session->files().macroPath, m_session->macrosCause()}}) {
        if (!unreadable)
            continue;
        const QString line = cause.kind == FileCauseKind::ForeignContent ? tr("无法使用 %1。%2") : tr("无法读取 %1。%2");
        files << line.arg(QString::fromStdString(path), CauseText(cause));
    }
    if (files.isEmpty())
        return;
    m_toldUnreadableFiles = true;
    files << tr("无法读取的文件保持原样，在能读取之前，修改不会保存到其中；请修复后重新启动 Varkel。");
    m_services.Inform(this, QStringLiteral("Varkel"), files.join(QLatin1Char('\n')));
}

void CVarkelDlg::TellReadFailed()
{
    m_services.Inform(this, QStringLiteral("Varkel"),
                      tr("无法读取键盘的设置。显示的内容可能与键盘中保存的不同；请拔下键盘再重新插上，以重新读取。"));
}

void CVarkelDlg::TellReconnecting(const QString& caption)
{
    m_services.Inform(this, caption, tr("键盘正在重新连接。您的修改已保留，请稍后再试。"));
}

void CVarkelDlg::TellAboutPermission()
{
    m_permissionNoticePending = false;
    if (m_toldAboutPermission)
        return;
    m_toldAboutPermission = true;
    if (trayIconShown())
        m_trayIcon->ShowMessage(QStringLiteral("Varkel"), tr(kPermissionText), QSystemTrayIcon::Warning);
    else
        m_services.Inform(this, QStringLiteral("Varkel"), tr(kPermissionText));
}

// --- messages -------------------------------------------------------------------

bool CVarkelDlg::event(QEvent* event)
{
    if (WindowMessage* message = WindowMessage::From(event)) {
        switch (message->message()) {
        case WM_CONFIG_LOADED: OnConfigLoaded(message->lParam()); return true;
        case WM_DEVICE_EVENT: OnDeviceEvent(message->wParam()); return true;
        case WM_SLIDER_MOVED: OnSliderMoved(message->wParam()); return true;
        case WM_TRAY_NOTIFY: OnTrayNotify(message->lParam()); return true;
        case WM_TRAY_BALLOON: OnTrayBalloon(message->wParam()); return true;
        default: break;
        }
    }
    if (event->type() == QEvent::KeyPress && KeyboardPress(*static_cast<QKeyEvent*>(event)))
        return true;
    if (IsSwallowedKey(event))
        return true;
    return QWidget::event(event);
}

bool CVarkelDlg::SliderHasFocus(MainControl control) const
{
    const CBitSlider* s = slider(static_cast<SliderControl>(control.index));
    return s && s->hasFocus();
}

bool CVarkelDlg::eventFilter(QObject* watched, QEvent* event)
{
    // The sliders take the keyboard focus; the same keys stop there too.
    if (IsSwallowedKey(event))
        return true;
    // A slider that takes the focus (a click on it as well as Tab) is where
    // Tab goes on from, and its focus mark comes and goes with it.
    if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) {
        for (const SliderSetup& setup : kSliderSetups) {
            if (watched != slider(setup.control))
                continue;
            if (event->type() == QEvent::FocusIn) {
                m_focus.Focus(SliderControlOf(setup.control));
                if (static_cast<QFocusEvent*>(event)->reason() == Qt::MouseFocusReason)
                    m_focusMarked = false;
            }
            update();
        }
    }
    return QWidget::eventFilter(watched, event);
}

void CVarkelDlg::ShowSliderPositions()
{
    m_rules.SetSliderPositionsFromConfig(m_session->working());
    for (CBitSlider* s : m_sliders) {
        if (s)
            s->update();
    }
}

void CVarkelDlg::OnConfigLoaded(intptr_t lParam)
{
    // A read that finishes while the window is still being set up is
    // followed by the start-up read, which comes here again.
    if (!m_keymapLoaded || m_ending)
        return;
    const bool afterRead = lParam == 0;
    const bool wasPending = std::exchange(m_startupReadPending, false);
    ShowSliderPositions();
    const ReadOutcome read = m_session->AfterRead(afterRead ? m_link->commandChannel() : nullptr);
    ShowSliderPositions();
    update();
    if (wasPending)
        AnnounceReady(*this);
    // What the keyboard holds may have changed: so may the profile that is checked.
    m_trayIcon->RefreshProfiles();

    if (!afterRead)
        return;
    if (read.happened && !read.ok())
        TellReadFailed();
    if (read.editsDropped)
        m_services.Inform(this, QStringLiteral("Varkel"),
                          tr("键盘已重新插上。未保存的修改已放弃，窗口显示的是键盘中保存的设置。"));
    // The firmware check compares with a version the keyboard really reported.
    if (!read.versionRead)
        return;
    const VersionRecord keyboard = m_session->transfer().version();
    if (!ToolVersionIsNewer(m_fileVersion, {keyboard.firmwareMajor(), keyboard.firmwareMinor()}))
        return;
    const Answer answer = m_services.AskOkCancel(this, tr("固件更新"),
                                                 tr("检测到键盘版本与Driver的版本不匹配，是否进行更新？"));
    if (answer == Answer::Ok)
        LaunchUpdater();
}

void CVarkelDlg::OnDeviceEvent(uintptr_t keyId)
{
    RunPcAction(static_cast<uint8_t>(keyId & 0xFF), m_session->records(), m_services.shell());
}

template <typename Step>
auto CVarkelDlg::EditPanel(Step&& step)
{
    DeviceConfig panel = m_session->working();
    auto result = std::forward<Step>(step)(panel);
    m_session->SetPanelFields(panel);
    return result;
}

void CVarkelDlg::OnSliderMoved(uintptr_t controlId)
{
    const auto drawing =
        EditPanel([&](DeviceConfig& panel) { return m_rules.OnSliderMoved(static_cast<int>(controlId), panel); });
    if (!drawing)
        return;
    // The slider is drawn into the window's next frame, which the full
    // repaint composes with the position just stored.
    const PixelBox r = drawing->sliderRect;
    update(r.left, r.top, r.width(), r.height());
    if (CBitSlider* s = slider(drawing->control))
        AnnounceSliderValue(*s);
}

void CVarkelDlg::OnTrayNotify(intptr_t mouseMessage)
{
    if (mouseMessage == kTrayLeftDoubleClick || mouseMessage == kTrayLeftButtonUp) {
        if (m_link->IsConnected()) {
            showNormal();
            raise();
            activateWindow();
        } else {
            SendWindowMessage(this, WM_TRAY_BALLOON, kBalloonNoKeyboard, 0);
        }
    } else if (mouseMessage == kTrayRightButtonDown && m_trayIcon->menu()) {
        activateWindow();
        m_trayIcon->PopupMenu();
    }
}

void CVarkelDlg::OnTrayBalloon(uintptr_t which)
{
    if (which != kBalloonNoKeyboard)
        return;
    // The platform keeps a balloon up for its own minimum time.
    if (trayIconShown())
        m_trayIcon->ShowMessage(QStringLiteral("Warning"), tr(kNoKeyboardText), QSystemTrayIcon::Information, 10000);
    else
        m_services.Inform(this, QStringLiteral("Warning"), tr(kNoKeyboardText));
}

// --- painting -------------------------------------------------------------------

void CVarkelDlg::paintEvent(QPaintEvent*)
{
    QPainter window(this);
    // The paint stores the drawn sliders' positions.
    const DisplayList list =
        EditPanel([&](DeviceConfig& panel) { return m_rules.PaintMainWindow(panel, m_setup.webAddress); });
    PaintDisplayList(window, ImageFolder(), list, this);
    // The focused control is marked while it has the keyboard: a painted one
    // while the window has it, a slider while its window does (the slider
    // paints nothing, so the mark drawn here shows through it). The mark is
    // for keyboard use: a click moves the focus but shows no frame.
    const std::optional<MainControl> focused = m_focus.focused();
    if (m_focusMarked && focused && (focused->part == MainPart::Slider ? SliderHasFocus(*focused) : hasFocus())) {
        const HitRect r = ControlRect(m_rules, *focused);
        PaintFocusMark(window, QRect(QPoint(r.left, r.top), QPoint(r.right, r.bottom)));
    }
}

void CVarkelDlg::SetSliderVisible(SliderControl control, Visibility visibility)
{
    if (CBitSlider* s = slider(control))
        s->setVisible(visibility == Visibility::Shown);
}

void CVarkelDlg::PlaceSlider(SliderControl control, PixelBox rect)
{
    CBitSlider* s = slider(control);
    if (!s)
        return;
    s->setGeometry(rect.left, rect.top, 30, 10);
    s->update();
    s->CreateThumb();
    s->LoadTrack();
}

void CVarkelDlg::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::ActivationChange && !isActiveWindow())
        update();
    if (event->type() == QEvent::LanguageChange) {
        for (const SliderSetup& setup : kSliderSetups) {
            if (CBitSlider* s = slider(setup.control))
                NameSlider(*s, setup.control);
        }
    }
    QWidget::changeEvent(event);
}

// --- mouse ------------------------------------------------------------------------

void CVarkelDlg::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    m_rules.OnLeftButtonDown();
    m_drag.Press(event->globalPosition().toPoint());
}

void CVarkelDlg::mouseMoveEvent(QMouseEvent* event)
{
    const bool leftDown = event->buttons().testFlag(Qt::LeftButton);
    if (m_drag.Follow(event->globalPosition().toPoint(), leftDown))
        return;
    const QPoint p = PointerPosition(event);
    const MouseMoveResult result = m_rules.OnMouseMove(p.x(), p.y(), leftDown ? MouseButton::Down : MouseButton::Up);
    if (result.startSystemMove)
        m_drag.Start(event->globalPosition().toPoint());
    if (result.repaint)
        update();
}

void CVarkelDlg::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // The rules keep their own account of the drag and take the release in any case.
    (void)m_drag.Release();
    if (m_startupReadPending || m_ending)
        return;
    const QPoint p = PointerPosition(event);
    // The clicked control takes the keyboard focus, so that Tab goes on from it.
    const std::vector<MainControl> before = shownControls();
    const std::optional<MainControl> clicked = ControlAt(m_rules, before, p.x(), p.y());
    // The panel's choices are the session's before any command runs.
    RunCommands(EditPanel([&](DeviceConfig& panel) { return m_rules.OnLeftButtonUp(p.x(), p.y(), panel); }));
    if (m_ending)
        return;
    if (clicked)
        m_focus.Focus(*clicked);
    m_focusMarked = false;
    m_focus.Settle(shownControls());
    update();
    AnnouncePress(*this, before);
}

// --- keyboard ---------------------------------------------------------------------

std::vector<MainControl> CVarkelDlg::shownControls() const
{
    SlidersShown shown {};
    for (std::size_t i = 0; i < m_sliders.size(); ++i)
        shown[i] = m_sliders[i] && m_sliders[i]->isVisibleTo(this);
    return ShownControls(m_rules, m_session->working(), shown);
}

void CVarkelDlg::PressControl(MainControl control, PressTiming timing)
{
    if (timing == PressTiming::Later) {
        QMetaObject::invokeMethod(this, [this, control] { PressControl(control, PressTiming::Now); }, Qt::QueuedConnection);
        return;
    }
    if (m_startupReadPending || m_ending || control.part == MainPart::Keyboard)
        return;
    if (control.part == MainPart::Slider) {
        ShowFocus(control);
        return;
    }
    const std::vector<MainControl> before = shownControls();
    m_focus.Focus(control);
    const auto [x, y] = ControlClickPoint(m_rules, control);
    RunCommands(EditPanel([&, x = x, y = y](DeviceConfig& panel) { return m_rules.OnLeftButtonUp(x, y, panel); }));
    if (m_ending)
        return;
    m_focus.Settle(shownControls());
    update();
    AnnouncePress(*this, before);
    if (control.part == MainPart::Key)
        AnnounceKeyDescription(*this, control.index);
    if (m_focus.focused() && m_focus.focused() != control)
        ShowFocus(*m_focus.focused());
}

bool CVarkelDlg::KeyboardPress(const QKeyEvent& event)
{
    const std::optional<MainControl> focused = m_focus.focused();
    switch (event.key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        if (focused && hasFocus())
            PressControl(*focused, PressTiming::Now);
        return true;
    case Qt::Key_Escape:
        // An open list or help panel closes, as a click beside it does.
        if (m_rules.effectListOpen() || m_rules.responseListOpen() || m_rules.helpPanelOpen()) {
            const std::vector<MainControl> before = shownControls();
            RunCommands(EditPanel([&](DeviceConfig& panel) { return m_rules.OnLeftButtonUp(0, 0, panel); }));
            m_focus.Settle(shownControls());
            AnnouncePress(*this, before);
            if (m_focus.focused())
                ShowFocus(*m_focus.focused());
        }
        return true;
    default: return false;
    }
}

void CVarkelDlg::keyPressEvent(QKeyEvent* event)
{
    ArrowKey arrow {};
    switch (event->key()) {
    case Qt::Key_Left: arrow = ArrowKey::Left; break;
    case Qt::Key_Right: arrow = ArrowKey::Right; break;
    case Qt::Key_Up: arrow = ArrowKey::Up; break;
    case Qt::Key_Down: arrow = ArrowKey::Down; break;
    default: QWidget::keyPressEvent(event); return;
    }
    if (m_focus.Arrow(shownControls(), arrow))
        ShowFocus(*m_focus.focused());
}

bool CVarkelDlg::focusNextPrevChild(bool next)
{
    ShowFocus(m_focus.Step(shownControls(), next));
    return true;
}

void CVarkelDlg::ShowFocus(MainControl control)
{
    m_focus.Focus(control);
    m_focusMarked = true;
    if (control.part == MainPart::Slider) {
        if (CBitSlider* s = slider(static_cast<SliderControl>(control.index)))
            s->setFocus(Qt::TabFocusReason);
        update();
        return;
    }
    if (!hasFocus())
        setFocus(Qt::TabFocusReason);
    update();
    AnnounceFocus(*this, control);
}

void CVarkelDlg::focusInEvent(QFocusEvent* event)
{
    update();
    QWidget::focusInEvent(event);
}

void CVarkelDlg::focusOutEvent(QFocusEvent* event)
{
    update();
    QWidget::focusOutEvent(event);
}

// --- commands ---------------------------------------------------------------------

void CVarkelDlg::RunCommands(const WindowCommands& commands)
{
    using Kind = WindowCommand::Kind;
    for (const WindowCommand& command : commands) {
        if (m_ending)
            return;
        switch (command.kind) {
        case Kind::Repaint: update(); break;
        case Kind::ShowSlider: SetSliderVisible(command.slider, Visibility::Shown); break;
        case Kind::HideSlider: SetSliderVisible(command.slider, Visibility::Hidden); break;
        case Kind::OpenWebAddress: OpenWebAddress(); break;
        case Kind::LaunchUpdater: LaunchUpdater(); break;
        case Kind::Minimise: HideWindow(); break;
        case Kind::Close: CloseCommand(); break;
        case Kind::OpenMacroManager: OpenMacroManager(); break;
        case Kind::OpenProfileManager: OpenProfileManager(); break;
        case Kind::ConfirmFactoryReset:
            if (!RefusedWhileUpdating(tr("出厂设置")))
                FactoryResetCommand();
            break;
        case Kind::Cancel: CancelCommand(); break;
        case Kind::Save:
            if (!RefusedWhileUpdating(tr("保存")))
                SaveCommand();
            break;
        case Kind::OpenKeyAssignment: OpenKeyAssignment(command.keyPosition); break;
        }
    }
}

void CVarkelDlg::HideWindow()
{
    // Hidden, the tool lives in the notification area; without one it would
    // be out of reach, so it is iconified instead.
    if (trayIconShown())
        hide();
    else
        showMinimized();
}

void CVarkelDlg::OpenWebAddress()
{
    if (!m_webAddress.isEmpty())
        m_services.OpenWebAddress(m_webAddress);
}

void CVarkelDlg::LaunchUpdater()
{
    if (m_updaterRunning)
        return;
    // The updater has the keyboard to itself until it ends: the link reads
    // nothing meanwhile and the window sends nothing. The window itself goes
    // on painting and answering ("退出" included) while it runs.
    m_updaterRunning = true;
    m_link->Suspend();
    const QPointer<CVarkelDlg> window(this);
    const bool started = m_services.StartWatched(QString::fromStdString(m_setup.programFolder + kUpdaterName), [window] {
        if (window)
            window->UpdaterEnded();
    });
    if (!started)
        UpdaterEnded();
}

void CVarkelDlg::UpdaterEnded()
{
    if (!m_updaterRunning)
        return;
    m_updaterRunning = false;
    if (!m_ending)
        m_link->Resume();
}

bool CVarkelDlg::RefusedWhileUpdating(const QString& caption)
{
    if (!m_updaterRunning)
        return false;
    m_services.Inform(this, caption,
                      tr("固件升级程序正在运行。您的修改已保留，请在它结束后再试。"));
    return true;
}

void CVarkelDlg::OpenMacroManager()
{
    // The dialog edits a copy; on OK the session takes the table: slots, keys
    // that follow their macro, keymap.bin and MacroDefine.bin. The keyboard
    // gets the macros with the next save.
    CMacroRecordDlg dialog(PictureRoot(), m_session->savedMacros(), m_services, this);
    if (dialog.exec() != QDialog::Accepted || !dialog.result())
        return;
    const MacroCommitResult commit = m_session->CommitMacros(*dialog.result());
    update();
    if (commit.keysReset > 0)
        m_services.Inform(this, tr("宏管理"),
                          tr("%n 个按键的宏指令已被删除，这些按键已恢复为初始功能。", nullptr, commit.keysReset));
}

CConfigureDlg& CVarkelDlg::profileManager()
{
    if (!m_configureDlg) {
        CConfigureDlg::Setup setup;
        setup.pictureRoot = PictureRoot().toStdString();
        setup.profileFolder = m_setup.stateFolder + kProfileFolderName;
        setup.services = &m_services;
        setup.session = m_session.get();
        m_configureDlg = std::make_unique<CConfigureDlg>(std::move(setup), this);
    }
    return *m_configureDlg;
}

void CVarkelDlg::OpenProfileManager()
{
    // Placed by the window's screen rectangle; loading changes only the
    // working data. Once it has closed, the display follows that data.
    m_ownerRect = frameGeometry();
    profileManager().OpenModal(m_ownerRect);
    QTimer::singleShot(kRefreshAfterProfiles, this, [this] { SendWindowMessage(this, WM_CONFIG_LOADED, 0, 1); });
}

void CVarkelDlg::OpenKeyAssignment(int keyPosition)
{
    // The window opens on what keymap.bin holds.
    (void)m_session->ReloadRecords();
    if (!m_keyMap)
        m_keyMap = new CKeyMap(ImageFolder() + ToQString(u"Custom/"), this);
    const auto k = static_cast<std::size_t>(keyPosition);
    const KeyMapRules::Opening opening {static_cast<uint8_t>(keyPosition), m_session->records()[k],
                                        m_session->working().keyEnabled(keyPosition), MacroNames(m_session->savedMacros())};
    if (m_keyMap->Run(opening) == QDialog::Accepted) {
        const KeyCommitResult committed = m_session->AssignKey(m_keyMap->editResult());
        if (committed.status == ApplyStatus::MacroUnavailable)
            m_services.Inform(this, QStringLiteral("Varkel"), tr("只有前 32 个宏可以指定给按键。"));
        else if (!committed)
            m_services.Inform(this, QStringLiteral("Varkel"), tr("此按键不能使用这个选择。"));
    }
    update();
}

KeyboardAccess CVarkelDlg::Keyboard() const { return {m_link->commandChannel(), m_link->reconnecting()}; }

void CVarkelDlg::KeyboardDidNotAnswer(const QString& caption, const QString& text)
{
    m_services.Inform(this, caption, text);
}

void CVarkelDlg::CloseCommand()
{
    // What the keyboard is known to hold; edits that were not saved are dropped.
    (void)m_session->KeepShadowOnClose();
    EndDialog();
}

void CVarkelDlg::ExitCommand() { EndDialog(); }

void CVarkelDlg::AboutCommand() { m_services.ShowAbout(this); }

void CVarkelDlg::FactoryResetCommand()
{
    const QString caption = tr("出厂设置");
    if (m_services.AskOkCancel(this, caption, tr("确认恢复至出厂设置吗？")) != Answer::Ok)
        return;
    SequenceResult result;
    {
        WaitCursor wait;
        result = m_session->FactoryReset(Keyboard());
        if (result.error != SessionError::Reconnecting)
            m_rules.CloseAllSections();
        ShowSliderPositions();
    }
    update();
    if (result.ok() || result.error == SessionError::ReadBackFailed)
        emit keyboardConfigurationChanged();
    switch (result.error) {
    case SessionError::None: break;
    case SessionError::Reconnecting: TellReconnecting(caption); break;
    case SessionError::NoKeyboard:
    case SessionError::KeyboardStopped:
        KeyboardDidNotAnswer(caption, tr("键盘没有应答，出厂设置没有恢复。"));
        break;
    case SessionError::ReadBackFailed:
        m_services.Inform(this, caption,
                          tr("键盘已恢复出厂设置，但读回设置失败。按键指定已清除；在重新插上键盘之前，显示的灯光可能与键盘的不同。"));
        break;
    }
}

void CVarkelDlg::CancelCommand()
{
    HideWindow();
    m_session->Cancel();
    // The sliders write their positions into the image whenever they are
    // drawn; left alone they would bring the discarded values back.
    ShowSliderPositions();
}

void CVarkelDlg::SaveCommand()
{
    const QString caption = tr("保存");
    SequenceResult result;
    {
        WaitCursor wait;
        result = m_session->Save(Keyboard());
    }
    if (!result.sent.empty())
        emit keyboardConfigurationChanged();
    switch (result.error) {
    case SessionError::None:
    case SessionError::ReadBackFailed: break;
    case SessionError::Reconnecting: TellReconnecting(caption); break;
    case SessionError::NoKeyboard:
    case SessionError::KeyboardStopped:
        // The edits stay, and so does the shadow: the next save sends the same sections.
        KeyboardDidNotAnswer(caption,
                             tr("键盘没有应答，设置没有保存到键盘。修改仍然保留，请检查键盘后再次保存。"));
        break;
    }
}

// --- ending -----------------------------------------------------------------------

void CVarkelDlg::closeEvent(QCloseEvent* event)
{
    // Closed by the window system (for instance Alt+F4): the program ends as
    // by the exit item, without writing anything.
    event->ignore();
    ExitCommand();
}

void CVarkelDlg::EndDialog()
{
    if (m_ending)
        return;
    m_ending = true;
    hide();
    // Shutdown order: the notification icon, then the device notifications
    // and the link (the reader is told to stop, the pause, the handles closed).
    m_trayIcon->Hide();
    m_link->Shutdown();
}

void CVarkelDlg::FinishEnd() { emit ended(); }

} // namespace varkel
