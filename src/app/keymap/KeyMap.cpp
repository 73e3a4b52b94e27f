/*
 * Runs the key assignment dialog. KeyMapRules holds the state and decides each click and key; this
 * window turns Qt's mouse, focus and hook-key events into calls on it, then Sync and update bring
 * the real edits, list and tree, and the painted face, in line with it. Painted parts such as
 * tabs, row spots and buttons have no widgets of their own: PaintedControls, PaintedTabOrder and
 * pressPainted reach them by index, and pressPainted replays a click at the part's centre. Prepare
 * installs the keyboard hook; done, the destructor, the chooser and each message remove it, and
 * FollowCapture tells it whether to let keys through. m_syncing marks the window's own changes to
 * the controls, so that their signals and focus events do not feed back into the rules.
 */
#include "app/keymap/KeyMap.h"

#include "app/DisplayListPainter.h"
#include "controls/ControlsAccessible.h"
#include "controls/Drawing.h"
#include "controls/FocusMark.h"
#include "controls/VividTree.h"
#include "keyassign/FunctionCatalogue.h"
#include "keyassign/PcAction.h"
#include "platform/KeyHook.h"
#include "platform/WindowMessages.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QWindow>

namespace varkel {

namespace {

// Translation context for the painted names, the labels and the chooser titles, matching the
// constructor's strings.
constexpr const char* kContext = "CKeyMap";
// The catalogue name an item of the function tree stands for, whatever it shows.
constexpr int kCatalogueNameRole = Qt::UserRole + 1;
// Without its background picture the window keeps the picture's usual size
// and a plain dark face, so that its buttons and controls stay usable.
constexpr QSize kFallbackSize {325, 275};
// Background that Render fills in when the display list yields no picture.
constexpr QRgb kFallbackFace = qRgb(35, 35, 35);
// Grey face that StyleControl gives the real edits and the list.
constexpr QRgb kControlFace = qRgb(109, 109, 109);

void StyleControl(QWidget* control)
{
    QPalette palette = control->palette();
    for (auto role : {QPalette::Base, QPalette::Window})
        palette.setColor(role, QColor(kControlFace));
    for (auto role : {QPalette::Text, QPalette::WindowText})
        palette.setColor(role, Qt::white);
    control->setPalette(palette);
    // Without auto-fill, the painted dialog face would show through behind the control instead of
    // the grey.
    control->setAutoFillBackground(true);
}

QLineEdit* MakeEdit(QWidget* parent, QRect rect)
{
    auto* edit = new QLineEdit(parent);
    edit->setGeometry(rect);
    edit->setAlignment(Qt::AlignCenter);
    edit->setFrame(false);
    StyleControl(edit);
    return edit;
}

void SetTextKeepingCaretAtEnd(QLineEdit* edit, const QString& text)
{
    // Only a changed text is set, so a Sync that changes nothing leaves the edit alone. The caret
    // then goes after the last character, for example to position 3 for a three-letter text.
    if (edit->text() != text)
        edit->setText(text);
    edit->setCursorPosition(static_cast<int>(text.size()));
}

} // namespace

CKeyMap::CKeyMap(QString imageFolder, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint), m_imageFolder(std::move(imageFolder)),
      m_chooser(&CKeyMap::ChooseActionPath), m_messenger(&CKeyMap::ShowMessage)
{
    setModal(true);
    // Tracking delivers moves with no button down, so the rules can follow the pointer and ask for
    // a repaint.
    setMouseTracking(true);
    // A click on the painted face beside the controls leaves the focus where
    // it is; a painted control that is clicked takes it, unless the rules
    // hand it to the page's edit, list or tree.
    setFocusPolicy(Qt::NoFocus);
    setWindowTitle(QCoreApplication::translate("CKeyMap", "Varkel 按键设置"));

    m_tree = new VividTree(this);
    m_tree->setGeometry(10, 60, 295, 160);
    // The edits, the list and the tree share one area; Sync shows only the current page's
    // controls.
    m_singleKey = MakeEdit(this, QRect(20, 89, 280, 15));
    m_combination = MakeEdit(this, QRect(20, 139, 280, 15));
    m_macroList = new QListWidget(this);
    m_macroList->setGeometry(20, 79, 280, 150);
    m_macroList->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    StyleControl(m_macroList);
    // Named as the labels painted beside them and the page tabs name them.
    m_singleKey->setAccessibleName(QCoreApplication::translate("CKeyMap", "单键"));
    m_combination->setAccessibleName(QCoreApplication::translate("CKeyMap", "组合键"));
    m_macroList->setAccessibleName(QCoreApplication::translate("CKeyMap", "宏"));
    m_tree->setAccessibleName(QCoreApplication::translate("CKeyMap", "基本功能"));

    // The filter lets eventFilter see the edits' focus changes, which start a capture and retune
    // the hook.
    m_singleKey->installEventFilter(this);
    m_combination->installEventFilter(this);
    for (QLineEdit* edit : {m_singleKey, m_combination}) {
        edit->setAccessibleDescription(LeaveCaptureHint());
        edit->setToolTip(LeaveCaptureHint());
    }
    setAccessibleDescription(LeaveCaptureHint());
    // A Stop with index -1 names a real widget; the others are painted indices, all in one ring.
    m_tabOrder = std::make_unique<PaintedTabOrder>(*this, *this);
    using Stop = PaintedTabOrder::Stop;
    // The tabs, the page's controls (the PC-action rows' radio and browse
    // button in reading order), then the buttons below.
    std::vector<Stop> stops {Stop {0}, Stop {1}, Stop {2}, Stop {3}, Stop {-1, m_singleKey}, Stop {-1, m_combination},
                             Stop {-1, m_macroList}, Stop {-1, m_tree}};
    // The PC-action rows' parts are placed before the buttons below, even though the buttons come
    // first in KeyMapPaintedAt.
    for (int i = kKeyMapPaintedButtons; i < kKeyMapPaintedCount; ++i)
        stops.push_back(Stop {i});
    for (int i = 4; i < kKeyMapPaintedButtons; ++i)
        stops.push_back(Stop {i});
    m_tabOrder->setStops(std::move(stops));
    // The user's selections, not the current item: a list or tree that takes
    // the focus without one makes its first line current, and that is no choice.
    connect(m_tree, &QTreeWidget::itemSelectionChanged, this, [this] { OnTreeSelection(); });
    // An empty selection reaches the rules as row -1.
    connect(m_macroList, &QListWidget::itemSelectionChanged, this, [this] {
        if (m_syncing)
            return;
        const auto selected = m_macroList->selectedItems();
        m_rules.SelectMacro(selected.isEmpty() ? -1 : m_macroList->row(selected.constFirst()));
    });
    // This size holds until Prepare fixes it from the background picture.
    resize(kFallbackSize);
}

// A window destroyed without passing through done still gives the keyboard back.
CKeyMap::~CKeyMap() { RemoveHook(); }

void CKeyMap::Prepare(const KeyMapRules::Opening& opening)
{
    // The background picture's size becomes the fixed size; a missing picture leaves the fallback
    // size.
    const QImage background = LoadImageFile(PicturePath(m_imageFolder, ToQString(u"自定义底.png"), NameCase::Ignore));
    setFixedSize(background.isNull() ? kFallbackSize : background.size());

    // The rules are opened before the tree and list are filled, because the fills read the stored
    // selections from them.
    m_rules.Open(opening);
    // One object serves every opening, so any drag left over from the previous opening is dropped.
    m_drag.Forget();
    FillTree();
    FillMacroList();
    Sync();
    // The focus is placed before the hook goes in, because InstallHook at once sets the
    // let-through from the focused widget.
    GiveFocus(m_rules.focus());
    InstallHook();
    update();
}

int CKeyMap::Run(const KeyMapRules::Opening& opening)
{
    Prepare(opening);
    // exec returns the code passed to done: Accepted for OK, Rejected for Cancel or a close.
    return exec();
}

void CKeyMap::FillTree()
{
    // Clearing and adding items fire itemSelectionChanged; m_syncing keeps OnTreeSelection from
    // passing those signals to the rules.
    m_syncing = true;
    m_tree->clear();
    QTreeWidgetItem* group = nullptr;
    QTreeWidgetItem* chosen = nullptr;
    for (const CatalogueLine& line : FunctionCatalogue()) {
        // Shown in the window's language; the item keeps the catalogue's own name.
        const QString text = QCoreApplication::translate("FunctionCatalogue", line.text.data());
        // A child line that comes before any group has no parent to join, so it becomes a
        // top-level item.
        QTreeWidgetItem* item = line.level == CatalogueLevel::Child && group ? new QTreeWidgetItem(group, {text})
                                                                             : new QTreeWidgetItem(m_tree, {text});
        item->setData(0, kCatalogueNameRole, ToQString(line.name));
        if (line.level == CatalogueLevel::Group)
            group = item;
        // An empty selected function matches nothing, not even a catalogue line with an empty
        // name.
        if (!m_rules.selectedFunction().empty() && line.name == m_rules.selectedFunction())
            chosen = item;
    }
    if (chosen) {
        // The chosen item's group, or the item itself when it is top-level, is expanded so the
        // stored choice is in view.
        m_tree->setCurrentItem(chosen);
        (chosen->parent() ? chosen->parent() : chosen)->setExpanded(true);
    }
    m_syncing = false;
}

void CKeyMap::FillMacroList()
{
    m_syncing = true;
    m_macroList->clear();
    for (const auto& name : m_rules.macros())
        m_macroList->addItem(ToQString(name));
    // A selectedMacro of -1 leaves no row current.
    m_macroList->setCurrentRow(m_rules.selectedMacro());
    m_syncing = false;
}

void CKeyMap::OnTreeSelection()
{
    if (m_syncing)
        return;
    const auto selected = m_tree->selectedItems();
    // The rules receive the item's stored catalogue name, not its translated text; no selection
    // sends an empty name.
    m_rules.SelectFunction(selected.isEmpty() ? std::u16string()
                                              : selected.constFirst()->data(0, kCatalogueNameRole).toString().toStdU16String());
}

void CKeyMap::Sync()
{
    m_syncing = true;
    const KeyMapPage page = m_rules.page();
    m_singleKey->setVisible(page == KeyMapPage::Keys);
    m_combination->setVisible(page == KeyMapPage::Keys);
    m_macroList->setVisible(page == KeyMapPage::Macro);
    m_tree->setVisible(page == KeyMapPage::Functions);
    // A notice about a refused key replaces the text of whichever edit has the rules' focus; the
    // other edit keeps its stored text.
    const bool single = m_rules.focus() == KeyMapControl::SingleKeyEdit;
    QString notice;
    if (m_rules.captureNotice() == CaptureNotice::ConsumerKeyRefused)
        notice = QCoreApplication::translate("CKeyMap", "媒体键不能组合，请在 基本功能 › 多媒体 中选择");
    else if (m_rules.captureNotice() == CaptureNotice::KeyWithoutCode)
        notice = QCoreApplication::translate("CKeyMap", "键盘不能发送此键，请换一个键（媒体键在 基本功能 › 多媒体 中）");
    SetTextKeepingCaretAtEnd(m_singleKey, single && !notice.isEmpty() ? notice : ToQString(m_rules.singleKeyText()));
    SetTextKeepingCaretAtEnd(m_combination, !single && !notice.isEmpty() ? notice : ToQString(m_rules.combinationText()));
    m_syncing = false;
    // Hiding the edits can move the focus, so the let-through is set again from the page and the
    // focus.
    FollowCapture();
}

void CKeyMap::GiveFocus(KeyMapControl control)
{
    // KeyMapControl::None aims the focus at the dialog itself.
    QWidget* target = this;
    switch (control) {
    case KeyMapControl::SingleKeyEdit: target = m_singleKey; break;
    case KeyMapControl::CombinationEdit: target = m_combination; break;
    case KeyMapControl::MacroList: target = m_macroList; break;
    case KeyMapControl::FunctionTree: target = m_tree; break;
    case KeyMapControl::None: break;
    }
    // An edit that has the focus already gets no focus event: its rule runs here.
    if (target->hasFocus() && target == m_singleKey)
        m_rules.OnSingleKeyEditFocus();
    else if (target->hasFocus() && target == m_combination)
        m_rules.OnCombinationEditFocus();
    target->setFocus(Qt::OtherFocusReason);
}

void CKeyMap::InstallHook()
{
    // When installhook fails, the key messages are ignored and nothing captures; the edits then
    // take keys as plain edits.
    m_hookInstalled = installhook(this, static_cast<int>(HookMode::KeyAssignment));
    FollowCapture();
}

bool CKeyMap::capturing() const
{
    const QWidget* focus = focusWidget();
    // All of these must hold: the hook is in, the Keys page is shown, an edit has the focus, and
    // the hook is not letting keys through, which is the state FollowCapture sets.
    return m_hookInstalled && m_rules.page() == KeyMapPage::Keys && focus
           && (focus == m_singleKey || focus == m_combination) && !keysLetThrough();
}

std::optional<KeyMapButton> CKeyMap::focusedButton() const
{
    // A focused part whose button is None gives no value.
    const std::optional<int> focused = m_tabOrder->focusedPainted();
    if (focused && KeyMapPaintedAt(*focused).button != KeyMapButton::None)
        return KeyMapPaintedAt(*focused).button;
    return std::nullopt;
}

void CKeyMap::FollowCapture()
{
    // Without a hook there is nothing to tell.
    if (!m_hookInstalled)
        return;
    const QWidget* focus = focusWidget();
    // Keys pass to the desktop on every page but Keys, and on that page whenever neither edit has
    // the focus.
    letkeysthrough(m_rules.page() != KeyMapPage::Keys || !(focus == m_singleKey || focus == m_combination));
}

QString CKeyMap::LeaveCaptureHint()
{
    return QCoreApplication::translate("CKeyMap",
                                       "按键框会记录 Tab、Enter、Esc 等所有按键；按 Scroll Lock 或用鼠标点击其他控件可离开按键框。");
}

void CKeyMap::RemoveHook()
{
    if (m_hookInstalled)
        removehook();
    m_hookInstalled = false;
}

void CKeyMap::done(int result)
{
    // Every way out (OK, Cancel, the close button, the window manager's
    // close) gives the keyboard back.
    RemoveHook();
    QDialog::done(result);
}

bool CKeyMap::event(QEvent* event)
{
    // Hook keys arrive as window messages, and only the low byte of wParam is read as the key.
    if (auto* message = WindowMessage::From(event); message && message->message() == WM_HOOK_KEY) {
        // The leave key leaves only while capturing; otherwise it goes to the rules like any other
        // key.
        if (m_hookInstalled && (message->wParam() & 0xFF) == KeyMapRules::kLeaveCaptureKey && capturing()) {
            // On to the next control that does not capture.
            for (int step = 0; step < 16 && (focusWidget() == m_singleKey || focusWidget() == m_combination); ++step)
                m_tabOrder->Step(true);
            FollowCapture();
            return true;
        }
        if (m_hookInstalled) {
            m_rules.OnHookKey(static_cast<uint8_t>(message->wParam() & 0xFF));
            Sync();
        }
        // Hook messages are always consumed here, even without a hook, so QDialog never sees them.
        return true;
    }
    return QDialog::event(event);
}

bool CKeyMap::eventFilter(QObject* watched, QEvent* event)
{
    // Either edit's focus change retunes the hook, on any page.
    if ((event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)
        && (watched == m_singleKey || watched == m_combination))
        FollowCapture();
    // The edit with the focus takes the next key, as a single key or as a combination.
    if (event->type() == QEvent::FocusIn && !m_syncing && m_rules.page() == KeyMapPage::Keys) {
        if (watched == m_singleKey)
            m_rules.OnSingleKeyEditFocus();
        else if (watched == m_combination)
            m_rules.OnCombinationEditFocus();
        // Sync shows whatever text the rules changed when the edit took the focus.
        Sync();
    }
    return QDialog::eventFilter(watched, event);
}

void CKeyMap::keyPressEvent(QKeyEvent* event)
{
    // Enter and Space press the painted button that has the focus.
    const int key = event->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) {
        // When a real control has the focus, the key goes on to the normal handling.
        if (const std::optional<int> focused = m_tabOrder->focusedPainted()) {
            pressPainted(*focused);
            return;
        }
    }
    // Enter and Esc are ordinary keys here; they never end the window.
    QWidget::keyPressEvent(event);
}

// Returning true keeps Tab and Backtab out of Qt's own focus chain, so PaintedTabOrder decides
// every step.
bool CKeyMap::focusNextPrevChild(bool next)
{
    m_tabOrder->Step(next);
    FollowCapture();
    return true;
}

QImage CKeyMap::Render() const
{
    // The rules return untranslated text; the labels are translated here, just before drawing.
    DisplayList list = m_rules.Paint();
    for (PaintOp& op : list.ops)
        if (auto* label = std::get_if<DrawLabelOp>(&op)) {
            // The current key's label is its caption followed by the key's name.
            std::string_view name;
            std::string caption = label->text;
            // For a label made of the caption and then a key name, only the caption is translated
            // and the name is appended unchanged.
            if (caption.starts_with(kCurrentKeyCaption)) {
                name = std::string_view(label->text).substr(std::string_view(kCurrentKeyCaption).size());
                caption = kCurrentKeyCaption;
            }
            label->text = QCoreApplication::translate(kContext, caption.c_str()).toStdString() + std::string(name);
        }
    // A null image means no background picture could be drawn; the ops then run over the plain
    // face at the window's size.
    QImage image = RenderDisplayList(m_imageFolder, list, nullptr, PictureScaleFor(devicePixelRatioF()));
    if (!image.isNull())
        return image;
    image = QImage(size(), QImage::Format_RGB32);
    image.fill(kFallbackFace);
    QPainter canvas(&image);
    RunPaintOps(canvas, m_imageFolder, list.ops, nullptr, NameCase::Ignore);
    return image;
}

void CKeyMap::paintEvent(QPaintEvent*)
{
    // The focus mark is drawn over the rendered face, around the painted part that has the focus.
    QPainter window(this);
    PresentImage(window, Render());
    if (const std::optional<QRect> focused = m_tabOrder->focusedRect())
        PaintFocusMark(window, *focused);
}

void CKeyMap::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // A press off every button may begin a window drag; a press on a button clears any earlier
    // drag, so its release counts as a click.
    const QPoint p = event->position().toPoint();
    if (m_rules.ButtonAt(p.x(), p.y()) == KeyMapButton::None)
        m_drag.Press(event->globalPosition().toPoint());
    else
        m_drag.Forget();
}

void CKeyMap::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint global = event->globalPosition().toPoint();
    const bool leftDown = event->buttons().testFlag(Qt::LeftButton);
    // While a drag runs, Follow moves the window and the move goes no further.
    if (m_drag.Follow(global, leftDown))
        return;
    // A press on the background becomes a drag once the pointer has gone far enough.
    if (leftDown && m_drag.mayStart() && m_drag.distanceFromPress(global) >= QApplication::startDragDistance()) {
        m_drag.Start(global);
        return;
    }
    const QPoint p = event->position().toPoint();
    // A true result from OnPointerMove means the painted face changed and needs a repaint.
    if (m_rules.OnPointerMove(p.x(), p.y()))
        update();
}

void CKeyMap::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // A release that ends a drag is not passed on as a click.
    if (m_drag.Release())
        return;
    const QPoint p = event->position().toPoint();
    // What was clicked takes the keyboard focus, unless the rules hand it on.
    const std::optional<int> clicked = m_rules.PaintedAt(p.x(), p.y());
    // The click is wrapped so that Announce runs only after the controls have been brought up to
    // date.
    PaintedChanges changes(*this);
    Carry(m_rules.OnLeftButtonUp(p.x(), p.y()), clicked, Qt::MouseFocusReason);
    changes.Announce();
}

// --- the painted controls, as the keyboard and a screen reader reach them ---

namespace {

bool IsTab(KeyMapButton b)
{
    return b == KeyMapButton::Tab0 || b == KeyMapButton::Tab1 || b == KeyMapButton::Tab2 || b == KeyMapButton::Tab3;
}

// A PC-action row's radio (its other spot is the browse button).
bool IsRadio(const KeyMapPainted& part) { return part.button == KeyMapButton::None && part.actionSpot == 0; }

} // namespace

// Only the parts below paintedShown exist on the current page.
int CKeyMap::paintedCount() const { return m_rules.paintedShown(); }

QString CKeyMap::paintedName(int index) const { return QCoreApplication::translate(kContext, KeyMapPaintedName(index)); }

QRect CKeyMap::paintedRect(int index) const
{
    const HitRect r = KeyMapPaintedRect(index);
    // Both HitRect edges are taken as inclusive, as QRect's two-point constructor treats its
    // corners.
    return QRect(QPoint(r.left, r.top), QPoint(r.right, r.bottom));
}

QAccessible::Role CKeyMap::paintedRole(int index) const
{
    const KeyMapPainted part = KeyMapPaintedAt(index);
    if (IsTab(part.button))
        return QAccessible::PageTab;
    if (part.button == KeyMapButton::DisableBox)
        return QAccessible::CheckBox;
    return IsRadio(part) ? QAccessible::RadioButton : QAccessible::Button;
}

std::optional<bool> CKeyMap::paintedChecked(int index) const
{
    const KeyMapPainted part = KeyMapPaintedAt(index);
    if (part.button == KeyMapButton::DisableBox)
        return m_rules.disableTicked();
    // A radio counts as checked for the marked row or for the row that holds the action.
    if (IsRadio(part))
        return m_rules.markedRow() == part.actionRow || m_rules.actionRow() == part.actionRow;
    return std::nullopt;
}

std::optional<bool> CKeyMap::paintedSelected(int index) const
{
    const KeyMapPainted part = KeyMapPaintedAt(index);
    if (!IsTab(part.button))
        return std::nullopt;
    // A tab's index is its button's offset from Tab0; for example, Tab2 is selected when the
    // page's value is 2.
    return static_cast<int>(m_rules.page()) == static_cast<int>(part.button) - static_cast<int>(KeyMapButton::Tab0);
}

QString CKeyMap::paintedDescription(int index) const
{
    // A row's radio tells the path chosen for it.
    const KeyMapPainted part = KeyMapPaintedAt(index);
    if (IsRadio(part) && m_rules.actionRow() == part.actionRow)
        return QString::fromStdU16String(m_rules.result().actionPath);
    return {};
}

std::optional<int> CKeyMap::paintedFocus() const { return m_tabOrder->focusedPainted(); }

void CKeyMap::pressPainted(int index)
{
    QMetaObject::invokeMethod(
        this,
        [this, index] {
            // By the time this runs the window may have closed, or the page may have changed and
            // left the index outside the parts shown; then nothing happens.
            if (!isVisible() || index >= m_rules.paintedShown())
                return;
            const HitRect r = KeyMapPaintedRect(index);
            PaintedChanges changes(*this);
            // The click lands on the part's centre; for example, a part spanning 10 to 30 across
            // is clicked at 20.
            Carry(m_rules.OnLeftButtonUp((r.left + r.right) / 2, (r.top + r.bottom) / 2), index, Qt::OtherFocusReason);
            changes.Announce();
        },
        Qt::QueuedConnection);
}

void CKeyMap::Carry(const KeyMapClick& click, std::optional<int> pressed, Qt::FocusReason how)
{
    // The chooser runs first, so the rules have its answer before the focus, the texts and the end
    // are applied.
    if (click.chooseRow)
        RunChooser(*click.chooseRow);
    if (click.pickSubItem)
        Tell(QCoreApplication::translate("CKeyMap", "请选择子项"));
    // On the Actions page GiveFocus runs even for None, which moves the focus to the dialog.
    if (click.focus != KeyMapControl::None || m_rules.page() == KeyMapPage::Actions)
        GiveFocus(click.focus);
    // The pressed part takes the focus only when the rules named no control, the part is still
    // shown and the window stays open.
    if (click.focus == KeyMapControl::None && pressed && *pressed < m_rules.paintedShown() && click.end == DialogEnd::Open)
        m_tabOrder->FocusPainted(*pressed, how);
    Sync();
    update();
    // The end is applied last, after the window has taken on the final state.
    if (click.end == DialogEnd::Ok)
        accept();
    else if (click.end == DialogEnd::Cancel)
        reject();
}

void CKeyMap::RunChooser(int row)
{
    // The chooser needs the keyboard for typing a name.
    const bool hooked = m_hookInstalled;
    RemoveHook();
    const std::optional<QString> path = m_chooser(this, row);
    if (hooked)
        InstallHook();
    if (!path) {
        m_rules.OnChooserAnswer(row, ChooserAnswer::Cancelled, u"");
        return;
    }
    const std::u16string chosen = path->toStdU16String();
    // A path longer than KeyAssignment::kPathCharacters is refused and reported, and the rules
    // receive TooLong instead of the path.
    if (!ActionPathFits(chosen)) {
        Tell(QCoreApplication::translate("CKeyMap", "路径太长：最多 %1 个字符。").arg(KeyAssignment::kPathCharacters));
        m_rules.OnChooserAnswer(row, ChooserAnswer::TooLong, u"");
        return;
    }
    m_rules.OnChooserAnswer(row, ChooserAnswer::Chosen, chosen);
}

void CKeyMap::Tell(const QString& text)
{
    // As in RunChooser, the message box needs the keyboard, and the hook returns only if it was in
    // place.
    const bool hooked = m_hookInstalled;
    RemoveHook();
    m_messenger(this, text);
    if (hooked)
        InstallHook();
}

std::optional<QString> CKeyMap::ChooseActionPath(QWidget* owner, int row)
{
    const ChooserSettings settings = ChooserFor(row);
    // A folder row asks for a folder; a cancel gives an empty string, which is returned as no
    // value.
    if (settings.folder) {
        const QString folder = QFileDialog::getExistingDirectory(owner, QCoreApplication::translate(kContext, settings.title),
                                                                 QDir::homePath());
        return folder.isEmpty() ? std::nullopt : std::optional(folder);
    }
    QFileDialog dialog(owner, QString(), QDir::homePath(), QString::fromUtf8(settings.filter));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile); // the file must exist
    dialog.setDefaultSuffix(QString::fromUtf8(settings.suffix));
    // A rejected dialog, or one with no file selected, gives no value; otherwise the first
    // selected file is returned.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().constFirst();
}

void CKeyMap::ShowMessage(QWidget* owner, const QString& text)
{
    // The application's display name serves as the caption.
    QMessageBox::information(owner, QApplication::applicationDisplayName(), text, QMessageBox::Ok);
}

} // namespace varkel
