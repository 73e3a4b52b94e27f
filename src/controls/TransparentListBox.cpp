/*
 * Paints a list by copying a cached background snapshot, drawing the visible rows from the model
 * over it, and presenting the result. Model changes arrive through the change listener, which
 * recomputes the scroll range, scrolls the selection into view, repaints and informs a screen
 * reader. A double-click asks the model to start an edit and opens an edit box; the box reports
 * its end as WM_EDIT_FINISHED, which event() turns into EndEdit. The model's callbacks go to the
 * parent as window messages. The scroll bar's value is the top row index. Resizes and moves mark
 * the snapshot stale.
 */
#include "controls/TransparentListBox.h"

#include "controls/ControlsAccessible.h"
#include "controls/Drawing.h"
#include "controls/PictureNames.h"
#include "platform/WindowMessages.h"

#include <QFontMetrics>
#include <QKeyEvent>
#include <QLoggingCategory>
#include <QMouseEvent>
#include <QPainter>
#include <QPalette>
#include <QRegularExpressionValidator>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>

namespace varkel {

Q_LOGGING_CATEGORY(lcList, "varkel.list", QtWarningMsg)

namespace {

// Where the list panel's part behind a list starts.
constexpr QPoint kPanelOrigin {7, 22};
// The icon's left edge, counted from the row's right edge.
constexpr int kIconInset = 20;
// The edit box reaches this far above and below its row.
constexpr int kEditOverhang = 2;

// Copies the UTF-16 code units as they are; a surrogate pair stays two units.
std::u16string ToU16(const QString& text) { return std::u16string(reinterpret_cast<const char16_t*>(text.utf16()), static_cast<std::size_t>(text.size())); }

// Returns 0 for a row without an icon, which DrawRow treats as nothing to draw.
int IconBitmap(RowIcon icon)
{
    switch (icon) {
    case RowIcon::Press: return bitmaps::kPressIcon;
    case RowIcon::Release: return bitmaps::kReleaseIcon;
    case RowIcon::Delay: return bitmaps::kDelayIcon;
    case RowIcon::None: break;
    }
    return 0;
}

} // namespace

// --- CEditHelper -------------------------------------------------------------

CEditHelper::CEditHelper(CTransparentListBox& list, QWidget* parent)
    : QLineEdit(parent)
    , m_list(&list)
{
}

void CEditHelper::Finish(bool commit)
{
    // m_list is a QPointer, so a list already destroyed gets no message.
    if (m_list)
        SendWindowMessage(m_list, WM_EDIT_FINISHED, commit ? 1 : 0, 0);
}

void CEditHelper::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape: event->accept(); return; // acted on at the release
    default: QLineEdit::keyPressEvent(event);
    }
}

void CEditHelper::keyReleaseEvent(QKeyEvent* event)
{
    const int key = event->key();
    // Auto-repeated releases from a held key are ignored, so only the real release ends the edit.
    if (!event->isAutoRepeat() && (key == Qt::Key_Return || key == Qt::Key_Enter)) {
        Finish(true);
        return;
    }
    if (!event->isAutoRepeat() && key == Qt::Key_Escape) {
        Finish(false);
        return;
    }
    QLineEdit::keyReleaseEvent(event);
}

void CEditHelper::focusOutEvent(QFocusEvent* event)
{
    QLineEdit::focusOutEvent(event);
    // Losing the focus, for example to a click elsewhere, keeps what was typed.
    Finish(true);
}

// --- CTransparentListBox -----------------------------------------------------

CTransparentListBox::CTransparentListBox(TransparentListModel& model, QWidget* parent)
    : QAbstractScrollArea(parent)
    , m_model(model)
{
    Attach();
}

// m_ownModel is declared before m_model, so it exists when m_model binds to it.
CTransparentListBox::CTransparentListBox(QWidget* parent, ListMode mode, ListOrder order)
    : QAbstractScrollArea(parent)
    , m_ownModel(std::make_unique<TransparentListModel>(mode, order))
    , m_model(*m_ownModel)
{
    Attach();
}

CTransparentListBox::~CTransparentListBox()
{
    // The model may be the owner's and outlive the list, so it must no longer call back into it.
    m_model.setChangeListener(nullptr);
    // The edit box goes before the list, and finds nothing left to end.
    if (m_edit) {
        CEditHelper* edit = m_edit;
        m_edit = nullptr;
        delete edit;
    }
}

void CTransparentListBox::Attach()
{
    // Default palette colours stand until SetListFont replaces them.
    const QPalette palette = QPalette();
    m_crText = palette.color(QPalette::Active, QPalette::WindowText);
    m_crSelText = palette.color(QPalette::Active, QPalette::HighlightedText);
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::StrongFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    viewport()->setAutoFillBackground(false);
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    // Any scroll bar action, drag or click, goes through OnScrollAction and so ends an edit.
    connect(verticalScrollBar(), &QScrollBar::actionTriggered, this, [this] { OnScrollAction(); });
    m_model.setChangeListener([this] { ModelChanged(); });
    m_bmpBackground = QImage(viewport()->size(), QImage::Format_RGB32);
    UpdateScrollRange();
}

void CTransparentListBox::SetListFont(const QString& face, int height, const QColor& text, const QColor& selectedText,
                                      bool shadow, const QColor& shadowColour, int shadowOffset)
{
    m_crText = text;
    m_crSelText = selectedText;
    m_bShadow = shadow;
    m_crShadow = shadowColour;
    m_iShadowOffset = shadowOffset;
    // A new font changes the row height, so the scroll range is recomputed.
    QFont font = LabelFont(face, height);
    font.setWeight(QFont::Bold);
    font.setItalic(false);
    font.setUnderline(false);
    font.setStrikeOut(false);
    m_font = font;
    UpdateScrollRange();
    viewport()->update();
}

// Without SetListFont the widget's own font is used.
QFont CTransparentListBox::listFont() const { return m_font ? *m_font : font(); }

int CTransparentListBox::AddItem(const QString& text) { return m_model.AddItem(ToU16(text)); }

int CTransparentListBox::InsertItem(int index, const QString& text) { return m_model.InsertItem(index, ToU16(text)); }

QString CTransparentListBox::GetText(int index) const
{
    if (index < 0 || index >= m_model.count())
        return {};
    return ToQString(m_model.text(index));
}

int CTransparentListBox::rowHeight() const
{
    // At least 1, so the row counts that divide by it never divide by zero.
    return std::max(1, QFontMetrics(listFont()).height());
}

int CTransparentListBox::topIndex() const { return verticalScrollBar()->value(); }

QRect CTransparentListBox::ItemRect(int index) const
{
    const int h = rowHeight();
    // For row height 16 and top index 3, row 5 starts at y = 32; rows above the top get a negative
    // y.
    return QRect(0, (index - topIndex()) * h, viewport()->width(), h);
}

int CTransparentListBox::ItemFromPoint(QPoint point) const
{
    if (point.y() < 0 || point.x() < 0 || point.x() >= viewport()->width())
        return -1;
    // For y = 40, row height 16 and top index 3, this gives 3 + 2 = 5; points below the last row
    // give -1.
    const int index = topIndex() + point.y() / rowHeight();
    return index < m_model.count() ? index : -1;
}

// --- background and painting --------------------------------------------------

void CTransparentListBox::TakeBackground()
{
    // The snapshot is kept until a resize, move or RetakeBackground marks it stale.
    if (m_bBackgroundTaken)
        return;
    // At a high-DPI scale the snapshot and the rows are drawn at 2x.
    const int scale = PictureScaleFor(viewport()->devicePixelRatioF());
    const QSize size = viewport()->size();
    // The buffer is reallocated only when its pixel size no longer matches.
    if (m_bmpBackground.size() != size * scale) {
        m_bmpBackground = QImage(size * scale, QImage::Format_RGB32);
        m_bmpBackground.setDevicePixelRatio(scale);
    }
    // Black covers whatever the copy below leaves unfilled.
    m_bmpBackground.fill(Qt::black);
    if (m_model.editMode() == ListMode::Profiles) {
        // The parent's own pixels at the list's place, without its children.
        if (QWidget* owner = parentWidget()) {
            const QPoint at = viewport()->mapTo(owner, QPoint(0, 0));
            // Only the parent's background is rendered, not its child widgets.
            owner->render(&m_bmpBackground, QPoint(0, 0), QRegion(QRect(at, size)), QWidget::DrawWindowBackground);
        }
    } else {
        QPainter painter(&m_bmpBackground);
        const QImage panel = LoadResourceBitmap(bitmaps::kListPanel, scale);
        // For a 120 x 280 viewport this copies panel columns 7 to 127 and rows 22 to 302, within
        // the 127 x 305 bitmap.
        CopyImagePart(painter, panel, kPanelOrigin.x(), kPanelOrigin.y(), kPanelOrigin.x() + size.width(),
                      kPanelOrigin.y() + size.height(), 0, 0);
    }
    m_bBackgroundTaken = true;
}

void CTransparentListBox::RetakeBackground()
{
    // Hidden while the snapshot is retaken, so that it does not catch itself.
    m_bBackgroundTaken = false;
    // The next paint retakes the snapshot through RenderClient.
    viewport()->update();
}

QImage CTransparentListBox::RenderClient()
{
    TakeBackground();
    // A copy, so the rows never land in the cached snapshot.
    QImage buffer = m_bmpBackground.copy();
    QPainter painter(&buffer);
    const int h = rowHeight();
    // Logical size, so that at a 2x scale the loop still counts rows in the units of rowHeight.
    const QSize size = buffer.deviceIndependentSize().toSize();
    // Stops after the last row or once past the bottom; a partly visible last row is drawn and
    // clipped.
    for (int index = topIndex(), top = 0; index < m_model.count() && top < size.height(); ++index, top += h)
        DrawRow(painter, index, QRect(0, top, size.width(), h), index == m_model.selection());
    painter.end();
    return buffer;
}

void CTransparentListBox::DrawRow(QPainter& painter, int index, const QRect& rect, bool selected) const
{
    if (index < 0 || index >= m_model.count())
        return;
    // Each row first restores its own background. QRect's right and bottom are inclusive and
    // CopyImagePart takes exclusive ends, hence the + 1.
    CopyImagePart(painter, m_bmpBackground, rect.left(), rect.top(), rect.right() + 1, rect.bottom() + 1, rect.left(),
                  rect.top());
    // The drawn text and icon come from LookOfRow for the mode, not straight from the stored text.
    const RowLook look = LookOfRow(m_model.editMode(), m_model.text(index));
    const QString text = ToQString(look.text);
    const bool enabled = isEnabled();
    painter.save();
    painter.setFont(listFont());
    painter.setClipRect(rect);
    // No mnemonic flag: "&" is shown as itself.
    constexpr int flags = Qt::AlignLeft | Qt::AlignTop | Qt::TextExpandTabs | Qt::TextSingleLine;
    if (m_bShadow) {
        // Disabled rows get a white shadow and black text whatever the colours are.
        painter.setPen(enabled ? m_crShadow : QColor(Qt::white));
        painter.drawText(rect.translated(m_iShadowOffset, m_iShadowOffset), flags, text);
    }
    painter.setPen(!enabled ? QColor(Qt::black) : selected ? m_crSelText : m_crText);
    painter.drawText(rect, flags, text);
    painter.restore();
    // For a row 200 wide the icon starts at x = 180, clipped to the row.
    if (const int bitmap = IconBitmap(look.icon)) {
        const QImage icon = LoadResourceBitmap(bitmap, PictureScaleFor(painter));
        painter.save();
        painter.setClipRect(rect);
        CopyImage(painter, icon, rect.right() + 1 - kIconInset, rect.top());
        painter.restore();
    }
}

void CTransparentListBox::paintEvent(QPaintEvent*)
{
    // The whole client is rebuilt off-screen on every paint, whatever region asked for it.
    const QImage buffer = RenderClient();
    QPainter painter(viewport());
    PresentImage(painter, buffer);
}

// --- rows and scrolling -------------------------------------------------------

void CTransparentListBox::ModelChanged()
{
    UpdateScrollRange();
    EnsureVisible(m_model.selection());
    viewport()->update();
    // A screen reader speaks the chosen row when it or its text changes.
    const int chosen = m_model.selection();
    const QString chosenText = chosen >= 0 ? GetText(chosen) : QString();
    // Tells the reader only on a change, and whether the row itself or only its text changed.
    if (chosen != m_spokenRow || chosenText != m_spokenText) {
        const bool rowChanged = chosen != m_spokenRow;
        m_spokenRow = chosen;
        m_spokenText = chosenText;
        AnnounceListChoice(*this, rowChanged);
    }
}

void CTransparentListBox::UpdateScrollRange()
{
    // Measured on the whole list, so that the bar's own coming and going
    // does not change it.
    const int visible = std::max(1, contentsRect().height() / rowHeight());
    QScrollBar* bar = verticalScrollBar();
    // For a 300 high area and rows of 16, 18 rows fit; 25 rows then give a top index of 0 to 7.
    bar->setRange(0, std::max(0, m_model.count() - visible));
    bar->setPageStep(visible);
    bar->setSingleStep(1);
}

void CTransparentListBox::EnsureVisible(int row)
{
    if (row < 0)
        return;
    // With 18 rows visible and top 0, row 20 moves the top to 3, making it the last visible row.
    const int visible = std::max(1, viewport()->height() / rowHeight());
    QScrollBar* bar = verticalScrollBar();
    if (row < bar->value())
        bar->setValue(row);
    else if (row >= bar->value() + visible)
        bar->setValue(row - visible + 1);
}

void CTransparentListBox::OnScrollAction()
{
    // The list takes the focus, which ends a running edit by its focus loss.
    setFocus(Qt::OtherFocusReason);
    // Does nothing when no edit is open.
    EndEdit(true);
    viewport()->update();
}

void CTransparentListBox::UserSelects(int row)
{
    // Choosing the row already chosen neither calls the model nor emits the signal.
    if (row == m_model.selection())
        return;
    m_model.SetCurSel(row);
    // Emits what the model holds after SetCurSel.
    emit selectionChanged(m_model.selection());
}

void CTransparentListBox::mousePressEvent(QMouseEvent* event)
{
    // Only the left button selects; the right one leaves the selection for a
    // context menu.
    if (event->button() == Qt::LeftButton) {
        const int row = ItemFromPoint(event->position().toPoint());
        if (row >= 0)
            UserSelects(row);
    }
    QAbstractScrollArea::mousePressEvent(event);
}

void CTransparentListBox::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !m_model.CanEditSelection())
        return;
    // The first press of the double-click has already selected the row under the pointer, so only
    // the selected row's rectangle opens the box.
    if (ItemRect(m_model.selection()).contains(event->position().toPoint()))
        BeginEdit();
}

void CTransparentListBox::wheelEvent(QWheelEvent* event)
{
    // The edit ends first, since its box would otherwise stay over a row that scrolls away.
    EndEdit(true);
    QAbstractScrollArea::wheelEvent(event);
    viewport()->update();
    event->accept();
}

void CTransparentListBox::keyPressEvent(QKeyEvent* event)
{
    const int count = m_model.count();
    const int current = m_model.selection();
    const int page = std::max(1, viewport()->height() / rowHeight());
    int row = current;
    switch (event->key()) {
    // With no selection (-1), Up, Down and Home give row 0 and PageDown gives page - 1; every
    // result is clamped into 0..count - 1.
    case Qt::Key_Up: row = current < 0 ? 0 : current - 1; break;
    case Qt::Key_Down: row = current + 1; break;
    case Qt::Key_PageUp: row = current < 0 ? 0 : current - page; break;
    case Qt::Key_PageDown: row = current + page; break;
    case Qt::Key_Home: row = 0; break;
    case Qt::Key_End: row = count - 1; break;
    default: QAbstractScrollArea::keyPressEvent(event); return;
    }
    // On an empty list the key is still accepted but nothing is chosen.
    if (count > 0)
        UserSelects(std::clamp(row, 0, count - 1));
    event->accept();
}

void CTransparentListBox::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    // The box's place no longer fits the rows, so the edit is committed before the new buffer and
    // snapshot.
    EndEdit(true);
    m_bmpBackground = QImage(viewport()->size(), QImage::Format_RGB32);
    UpdateScrollRange();
    RetakeBackground();
}

bool CTransparentListBox::viewportEvent(QEvent* event)
{
    // The client area changes size also when the scroll bar comes or goes.
    if (event->type() == QEvent::Resize) {
        // A scroll bar that comes or goes changes only the viewport; the snapshot is marked stale
        // for the next paint.
        m_bmpBackground = QImage(viewport()->size(), QImage::Format_RGB32);
        UpdateScrollRange();
        m_bBackgroundTaken = false;
    }
    return QAbstractScrollArea::viewportEvent(event);
}

void CTransparentListBox::moveEvent(QMoveEvent* event)
{
    QAbstractScrollArea::moveEvent(event);
    // After a move something else lies behind the list, above all for profile lists.
    RetakeBackground();
}

// --- the in-place edit --------------------------------------------------------

void CTransparentListBox::BeginEdit()
{
    EndEdit(true); // an edit still open ends before the next one starts
    // The model returns nothing when the selection cannot be edited, and reports to the parent
    // through the ListParent callbacks.
    const std::optional<EditStart> start = m_model.BeginEdit(*this);
    if (!start)
        return;
    auto* edit = new CEditHelper(*this, viewport());
    const QRect row = ItemRect(start->row);
    // The box reaches kEditOverhang (2) pixels beyond the row above and below.
    edit->setGeometry(row.adjusted(0, -kEditOverhang, 0, kEditOverhang));
    edit->setFrame(true);
    edit->setFont(listFont());
    if (start->digitsOnly)
        edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), edit));
    edit->setText(ToQString(start->text));
    edit->selectAll();
    // Set before show and focus, so a later focus loss finds the box to end.
    m_edit = edit;
    edit->show();
    edit->setFocus(Qt::OtherFocusReason);
    qCDebug(lcList, "m_iItemBeingEdited=%d ", m_model.itemBeingEdited());
}

void CTransparentListBox::EndEdit(bool commit)
{
    if (!m_edit)
        return;
    // The typed text is read while the box still exists; the model gets it even when the edit is
    // cancelled, with commit telling it what to do.
    const QString typed = m_edit->text();
    m_model.EndEdit(commit, ToU16(typed), *this);
    // The model is idle before the box goes, so the focus loss that removing
    // it causes finds nothing left to end.
    CEditHelper* edit = m_edit;
    m_edit = nullptr;
    edit->hide();
    // Deleted later, so any handler of the box still running can return first.
    edit->deleteLater();
    viewport()->update();
}

bool CTransparentListBox::event(QEvent* event)
{
    if (WindowMessage* message = WindowMessage::From(event); message && message->message() == WM_EDIT_FINISHED) {
        // wParam 1 commits, 0 cancels.
        EndEdit(message->wParam() != 0);
        return true;
    }
    return QAbstractScrollArea::event(event);
}

void CTransparentListBox::ListEditBegin()
{
    // Without a parent widget, nothing is sent.
    if (QWidget* owner = parentWidget())
        SendWindowMessage(owner, WM_LIST_EDIT_BEGIN, 0, 0);
}

void CTransparentListBox::ListItemEdited(uintptr_t wParam, intptr_t lParam)
{
    if (QWidget* owner = parentWidget())
        SendWindowMessage(owner, WM_LIST_ITEM_EDITED, wParam, lParam);
}

void CTransparentListBox::ListItemChanged(int newIndex, const std::u16string& oldText)
{
    if (QWidget* owner = parentWidget())
        SendWindowMessage(owner, WM_LIST_ITEM_CHANGED, static_cast<uintptr_t>(newIndex),
                          reinterpret_cast<intptr_t>(oldText.c_str()));
}

} // namespace varkel
