#include "controls/VividTree.h"

#include "controls/Drawing.h"
#include "controls/PictureNames.h"

#include <QHeaderView>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>

namespace varkel {

namespace {
// Room left of a top-level item's text, so that the mark of a group at the
// top level stays inside the tree.
constexpr int kTextMargin = 6;
constexpr int kIndentation = 19;
} // namespace

VividTree::VividTree(QWidget* parent) : QTreeWidget(parent)
{
    setHeaderHidden(true);
    setColumnCount(1);
    setRootIsDecorated(false);
    setIndentation(kIndentation);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setExpandsOnDoubleClick(true);
    setFrameShape(QFrame::NoFrame);
    // Wider content scrolls sideways instead of being cut off.
    header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    header()->setStretchLastSection(false);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The whole client area is drawn on every paint: nothing to erase first.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    const int scale = PictureScaleFor(devicePixelRatioF());
    SetMarks(LoadResourceBitmap(bitmaps::kTreePlus, scale), LoadResourceBitmap(bitmaps::kTreeMinus, scale));
}

void VividTree::SetMarks(const QImage& plus, const QImage& minus)
{
    m_plus = plus;
    m_minus = minus;
    viewport()->update();
}

QRect VividTree::TextRect(QTreeWidgetItem* item) const
{
    const QRect cell = visualItemRect(item);
    if (!item || cell.isEmpty())
        return {};
    const int width = fontMetrics().horizontalAdvance(item->text(0)) + 2 * kTextMargin;
    return QRect(cell.left() + kTextMargin + kTextShift, cell.top(), width, cell.height());
}

QImage VividTree::Render() const
{
    const QRect client = viewport()->rect();
    const int scale = PictureScaleFor(viewport()->devicePixelRatioF());
    QImage canvas(client.size() * scale, QImage::Format_RGB32);
    canvas.setDevicePixelRatio(scale);
    canvas.fill(QColor(kBackground));
    QPainter painter(&canvas);
    painter.setFont(font());
    painter.setPen(QColor(kText));

    // The bar reaches from the left edge to the right end of the content,
    // which may be scrolled sideways.
    const QScrollBar* sideways = horizontalScrollBar();
    const bool scrolls = sideways->maximum() > 0;
    const int originX = scrolls ? -sideways->value() : client.left();
    const int contentWidth = scrolls ? std::max(header()->length(), client.width()) : client.width();

    for (QModelIndex index = indexAt(QPoint(0, 0)); index.isValid(); index = indexBelow(index)) {
        QTreeWidgetItem* item = itemFromIndex(index);
        QRect text = TextRect(item);
        if (text.isEmpty())
            continue;
        if (text.top() > client.bottom())
            break;
        if (item->isSelected() && hasFocus())
            painter.fillRect(QRect(QPoint(0, text.top()), QPoint(originX + contentWidth - 1, text.bottom())),
                             QColor(kSelectionBar));
        if (item->childCount() > 0) {
            const QImage& mark = item->isExpanded() ? m_minus : m_plus;
            const int markWidth = qRound(mark.deviceIndependentSize().width());
            painter.drawImage(text.left() - markWidth - kMarkGap, text.top() + kMarkDrop, mark);
        }
        text.adjust(0, 1, 0, -1);
        painter.drawText(text, Qt::AlignLeft | Qt::AlignTop | Qt::TextDontClip, item->text(0));
    }
    painter.end();
    return canvas;
}

void VividTree::paintEvent(QPaintEvent*)
{
    // Drawn off screen and copied in one piece, so moving through the tree
    // does not flicker.
    QPainter window(viewport());
    PresentImage(window, Render());
}

} // namespace varkel
