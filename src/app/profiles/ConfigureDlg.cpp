/*
 * Runs the frameless, modal profile-management dialog. ConfigureRules holds the profile rows and
 * decides each command's outcome, and the edit session supplies the working data and reads and
 * stores profile files. Every command, whether from the context menu, a painted button or a key,
 * calls a rules method, rebuilds the list with ShowRows using the outcome's selection, then
 * reports the outcome through Show. A rename from the list's in-place edit arrives as a window
 * message and is deferred to a zero-delay timer. File choosers sit behind an interface that falls
 * back to the Qt ones, and each paint draws the background, labels and focus mark into one image
 * before presenting it.
 */
#include "app/profiles/ConfigureDlg.h"

#include "app/Translation.h"
#include "app/WindowServices.h"
#include "controls/Drawing.h"
#include "controls/PictureNames.h"
#include "controls/TransparentListBox.h"
#include "platform/WindowMessages.h"
#include "session/EditSession.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLoggingCategory>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>

#include <algorithm>

namespace varkel {

namespace {

// The profile paths after every refresh and each delete, off unless enabled.
Q_LOGGING_CATEGORY(lcProfiles, "varkel.profiles", QtWarningMsg)
// Without its background picture the window keeps the picture's usual size,
// so that its list and buttons stay usable.
constexpr QSize kFallbackSize {264, 630};

const QString kArial = QStringLiteral("Arial");
const QColor kWhite(255, 255, 255);

// The title of every message box and question this dialog shows, except the failed-rename notice.
QString Caption() { return QCoreApplication::translate("CConfigureDlg", "配置管理"); }

QString FromUtf8(const std::string& text) { return QString::fromStdString(text); }

// Shared by both choosers, so Save As and Open offer the same file type.
QString ChooserFilter() { return QCoreApplication::translate("CConfigureDlg", "bin Files(*.bin)"); }

// The PC actions a profile would take over, one line each.
QString ActionLines(const std::vector<PcActionItem>& actions)
{
    QString lines;
    // The category word is converted with its explicit length, so it needs no terminating null; an
    // empty action list gives an empty string.
    for (const auto& action : actions)
        lines += QStringLiteral("  %1: %2\n").arg(QString::fromUtf8(PcActionWord(action.category).data(),
                                                                     static_cast<qsizetype>(PcActionWord(action.category).size())),
                                                   ToQString(action.path));
    return lines;
}

// The painted buttons in reading order, with what they are named by.
struct PaintedButton {
    ConfigureArea area;
    HitRect rect;
    const char* name;
};
// The array index is the painted-button index used by paintedName, paintedRect and pressPainted.
// The names are only marked for translation here and are translated at lookup under the same
// context.
constexpr PaintedButton kPaintedButtons[] = {
    {ConfigureArea::Close, ConfigureRules::kCloseArea, QT_TRANSLATE_NOOP("CConfigureDlg", "关闭")},
    {ConfigureArea::New, ConfigureRules::kNewArea, QT_TRANSLATE_NOOP("CConfigureDlg", "新建")},
    {ConfigureArea::Delete, ConfigureRules::kDeleteArea, QT_TRANSLATE_NOOP("CConfigureDlg", "删除")},
};

} // namespace

// Uses Qt's own dialog rather than the native one; the default suffix adds ".bin" when the user
// types none. Returns nullopt when cancelled or when nothing was chosen.
std::optional<QString> DesktopProfileChoosers::SaveAs(QWidget* parent, const QString& folder)
{
    QFileDialog dialog(parent, QCoreApplication::translate("CConfigureDlg", "另存为"), folder, ChooserFilter());
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(QStringLiteral("bin"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().front();
}

std::optional<QString> DesktopProfileChoosers::Open(QWidget* parent, const QString& folder)
{
    QFileDialog dialog(parent, QCoreApplication::translate("CConfigureDlg", "打开"), folder, ChooserFilter());
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    // ExistingFile makes the dialog accept only a file that already exists.
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setDefaultSuffix(QStringLiteral("bin"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().front();
}

// The rules receive the session's own files, or an empty list when there is no session. The
// choosers fall back to the member desktop choosers when the setup gives none.
CConfigureDlg::CConfigureDlg(Setup setup, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint)
    , m_setup(std::move(setup))
    , m_rules(m_setup.profileFolder, m_setup.session ? m_setup.session->ownFiles() : std::vector<std::string> {})
    , m_choosers(m_setup.choosers ? m_setup.choosers : &m_desktopChoosers)
{
    setWindowTitle(tr("配置"));
    setModal(true);
    m_list = new CTransparentListBox(this, ListMode::Profiles);
    m_list->setObjectName(QStringLiteral("profileList"));
    const PixelBox box = ConfigureRules::kList;
    m_list->setGeometry(box.left, box.top, box.width(), box.height());
    m_list->SetListFont(QStringLiteral("黑体"), ConfigureRules::kListTextHeight, kWhite, QColor(0, 255, 255), true,
                        Qt::black, ConfigureRules::kShadowOffset);
    // The filter on the viewport catches right-button presses on the list, which eventFilter turns
    // into the context menu.
    m_list->viewport()->installEventFilter(this);
    m_list->setAccessibleName(tr("配置"));
    m_tabOrder.setStops({{0, nullptr}, {-1, m_list}, {1, nullptr}, {2, nullptr}});

    m_menu = new QMenu(this);
    const struct {
        ConfigureCommand command;
        const char* text;
    } items[] = {
        {ConfigureCommand::New, QT_TR_NOOP("新建")},   {ConfigureCommand::Copy, QT_TR_NOOP("复制")},
        {ConfigureCommand::Save, QT_TR_NOOP("保存")},  {ConfigureCommand::Load, QT_TR_NOOP("加载")},
        {ConfigureCommand::Delete, QT_TR_NOOP("删除")},
    };
    for (const auto& item : items) {
        QAction* action = m_menu->addAction(tr(item.text));
        // The command is stored both as the action's data and in the lambda's by-value capture, so
        // each action dispatches its own command.
        action->setData(static_cast<int>(item.command));
        const ConfigureCommand command = item.command;
        connect(action, &QAction::triggered, this, [this, command] { OnCommand(command); });
    }
}

CConfigureDlg::~CConfigureDlg() = default;

QString CConfigureDlg::ImageFolder() const
{
    return FromUtf8(m_setup.pictureRoot) + ToQString(pictures::config::kFolder);
}

void CConfigureDlg::OnInitDialog(const QRect& ownerRect)
{
    // When the background picture cannot be loaded, the window keeps kFallbackSize so the list and
    // buttons remain reachable.
    const QImage background = LoadImageFile(ImageFolder() + ToQString(pictures::config::kBackground));
    setFixedSize(background.isNull() ? kFallbackSize : background.size());
    // The position is derived from the owner's top-left corner, not from this dialog's size.
    const ConfigurePoint at = ConfigureRules::Placement(ownerRect.left(), ownerRect.top());
    move(at.x, at.y);
    m_rules.Open();
    ShowRows(std::nullopt);
}

// Runs initialisation before exec, so the size, position and rows are in place before the dialog
// first shows.
int CConfigureDlg::OpenModal(const QRect& ownerRect)
{
    OnInitDialog(ownerRect);
    return exec();
}

int CConfigureDlg::Selected() const { return m_list->GetCurSel(); }

// The selected row's text is remembered before the list is cleared, and the new row with the same
// name is reselected. An explicit select, even -1, overrides this. For example, with rows A, B, C
// and B selected, deleting A with no select given reselects index 0, where B now is. With
// duplicate names the last match wins, and with no match the selection becomes -1.
void CConfigureDlg::ShowRows(std::optional<int> select)
{
    const QString before = Selected() >= 0 ? m_list->GetText(Selected()) : QString();
    m_list->ResetContent();
    int reselect = -1;
    const auto& rows = m_rules.rows();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const QString name = FromUtf8(rows[i].name);
        m_list->AddItem(name);
        if (!before.isEmpty() && name == before)
            reselect = static_cast<int>(i);
    }
    m_list->SetCurSel(select.value_or(reselect));
    m_list->viewport()->update();
    for (const auto& row : rows)
        qCDebug(lcProfiles, "%s", row.path.c_str());
}

void CConfigureDlg::Show(const ConfigureOutcome& outcome)
{
    QString text;
    QString caption = Caption();
    // A file's cause is said in the window's language, after what it concerns.
    const QString detail =
        outcome.cause ? FromUtf8(outcome.detail) + QLatin1Char('\n') + CauseText(outcome.cause) : FromUtf8(outcome.detail);
    switch (outcome.notice) {
    // An outcome with no notice shows no message box at all.
    case ConfigureNotice::None: return;
    case ConfigureNotice::TooMany: text = tr("最多可以存储6个配置\n"); break;
    case ConfigureNotice::SaveWithoutSelection: text = tr("请选择一个配置文件存储\n"); break;
    case ConfigureNotice::LoadWithoutSelection: text = tr("请选择一个配置文件打开\n"); break;
    case ConfigureNotice::DeleteLastOne: text = tr("请至少保留一个配置文件\n"); break;
    case ConfigureNotice::DeleteWithoutSelection: text = tr("请选择一个配置文件删除\n"); break;
    case ConfigureNotice::CopyWithoutSelection: text = tr("请选择一个配置文件拷贝\n"); break;
    case ConfigureNotice::RenameFailed:
        // This notice alone uses the application name as the caption and an untranslated "Fail"
        // line.
        caption = QCoreApplication::applicationName();
        text = QStringLiteral("Fail\n") + detail;
        break;
    case ConfigureNotice::BadName: text = tr("配置名称无效\n") + detail; break;
    case ConfigureNotice::Failed: text = tr("操作失败\n") + detail; break;
    case ConfigureNotice::LoadRefused: text = tr("无法加载这个配置文件\n") + detail; break;
    }
    m_setup.services->Inform(this, caption, text);
}

void CConfigureDlg::OnCommand(ConfigureCommand command)
{
    switch (command) {
    case ConfigureCommand::New: New(); break;
    case ConfigureCommand::Copy: Copy(); break;
    case ConfigureCommand::Save: Save(); break;
    case ConfigureCommand::Load: Load(); break;
    case ConfigureCommand::Delete: Delete(); break;
    }
}

void CConfigureDlg::New()
{
    const ConfigureOutcome outcome = m_rules.New(m_setup.session->working(), m_setup.session->records());
    ShowRows(outcome.select);
    Show(outcome);
}

void CConfigureDlg::Copy()
{
    const ConfigureOutcome outcome = m_rules.Copy(Selected());
    ShowRows(outcome.select);
    Show(outcome);
}

void CConfigureDlg::Save()
{
    const int selected = Selected();
    // The selection is checked before the chooser opens, so a missing selection never shows a file
    // dialog.
    if (const auto refused = ConfigureRules::NeedsSelection(ConfigureCommand::Save, selected, m_rules.rows().size());
        refused.notice != ConfigureNotice::None) {
        Show(refused);
        return;
    }
    // The selected profile takes the working data in any case; Save As
    // writes a further copy where the user wants one. Both choosers start in
    // the home folder, away from the tool's own files.
    const std::optional<QString> saveAs = m_choosers->SaveAs(this, QDir::homePath());
    ConfigureOutcome outcome = m_rules.Save(selected, m_setup.session->working(), m_setup.session->records());
    // The extra copy is written only when the profile save itself succeeded and a non-empty path
    // was chosen.
    if (saveAs && !saveAs->isEmpty() && outcome.notice == ConfigureNotice::None) {
        // The session writes it, never onto one of the tool's own files.
        const std::string path = saveAs->toStdString();
        if (const ProfileResult written = m_setup.session->StoreProfile(path); !written)
            outcome = ConfigureRules::SaveAsFailed(outcome, path, written.cause);
    }
    ShowRows(outcome.select);
    Show(outcome);
}

void CConfigureDlg::Load()
{
    const int selected = Selected();
    if (const auto refused = ConfigureRules::NeedsSelection(ConfigureCommand::Load, selected, m_rules.rows().size());
        refused.notice != ConfigureNotice::None) {
        Show(refused);
        return;
    }
    // A cancelled Open dialog changes nothing: neither the working data nor
    // the selected profile.
    const std::optional<QString> chosen = m_choosers->Open(this, QDir::homePath());
    if (!chosen)
        return;
    const std::string path = chosen->toStdString();
    ProfileForLoading profile = m_setup.session->ReadProfile(path);
    // An unreadable file is reported with its quoted name and the file cause; any other refusal
    // uses the profile's own description.
    if (!profile.ready()) {
        const std::string name = QFileInfo(*chosen).fileName().toStdString();
        if (profile.status == ProfileForLoading::Status::Unreadable)
            Show({ConfigureNotice::LoadRefused, "'" + name + "'", std::nullopt, profile.fileCause});
        else
            Show({ConfigureNotice::LoadRefused, profile.Describe(name), std::nullopt});
        return;
    }
    if (m_rules.NeedsActionConsent(profile, path)) {
        const QString question =
            tr("这个配置文件来自配置文件夹之外，它的按键会启动或打开：\n") + ActionLines(profile.actions) +
            tr("\n确定：一并加载这些操作。\n取消：加载其余配置，不加载这些操作。");
        // Cancel keeps the rest of the profile but clears its PC actions from both the config and
        // the records before the session takes it.
        if (m_setup.services->AskOkCancel(this, Caption(), question) == Answer::Cancel)
            ClearPcActions(profile.config, *profile.records);
    }
    // The session must take the profile first, because FinishLoad reads the working data and
    // records that result from it.
    m_setup.session->TakeProfile(profile);
    const ConfigureOutcome outcome = m_rules.FinishLoad(selected, m_setup.session->working(), m_setup.session->records());
    ShowRows(outcome.select);
    Show(outcome);
}

void CConfigureDlg::Delete()
{
    const int selected = Selected();
    if (const auto refused = ConfigureRules::NeedsSelection(ConfigureCommand::Delete, selected, m_rules.rows().size());
        refused.notice != ConfigureNotice::None) {
        Show(refused);
        return;
    }
    if (m_setup.services->AskOkCancel(this, Caption(), tr("删除当前配置文件吗")) == Answer::Cancel) {
        // A cancelled delete still rereads the rows and rebuilds the list, keeping the selection
        // by name.
        m_rules.Refresh();
        ShowRows(std::nullopt);
        return;
    }
    // The path is logged before Delete runs, while the selected row still exists.
    qCDebug(lcProfiles, "\n\n%s\n\n", m_rules.rows()[static_cast<std::size_t>(selected)].path.c_str());
    const ConfigureOutcome outcome = m_rules.Delete(selected);
    ShowRows(outcome.select);
    Show(outcome);
}

void CConfigureDlg::Rename(int oldIndex, const QString& newText)
{
    const ConfigureOutcome outcome = m_rules.Rename(oldIndex, newText.toStdString());
    ShowRows(outcome.select);
    Show(outcome);
}

bool CConfigureDlg::event(QEvent* event)
{
    if (WindowMessage* message = WindowMessage::From(event)) {
        if (message->message() == WM_LIST_ITEM_EDITED) {
            // The list is still ending its edit: the rename runs once it has.
            // Its copy and delete are finished when it returns and the rows
            // are read afresh right then, so nothing is waited for: a pause
            // would only freeze the window or leave stale rows to click on.
            const int oldIndex = static_cast<int>(message->wParam());
            // Only the low byte of lParam is used, so the new index is taken as 0 to 255.
            const int newIndex = static_cast<int>(message->lParam() & 0xFF);
            // The text is read now and captured by value, so the deferred rename does not depend
            // on the list's later state.
            const QString text = m_list->GetText(newIndex);
            QTimer::singleShot(0, this, [this, oldIndex, text] { Rename(oldIndex, text); });
            return true;
        }
        // Every other window message is consumed without any action.
        return true; // WM_LIST_EDIT_BEGIN, WM_LIST_ITEM_CHANGED: nothing to do
    }
    return QDialog::event(event);
}

bool CConfigureDlg::eventFilter(QObject* watched, QEvent* event)
{
    // The right-button press is consumed, so the list never sees it and the menu acts on the row
    // selected beforehand.
    if (watched == m_list->viewport() && event->type() == QEvent::MouseButtonPress) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::RightButton) {
            m_menu->popup(mouse->globalPosition().toPoint());
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void CConfigureDlg::paintEvent(QPaintEvent*)
{
    const QString folder = ImageFolder();
    const int scale = PictureScaleFor(devicePixelRatioF());
    QImage canvas = LoadPicture(folder + ToQString(pictures::config::kBackground), scale);
    if (canvas.isNull()) {
        // With no background picture, a blank canvas of the window's size times the scale is drawn
        // on instead, and its pixel ratio is set to match.
        canvas = QImage(size() * scale, QImage::Format_ARGB32);
        canvas.setDevicePixelRatio(scale);
    }
    // The conversion gives QPainter a format it can draw onto, whatever format the loaded picture
    // had.
    canvas = canvas.convertToFormat(QImage::Format_ARGB32);
    {
        // The painter is scoped so that it ends before the canvas is presented.
        QPainter surface(&canvas);
        DrawLabel(surface, tr("配置"), ConfigureRules::kTitle.x, ConfigureRules::kTitle.y, kWhite, ConfigureRules::kTextHeight, kArial);
        DrawImageFile(surface, folder, ToQString(pictures::config::kCloseNormal), ConfigureRules::kCloseImage.x,
                      ConfigureRules::kCloseImage.y);
        DrawImageFile(surface, folder, ToQString(pictures::config::kNew), ConfigureRules::kNewImage.x, ConfigureRules::kNewImage.y);
        DrawLabel(surface, tr("新建"), ConfigureRules::kNewText.x, ConfigureRules::kNewText.y, kWhite,
                  ConfigureRules::kTextHeight, kArial);
        DrawImageFile(surface, folder, ToQString(pictures::config::kDelete), ConfigureRules::kDeleteImage.x,
                      ConfigureRules::kDeleteImage.y);
        DrawLabel(surface, tr("删除"), ConfigureRules::kDeleteText.x, ConfigureRules::kDeleteText.y, kWhite,
                  ConfigureRules::kTextHeight, kArial);
        if (const std::optional<QRect> focused = m_tabOrder.focusedRect())
            PaintFocusMark(surface, *focused);
    }
    QPainter window(this);
    PresentImage(window, canvas);
}

void CConfigureDlg::Press(ConfigureArea area)
{
    switch (area) {
    // Accepting ends the modal exec, which is why mouseReleaseEvent returns straight after a
    // Close.
    case ConfigureArea::Close: accept(); break;
    case ConfigureArea::New: New(); break;
    case ConfigureArea::Delete: Delete(); break;
    case ConfigureArea::None: break;
    }
}

// These accessors do not check bounds, so the index must lie within kPaintedButtons (0 to 2).
int CConfigureDlg::paintedCount() const { return static_cast<int>(std::size(kPaintedButtons)); }

QString CConfigureDlg::paintedName(int index) const
{
    return QCoreApplication::translate("CConfigureDlg", kPaintedButtons[index].name);
}

QRect CConfigureDlg::paintedRect(int index) const
{
    const HitRect& r = kPaintedButtons[index].rect;
    // QRect built from two points includes both corners, which keeps HitRect's inclusive edges;
    // for example, left 10 and right 19 give a width of 10.
    return QRect(QPoint(r.left, r.top), QPoint(r.right, r.bottom));
}

void CConfigureDlg::pressPainted(int index) { Press(kPaintedButtons[index].area); }

void CConfigureDlg::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        const QPoint at = event->position().toPoint();
        // The clicked button takes the keyboard focus, so that Tab goes on from it.
        m_tabOrder.Click(at);
        const ConfigureArea area = ConfigureRules::AreaAt(at.x(), at.y());
        Press(area);
        if (area == ConfigureArea::Close)
            return;
    }
    QDialog::mouseReleaseEvent(event);
}

void CConfigureDlg::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
    // Enter and Space press the painted button that has the focus.
    if (enter || key == Qt::Key_Space) {
        if (const std::optional<int> focused = m_tabOrder.focusedPainted()) {
            pressPainted(*focused);
            return;
        }
    }
    // The menu key opens the context menu at the list's chosen row.
    if ((key == Qt::Key_Menu || (key == Qt::Key_F10 && event->modifiers() == Qt::ShiftModifier)) && m_list->hasFocus()) {
        // With no selection (-1), the menu opens at row 0.
        const int row = std::max(Selected(), 0);
        m_menu->popup(m_list->viewport()->mapToGlobal(m_list->ItemRect(row).bottomLeft()));
        return;
    }
    // Enter belongs to the list's in-place edit and never closes the window;
    // Esc closes it (the list's edit keeps its own Esc).
    if (enter)
        return;
    QDialog::keyPressEvent(event);
}

bool CConfigureDlg::focusNextPrevChild(bool next)
{
    // Returning true stops Qt's own focus chain from moving, so Tab and Shift+Tab step only
    // through the stops set in the constructor.
    m_tabOrder.Step(next);
    return true;
}

} // namespace varkel
