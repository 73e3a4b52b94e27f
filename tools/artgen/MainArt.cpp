// The main window: its background, the keyboard pictures, the buttons, the
// help panel and every picture of the lighting and options panel, plus the
// slider bitmaps that are drawn onto that panel.

#include "Art.h"

#include "controls/PictureNames.h"

#include <QLinearGradient>
#include <QRadialGradient>

namespace artgen {

using namespace palette;
namespace names = varkel::pictures::mainwnd;

namespace {

// The window is 1000 by 640 pixels; the vertical fill, the title and bottom bands and the outer
// frame all take their extent from these two values.
constexpr int kWidth = 1000;
constexpr int kHeight = 640;
// The title band covers rows 0..25; its last row, y 25, gets the edge line, and the title text box
// runs from y 2 for 23 rows.
constexpr int kTitleBand = 26;
// The bottom band runs from row 596 to the bottom, 44 rows; the push buttons cut at y 605 and the
// profile button at y 603 sit inside it.
constexpr int kBottomBand = 596;

// The option column: a card behind the sections, which move; within it the
// background is one flat colour, so a section can be cut anywhere.
const QRect kColumn(10, 102, 261, 491);
// Sections span window x 19..261, which leaves 9 pixels on each side inside the column card at x
// 10..270.
constexpr int kSectionX = 19;
constexpr int kSectionWidth = 243;
// OpenSection draws the body from this row down, so a section body starts at row 20 of its
// picture.
constexpr int kHeaderHeight = 20;

// Where the keyboard picture sits and how big it is.
constexpr int kKeyboardX = 325;
// The keyboard picture covers window x 325..984 and y 90..389; the hint drawn at y 402 sits just
// below it.
constexpr int kKeyboardY = 90;
constexpr int kKeyboardWidth = 660;
constexpr int kKeyboardHeight = 300;

// The drop-down bars, the sliders and their thumb.
constexpr int kBarWidth = 221;
constexpr int kBarHeight = 16;
constexpr int kTrackWidth = 220;
constexpr int kTrackHeight = 17;
constexpr int kTrackBandTop = 5; // the bar of the track: rows 5..11
// Seven rows tall, so the band covers rows 5..11; TrackBand rounds it with radius 3.5, which makes
// both ends half circles.
constexpr int kTrackBandHeight = 7;

// Layers are painted in order, each over the last. Every other main-window picture is cut from
// this image, so what is drawn here shows through around their shapes.
QImage MainBackground()
{
    QImage image = NewImage(kWidth, kHeight);
    QPainter p(&image);
    Prepare(p);

    QLinearGradient fill(0, 0, 0, kHeight);
    fill.setColorAt(0, kWindowTop);
    fill.setColorAt(1, kWindowBottom);
    p.fillRect(Area(image), fill);

    // A low red glow behind the keyboard.
    QRadialGradient glow(QPointF(655, 262), 430);
    glow.setColorAt(0, QColor(150, 26, 34, 46));
    glow.setColorAt(0.55, QColor(120, 20, 28, 16));
    glow.setColorAt(1, QColor(120, 20, 28, 0));
    // Filling only x 280..999 keeps the glow off the option column, which ends at x 270.
    p.fillRect(QRect(280, 26, 720, 570), glow);

    // Title band.
    QLinearGradient band(0, 0, 0, kTitleBand);
    band.setColorAt(0, QColor(0x24, 0x24, 0x29));
    band.setColorAt(1, QColor(0x1b, 0x1b, 0x1f));
    p.fillRect(QRect(0, 0, kWidth, kTitleBand), band);
    p.fillRect(QRect(0, kTitleBand - 1, kWidth, 1), kEdge);
    // A 2-row stripe at the top fades from full kAccent to alpha 70 at 45% of the width, and to
    // transparent at the right edge.
    QLinearGradient accent(0, 0, kWidth, 0);
    accent.setColorAt(0, kAccent);
    accent.setColorAt(0.45, QColor(kAccent.red(), kAccent.green(), kAccent.blue(), 70));
    accent.setColorAt(1, QColor(kAccent.red(), kAccent.green(), kAccent.blue(), 0));
    p.fillRect(QRect(0, 0, kWidth, 2), accent);
    Text(p, QRectF(12, 2, 300, kTitleBand - 3), Qt::AlignVCenter | Qt::AlignLeft,
         Words(u"QD627 键盘设置", "QD627 keyboard settings"), Font(Face::Chinese, 12), kTextFaint);

    // The option column.
    p.setPen(QPen(kEdge, 1));
    p.setBrush(kPanel);
    p.drawPath(Rounded(QRectF(kColumn).adjusted(0.5, 0.5, -0.5, -0.5), 6));

    // A hint under the keyboard: what a lit key means and what a click does.
    {
        // Two 14×13 key samples, plain grey and lit red; each label box starts 6 pixels to the
        // right of its sample (361→367, 517→523).
        const QRectF plain(347, 404, 14, 13);
        const QRectF lit(503, 404, 14, 13);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x30, 0x30, 0x36));
        p.drawPath(Rounded(plain, 2.5));
        QLinearGradient red(lit.topLeft(), lit.bottomLeft());
        red.setColorAt(0, kAccentLight);
        red.setColorAt(1, kAccent);
        p.setBrush(red);
        p.drawPath(Rounded(lit, 2.5));
        const QFont hint = Font(Face::Chinese, 12);
        Text(p, QRectF(367, 402, 130, 17), Qt::AlignVCenter | Qt::AlignLeft, Words(u"点击按键设置其功能", "Click a key to set it"), hint,
             kTextDim);
        Text(p, QRectF(523, 402, 200, 17), Qt::AlignVCenter | Qt::AlignLeft, Words(u"已自定义或已禁用的按键", "Customised or disabled keys"),
             hint, kTextDim);
    }

    // Bottom band with the profile and the save buttons.
    p.fillRect(QRect(0, kBottomBand, kWidth, kHeight - kBottomBand), QColor(0x14, 0x14, 0x17));
    p.fillRect(QRect(0, kBottomBand, kWidth, 1), kEdge);

    // A frame around the borderless window.
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(QPen(QColor(0x34, 0x34, 0x3a), 1));
    p.setBrush(Qt::NoBrush);
    p.drawRect(0, 0, kWidth - 1, kHeight - 1);
    return image;
}

QImage Logo(const QImage& background)
{
    // Cut at x 19, y 32, 242×64, so the logo's right edge matches the sections' right edge at x
    // 261.
    QImage image = Cut(background, 19, 32, 242, 64);
    QPainter p(&image);
    Prepare(p);
    // A small red key with a V on it.
    const QRectF key(1, 14, 36, 36);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x5a, 0x12, 0x17));
    p.drawPath(Rounded(key, 7));
    QLinearGradient face(0, key.top(), 0, key.bottom());
    face.setColorAt(0, kAccentLight);
    face.setColorAt(1, QColor(0xa8, 0x24, 0x2b));
    p.setBrush(face);
    p.drawPath(Rounded(key.adjusted(3, 2, -3, -5), 5));
    QPainterPath v;
    // The V runs from (12, 24) down to (19, 38) and back up to (26, 24): left + 11, centre x 19,
    // right − 11.
    v.moveTo(key.left() + 11, key.top() + 10);
    v.lineTo(key.center().x(), key.top() + 24);
    v.lineTo(key.right() - 11, key.top() + 10);
    p.setPen(QPen(Qt::white, 3.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(v);

    Text(p, QRectF(48, 10, 194, 30), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("VARKEL"),
         Font(Face::Latin, 26, QFont::Bold, 4), kText);
    Text(p, QRectF(49, 38, 194, 14), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("QD627 GAMING KEYBOARD"),
         Font(Face::Latin, 9, QFont::Normal, 1.6), kTextDim);
    return image;
}

QImage WindowButtonPicture(const QImage& background, int x, Glyph glyph, Hover hover)
{
    // A 17×16 piece at y 5; DrawMainWindow places the three buttons 21 pixels apart at x 936, 957
    // and 978, the last ending at x 994.
    QImage image = Cut(background, x, 5, 17, 16);
    QPainter p(&image);
    Prepare(p);
    WindowButton(p, QRectF(0, 0, 17, 16), glyph, hover);
    return image;
}

QImage PushButton(const QImage& background, int x, ButtonKind kind, Hover hover)
{
    // 57×30 at y 605, so the button ends at row 634, inside the 640-row window.
    QImage image = Cut(background, x, 605, 57, 30);
    QPainter p(&image);
    Prepare(p);
    ButtonFace(p, QRectF(0, 0, 57, 30), kind, hover);
    return image;
}

QImage ProfileButton(const QImage& background)
{
    // The cut is 74×32 at (17, 603), while the face is drawn at (2, 2) with size 71×29, so a
    // margin of background stays around the face.
    QImage image = Cut(background, 17, 603, 74, 32);
    QPainter p(&image);
    Prepare(p);
    ButtonFace(p, QRectF(2, 2, 71, 29), ButtonKind::Neutral, Hover::No);
    // Three stacked layers: whole configurations kept as profiles.
    p.setPen(QPen(kAccentLight, 1.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    // Layers are drawn from i = 2 (y 19) up to i = 0 (y 12), so each upper diamond overlaps the
    // one below; only the top one, drawn last, is red. For i = 0 the diamond spans x 11..25 and y
    // 11..18.
    for (int i = 2; i >= 0; --i) {
        const double y = 12 + i * 3.5;
        QPainterPath layer;
        layer.moveTo(11, y + 2.5);
        layer.lineTo(18, y - 1);
        layer.lineTo(25, y + 2.5);
        layer.lineTo(18, y + 6);
        layer.closeSubpath();
        p.setBrush(i == 0 ? QBrush(QColor(0x5a, 0x16, 0x1b)) : QBrush(QColor(0x2f, 0x2f, 0x35)));
        p.drawPath(layer);
    }
    // The text box is only 38 wide, so the English word gets size 10 against 14 for the Chinese
    // one.
    Text(p, QRectF(31, 2, 38, 29), Qt::AlignCenter, Words(u"配置", "Profile"), Font(Face::Chinese, English() ? 10 : 14),
         kText);
    return image;
}

QImage ProfileCaption(const QImage& background)
{
    // The caption sits at x 96, just right of the profile button, which ends at x 90.
    QImage image = Cut(background, 96, 610, 120, 18);
    QPainter p(&image);
    Prepare(p);
    Text(p, QRectF(0, 0, 120, 18), Qt::AlignLeft | Qt::AlignVCenter, Words(u"配置文件 · 保存与加载", "Profiles: save, load"),
         Font(Face::Chinese, 12), kTextDim);
    return image;
}

QImage HelpPanel(const QImage& background)
{
    // The help panel is cut at (830, 22), so its top rows overlap the title band's last rows;
    // those rows show outside the rounded corners.
    QImage image = Cut(background, 830, 22, 160, 68);
    QPainter p(&image);
    Prepare(p);
    const QRectF panel(0.5, 0.5, 159, 67);
    QLinearGradient fill(0, 0, 0, 68);
    fill.setColorAt(0, QColor(0xe9, 0xe9, 0xed));
    fill.setColorAt(1, QColor(0xd3, 0xd3, 0xd9));
    p.setPen(QPen(QColor(0x8e, 0x8e, 0x98), 1));
    p.setBrush(fill);
    p.drawPath(Rounded(panel, 5));
    // The clip makes the 2-row accent stripe follow the rounded top corners; restore drops the
    // clip before the row marks are drawn.
    p.save();
    p.setClipPath(Rounded(panel, 5));
    p.fillRect(QRectF(0, 0, 160, 2), kAccent);
    p.restore();
    // Row marks before the three labels (web address, driver update, version).
    const QColor ink(0x4c, 0x4c, 0x55);
    p.setPen(QPen(ink, 1.1));
    p.setBrush(Qt::NoBrush);
    // The marks sit at x 11, centred on y 10.5, 35.5 and 60.5, 25 rows apart. The globe is a
    // circle of radius 5, a narrow ellipse for a meridian and an equator line.
    const QPointF globe(11, 10.5);
    p.drawEllipse(globe, 5, 5);
    p.drawEllipse(globe, 2.2, 5);
    p.drawLine(QPointF(globe.x() - 5, globe.y()), QPointF(globe.x() + 5, globe.y()));
    // The shaft runs from y − 5 to y + 2, two strokes meet it at y + 2 as the head, and a tray
    // line is drawn at y + 5.
    const QPointF arrow(11, 35.5);
    p.drawLine(QPointF(arrow.x(), arrow.y() - 5), QPointF(arrow.x(), arrow.y() + 2));
    p.drawLine(QPointF(arrow.x() - 3, arrow.y() - 1), QPointF(arrow.x(), arrow.y() + 2));
    p.drawLine(QPointF(arrow.x() + 3, arrow.y() - 1), QPointF(arrow.x(), arrow.y() + 2));
    p.drawLine(QPointF(arrow.x() - 5, arrow.y() + 5), QPointF(arrow.x() + 5, arrow.y() + 5));
    // A circle with a stem from y − 0.5 to y + 3; the brush is set to ink only before the dot at y
    // − 2.8, so only the dot is filled.
    const QPointF info(11, 60.5);
    p.drawEllipse(info, 5, 5);
    p.drawLine(QPointF(info.x(), info.y() - 0.5), QPointF(info.x(), info.y() + 3));
    p.setBrush(ink);
    p.drawEllipse(QPointF(info.x(), info.y() - 2.8), 0.7, 0.7);
    return image;
}

// --- the option column -----------------------------------------------------

QImage Header(const QImage& background, int y)
{
    QImage image = Cut(background, kSectionX, y, kSectionWidth, kHeaderHeight);
    QPainter p(&image);
    Prepare(p);
    SectionHeader(p, QRectF(0, 0, kSectionWidth, kHeaderHeight));
    return image;
}

void Body(QPainter& p, double top, double height)
{
    p.save();
    const QRectF body(0, top, kSectionWidth, height);
    p.fillPath(RoundedBottom(body, 4), kBody);
    p.setPen(QPen(QColor(0x27, 0x27, 0x2c), 1));
    p.drawLine(QPointF(0.5, top), QPointF(0.5, top + height - 4));
    p.drawLine(QPointF(kSectionWidth - 0.5, top), QPointF(kSectionWidth - 0.5, top + height - 4));
    p.restore();
}

// A section that opens: its header and the body under it.
QImage OpenSection(const QImage& background, int y, int bodyHeight)
{
    // The picture is header plus body tall; the body is painted first and the header over rows
    // 0..19. Example: y 188 with body 38 spans window rows 188..245.
    QImage image = Cut(background, kSectionX, y, kSectionWidth, kHeaderHeight + bodyHeight);
    QPainter p(&image);
    Prepare(p);
    Body(p, kHeaderHeight, bodyHeight);
    SectionHeader(p, QRectF(0, 0, kSectionWidth, kHeaderHeight));
    return image;
}

// The drop-down bar's face. Its label starts at the bar's left edge, so the
// face reaches 6 pixels further left; that part is carried by the picture
// drawn under the bar (the section body).
void BarFace(QPainter& p, const QRectF& rect, const QColor& fill)
{
    p.save();
    // The last 18 pixels form the arrow box; a 1-pixel dark line at its left, inset 3 rows top and
    // bottom, divides it from the label area.
    p.fillPath(Rounded(rect, 2), fill);
    const QRectF arrowBox(rect.right() - 18, rect.top(), 18, rect.height());
    p.fillRect(QRectF(arrowBox.left(), rect.top() + 3, 1, rect.height() - 6), QColor(0, 0, 0, 60));
    QPainterPath chevron;
    const QPointF c = arrowBox.center();
    // The chevron is 7 wide and 3.5 tall, around the arrow box's centre.
    chevron.moveTo(c.x() - 3.5, c.y() - 1.5);
    chevron.lineTo(c.x(), c.y() + 2);
    chevron.lineTo(c.x() + 3.5, c.y() - 1.5);
    p.setPen(QPen(QColor(0xd4, 0xd4, 0xda), 1.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(chevron);
    p.restore();
}

// The bar's face continued to the left under the bar (x 22..27 of the window).
void BarLead(QPainter& p, double top, const QColor& fill)
{
    p.save();
    // The lead is 12 wide from section x 3, so window x 22..33. Per the comment above, only 22..27
    // show beside the bar, so its rounded right end stays hidden.
    p.fillPath(Rounded(QRectF(3, top, 12, kBarHeight), 2), fill);
    p.restore();
}

QImage Bar(const QImage& body, const QColor& fill)
{
    // The face starts at x −4 and is 4 wider, so its rounded left corners fall outside the picture
    // and its left edge is square against the lead. The right edge, at x 221, stays rounded.
    QImage image = Cut(body, 0, 0, kBarWidth, kBarHeight);
    QPainter p(&image);
    Prepare(p);
    // The lead under the bar is square on this side, so the face starts flush.
    BarFace(p, QRectF(-4, 0, kBarWidth + 4, kBarHeight), fill);
    return image;
}

QImage DirectionArrow(const QColor& backdrop, Qt::ArrowType direction, bool on)
{
    QImage image = Blank(36, 16, backdrop);
    QPainter p(&image);
    Prepare(p);
    // A 35×15 face inset half a pixel in the 36×16 picture; when on it gets a red gradient with a
    // light edge, when off a dark grey fill.
    const QRectF face(0.5, 0.5, 35, 15);
    if (on) {
        QLinearGradient fill(0, 0, 0, 16);
        fill.setColorAt(0, QColor(0xd8, 0x3d, 0x44));
        fill.setColorAt(1, QColor(0xa3, 0x25, 0x2b));
        p.setPen(QPen(kAccentLight, 1));
        p.setBrush(fill);
    } else {
        p.setPen(QPen(kEdgeLight, 1));
        p.setBrush(QColor(0x2a, 0x2a, 0x30));
    }
    p.drawPath(Rounded(face, 3));
    // The arrow is centred at (18, 8). Any direction other than up, down or left reaches the
    // default case and is drawn as a right arrow.
    const QPointF c(18, 8);
    QPolygonF arrow;
    switch (direction) {
    // The tip is 3.5 above the centre and the base 2.5 below it, 10 wide; the other directions
    // rotate the same shape.
    case Qt::UpArrow: arrow << QPointF(c.x(), c.y() - 3.5) << QPointF(c.x() + 5, c.y() + 2.5) << QPointF(c.x() - 5, c.y() + 2.5); break;
    case Qt::DownArrow: arrow << QPointF(c.x(), c.y() + 3.5) << QPointF(c.x() + 5, c.y() - 2.5) << QPointF(c.x() - 5, c.y() - 2.5); break;
    case Qt::LeftArrow: arrow << QPointF(c.x() - 4, c.y()) << QPointF(c.x() + 3, c.y() - 4.5) << QPointF(c.x() + 3, c.y() + 4.5); break;
    default: arrow << QPointF(c.x() + 4, c.y()) << QPointF(c.x() - 3, c.y() - 4.5) << QPointF(c.x() - 3, c.y() + 4.5); break;
    }
    p.setPen(Qt::NoPen);
    p.setBrush(on ? QColor(Qt::white) : QColor(0x8e, 0x8e, 0x98));
    p.drawPolygon(arrow);
    return image;
}

void TrackBand(QPainter& p, double top, double width, const QBrush& brush)
{
    p.save();
    p.setPen(Qt::NoPen);
    p.setBrush(brush);
    // The pill spans x 0.5 to width − 0.5 with radius half its height, so each end is a half
    // circle.
    p.drawPath(Rounded(QRectF(0.5, top, width - 1, kTrackBandHeight), kTrackBandHeight / 2.0));
    p.restore();
}

QImage Track(bool filled)
{
    QImage image = Blank(kTrackWidth, kTrackHeight, kBody);
    QPainter p(&image);
    Prepare(p);
    // The filled track is a red gradient from dark at the left to kAccentLight at the right, with
    // a faint white line at y 6.5 from x 4 to 216. The empty one uses kTrack with a dark line at y
    // 6.
    if (filled) {
        QLinearGradient red(0, 0, kTrackWidth, 0);
        red.setColorAt(0, QColor(0x8e, 0x1f, 0x25));
        red.setColorAt(1, kAccentLight);
        TrackBand(p, kTrackBandTop, kTrackWidth, red);
        p.setPen(QPen(QColor(255, 255, 255, 45), 1));
        p.drawLine(QPointF(4, kTrackBandTop + 1.5), QPointF(kTrackWidth - 4, kTrackBandTop + 1.5));
    } else {
        TrackBand(p, kTrackBandTop, kTrackWidth, kTrack);
        p.setPen(QPen(QColor(0, 0, 0, 70), 1));
        p.drawLine(QPointF(4, kTrackBandTop + 1), QPointF(kTrackWidth - 4, kTrackBandTop + 1));
    }
    return image;
}

// The thumb sits one row below the track's top, on the unfilled track.
QImage Thumb()
{
    QImage image = Blank(15, 14, kBody);
    QPainter p(&image);
    Prepare(p);
    // The flat kTrack strip covers rows 4..10, one row above the track's own band. Because the
    // thumb is placed one row lower, the strip lines up with the track.
    p.fillRect(QRect(0, kTrackBandTop - 1, 15, kTrackBandHeight), kTrack);
    const QPointF c(7.5, 7);
    p.setPen(QPen(QColor(0, 0, 0, 150), 1));
    // The gradient centre (6.5, 5) is up and left of the knob centre (7.5, 7), so the highlight
    // sits toward the top left; a red dot of radius 2.1 marks the middle.
    QRadialGradient knob(QPointF(6.5, 5), 8);
    knob.setColorAt(0, Qt::white);
    knob.setColorAt(1, QColor(0xc9, 0xc9, 0xd0));
    p.setBrush(knob);
    p.drawEllipse(c, 6.3, 6.3);
    p.setPen(Qt::NoPen);
    p.setBrush(kAccent);
    p.drawEllipse(c, 2.1, 2.1);
    return image;
}

// The four report rates under the slider, at the thumb's four places.
void RateScale(QPainter& p, double left, double top, double width, int pixelSize)
{
    const QStringList rates {QStringLiteral("125Hz"), QStringLiteral("250Hz"), QStringLiteral("500Hz"),
                             QStringLiteral("1000Hz")};
    const QFont font = Font(Face::Latin, pixelSize);
    const double first = 7.5;
    // The centres start at 7.5, half the 15-pixel thumb, and step (width − 15) / 3 apart. For
    // width 220 the step is 68.33, giving centres 7.5, 75.8, 144.2 and 212.5. The end labels are
    // instead aligned to the edges so they stay inside width.
    const double step = (width - 15) / 3;
    for (int i = 0; i < 4; ++i) {
        const double centre = left + first + step * i;
        int align = Qt::AlignHCenter;
        QRectF box(centre - 30, top, 60, pixelSize + 3);
        if (i == 0) {
            box = QRectF(left, top, 60, pixelSize + 3);
            align = Qt::AlignLeft;
        } else if (i == 3) {
            box = QRectF(left + width - 60, top, 60, pixelSize + 3);
            align = Qt::AlignRight;
        }
        Text(p, box, align | Qt::AlignVCenter, rates[i], font, kTextDim);
    }
}

} // namespace

void DrawMainWindow(Output& out)
{
    const auto folder = names::kFolder;
    // The background is drawn once and passed to each picture function, so every cut matches its
    // place in the window.
    const QImage background = MainBackground();
    out.Picture(folder, names::kBackground, background);
    out.Picture(folder, names::kLogo, Logo(background));

    QImage keyboard = Cut(background, kKeyboardX, kKeyboardY, kKeyboardWidth, kKeyboardHeight);
    // QImage is implicitly shared: keyboardLit starts with the same pixels and detaches when first
    // painted. Both keyboard pictures therefore begin on the same background, and the bool picks
    // the unlit or lit drawing.
    QImage keyboardLit = keyboard;
    DrawKeyboard(keyboard, false);
    DrawKeyboard(keyboardLit, true);
    out.Picture(folder, names::kKeyboard, keyboard);
    out.Picture(folder, names::kKeyboardLit, keyboardLit);

    out.Picture(folder, names::kHelpNormal, WindowButtonPicture(background, 936, Glyph::Help, Hover::No));
    out.Picture(folder, names::kHelpOver, WindowButtonPicture(background, 936, Glyph::Help, Hover::Yes));
    out.Picture(folder, names::kMinimiseNormal, WindowButtonPicture(background, 957, Glyph::Minimise, Hover::No));
    out.Picture(folder, names::kMinimiseOver, WindowButtonPicture(background, 957, Glyph::Minimise, Hover::Yes));
    out.Picture(folder, names::kCloseNormal, WindowButtonPicture(background, 978, Glyph::Close, Hover::No));
    out.Picture(folder, names::kCloseOver, WindowButtonPicture(background, 978, Glyph::Close, Hover::Yes));
    out.Picture(folder, names::kHelpPanel, HelpPanel(background));

    // Cancel sits at x 800 as a neutral button and Save at x 924 as the primary one; each has a
    // normal and an over picture.
    out.Picture(folder, names::kCancelNormal, PushButton(background, 800, ButtonKind::Neutral, Hover::No));
    out.Picture(folder, names::kCancelOver, PushButton(background, 800, ButtonKind::Neutral, Hover::Yes));
    out.Picture(folder, names::kSaveNormal, PushButton(background, 924, ButtonKind::Primary, Hover::No));
    out.Picture(folder, names::kSaveOver, PushButton(background, 924, ButtonKind::Primary, Hover::Yes));
    out.Picture(folder, names::kProfileButton, ProfileButton(background));
    out.Picture(folder, names::kProfileCaption, ProfileCaption(background));

    // Headers; the lighting header stays the same open or closed.
    out.Picture(folder, names::kLightingHeader, Header(background, 110));
    out.Picture(folder, names::kLightingHeaderAlt, Header(background, 110));
    // Each closed header is 20 rows at the y where its section starts; the lighting body begins
    // right under its header, at 130.
    out.Picture(folder, names::kGameModeClosed, Header(background, 188));
    out.Picture(folder, names::kResponseClosed, Header(background, 236));
    out.Picture(folder, names::kReportRateClosed, Header(background, 276));

    // The lighting body, x 19..261 and y 130..309 of the window: effect bar
    // at y 158, direction arrows at 197, sliders at 230 and 278.
    QImage lighting = Cut(background, kSectionX, 130, kSectionWidth, 180);
    {
        QPainter p(&lighting);
        Prepare(p);
        Body(p, 0, 180);
        // Row 28 of the lighting body is window y 158, where the effect bar sits.
        BarLead(p, 28, kListRow);
    }
    out.Picture(folder, names::kLightingBody, lighting);

    // A flat kBody base gives a normal bar in kListRow and a hover bar in kSelection.
    const QImage barBase = Blank(kBarWidth, kBarHeight, kBody);
    out.Picture(folder, names::kChoiceBar, Bar(barBase, kListRow));
    out.Picture(folder, names::kChoiceBarOver, Bar(barBase, kSelection));

    out.Picture(folder, names::kDirectionTopOff, DirectionArrow(kBody, Qt::UpArrow, false));
    out.Picture(folder, names::kDirectionBottomOff, DirectionArrow(kBody, Qt::DownArrow, false));
    out.Picture(folder, names::kDirectionLeftOff, DirectionArrow(kBody, Qt::LeftArrow, false));
    out.Picture(folder, names::kDirectionRightOff, DirectionArrow(kBody, Qt::RightArrow, false));
    out.Picture(folder, names::kDirectionTopOn, DirectionArrow(kBody, Qt::UpArrow, true));
    out.Picture(folder, names::kDirectionBottomOn, DirectionArrow(kBody, Qt::DownArrow, true));
    out.Picture(folder, names::kDirectionLeftOn, DirectionArrow(kBody, Qt::LeftArrow, true));
    out.Picture(folder, names::kDirectionRightOn, DirectionArrow(kBody, Qt::RightArrow, true));

    // The macro manager: a band (y My..My+47) under a red button at My+10;
    // the band carries the button's face left and right of the button's own
    // picture (x 28..250), so that the face spans the column like a header.
    const QRectF macroFace(0, 10, kSectionWidth, 19);
    // The hover fill is a lighter red; a 1-pixel white line at alpha 40 along the top edge, inset
    // 3 at each end, forms the highlight.
    auto macroFill = [](QPainter& p, const QRectF& face, Hover hover) {
        QLinearGradient fill(face.topLeft(), face.bottomLeft());
        fill.setColorAt(0, hover == Hover::Yes ? QColor(0xb0, 0x2c, 0x33) : QColor(0x93, 0x25, 0x2b));
        fill.setColorAt(1, hover == Hover::Yes ? QColor(0x86, 0x20, 0x26) : QColor(0x6c, 0x1a, 0x1f));
        p.fillPath(Rounded(face, 3), fill);
        p.setPen(QPen(QColor(255, 255, 255, 40), 1));
        p.drawLine(QPointF(face.left() + 3, face.top() + 0.5), QPointF(face.right() - 3, face.top() + 0.5));
    };
    // The band covers window rows 140..187 and ends just above the game mode header at 188; the
    // face at row 10 is window y 150.
    QImage macroBand = Cut(background, kSectionX, 140, kSectionWidth, 48);
    {
        QPainter p(&macroBand);
        Prepare(p);
        macroFill(p, macroFace, Hover::No);
    }
    out.Picture(folder, names::kMacroBand, macroBand);
    for (const Hover hover : {Hover::No, Hover::Yes}) {
        // Each state repaints a deep copy of the band, so kMacroBand itself has no chevron; only
        // the two button pictures carry one.
        QImage band = macroBand.copy();
        QPainter p(&band);
        Prepare(p);
        macroFill(p, macroFace, hover);
        // A chevron at the right end of the button.
        QPainterPath chevron;
        // The chevron spans x 220..224 of the band, window x 239..243, near the right end of the
        // button cut.
        chevron.moveTo(220, 15.5);
        chevron.lineTo(224, 19.5);
        chevron.lineTo(220, 23.5);
        p.setPen(QPen(QColor(0xff, 0xe0, 0xe0), 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        p.drawPath(chevron);
        // Painting is ended before Cut reads the band, so no painter is still active on it.
        p.end();
        out.Picture(folder, hover == Hover::No ? names::kMacroButton : names::kMacroButtonOver,
                    Cut(band, 28 - kSectionX, 10, 223, 19));
    }

    // Game mode and Win lock: choices at y +33 under the header.
    QImage gameOpen = OpenSection(background, 188, 38);
    {
        QPainter p(&gameOpen);
        Prepare(p);
        p.fillRect(QRectF(117, 28, 1, 22), kEdge);
    }
    out.Picture(folder, names::kGameModeOpen, gameOpen);
    // Immediately invoked lambdas let each 11×10 choice picture be built once and kept const.
    const QImage choiceOff = [] {
        QImage image = Blank(11, 10, kBody);
        QPainter p(&image);
        Prepare(p);
        Choice(p, QRectF(0, 0, 11, 10), false);
        return image;
    }();
    const QImage choiceOn = [] {
        QImage image = Blank(11, 10, kBody);
        QPainter p(&image);
        Prepare(p);
        Choice(p, QRectF(0, 0, 11, 10), true);
        return image;
    }();
    out.Picture(folder, names::kChoiceOff, choiceOff);
    out.Picture(folder, names::kChoiceOn, choiceOn);

    // Response time: the bar at y +28.
    QImage responseOpen = OpenSection(background, 236, 36);
    {
        QPainter p(&responseOpen);
        Prepare(p);
        BarLead(p, 28, kListRow);
    }
    out.Picture(folder, names::kResponseOpen, responseOpen);

    // Report rate: the slider at y +23, its rates under it.
    QImage reportOpen = OpenSection(background, 276, 42);
    {
        QPainter p(&reportOpen);
        Prepare(p);
        // Labels start at section x 9 (window 28, the same left edge as the bar and macro button)
        // and at row 43, with a 10-pixel font.
        RateScale(p, 9, 43, kTrackWidth, 10);
    }
    out.Picture(folder, names::kReportRateOpen, reportOpen);
    QImage scale = Blank(213, 10, kBody);
    {
        QPainter p(&scale);
        Prepare(p);
        // Drawn from row −2 with a 9-pixel font, so the 12-row label box is clipped to the 10-row
        // picture.
        RateScale(p, 0, -2, 213, 9);
    }
    out.Picture(folder, names::kReportRateScale, scale);
    // Cut from the lighting body at x 9 and row 128, which is window y 258, 218×23.
    out.Picture(folder, names::kPlaceholder, Cut(lighting, 28 - kSectionX, 258 - 130, 218, 23));

    out.Picture(folder, names::kSliderThumb, Thumb());
    // The slider parts also go out as bitmaps under ids from varkel::bitmaps.
    out.Bitmap(varkel::bitmaps::kTrackEmpty, Track(false));
    out.Bitmap(varkel::bitmaps::kTrackFilled, Track(true));
    // Only the bitmap copy of the thumb is converted to 8-bit indexed; the thumb picture above
    // keeps the format Thumb returns.
    out.Bitmap(varkel::bitmaps::kSliderThumb, Thumb().convertToFormat(QImage::Format_Indexed8));
}

} // namespace artgen
