/*
 * Hosts the macro manager window. It builds the two transparent lists, the loop-count edit and the
 * context menu. Every mouse release, painted-button press, key-hook stroke, list message and menu
 * choice goes to MacroRecordRules, and the window then resyncs the edit and repaints from the
 * rules' state. The rules call back through the MacroDialogHost methods to install or remove the
 * hook, inform, confirm and repaint single buttons. Painting composes background, labels and
 * button pictures on an off-screen canvas, PaintedTabOrder keeps keyboard focus among painted
 * buttons, and on OK the rules' result is stored before the dialog is accepted.
 */
#include "app/macros/MacroRecordDlg.h"

#include "app/WindowServices.h"
#include "controls/Drawing.h"
#include "controls/PictureNames.h"
#include "controls/TransparentListBox.h"
#include "platform/KeyHook.h"
#include "platform/WindowMessages.h"

#include <QApplication>
#include <QKeyEvent>

#include <QLineEdit>
#include <QLoggingCategory>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QRegularExpressionValidator>
#include <QWindow>

#include <algorithm>

namespace varkel {

// Messages of warning severity and above are enabled for this category by default.
Q_LOGGING_CATEGORY(lcMacro, "varkel.macro", QtWarningMsg)

namespace {

// Face for the list text and for every painted label.
const QString kFace = QStringLiteral("Arial");
// Height of the labels on buttons and options; the section headings use 17 and the title 18.
constexpr int kLabelHeight = 15;
// Without its background picture the window keeps the picture's usual size,
// so that its lists and buttons stay usable.
constexpr QSize kFallbackSize {416, 436};
// Fixed places in the dialog's own unscaled pixel coordinates; the two lists share a size and sit
// side by side.
constexpr QRect kNameListRect {20, 80, 113, 275};
constexpr QRect kEventListRect {150, 80, 113, 275};
constexpr QRect kLoopEditRect {296, 331, 84, 18};
// Period at which the rules copy the list's names into the working records, so a typed name
// reaches the table within 100 ms.
constexpr int kNameTimerMs = 100;

// The button's enum value indexes kButtonRects directly; QRect's two-point constructor makes right
// and bottom inclusive, so left 10 and right 19 give a width of 10.
QRect RectOf(MacroButton button)
{
    const HitRect& r = MacroRecordRules::kButtonRects[static_cast<std::size_t>(button)];
    return QRect(QPoint(r.left, r.top), QPoint(r.right, r.bottom));
}

// A nonzero state means hover for Record and the plain buttons and ticked for the two check boxes,
// which share one picture pair; every other button uses the generic button pictures.
QString PictureOf(MacroButton button, int state)
{
    namespace names = pictures::macro;
    switch (button) {
    case MacroButton::Record: return ToQString(state ? names::kRecordOver : names::kRecordNormal);
    case MacroButton::RecordDelays:
    case MacroButton::Loop: return ToQString(state ? names::kCheckBoxTicked : names::kCheckBox);
    default: return ToQString(state ? names::kButtonOver : names::kButtonNormal);
    }
}

// Copies the UTF-16 code units unchanged into a string of the same length, with no conversion.
std::u16string ToU16(const QString& text) { return std::u16string(reinterpret_cast<const char16_t*>(text.utf16()), static_cast<std::size_t>(text.size())); }

} // namespace

// m_rules takes this dialog as its host before the body runs, and OnInitDialog then builds child
// widgets over the rules' list models, so the rules must exist first.
CMacroRecordDlg::CMacroRecordDlg(const QString& pictureRoot, const MacroTable& saved, WindowServices& services,
                                 QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint)
    , m_imageFolder(pictureRoot + ToQString(pictures::macro::kFolder))
    , m_services(services)
    , m_rules(*this)
{
    setWindowTitle(tr("宏管理"));
    // The paint event covers the whole window with the composed canvas, so Qt need not clear it
    // first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    // Moves arrive without a held button, which the rules need for the hover highlight.
    setMouseTracking(true);
    OnInitDialog(saved);
}

CMacroRecordDlg::~CMacroRecordDlg()
{
    // The lists view the rules' models: they go first, and the context-menu
    // filter stops looking at the event list before it does.
    m_listEvents->viewport()->removeEventFilter(this);
    for (CTransparentListBox** list : {&m_listMacros, &m_listEvents}) {
        CTransparentListBox* going = *list;
        *list = nullptr;
        delete going;
    }
    // Only a hook the rules still count as installed is removed; done() normally stops it already.
    if (m_rules.hookInstalled())
        removehook();
}

void CMacroRecordDlg::OnInitDialog(const MacroTable& saved)
{
    // Both lists are built over the rules' own models, so rows the rules add or remove need no
    // copying here.
    m_listMacros = new CTransparentListBox(m_rules.names(), this);
    m_listEvents = new CTransparentListBox(m_rules.events(), this);
    m_listMacros->setGeometry(kNameListRect);
    m_listEvents->setGeometry(kEventListRect);
    const QColor white(Qt::white);
    const QColor cyan(0, 255, 255);
    m_listEvents->SetListFont(kFace, 16, white, cyan, true, Qt::black, 2);
    m_listMacros->SetListFont(kFace, 16, white, cyan, true, Qt::black, 2);
    m_listEvents->setEditMode(ListMode::MacroEvents);
    m_listMacros->setEditMode(ListMode::PlainText);
    // After the rules react to the new name row, the loop edit takes the rules' loop text and loop
    // flag.
    connect(m_listMacros, &CTransparentListBox::selectionChanged, this, [this] {
        m_rules.OnNameSelectionChanged();
        SyncControls();
    });
    // Mouse presses reach the viewport rather than the list, so the filter sits there and the
    // pointer is kept for comparison in eventFilter.
    m_eventViewport = m_listEvents->viewport();
    m_eventViewport->installEventFilter(this);

    m_editLoop = new QLineEdit(this);
    m_editLoop->setGeometry(kLoopEditRect);
    // With the digits-only validator below, the field holds 0 to 999 before the rules read it.
    m_editLoop->setMaxLength(3);
    // Named by the labels painted above them.
    m_listMacros->setAccessibleName(tr("选择宏"));
    m_listEvents->setAccessibleName(tr("按键系列"));
    m_editLoop->setAccessibleName(tr("循环次数"));
    setAccessibleDescription(tr("录制时每个按键都录入宏，Tab、Enter、Esc 也一样；按 Scroll Lock 或点击“停止录制”结束录制。"));
    // Reading order: the two lists, the recording options from the top,
    // then the buttons below the lists and at the bottom.
    using Stop = PaintedTabOrder::Stop;
    // Painted stops carry the button's enum value and no widget; widget stops carry -1.
    const auto painted = [](MacroButton b) { return Stop {static_cast<int>(b), nullptr}; };
    m_tabOrder.setStops({Stop {-1, m_listMacros}, Stop {-1, m_listEvents}, painted(MacroButton::Record),
                         painted(MacroButton::RecordDelays), painted(MacroButton::Loop), Stop {-1, m_editLoop},
                         painted(MacroButton::New), painted(MacroButton::Delete), painted(MacroButton::Ok),
                         painted(MacroButton::Cancel)});
    // The empty text passes the validator; the rules answer it by putting "1" back.
    m_editLoop->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), m_editLoop));
    connect(m_editLoop, &QLineEdit::textChanged, this, &CMacroRecordDlg::OnLoopTextChanged);

    const QImage background = LoadImageFile(PicturePath(m_imageFolder, ToQString(pictures::macro::kBackground)));
    setFixedSize(background.isNull() ? kFallbackSize : background.size());

    BuildContextMenu();
    // Stamps of the key hook are milliseconds.
    m_rules.OnInitDialog(saved, 1000);
    // Brings the loop edit in line with the macro the rules selected first.
    SyncControls();

    // Another program took the keyboard: nothing of this window may keep it.
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        // Any state other than active, hidden or suspended included, ends recording and insertion
        // and gives up the hook.
        if (state != Qt::ApplicationActive)
            KeyboardLost();
    });

    m_timer.setInterval(kNameTimerMs);
    connect(&m_timer, &QTimer::timeout, this, [this] { m_rules.OnTimer(); });
    m_timer.start();
}

void CMacroRecordDlg::BuildContextMenu()
{
    // Each action stores its macrocmd number as data, which RunCommand gets after exec returns the
    // chosen action. The mouse submenus offer press, release and click for three buttons, the same
    // numbers the rules look up in kMouseInsertions.
    m_menu = new QMenu(this);
    auto add = [](QMenu* menu, const QString& text, int command) { menu->addAction(text)->setData(command); };
    add(m_menu, tr("在之前开始录入"), macrocmd::kEnterBefore);
    add(m_menu, tr("在之后开始录入"), macrocmd::kEnterAfter);
    QMenu* mouse = m_menu->addMenu(tr("插入鼠标按键"));
    struct Button {
        QString name;
        int press, release, click;
    };
    const Button buttons[] = {
        {tr("左键"), macrocmd::kLeftPress, macrocmd::kLeftRelease, macrocmd::kLeftClick},
        {tr("右键"), macrocmd::kRightPress, macrocmd::kRightRelease, macrocmd::kRightClick},
        {tr("中键"), macrocmd::kMiddlePress, macrocmd::kMiddleRelease, macrocmd::kMiddleClick},
    };
    for (const Button& b : buttons) {
        QMenu* sub = mouse->addMenu(b.name);
        add(sub, tr("压下"), b.press);
        add(sub, tr("释放"), b.release);
        add(sub, tr("单击"), b.click);
    }
    add(m_menu, tr("插入延迟"), macrocmd::kInsertDelay);
    add(m_menu, tr("删除"), macrocmd::kDeleteRow);
}

// The rules stop any recording before acting, and a command can change events, rows and the
// recording label, so the edit and the whole window are refreshed.
void CMacroRecordDlg::RunCommand(int command)
{
    m_rules.OnCommand(command);
    SyncControls();
    update();
}

// Each notice text ends in a newline; a value outside the enum gives an empty string.
QString CMacroRecordDlg::NoticeText(MacroNotice notice)
{
    switch (notice) {
    case MacroNotice::ChooseMacroToRecord: return tr("请选择一个宏指令文件录制\n");
    case MacroNotice::EditCurrentDelay: return tr("请编辑当前延时\n");
    case MacroNotice::ChooseMacroToDelete: return tr("请选择一个宏指令文件删除\n");
    case MacroNotice::EmptyName: return tr("宏指令的名称不能为空。\n");
    case MacroNotice::DuplicateName: return tr("已有同名的宏指令，请换一个名称。\n");
    }
    return {};
}

// --- the host ------------------------------------------------------------------

bool CMacroRecordDlg::InstallHook()
{
    // With no previous stamp, the first stroke of this hook starts the unwrapped count at its own
    // stamp.
    m_lastStamp.reset();
    return installhook(this, static_cast<int>(HookMode::MacroRecorder));
}

void CMacroRecordDlg::RemoveHook() { removehook(); }

void CMacroRecordDlg::Inform(MacroNotice notice) { m_services.Inform(this, tr("宏管理"), NoticeText(notice)); }

bool CMacroRecordDlg::ConfirmDelete() { return m_services.AskOkCancel(this, tr("宏管理"), tr("确认删除吗？")) == Answer::Ok; }

std::u16string CMacroRecordDlg::NewMacroNamePrefix() const { return tr("宏指令_").toStdU16String(); }

void CMacroRecordDlg::RepaintButton(MacroButton button)
{
    update(RectOf(button));
    // The labels that share the buttons' places.
    update(RectOf(MacroButton::Record));
}

// m_syncing is raised around setText so that OnLoopTextChanged ignores text the rules produced;
// the edit is enabled only while looping is on.
void CMacroRecordDlg::SyncControls()
{
    m_syncing = true;
    const QString loop = ToQString(m_rules.loopText());
    if (m_editLoop->text() != loop)
        m_editLoop->setText(loop);
    m_editLoop->setEnabled(m_rules.loop());
    m_syncing = false;
}

// Typed text goes to the rules, which return what should show. Example: clearing the field sends
// "", the rules return "1", setText fires this again with "1", which now matches.
void CMacroRecordDlg::OnLoopTextChanged(const QString& text)
{
    if (m_syncing)
        return;
    const QString shown = ToQString(m_rules.OnLoopEditChanged(ToU16(text)));
    if (shown != text)
        m_editLoop->setText(shown); // raises the notification again, which finds it settled
}

// Adds the 32-bit difference to a 64-bit count so a wrap still moves forward: last stamp
// 0xFFFFFFF0 and new stamp 0x00000010 differ by 0x20, so m_stamp grows by 32.
uint64_t CMacroRecordDlg::Unwrap(uint32_t stamp)
{
    if (m_lastStamp)
        m_stamp += static_cast<uint32_t>(stamp - *m_lastStamp);
    else
        m_stamp = stamp;
    m_lastStamp = stamp;
    return m_stamp;
}

// --- messages and input ----------------------------------------------------------

bool CMacroRecordDlg::event(QEvent* event)
{
    // Hook strokes and list notifications arrive as wrapped window messages; each handled one
    // returns true so QDialog never sees it.
    if (WindowMessage* message = WindowMessage::From(event)) {
        switch (message->message()) {
        case WM_HOOK_KEY: {
            // The low byte of wParam is the virtual key; lParam carries both the released flag and
            // the stamp.
            const auto virtualKey = static_cast<uint8_t>(message->wParam() & 0xFF);
            const KeyAction action = (message->lParam() & kHookKeyReleased) ? KeyAction::Release : KeyAction::Press;
            m_rules.OnHookKey(virtualKey, action, Unwrap(HookKeyStamp(message->lParam())));
            // Only the Record area is repainted, because the leave key can stop the recording and
            // change its label.
            update(RectOf(MacroButton::Record));
            return true;
        }
        case WM_LIST_EDIT_BEGIN:
            // An edit in either list stops recording and insertion, so typing reaches the edit and
            // not the macro.
            m_rules.OnListEditBegin();
            update(RectOf(MacroButton::Record));
            return true;
        case WM_LIST_ITEM_EDITED:
            // wParam is the edited row and lParam the new delay in milliseconds.
            m_rules.OnDelayEdited(static_cast<int>(message->wParam()), static_cast<uint32_t>(message->lParam()));
            if (m_rules.renderPending()) // once the list has finished its edit
                QTimer::singleShot(0, this, [this] { m_rules.RenderEvents(); });
            return true;
        case WM_LIST_ITEM_CHANGED:
            // wParam is the row the renamed item now sits at; lParam points to the old UTF-16
            // text, read up to its terminating zero.
            m_rules.OnListItemChanged(static_cast<int>(message->wParam()),
                                      std::u16string(reinterpret_cast<const char16_t*>(message->lParam())));
            SyncControls();
            return true;
        default: break;
        }
    }
    return QDialog::event(event);
}

bool CMacroRecordDlg::eventFilter(QObject* watched, QEvent* event)
{
    // A right press over the event list opens the context menu at the
    // pointer; the list's selection stays as it is.
    if (watched == m_eventViewport && event->type() == QEvent::MouseButtonPress) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::RightButton) {
            // exec runs the menu modally and returns null when it is dismissed, so nothing runs
            // then.
            if (QAction* chosen = m_menu->exec(mouse->globalPosition().toPoint()))
                RunCommand(chosen->data().toInt());
        }
    }
    return QDialog::eventFilter(watched, event);
}

void CMacroRecordDlg::paintEvent(QPaintEvent*)
{
    // Drawing goes to an off-screen canvas over the background picture, scaled for the screen's
    // pixel ratio, and reaches the window in one copy at the end.
    Canvas canvas(m_imageFolder, ToQString(pictures::macro::kBackground), NameCase::Exact,
                  PictureScaleFor(devicePixelRatioF()));
    QPainter& s = canvas.Surface();
    const QColor white(Qt::white);
    auto label = [&](const QString& text, int x, int y, int height) { DrawLabel(s, text, x, y, white, height, kFace); };
    auto buttonLabel = [&](const QString& text, int x, int y, MacroButton b) {
        const QRect r = RectOf(b);
        // x is only a preferred start; LabelXOnButton places the text against the button's left
        // and right edges.
        label(text, LabelXOnButton(text, x, kLabelHeight, kFace, r.left(), r.right()), y, kLabelHeight);
    };
    auto button = [&](MacroButton b) {
        const QRect r = RectOf(b);
        DrawImageFile(s, m_imageFolder, PictureOf(b, m_rules.buttonState(b)), r.left(), r.top());
    };
    // Each picture covers what came before, so the focus mark is drawn last, after every button.
    label(tr("宏管理器"), 16, 9, 18);
    label(tr("选择宏"), 31, 60, 17);
    label(tr("按键系列"), 171, 60, 17);
    label(tr("录制选项"), 311, 60, 17);
    button(MacroButton::Record);
    // The label is read from the rules at each paint, so repainting the Record rectangle is enough
    // to switch between start and stop.
    label(m_rules.recording() ? tr("停止录制") : tr("开始录制"), 315, 103, kLabelHeight);
    label(tr("记录按键动作"), 290, 168, kLabelHeight);
    label(tr("间的延迟"), 290, 184, kLabelHeight);
    button(MacroButton::Loop);
    label(tr("循环次数"), 295, 300, kLabelHeight);
    button(MacroButton::New);
    buttonLabel(tr("新建"), 40, 372, MacroButton::New);
    button(MacroButton::Delete);
    buttonLabel(tr("删除"), 100, 372, MacroButton::Delete);
    button(MacroButton::Ok);
    buttonLabel(tr("确定"), 300, 404, MacroButton::Ok);
    button(MacroButton::Cancel);
    buttonLabel(tr("取消"), 360, 404, MacroButton::Cancel);
    button(MacroButton::RecordDelays);
    if (const std::optional<QRect> focused = m_tabOrder.focusedRect())
        PaintFocusMark(s, *focused);
    QPainter window(this);
    canvas.CopyTo(window);
}

void CMacroRecordDlg::mousePressEvent(QMouseEvent* event)
{
    // Only the left button arms a window drag; the global position stays valid while the window
    // moves.
    if (event->button() == Qt::LeftButton)
        m_drag.Press(event->globalPosition().toPoint());
    QDialog::mousePressEvent(event);
}

void CMacroRecordDlg::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint p = event->position().toPoint();
    const bool leftDown = event->buttons().testFlag(Qt::LeftButton);
    // While a drag runs, every move goes to it and the rules see none, so no hover changes
    // mid-drag.
    if (m_drag.Follow(event->globalPosition().toPoint(), leftDown))
        return;
    // The rules return true only when the pointer was over no button on the previous move as well,
    // so holding the left button over bare background starts moving the window.
    const bool dragBackground = m_rules.OnMouseMove(p.x(), p.y());
    if (dragBackground && leftDown)
        m_drag.Start(event->globalPosition().toPoint());
}

void CMacroRecordDlg::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QDialog::mouseReleaseEvent(event);
        return;
    }
    // A release that ends a move is no click; after the window system's
    // move it lands wherever the pointer was let go.
    if (m_drag.Release())
        return;
    const QPoint p = event->position().toPoint();
    // The clicked button takes the keyboard focus, so that Tab goes on from it.
    m_tabOrder.Click(p);
    // Created before the rules handle the click and announced after it.
    PaintedChanges changes(*this);
    // A release over no button still reaches Click, which ends nothing for it.
    Finish(m_rules.OnLeftButtonUp(p.x(), p.y()));
    changes.Announce();
}

// Every outcome refreshes the edit and the window first. On Ok the result is taken before
// accept(), which runs done() and stops the hook and timer; None leaves the dialog open.
void CMacroRecordDlg::Finish(MacroDialogEnd end)
{
    SyncControls();
    update();
    if (end == MacroDialogEnd::Ok) {
        m_result = m_rules.Result();
        accept();
    } else if (end == MacroDialogEnd::Cancel) {
        reject();
    }
}

// Painted controls are indexed by MacroButton value, one per kButtonRects entry.
int CMacroRecordDlg::paintedCount() const { return static_cast<int>(MacroRecordRules::kButtonRects.size()); }

QString CMacroRecordDlg::paintedName(int index) const
{
    switch (static_cast<MacroButton>(index)) {
    case MacroButton::Record: return m_rules.recording() ? tr("停止录制") : tr("开始录制");
    case MacroButton::RecordDelays: return tr("记录按键动作间的延迟"); // the two painted lines as one
    case MacroButton::Loop: return tr("循环次数");
    case MacroButton::New: return tr("新建");
    case MacroButton::Delete: return tr("删除");
    case MacroButton::Ok: return tr("确定");
    case MacroButton::Cancel: return tr("取消");
    case MacroButton::None: break;
    }
    return {};
}

QRect CMacroRecordDlg::paintedRect(int index) const { return RectOf(static_cast<MacroButton>(index)); }

QAccessible::Role CMacroRecordDlg::paintedRole(int index) const
{
    // Only the two check boxes get a value from paintedChecked; the test is on whether the
    // optional holds one, so an unticked box is still a check box.
    return paintedChecked(index) ? QAccessible::CheckBox : QAccessible::Button;
}

std::optional<bool> CMacroRecordDlg::paintedChecked(int index) const
{
    const auto button = static_cast<MacroButton>(index);
    if (button == MacroButton::RecordDelays || button == MacroButton::Loop)
        return m_rules.buttonState(button) != 0;
    return std::nullopt;
}

void CMacroRecordDlg::pressPainted(int index)
{
    PaintedChanges changes(*this);
    Finish(m_rules.Click(static_cast<MacroButton>(index)));
    changes.Announce();
}

void CMacroRecordDlg::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
    // Enter and Space press the painted button that has the focus; while
    // recording every key is the macro's.
    if ((enter || key == Qt::Key_Space) && !m_rules.recording()) {
        if (const std::optional<int> focused = m_tabOrder.focusedPainted()) {
            event->accept();
            pressPainted(*focused);
            return;
        }
    }
    // Enter and Esc close nothing here: they belong to the focused control.
    if (enter || key == Qt::Key_Escape) {
        event->accept();
        return;
    }
    // The menu key opens the event list's context menu at its chosen row.
    if ((key == Qt::Key_Menu || (key == Qt::Key_F10 && event->modifiers() == Qt::ShiftModifier))
        && m_listEvents->hasFocus() && !m_rules.recording()) {
        // A negative selection is raised to 0, so with no row chosen the menu opens under the
        // first row.
        const int row = std::max(m_listEvents->GetCurSel(), 0);
        const QPoint at = m_listEvents->viewport()->mapToGlobal(m_listEvents->ItemRect(row).bottomLeft());
        if (QAction* chosen = m_menu->exec(at))
            RunCommand(chosen->data().toInt());
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

bool CMacroRecordDlg::focusNextPrevChild(bool next)
{
    // While recording, Tab is recorded like any other key.
    if (!m_rules.recording())
        m_tabOrder.Step(next);
    // Returns true even while recording, so Qt never moves the focus itself.
    return true;
}

void CMacroRecordDlg::KeyboardLost()
{
    // Clears recording and insertion in the rules; only the Record area's label can change.
    m_rules.OnKeyboardLost();
    update(RectOf(MacroButton::Record));
}

void CMacroRecordDlg::hideEvent(QHideEvent* event)
{
    // Hidden by any route, the window gives the keyboard back.
    KeyboardLost();
    QDialog::hideEvent(event);
}

void CMacroRecordDlg::done(int result)
{
    // accept() and reject() both pass here; the rules drop insertion and the hook, and the name
    // timer stops before QDialog closes.
    m_rules.OnDestroy();
    m_timer.stop();
    QDialog::done(result);
}

} // namespace varkel
