#pragma once

#include <QColor>
#include <QImage>
#include <QTreeWidget>

namespace varkel {

// The function catalogue's tree: the standard tree's behaviour (selection by
// click and arrow keys, expanding by double-click or keyboard, scrolling, the
// selection-changed signal) with its own drawing: a dark background, white
// text, a dark-red bar under the selected item while the tree has the focus,
// and two small pictures as expand and collapse marks. There are no native
// expand buttons: a click on a mark selects, a double-click expands.
class VividTree final : public QTreeWidget {
    Q_OBJECT

public:
    static constexpr QRgb kBackground = qRgb(30, 30, 30);
    static constexpr QRgb kSelectionBar = qRgb(102, 46, 47);
    static constexpr QRgb kText = qRgb(255, 255, 255);
    // The text sits this far right of where the standard tree puts it; the
    // mark sits left of the text, kMarkGap pixels away and kMarkDrop down.
    static constexpr int kTextShift = 7;
    static constexpr int kMarkGap = 2;
    static constexpr int kMarkDrop = 4;

    explicit VividTree(QWidget* parent = nullptr);

    // The collapsed and expanded marks (the embedded bitmaps 133 and 134 by default).
    void SetMarks(const QImage& plus, const QImage& minus);

    // Where an item's text goes, after the shift; empty for an item not shown.
    QRect TextRect(QTreeWidgetItem* item) const;
    // The whole drawing of the visible part, as paintEvent shows it.
    QImage Render() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage m_plus;
    QImage m_minus;
};

} // namespace varkel
