// The three dialogs: the profile manager (png/Config), the key assignment
// dialog (png/Custom) and the macro dialog (png/MacroManagement), with the
// bitmaps of their lists and tree.

#include "Art.h"

#include "controls/PictureNames.h"

#include <QLinearGradient>

namespace artgen {

using namespace palette;
namespace pictures = varkel::pictures;

namespace {

// Cuts the button's own patch of the background and draws the close glyph onto it, so the picture
// matches the pixels it covers when placed at x, y. Only the close glyph is drawn here.
QImage WindowButtonAt(const QImage& background, int x, int y, int width, int height, Hover hover)
{
    QImage image = Cut(background, x, y, width, height);
    QPainter p(&image);
    Prepare(p);
    WindowButton(p, QRectF(0, 0, width, height), Glyph::Close, hover);
    return image;
}

// The push-button counterpart of WindowButtonAt. The face is drawn over the patch cut at rect's
// place, so anything outside the face shows the dialog's background.
QImage ButtonAt(const QImage& background, const QRect& rect, ButtonKind kind, Hover hover)
{
    QImage image = Cut(background, rect.x(), rect.y(), rect.width(), rect.height());
    QPainter p(&image);
    Prepare(p);
    ButtonFace(p, QRectF(0, 0, rect.width(), rect.height()), kind, hover);
    return image;
}

// Unlike the cut helpers, this fills an 11 x 10 image with a flat colour, so backdrop must be the
// colour the choice is placed on. The key assignment dialog passes kDialogBand, the fill of its
// action panel.
QImage ChoiceOn(const QColor& backdrop, bool on)
{
    QImage image = Blank(11, 10, backdrop);
    QPainter p(&image);
    Prepare(p);
    Choice(p, QRectF(0, 0, 11, 10), on);
    return image;
}

// --- profile manager ---------------------------------------------------------

void DrawConfig(Output& out)
{
    namespace names = pictures::config;
    constexpr int kWidth = 264;
    constexpr int kHeight = 630;
    constexpr int kBand = 574; // the buttons' band under the list
    QImage background = DialogBackground(kWidth, kHeight, 32);
    {
        QPainter p(&background);
        Prepare(p);
        // The list (1, 34, 260 x 540) draws over this well.
        p.fillRect(QRect(1, 33, kWidth - 2, kBand - 33), kWell);
        // A darker hairline lies on the well's first row, row 33. The fills span x 1 to 262,
        // leaving the one-pixel frame at each side.
        p.fillRect(QRect(1, 33, kWidth - 2, 1), QColor(0x0a, 0x0a, 0x0c));
        // The bottom band runs from row 574 to 628. The minus 1 in its height keeps the bottom
        // frame row.
        p.fillRect(QRect(1, kBand, kWidth - 2, kHeight - kBand - 1), QColor(0x19, 0x19, 0x1d));
        p.fillRect(QRect(1, kBand, kWidth - 2, 1), kEdge);
        // The list's other commands are on its context menu.
        const QFont hint = Font(Face::Chinese, 11);
        // Both hint lines are centred on x 132, the dialog's middle, between the New button ending
        // at 80 and Delete starting at 183.
        Text(p, QRectF(82, 584, 100, 16), Qt::AlignCenter, Words(u"右键点击列表", "Right-click the list"), hint, kTextFaint);
        Text(p, QRectF(82, 600, 100, 16), Qt::AlignCenter, Words(u"复制 · 保存 · 加载", "Copy · Save · Load"), hint, kTextFaint);
    }
    out.Picture(names::kFolder, names::kBackground, background);
    // The close button is 16 x 15 from x 247, ending at 262, just inside the right frame column.
    out.Picture(names::kFolder, names::kCloseNormal, WindowButtonAt(background, 247, 10, 16, 15, Hover::No));

    // New and Delete: the label is drawn at the top, the mark under it.
    auto profileButton = [&](int x, bool add) {
        // Cut from row 575, one below the band's hairline at 574. It is 67 x 50, so the face drawn
        // inset by 1 is 65 x 48.
        QImage image = Cut(background, x, 575, 67, 50);
        QPainter p(&image);
        Prepare(p);
        ButtonFace(p, QRectF(1, 1, 65, 48), ButtonKind::Neutral, Hover::No, 5);
        // The mark's centre is the button's horizontal middle (67 / 2 = 33.5), at y 34 in its
        // lower part.
        const QPointF c(33.5, 34);
        p.setPen(QPen(add ? kAccentLight : QColor(0xb8, 0xb8, 0xc0), 1.5, Qt::SolidLine, Qt::RoundCap,
                      Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        // Add is a ring of radius 7 with a plus of 3.5-long arms. Delete is a bin: lid, handle,
        // tapered body and one upright stroke.
        if (add) {
            p.drawEllipse(c, 7, 7);
            p.drawLine(QPointF(c.x() - 3.5, c.y()), QPointF(c.x() + 3.5, c.y()));
            p.drawLine(QPointF(c.x(), c.y() - 3.5), QPointF(c.x(), c.y() + 3.5));
        } else {
            p.drawLine(QPointF(c.x() - 6, c.y() - 5), QPointF(c.x() + 6, c.y() - 5));
            p.drawLine(QPointF(c.x() - 2, c.y() - 7), QPointF(c.x() + 2, c.y() - 7));
            QPainterPath bin;
            bin.moveTo(c.x() - 4.5, c.y() - 3);
            bin.lineTo(c.x() - 3.5, c.y() + 7);
            bin.lineTo(c.x() + 3.5, c.y() + 7);
            bin.lineTo(c.x() + 4.5, c.y() - 3);
            p.drawPath(bin);
            p.drawLine(QPointF(c.x(), c.y() - 1), QPointF(c.x(), c.y() + 5));
        }
        return image;
    };
    // New sits at x 13 and ends at 80. Delete sits at 183 and ends at 250, 14 from the right edge.
    out.Picture(names::kFolder, names::kNew, profileButton(13, true));
    out.Picture(names::kFolder, names::kDelete, profileButton(183, false));
}

// --- key assignment dialog ------------------------------------------------------

void DrawCustom(Output& out)
{
    namespace names = pictures::custom;
    constexpr int kWidth = 326;
    constexpr int kHeight = 280;
    constexpr int kPageTop = 57;
    constexpr int kBandTop = 240;
    const QColor tab(0x22, 0x22, 0x27);
    const QColor strip(0x17, 0x17, 0x1a);

    // The title band is 30 rows. The tab row below it runs from 30 to 57, 27 rows, the height of
    // the tab picture.
    QImage background = DialogBackground(kWidth, kHeight, 30);
    {
        // No Prepare is needed here: these are integer axis-aligned fills, which antialiasing
        // would not change.
        QPainter p(&background);
        p.fillRect(QRect(1, 30, kWidth - 2, kPageTop - 30), tab);
        // The page area from row 57 to 239 takes kTreeBackground, the tree's own fill. The band
        // from 240 takes the dialog band grey, with a hairline on row 240.
        p.fillRect(QRect(1, kPageTop, kWidth - 2, kBandTop - kPageTop), kTreeBackground);
        p.fillRect(QRect(1, kBandTop, kWidth - 2, kHeight - kBandTop - 1), kDialogBand);
        p.fillRect(QRect(1, kBandTop, kWidth - 2, 1), QColor(0x2e, 0x2e, 0x33));
    }

    // The strip across the top of the tabs, with the red mark of the active
    // tab on it.
    QImage stripPicture = Blank(kWidth, 7, strip);
    {
        QPainter p(&stripPicture);
        // A hairline along the strip's last row, row 6.
        p.fillRect(QRect(0, 6, kWidth, 1), kEdge);
    }
    // The cursor is cut from the finished strip at x 35, so around the mark it carries the strip's
    // colour and hairline. The triangle is 10 wide, centred on 5.5, with its apex at y 5.5, above
    // the hairline row.
    QImage cursor = Cut(stripPicture, 35, 0, 11, 7);
    {
        QPainter p(&cursor);
        Prepare(p);
        QPolygonF mark;
        mark << QPointF(0.5, 0) << QPointF(10.5, 0) << QPointF(5.5, 5.5);
        p.setPen(Qt::NoPen);
        p.setBrush(kAccentLight);
        p.drawPolygon(mark);
    }
    // The tabs' labels run into each other's place, so the tabs are one
    // continuous band; the mark on the strip tells the active one.
    QImage tabPicture = Blank(82, 27, tab);
    {
        QPainter p(&tabPicture);
        // A hairline on the tab's last row, 26, matching the strip's.
        p.fillRect(QRect(0, 26, 82, 1), kEdge);
    }

    // Page 3: four rows of a radio, a label, a path box and a browse button.
    QImage actions = Cut(background, 15, 66, 296, 122);
    {
        // The panel is cut from inside the page area (x 15 to 310, y 66 to 187), so the corners
        // outside its radius-3 shape keep the tree background.
        QPainter p(&actions);
        Prepare(p);
        p.fillPath(Rounded(QRectF(0, 0, 296, 122), 3), kDialogBand);
        // Dividers at rows 30, 60 and 90 split the 122 rows into four rows of about 30, inset 4
        // from each side.
        for (int r = 1; r < 4; ++r)
            p.fillRect(QRect(4, 30 * r - 0, 288, 1), QColor(0x2b, 0x2b, 0x2b));
    }
    // The box is made on kDialogBand, the fill of the action panel it sits on. Its shape is inset
    // 0.5 so the one-pixel border falls on whole pixels.
    QImage pathBox = Blank(161, 16, kDialogBand);
    {
        QPainter p(&pathBox);
        Prepare(p);
        p.setPen(QPen(QColor(0x4a, 0x4a, 0x52), 1));
        p.setBrush(kWell);
        p.drawPath(Rounded(QRectF(0.5, 0.5, 160, 15), 2));
    }
    auto browse = [](Hover hover) {
        QImage image = Blank(47, 16, kDialogBand);
        QPainter p(&image);
        Prepare(p);
        // Hover is shown by switching to the primary face; the face itself is always drawn with
        // Hover::No.
        ButtonFace(p, QRectF(0, 0, 47, 16), hover == Hover::Yes ? ButtonKind::Primary : ButtonKind::Neutral, Hover::No,
                   3);
        Text(p, QRectF(0, 0, 47, 16), Qt::AlignCenter, Words(u"浏览", "Browse"), Font(Face::Chinese, 11), kText);
        return image;
    };

    out.Picture(names::kFolder, names::kBackground, background);
    // Both states are cut at the same spot; only the hover differs.
    out.Picture(names::kFolder, names::kCloseNormal, WindowButtonAt(background, 303, 2, 16, 16, Hover::No));
    out.Picture(names::kFolder, names::kCloseOver, WindowButtonAt(background, 303, 2, 16, 16, Hover::Yes));
    out.Picture(names::kFolder, names::kTab, tabPicture);
    out.Picture(names::kFolder, names::kTabStrip, stripPicture);
    out.Picture(names::kFolder, names::kTabCursor, cursor);
    out.Picture(names::kFolder, names::kChoiceOff, ChoiceOn(kDialogBand, false));
    out.Picture(names::kFolder, names::kChoiceOn, ChoiceOn(kDialogBand, true));
    // Cancel and Save sit at row 246, inside the bottom band that starts at 240. Only Save uses
    // the primary face.
    const QRect cancel(156, 246, 42, 23);
    const QRect save(264, 246, 42, 23);
    out.Picture(names::kFolder, names::kCancelNormal, ButtonAt(background, cancel, ButtonKind::Neutral, Hover::No));
    out.Picture(names::kFolder, names::kCancelOver, ButtonAt(background, cancel, ButtonKind::Neutral, Hover::Yes));
    out.Picture(names::kFolder, names::kSaveNormal, ButtonAt(background, save, ButtonKind::Primary, Hover::No));
    out.Picture(names::kFolder, names::kSaveOver, ButtonAt(background, save, ButtonKind::Primary, Hover::Yes));
    out.Picture(names::kFolder, names::kActionPanel, actions);
    out.Picture(names::kFolder, names::kPathBox, pathBox);
    out.Picture(names::kFolder, names::kBrowse, browse(Hover::No));
    out.Picture(names::kFolder, names::kBrowseOver, browse(Hover::Yes));
}

// --- macro dialog ------------------------------------------------------------

// A panel of the macro dialog: a header of 22 rows and a body. The two lists
// draw their background from the bitmap of the list panel, which is this
// same drawing cut out of the dialog's background.
void Panel(QPainter& p, const QRectF& rect, const QColor& body)
{
    // Save and restore keep the caller's pen, brush and clip, since Panel changes all three.
    p.save();
    // Inset by half a pixel so the one-pixel outline drawn last covers whole pixels.
    const QPainterPath shape = Rounded(rect.adjusted(0.5, 0.5, -0.5, -0.5), 4);
    p.fillPath(shape, body);
    // Clipping to the shape makes the square header fill and the red mark follow the rounded top
    // corners.
    p.setClipPath(shape);
    // The gradient runs over 22 rows though only 21 are filled. Row 21 takes the dark line that
    // closes the header.
    QLinearGradient header(rect.topLeft(), QPointF(rect.left(), rect.top() + 22));
    header.setColorAt(0, kHeaderTop);
    header.setColorAt(1, kHeaderBottom);
    p.fillRect(QRectF(rect.left(), rect.top(), rect.width(), 21), header);
    p.fillRect(QRectF(rect.left(), rect.top() + 21, rect.width(), 1), QColor(0x0b, 0x0b, 0x0d));
    // The red mark is 3 wide and runs along the header only.
    p.fillRect(QRectF(rect.left(), rect.top(), 3, 21), kAccent);
    // Clipping is turned off for the outline so its outer half is not cut away.
    p.setClipping(false);
    p.setPen(QPen(kEdge, 1));
    p.setBrush(Qt::NoBrush);
    p.drawPath(shape);
    p.restore();
}

void DrawMacro(Output& out)
{
    namespace names = pictures::macro;
    constexpr int kWidth = 416;
    constexpr int kHeight = 436;
    const QColor floor(0x14, 0x14, 0x17);

    QImage background = DialogBackground(kWidth, kHeight, 36);
    {
        QPainter p(&background);
        Prepare(p);
        // The floor runs from row 364, just under the panels, to 434, keeping the bottom frame
        // row. The hairline at 396 sits 13 in from each side.
        p.fillRect(QRect(1, 364, kWidth - 2, kHeight - 365), floor);
        p.fillRect(QRect(13, 396, kWidth - 26, 1), kEdge);
    }
    // The list panel bitmap is cut before the panels are drawn on.
    QImage listPanel = Cut(background, 13, 58, 127, 305);
    {
        // Drawing Panel on the cut at 0, 0 with the same size repeats the background's drawing
        // pixel for pixel. Cutting after the panels were drawn would blend the antialiased shape
        // and outline over themselves a second time.
        QPainter p(&listPanel);
        Prepare(p);
        Panel(p, QRectF(0, 0, 127, 305), kWell);
    }
    {
        QPainter p(&background);
        Prepare(p);
        // There are three panels: lists at x 13 and 143, both 127 wide, and the options column at
        // 283, 120 wide, which ends 13 from the right edge.
        Panel(p, QRectF(13, 58, 127, 305), kWell);
        Panel(p, QRectF(143, 58, 127, 305), kWell);
        Panel(p, QRectF(283, 58, 120, 305), kBody);
        // Separators in the options column.
        p.fillRect(QRect(290, 144, 106, 1), kEdge);
        p.fillRect(QRect(290, 290, 106, 1), kEdge);
    }
    out.Picture(names::kFolder, names::kBackground, background);
    out.Bitmap(varkel::bitmaps::kListPanel, listPanel);

    auto record = [&](Hover hover) {
        // The record button is cut at its own place in the options panel, from 290, 100.
        QImage image = Cut(background, 290, 100, 90, 25);
        QPainter p(&image);
        Prepare(p);
        ButtonFace(p, QRectF(0, 0, 90, 25), ButtonKind::Neutral, hover);
        p.setPen(QPen(QColor(0x5a, 0x10, 0x14), 1));
        p.setBrush(hover == Hover::Yes ? kAccentLight : kAccent);
        // The dot is centred on y 12.5, the middle of the 25-row button, and lightens on hover.
        p.drawEllipse(QPointF(14, 12.5), 5, 5);
        return image;
    };
    out.Picture(names::kFolder, names::kRecordNormal, record(Hover::No));
    out.Picture(names::kFolder, names::kRecordOver, record(Hover::Yes));
    // The leave state repeats the normal drawing.
    out.Picture(names::kFolder, names::kRecordLeave, record(Hover::No));

    auto box = [&](bool ticked) {
        // The 15 x 15 cut at 368, 168 holds the box at x 2 to 15 and y 1 to 14.
        QImage image = Cut(background, 368, 168, 15, 15);
        QPainter p(&image);
        Prepare(p);
        // The box keeps clear of its left edge, where a label ends.
        CheckBox(p, QRectF(2, 1, 13, 13), ticked);
        return image;
    };
    out.Picture(names::kFolder, names::kCheckBox, box(false));
    out.Picture(names::kFolder, names::kCheckBoxTicked, box(true));

    // This button sits on the floor, which starts at row 364.
    const QRect button(20, 368, 58, 25);
    out.Picture(names::kFolder, names::kButtonNormal, ButtonAt(background, button, ButtonKind::Neutral, Hover::No));
    out.Picture(names::kFolder, names::kButtonOver, ButtonAt(background, button, ButtonKind::Neutral, Hover::Yes));
    out.Picture(names::kFolder, names::kButtonLeave, ButtonAt(background, button, ButtonKind::Neutral, Hover::No));

    // The event list's row marks, on the list's own background.
    QImage press = Blank(10, 14, kWell);
    // Both marks are filled with kWell, the list's well colour, so they match the rows they are
    // shown on.
    QImage release = Blank(10, 14, kWell);
    for (QImage* icon : {&press, &release}) {
        // The loop tells the two images apart by address. Press gets the downward arrow in the
        // accent colour; release gets the upward one in grey.
        const bool down = icon == &press;
        QPainter p(icon);
        Prepare(p);
        p.setPen(Qt::NoPen);
        p.setBrush(down ? kAccentLight : QColor(0xc4, 0xc4, 0xcc));
        QPolygonF arrow;
        if (down) {
            // The stem runs from y 1.5 to 8, centred on x 5, with the head's base at 7 and its tip
            // at 12.5. Release mirrors this: stem from 6 to 12.5, tip at 1.5.
            p.drawRect(QRectF(3.8, 1.5, 2.4, 6.5));
            arrow << QPointF(0.5, 7) << QPointF(9.5, 7) << QPointF(5, 12.5);
        } else {
            p.drawRect(QRectF(3.8, 6, 2.4, 6.5));
            arrow << QPointF(0.5, 7) << QPointF(9.5, 7) << QPointF(5, 1.5);
        }
        p.drawPolygon(arrow);
    }
    QImage clock = Blank(14, 14, kWell);
    {
        QPainter p(&clock);
        Prepare(p);
        p.setPen(QPen(QColor(0xc4, 0xc4, 0xcc), 1.2));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QPointF(7, 7), 5.6, 5.6);
        p.setPen(QPen(kAccentLight, 1.3, Qt::SolidLine, Qt::RoundCap));
        // One hand points straight up to y 3.4; the other goes right and slightly down to 9.6,
        // 8.4.
        p.drawLine(QPointF(7, 7), QPointF(7, 3.4));
        p.drawLine(QPointF(7, 7), QPointF(9.6, 8.4));
    }
    out.Bitmap(varkel::bitmaps::kPressIcon, press);
    out.Bitmap(varkel::bitmaps::kReleaseIcon, release);
    out.Bitmap(varkel::bitmaps::kDelayIcon, clock);
}

// The tree's expand marks: a light square with softened corners and a black
// plus or minus in the middle, cell by cell of the 1x grid.
QImage TreeMark(bool plus)
{
    QImage image = Blank(9, 9, QColor(0xF2, 0xF1, 0xF1));
    // No Prepare is needed: the mark is set cell by cell with 1 x 1 integer fills.
    QPainter p(&image);
    const auto cell = [&p](int x, int y, QRgb colour) { p.fillRect(QRect(x, y, 1, 1), QColor(colour)); };
    const QRgb border = qRgb(0x91, 0x8F, 0x8F);
    const QRgb corner = qRgb(0xC4, 0xC2, 0xC2);
    for (int i = 0; i < 9; ++i) {
        cell(i, 0, border);
        cell(i, 8, border);
        cell(0, i, border);
        cell(8, i, border);
    }
    // The four corners, already painted as border, are overwritten with a lighter grey to soften
    // them.
    for (const auto& [x, y] : {std::pair {0, 0}, {8, 0}, {0, 8}, {8, 8}})
        cell(x, y, corner);
    const QRgb black = qRgb(0, 0, 0);
    // The minus is three cells on row 4, x 3 to 5. The plus adds the cells above and below the
    // middle, at 4, 3 and 4, 5.
    for (int x = 3; x <= 5; ++x)
        cell(x, 4, black);
    if (plus) {
        cell(4, 3, black);
        cell(4, 5, black);
    }
    // Ending the painter finishes drawing on the image before it is returned.
    p.end();
    return image;
}

} // namespace

void DrawDialogs(Output& out)
{
    DrawConfig(out);
    DrawCustom(out);
    DrawMacro(out);
    // The tree marks are written as bitmaps after the three dialogs' pictures.
    out.Bitmap(varkel::bitmaps::kTreePlus, TreeMark(true));
    out.Bitmap(varkel::bitmaps::kTreeMinus, TreeMark(false));
}

} // namespace artgen
