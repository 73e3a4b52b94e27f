// The keyboard picture: the case, the plates and the 108 keys at their
// rectangles, each with its legend; lit, every key glows red. The main window
// copies single keys out of the lit picture over the plain one, so each key is
// drawn entirely inside its rectangle (right and bottom edges excluded).

#include "Art.h"

#include "config/KeyLayout.h"

#include <QLinearGradient>
#include <QPolygonF>

#include <map>

namespace artgen {

using namespace palette;

namespace {

// The drawn symbols a key can carry instead of text. None means the key uses its text legend.
enum class Icon { None, VolumeDown, Media, PlayPause, VolumeUp, Up, Down, Left, Right, Windows, Menu };

// What a key shows: an icon, two stacked characters, a single word, or nothing. DrawKey checks
// icon first, then shifted, then text.
struct Legend {
    // The word, or the lower character of a two-character key.
    QString text;
    QString shifted; // printed above text on the keys that carry two characters
    // Any value other than None takes precedence over both texts.
    Icon icon = Icon::None;
};

// Builds a key's legend from position k. Position 100 is handled first. Then the key's virtual-key
// code goes through the icon table, the empty case and the character pairs. Last, the key's name
// is used, with a few names swapped for keycap words.
Legend LegendOf(int k)
{
    // Position 100 sits between the right Alt key and the menu key and
    // shares the menu key's slot; it is the function key of the board.
    if (k == 100)
        return {QStringLiteral("Fn"), {}, Icon::None};
    // Every later step looks only at vk.
    const uint8_t vk = varkel::keyVirtualKey(k);
    static const std::map<uint8_t, Icon> icons {
        {174, Icon::VolumeDown}, {181, Icon::Media}, {179, Icon::PlayPause}, {175, Icon::VolumeUp},
        {38, Icon::Up},          {40, Icon::Down},   {37, Icon::Left},       {39, Icon::Right},
        {91, Icon::Windows},     {93, Icon::Menu},
    };
    // Keys found here get an icon and no text.
    if (auto icon = icons.find(vk); icon != icons.end())
        return {{}, {}, icon->second};
    // vk 32 gets an empty legend: no text and no icon.
    if (vk == 32)
        return {};
    // Each entry holds the shifted character first. The return below swaps them, so vk 49 gives
    // text "1" and shifted "!".
    static const std::map<uint8_t, std::pair<const char*, const char*>> pairs {
        {192, {"~", "`"}}, {49, {"!", "1"}},  {50, {"@", "2"}},  {51, {"#", "3"}},  {52, {"$", "4"}},
        {53, {"%", "5"}},  {54, {"^", "6"}},  {55, {"&", "7"}},  {56, {"*", "8"}},  {57, {"(", "9"}},
        {48, {")", "0"}},  {189, {"_", "-"}}, {187, {"+", "="}}, {219, {"{", "["}}, {221, {"}", "]"}},
        {220, {"|", "\\"}}, {186, {":", ";"}}, {222, {"\"", "'"}}, {188, {"<", ","}}, {190, {">", "."}},
        {191, {"?", "/"}},
    };
    // The numeric pad's own keys share virtual-key codes with none of these.
    if (auto pair = pairs.find(vk); pair != pairs.end())
        return {QString::fromLatin1(pair->second.second), QString::fromLatin1(pair->second.first), Icon::None};

    // All other keys take their name, trimmed of surrounding spaces.
    const auto& name = varkel::NameOf(vk);
    QString text = QString::fromUtf16(name.data(), static_cast<qsizetype>(name.size())).trimmed();
    // A name ending in "-num" loses those four characters.
    if (text.endsWith(QLatin1String("-num")))
        text.chop(4);
    static const std::map<QString, QString> keycapWords {
        {QStringLiteral("LShift"), QStringLiteral("Shift")}, {QStringLiteral("RShift"), QStringLiteral("Shift")},
        {QStringLiteral("LCtrl"), QStringLiteral("Ctrl")},   {QStringLiteral("RCtrl"), QStringLiteral("Ctrl")},
        {QStringLiteral("LAlt"), QStringLiteral("Alt")},     {QStringLiteral("RAlt"), QStringLiteral("Alt")},
        {QStringLiteral("Back"), QStringLiteral("Backspace")}, {QStringLiteral("Inst"), QStringLiteral("Ins")},
        {QStringLiteral("Caps"), QStringLiteral("Caps Lock")}, {QStringLiteral("Prscr"), QStringLiteral("PrtSc")},
        {QStringLiteral("Scrol"), QStringLiteral("ScrLk")},
    };
    // Names found in keycapWords are replaced; for example, "LShift" and "RShift" both print
    // "Shift". Other names print as they are.
    if (auto word = keycapWords.find(text); word != keycapWords.end())
        text = word->second;
    return {text, {}, Icon::None};
}

// Single characters are drawn at 10 px; anything longer at 7 px.
QFont LegendFont(const QString& text)
{
    if (text.size() == 1)
        return Font(Face::Latin, 10);
    return Font(Face::Latin, 7);
}

void DrawIcon(QPainter& p, const QRectF& face, Icon icon, const QColor& ink)
{
    // Every icon is laid out around the face's centre, so it sits the same on keys of any width.
    const QPointF c = face.center();
    p.save();
    p.setPen(Qt::NoPen);
    p.setBrush(ink);
    // A speaker: a body 2 wide and 3.2 high starting at x, with a cone flaring to 8 high at x +
    // 4.5.
    auto speaker = [&](double x) {
        QPolygonF shape;
        shape << QPointF(x, c.y() - 1.6) << QPointF(x + 2, c.y() - 1.6) << QPointF(x + 4.5, c.y() - 4)
              << QPointF(x + 4.5, c.y() + 4) << QPointF(x + 2, c.y() + 1.6) << QPointF(x, c.y() + 1.6);
        p.drawPolygon(shape);
    };
    switch (icon) {
    case Icon::VolumeDown:
    case Icon::VolumeUp: {
        // The speaker sits left of centre, from c.x - 7 to c.x - 2.5, and the minus right of it,
        // from + 0.5 to + 5.5. VolumeUp adds an upright bar at + 3 to make a plus.
        speaker(c.x() - 7);
        p.setPen(QPen(ink, 1.3, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(c.x() + 0.5, c.y()), QPointF(c.x() + 5.5, c.y()));
        if (icon == Icon::VolumeUp)
            p.drawLine(QPointF(c.x() + 3, c.y() - 2.5), QPointF(c.x() + 3, c.y() + 2.5));
        break;
    }
    case Icon::Media: {
        // Two note heads, joined by stems and by a thicker beam that slants from (- 0.9, - 4) to
        // (+ 5.1, - 5).
        p.drawEllipse(QPointF(c.x() - 2.6, c.y() + 3), 2.1, 1.7);
        p.drawEllipse(QPointF(c.x() + 3.4, c.y() + 2), 2.1, 1.7);
        p.setPen(QPen(ink, 1.1));
        p.drawLine(QPointF(c.x() - 0.9, c.y() + 3), QPointF(c.x() - 0.9, c.y() - 4));
        p.drawLine(QPointF(c.x() + 5.1, c.y() + 2), QPointF(c.x() + 5.1, c.y() - 5));
        p.setPen(QPen(ink, 1.8));
        p.drawLine(QPointF(c.x() - 0.9, c.y() - 4), QPointF(c.x() + 5.1, c.y() - 5));
        break;
    }
    case Icon::PlayPause: {
        QPolygonF play;
        play << QPointF(c.x() - 6, c.y() - 3.5) << QPointF(c.x() - 1, c.y()) << QPointF(c.x() - 6, c.y() + 3.5);
        p.drawPolygon(play);
        p.drawRect(QRectF(c.x() + 1.2, c.y() - 3.5, 1.6, 7));
        p.drawRect(QRectF(c.x() + 4.2, c.y() - 3.5, 1.6, 7));
        break;
    }
    case Icon::Up:
    case Icon::Down:
    case Icon::Left:
    case Icon::Right: {
        QPolygonF arrow;
        // Each arrow's tip lies a = 3.5 from the centre and its base 0.6a = 2.1 on the other side,
        // 7 wide.
        const double a = 3.5;
        if (icon == Icon::Up)
            arrow << QPointF(c.x(), c.y() - a) << QPointF(c.x() + a, c.y() + a * 0.6) << QPointF(c.x() - a, c.y() + a * 0.6);
        else if (icon == Icon::Down)
            arrow << QPointF(c.x(), c.y() + a) << QPointF(c.x() + a, c.y() - a * 0.6) << QPointF(c.x() - a, c.y() - a * 0.6);
        else if (icon == Icon::Left)
            arrow << QPointF(c.x() - a, c.y()) << QPointF(c.x() + a * 0.6, c.y() - a) << QPointF(c.x() + a * 0.6, c.y() + a);
        else
            arrow << QPointF(c.x() + a, c.y()) << QPointF(c.x() - a * 0.6, c.y() - a) << QPointF(c.x() - a * 0.6, c.y() + a);
        p.drawPolygon(arrow);
        break;
    }
    case Icon::Windows: {
        const double s = 3.4;
        const double g = 0.9;
        // Four squares of side s with a gap g between them, centred on c. With s 3.4 and g 0.9,
        // the columns span c.x - 3.85 to - 0.45 and + 0.45 to + 3.85.
        for (int row = 0; row < 2; ++row)
            for (int column = 0; column < 2; ++column)
                p.drawRect(QRectF(c.x() - s - g / 2 + column * (s + g), c.y() - s - g / 2 + row * (s + g), s, s));
        break;
    }
    case Icon::Menu: {
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(ink, 1));
        p.drawRect(QRectF(c.x() - 3.5, c.y() - 4.5, 7, 9));
        for (int i = 0; i < 3; ++i)
            p.drawLine(QPointF(c.x() - 1.8, c.y() - 2 + i * 2), QPointF(c.x() + 1.8, c.y() - 2 + i * 2));
        break;
    }
    case Icon::None:
        break;
    }
    p.restore();
}

void DrawKey(QPainter& p, const QRectF& cell, bool lit, const Legend& legend)
{
    // Save and restore keep the painter's state unchanged for the next key.
    p.save();
    // The skirt is inset 0.5 so the antialiased outline stays inside the cell. Copying single lit
    // keys over the plain picture relies on that.
    const QPainterPath skirt = Rounded(cell.adjusted(0.5, 0.5, -0.5, -0.5), 3.5);
    QLinearGradient side(cell.topLeft(), cell.bottomLeft());
    QLinearGradient top;
    QColor ink;
    QColor shine;
    // The face is inset 2 at the sides, 1.2 at the top and 4 at the bottom, so the skirt shows as
    // a thicker front lip.
    const QRectF face = cell.adjusted(2, 1.2, -2, -4);
    top.setStart(face.topLeft());
    top.setFinalStop(face.bottomLeft());
    // Only colours change with lit. Shapes and legend placement are the same in both pictures, so
    // a lit key copied over the plain one lines up.
    if (lit) {
        side.setColorAt(0, QColor(0xa8, 0x27, 0x2e));
        side.setColorAt(1, QColor(0x5e, 0x12, 0x17));
        top.setColorAt(0, QColor(0xf0, 0x58, 0x5f));
        top.setColorAt(1, QColor(0xc2, 0x2f, 0x36));
        ink = Qt::white;
        shine = QColor(255, 210, 210, 140);
    } else {
        side.setColorAt(0, QColor(0x22, 0x22, 0x27));
        side.setColorAt(1, QColor(0x10, 0x10, 0x13));
        top.setColorAt(0, QColor(0x3e, 0x3e, 0x45));
        top.setColorAt(1, QColor(0x30, 0x30, 0x36));
        ink = QColor(0xd8, 0xd8, 0xde);
        shine = QColor(255, 255, 255, 30);
    }
    p.setPen(QPen(QColor(0, 0, 0, 150), 0.8));
    p.setBrush(side);
    p.drawPath(skirt);
    p.setPen(Qt::NoPen);
    p.setBrush(top);
    p.drawPath(Rounded(face, 2.5));
    p.setPen(QPen(shine, 1));
    // A one-pixel highlight runs along the face's top, stopping 2 short of each end.
    p.drawLine(QPointF(face.left() + 2, face.top() + 0.5), QPointF(face.right() - 2, face.top() + 0.5));

    if (legend.icon != Icon::None) {
        DrawIcon(p, face, legend.icon, ink);
    } else if (!legend.shifted.isEmpty()) {
        const QFont font = Font(Face::Latin, 8);
        // Each of the two characters takes half the face's height in an 8 px font, with the
        // shifted one on top.
        const double half = face.height() / 2;
        Text(p, QRectF(face.left(), face.top() + 0.5, face.width(), half), Qt::AlignCenter, legend.shifted, font, ink);
        Text(p, QRectF(face.left(), face.top() + half - 0.5, face.width(), half), Qt::AlignCenter, legend.text, font,
             ink);
    } else if (!legend.text.isEmpty()) {
        QFont font = LegendFont(legend.text);
        // Long words on narrow keys close up a little, then shrink until
        // they fit the face.
        const double room = face.width() + 0.5;
        // When the word is wider than room (the face plus half a pixel), letter spacing is
        // tightened before any shrinking.
        if (QFontMetricsF(font).horizontalAdvance(legend.text) > room)
            font.setLetterSpacing(QFont::AbsoluteSpacing, -0.25);
        // The size starts at the font's pixel size and drops in 0.25 px steps while the word is
        // still too wide. The last step runs from 5.25, so the smallest size set is 5 px, even if
        // the word still does not fit.
        for (double size = font.pixelSize(); size > 5 && QFontMetricsF(font).horizontalAdvance(legend.text) > room;) {
            size -= 0.25;
            // Multiplying by 0.75 converts pixels to points at 96 dpi: 10 px becomes 7.5 pt, and
            // 9.75 px becomes 7.3125 pt.
            font.setPointSizeF(size * 0.75); // pixels at the 96 dpi of an image
        }
        // The text box is 1 wider than the face on each side, so it is wider than room.
        Text(p, face.adjusted(-1, 0, 1, 0), Qt::AlignCenter, legend.text, font, ink);
    }
    p.restore();
}

// A sunken plate under keys: a kWell fill, a black outline half a pixel inside, and a faint light
// line just below the bottom edge, between the corners.
void Plate(QPainter& p, const QRectF& rect, double radius)
{
    p.save();
    p.setPen(Qt::NoPen);
    p.setBrush(kWell);
    p.drawPath(Rounded(rect, radius));
    p.setPen(QPen(QColor(0, 0, 0, 170), 1));
    p.setBrush(Qt::NoBrush);
    p.drawPath(Rounded(rect.adjusted(0.5, 0.5, -0.5, -0.5), radius));
    p.setPen(QPen(QColor(255, 255, 255, 18), 1));
    p.drawLine(QPointF(rect.left() + radius, rect.bottom() + 0.5), QPointF(rect.right() - radius, rect.bottom() + 0.5));
    p.restore();
}

} // namespace

// Paints over the picture it is given, so the caller supplies the size and the background. With
// lit false and true, the case, plates and labels come out the same; only the keys differ.
void DrawKeyboard(QImage& picture, bool lit)
{
    QPainter p(&picture);
    Prepare(p);

    // A soft shadow under the case.
    const QRectF body(14.5, 58.5, 631, 227);
    p.setPen(Qt::NoPen);
    // Ten rounded shapes of alpha 12 are drawn, widest first, around the case moved down 6; each
    // grows by i sideways and 0.6i up and down. Where all ten overlap the darkness compounds to
    // about 38%, and it fades outward.
    for (int i = 10; i >= 1; --i) {
        p.setBrush(QColor(0, 0, 0, 12));
        p.drawPath(Rounded(body.translated(0, 6).adjusted(-i, -i * 0.6, i, i), 14 + i));
    }

    // The case: brushed dark metal with a lit upper edge.
    QLinearGradient metal(0, body.top(), 0, body.bottom());
    metal.setColorAt(0, QColor(0x30, 0x30, 0x36));
    metal.setColorAt(0.12, QColor(0x27, 0x27, 0x2c));
    metal.setColorAt(1, QColor(0x19, 0x19, 0x1d));
    // The case's rect sits on half-pixel coordinates so this one-pixel outline falls on whole
    // pixels.
    p.setPen(QPen(QColor(0x08, 0x08, 0x0a), 1));
    p.setBrush(metal);
    p.drawPath(Rounded(body, 14));
    // The rim fades from white at alpha 48 to nothing over the case's top 40 rows. It is drawn on
    // an outline inset by 1.
    QLinearGradient rim(0, body.top(), 0, body.top() + 40);
    rim.setColorAt(0, QColor(255, 255, 255, 48));
    rim.setColorAt(1, QColor(255, 255, 255, 0));
    p.setPen(QPen(QBrush(rim), 1));
    p.setBrush(Qt::NoBrush);
    p.drawPath(Rounded(body.adjusted(1, 1, -1, -1), 13));
    // A red line along the front edge.
    p.setPen(QPen(QColor(kAccent.red(), kAccent.green(), kAccent.blue(), 150), 1.2));
    // The red line is inset 22 from each end and sits 1.5 above the case's bottom.
    p.drawLine(QPointF(body.left() + 22, body.bottom() - 1.5), QPointF(body.right() - 22, body.bottom() - 1.5));

    Plate(p, QRectF(29, 112, 602, 160), 6);
    Plate(p, QRectF(509, 72, 122, 35), 5);

    // Name plate and indicator lights.
    Text(p, QRectF(36, 70, 200, 22), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("VARKEL"),
         Font(Face::Latin, 15, QFont::Bold, 3.5), QColor(0xdc, 0xdc, 0xe2));
    p.fillRect(QRectF(37, 94, 18, 2), kAccent);
    Text(p, QRectF(60, 89, 120, 12), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("QD627"),
         Font(Face::Latin, 8, QFont::Normal, 1.5), kTextDim);
    const QStringList lights {QStringLiteral("NUM"), QStringLiteral("CAPS"), QStringLiteral("SCROLL")};
    for (int i = 0; i < 3; ++i) {
        // The lights sit at x 398, 432 and 466. Each is a dark ring of radius 3 with a dim red
        // centre of radius 2, and its label is centred underneath in a 34-wide box.
        const double x = 398 + i * 34;
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x0b, 0x0b, 0x0d));
        p.drawEllipse(QPointF(x, 86), 3, 3);
        p.setBrush(QColor(0x4a, 0x1a, 0x1d));
        p.drawEllipse(QPointF(x, 86), 2, 2);
        Text(p, QRectF(x - 17, 92, 34, 10), Qt::AlignCenter, lights[i], Font(Face::Latin, 7, QFont::Normal, 0.6),
             kTextFaint);
    }

    // Keys are drawn last, over the plates, each at its keyRect turned into a width and height.
    for (int k = 0; k < varkel::kKeyPositions; ++k) {
        const auto& r = varkel::keyRect(k);
        DrawKey(p, QRectF(r.left, r.top, r.right - r.left, r.bottom - r.top), lit, LegendOf(k));
    }
}

} // namespace artgen
