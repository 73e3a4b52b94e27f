/*
 * Checks how VividTree paints and handles the mouse by rendering it to an image and reading single
 * pixels. The fixture builds a 295 by 160 tree whose expand and collapse marks are solid 9 by 9
 * squares of two distinct colours, so one pixel is enough to tell which mark, if any, was drawn.
 * MarkPixel finds a mark from the item's text rectangle and the tree's gap and drop constants.
 * Mouse sends press, release and double-click events straight to the viewport. The tests cover the
 * background, the marks and the indent of the text, the selection bar drawn only while the tree
 * has focus, and which clicks expand a group.
 */
#include "controls/VividTree.h"

#include "TestApplication.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QScrollBar>

using namespace varkel;

namespace {

// Plain, recognisable marks: the test then looks for exactly these pixels.
QImage Mark(QRgb colour)
{
    QImage image(9, 9, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}
const QRgb kPlus = qRgb(0, 200, 0);
const QRgb kMinus = qRgb(0, 0, 200);

class VividTreeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        test::EnsureApplication();
        tree = std::make_unique<VividTree>();
        tree->resize(295, 160);
        tree->SetMarks(Mark(kPlus), Mark(kMinus));
    }

    QTreeWidgetItem* Add(QTreeWidgetItem* parent, const QString& text)
    {
        auto* item = parent ? new QTreeWidgetItem(parent, {text}) : new QTreeWidgetItem(tree.get(), {text});
        return item;
    }

    // Reads the centre of the mark. The mark's left edge lies kMarkGap plus 9 pixels left of the
    // text, so adding 4 gives its middle column, and the text top plus kMarkDrop plus 4 gives its
    // middle row.
    QRgb MarkPixel(QTreeWidgetItem* item)
    {
        const QRect text = tree->TextRect(item);
        return tree->Render().pixel(text.left() - VividTree::kMarkGap - 9 + 4, text.top() + VividTree::kMarkDrop + 4);
    }

    void Mouse(QEvent::Type type, QPoint at)
    {
        // The release carries no held button, because the button is already up when it arrives;
        // the press and the double click carry the left button.
        QMouseEvent event(type, at, tree->viewport()->mapToGlobal(at), Qt::LeftButton,
                          type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(tree->viewport(), &event);
    }

    std::unique_ptr<VividTree> tree;
};

TEST_F(VividTreeTest, AnEmptyTreePaintsOnlyTheBackground)
{
    const QImage image = tree->Render();
    ASSERT_FALSE(image.isNull());
    // Samples every seventh pixel in both directions, which is enough to catch any stray drawing.
    for (int y = 0; y < image.height(); y += 7)
        for (int x = 0; x < image.width(); x += 7)
            ASSERT_EQ(image.pixel(x, y), VividTree::kBackground) << x << "," << y;
}

TEST_F(VividTreeTest, GroupsShowPlusOrMinusLeavesNoMarkAndTextShifted)
{
    QTreeWidgetItem* leaf = Add(nullptr, "搜索");
    QTreeWidgetItem* group = Add(nullptr, "多媒体");
    Add(group, "静音");
    EXPECT_EQ(MarkPixel(group), kPlus);
    group->setExpanded(true);
    EXPECT_EQ(MarkPixel(group), kMinus);
    EXPECT_EQ(MarkPixel(leaf), VividTree::kBackground);
    EXPECT_EQ(tree->TextRect(leaf).left(), tree->TextRect(group).left());
    // Leaves and groups start their text at the same x, which is the row's left edge plus 6 plus
    // kTextShift, so a leaf keeps the space where a mark would be.
    EXPECT_EQ(tree->TextRect(leaf).left(), tree->visualItemRect(leaf).left() + 6 + VividTree::kTextShift);
}

TEST_F(VividTreeTest, SelectionBarOnlyWhileFocused)
{
    QTreeWidgetItem* first = Add(nullptr, "搜索");
    Add(nullptr, "运行");
    tree->show();
    tree->setCurrentItem(first);
    const int y = tree->TextRect(first).center().y();
    tree->clearFocus();
    EXPECT_EQ(tree->Render().pixel(0, y), VividTree::kBackground);
    // The window must be active before the tree can actually hold the focus.
    QApplication::setActiveWindow(tree.get());
    tree->setFocus();
    ASSERT_TRUE(tree->hasFocus());
    const QImage focused = tree->Render();
    EXPECT_EQ(focused.pixel(0, y), VividTree::kSelectionBar);
    // The bar reaches both the first and the last column of the image.
    EXPECT_EQ(focused.pixel(focused.width() - 1, y), VividTree::kSelectionBar);
}

TEST_F(VividTreeTest, DoubleClickOnTheTextExpandsAClickOnTheMarkDoesNot)
{
    QTreeWidgetItem* group = Add(nullptr, "快捷键");
    Add(group, "复制");
    tree->show();
    const QRect text = tree->TextRect(group);
    // This point lies inside the mark, 4 pixels left of its right edge and in its middle row.
    const QPoint mark(text.left() - VividTree::kMarkGap - 4, text.top() + VividTree::kMarkDrop + 4);
    Mouse(QEvent::MouseButtonPress, mark);
    Mouse(QEvent::MouseButtonRelease, mark);
    EXPECT_FALSE(group->isExpanded());
    const QPoint onText = text.center();
    // The press, release and double click come in the same order a real double click produces.
    Mouse(QEvent::MouseButtonPress, onText);
    Mouse(QEvent::MouseButtonRelease, onText);
    Mouse(QEvent::MouseButtonDblClick, onText);
    EXPECT_TRUE(group->isExpanded());
}

TEST_F(VividTreeTest, ScrolledSidewaysTheBarStillStartsAtTheLeftEdge)
{
    // The narrow width makes the long text overflow, so the horizontal scroll bar gets a range.
    tree->resize(80, 160);
    QTreeWidgetItem* wide = Add(nullptr, "a very long item text that is much wider than the tree itself");
    tree->show();
    QApplication::setActiveWindow(tree.get());
    tree->setFocus();
    tree->setCurrentItem(wide);
    QScrollBar* sideways = tree->horizontalScrollBar();
    ASSERT_GT(sideways->maximum(), 0);
    sideways->setValue(sideways->maximum());
    const QImage image = tree->Render();
    // At the top row of the text rectangle the bar is drawn and no text is, so the pixel is the
    // bar's colour alone.
    const int y = tree->TextRect(wide).top(); // the row above the text: bar only
    EXPECT_EQ(image.pixel(0, y), VividTree::kSelectionBar);
    EXPECT_EQ(image.pixel(image.width() - 1, y), VividTree::kSelectionBar);
}

} // namespace
