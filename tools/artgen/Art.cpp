/*
 * Draws the program's artwork and writes it out as PNG files. A scale and a language are set
 * first, and they are read as global state when each image is made, when each text is chosen and
 * when each file is named. The drawing helpers paint buttons, headers, window buttons, radio
 * choices and check boxes onto a caller's painter, and each one saves and restores the painter so
 * that its pens and brushes do not leak out. Output saves each picture and bitmap and records what
 * it has saved. Its Complete call then checks that record against the picture and bitmap lists.
 */
#include "Art.h"

#include "controls/PictureNames.h"

#include <QDir>
#include <QLinearGradient>
#include <QTextStream>

#include <cstdio>

namespace artgen {

using namespace palette;

namespace {
Language g_language = Language::Chinese;
// Device pixels per logical pixel. Set it before any drawing, because NewImage sizes images with
// it and AtScale names files with it; changing it in between would give a file a name that does
// not match its size.
int g_scale = 1;
} // namespace

void SetScale(int scale) { g_scale = scale; }

int Scale() { return g_scale; }

QImage NewImage(int width, int height, QImage::Format format)
{
    // At scale 2, a 40 by 20 request gives 80 by 40 pixels, and the pixel ratio makes painters and
    // deviceIndependentSize still see 40 by 20. The pixels are not filled here, so a caller paints
    // or fills the whole area.
    QImage image(width * g_scale, height * g_scale, format);
    image.setDevicePixelRatio(g_scale);
    return image;
}

// The rectangle is in logical units, so it covers the whole image at any scale.
QRectF Area(const QImage& image) { return QRectF(QPointF(0, 0), image.deviceIndependentSize()); }

void SetLanguage(Language language) { g_language = language; }

bool English() { return g_language == Language::English; }

QString Words(const char16_t* chinese, const char* english)
{
    // The choice is made on each call, so text drawn before SetLanguage stays in the earlier
    // language.
    return English() ? QString::fromUtf8(english) : QString::fromUtf16(chinese);
}

QFont Font(Face face, int pixelSize, QFont::Weight weight, double letterSpacing)
{
    QFont font(face == Face::Latin ? QStringLiteral("Liberation Sans") : QStringLiteral("WenQuanYi Micro Hei"));
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    // A spacing of zero leaves the font's own spacing untouched.
    if (letterSpacing != 0)
        font.setLetterSpacing(QFont::AbsoluteSpacing, letterSpacing);
    font.setHintingPreference(QFont::PreferVerticalHinting);
    return font;
}

QImage Blank(int width, int height, const QColor& fill)
{
    QImage image = NewImage(width, height);
    image.fill(fill);
    return image;
}

QImage Cut(const QImage& background, int x, int y, int width, int height)
{
    // The offsets are multiplied by the source image's own pixel ratio, not by the global scale.
    // Cutting (10, 5, 30, 8) from a 2x background copies pixels (20, 10, 60, 16), and the part
    // stays at ratio 2.
    const auto s = static_cast<int>(background.devicePixelRatio());
    QImage part = background.copy(x * s, y * s, width * s, height * s);
    part.setDevicePixelRatio(s);
    return part;
}

void Prepare(QPainter& painter)
{
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
}

QPainterPath Rounded(const QRectF& rect, double radius)
{
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    return path;
}

QPainterPath RoundedBottom(const QRectF& rect, double radius)
{
    // The top corners stay square. Each bottom corner is a quadratic curve whose control point is
    // the corner itself, bending over `radius` on each side.
    QPainterPath path;
    path.moveTo(rect.topLeft());
    path.lineTo(rect.topRight());
    path.lineTo(rect.right(), rect.bottom() - radius);
    path.quadTo(rect.bottomRight(), QPointF(rect.right() - radius, rect.bottom()));
    path.lineTo(rect.left() + radius, rect.bottom());
    path.quadTo(rect.bottomLeft(), QPointF(rect.left(), rect.bottom() - radius));
    path.closeSubpath();
    return path;
}

void Text(QPainter& painter, const QRectF& rect, int flags, const QString& text, const QFont& font,
          const QColor& colour)
{
    painter.save();
    painter.setFont(font);
    painter.setPen(colour);
    painter.drawText(rect, flags, text);
    painter.restore();
}

void ButtonFace(QPainter& painter, const QRectF& rect, ButtonKind kind, Hover hover, double radius)
{
    const bool over = hover == Hover::Yes;
    QLinearGradient fill(rect.topLeft(), rect.bottomLeft());
    QColor border;
    QColor highlight;
    if (kind == ButtonKind::Primary) {
        fill.setColorAt(0, over ? QColor(0xe2, 0x47, 0x4e) : QColor(0xcc, 0x36, 0x3d));
        fill.setColorAt(1, over ? QColor(0xb4, 0x2c, 0x33) : QColor(0x9c, 0x24, 0x2a));
        border = over ? QColor(0xf0, 0x66, 0x6c) : QColor(0xb8, 0x34, 0x3a);
        highlight = QColor(255, 255, 255, over ? 70 : 50);
    } else {
        fill.setColorAt(0, over ? QColor(0x45, 0x45, 0x4d) : QColor(0x37, 0x37, 0x3e));
        fill.setColorAt(1, over ? QColor(0x38, 0x38, 0x3f) : QColor(0x2a, 0x2a, 0x30));
        border = over ? QColor(0x5c, 0x5c, 0x65) : QColor(0x47, 0x47, 0x4f);
        highlight = QColor(255, 255, 255, over ? 34 : 22);
    }
    // The half-pixel inset puts the 1-pixel border on pixel centres so it draws sharp.
    const QRectF face = rect.adjusted(0.5, 0.5, -0.5, -0.5);
    painter.save();
    painter.setPen(QPen(border, 1));
    painter.setBrush(fill);
    painter.drawPath(Rounded(face, radius));
    painter.setPen(QPen(highlight, 1));
    // The highlight sits one pixel below the top edge and is inset by the radius, so it stays
    // clear of the rounded corners.
    painter.drawLine(QPointF(face.left() + radius, face.top() + 1), QPointF(face.right() - radius, face.top() + 1));
    painter.restore();
}

void SectionHeader(QPainter& painter, const QRectF& rect)
{
    painter.save();
    const QPainterPath shape = Rounded(rect, 3);
    QLinearGradient fill(rect.topLeft(), rect.bottomLeft());
    fill.setColorAt(0, kHeaderTop);
    fill.setColorAt(1, kHeaderBottom);
    painter.fillPath(shape, fill);
    // Clipping to the rounded shape lets the 3-pixel accent strip on the left follow the curve of
    // the corners.
    painter.setClipPath(shape);
    painter.fillRect(QRectF(rect.left(), rect.top(), 3, rect.height()), kAccent);
    painter.setPen(QPen(QColor(255, 255, 255, 20), 1));
    // The top line starts after the accent strip and sits on a half pixel so it covers exactly one
    // pixel row.
    painter.drawLine(QPointF(rect.left() + 3, rect.top() + 0.5), QPointF(rect.right(), rect.top() + 0.5));
    painter.restore();
}

void WindowButton(QPainter& painter, const QRectF& rect, Glyph glyph, Hover hover)
{
    painter.save();
    const QRectF face = rect.adjusted(0.5, 0.5, -0.5, -0.5);
    if (hover == Hover::Yes)
        painter.fillPath(Rounded(face, 3), glyph == Glyph::Close ? kAccent : kControlOver);
    const QColor ink = hover == Hover::Yes ? kText : QColor(0xa8, 0xa8, 0xb2);
    const QPointF c = face.center();
    painter.setPen(QPen(ink, 1.3, Qt::SolidLine, Qt::RoundCap));
    switch (glyph) {
    case Glyph::Minimise:
        painter.drawLine(QPointF(c.x() - 4, c.y() + 0.5), QPointF(c.x() + 4, c.y() + 0.5));
        break;
    case Glyph::Close:
        painter.drawLine(QPointF(c.x() - 3.5, c.y() - 3.5), QPointF(c.x() + 3.5, c.y() + 3.5));
        painter.drawLine(QPointF(c.x() - 3.5, c.y() + 3.5), QPointF(c.x() + 3.5, c.y() - 3.5));
        break;
    case Glyph::Help:
        Text(painter, face.adjusted(0, 0, 0, 0), Qt::AlignCenter, QStringLiteral("?"),
             Font(Face::Latin, 12, QFont::Bold), ink);
        break;
    }
    painter.restore();
}

void Choice(QPainter& painter, const QRectF& rect, bool on)
{
    painter.save();
    const QPointF c = rect.center();
    // Taking 0.6 off the radius keeps the 0.8-wide pen inside the rectangle. A 14 by 14 rectangle
    // gives r = 6.4.
    const double r = std::min(rect.width(), rect.height()) / 2 - 0.6;
    if (on) {
        QLinearGradient fill(c.x(), c.y() - r, c.x(), c.y() + r);
        fill.setColorAt(0, kAccentLight);
        fill.setColorAt(1, kAccent);
        painter.setPen(QPen(QColor(0xf0, 0x70, 0x75), 0.8));
        painter.setBrush(fill);
        painter.drawEllipse(c, r, r);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0xff, 0xf2, 0xf2));
        painter.drawEllipse(c, r * 0.38, r * 0.38);
    } else {
        painter.setPen(QPen(QColor(0x70, 0x70, 0x7a), 1));
        painter.setBrush(kWell);
        painter.drawEllipse(c, r - 0.2, r - 0.2);
    }
    painter.restore();
}

void CheckBox(QPainter& painter, const QRectF& rect, bool ticked)
{
    painter.save();
    const QRectF box = rect.adjusted(0.5, 0.5, -0.5, -0.5);
    if (ticked) {
        painter.setPen(QPen(kAccentLight, 1));
        painter.setBrush(kAccent);
    } else {
        painter.setPen(QPen(QColor(0x70, 0x70, 0x7a), 1));
        painter.setBrush(kWell);
    }
    painter.drawPath(Rounded(box, 2));
    if (ticked) {
        const double w = box.width();
        const double h = box.height();
        QPainterPath tick;
        tick.moveTo(box.left() + w * 0.22, box.top() + h * 0.52);
        tick.lineTo(box.left() + w * 0.42, box.top() + h * 0.72);
        tick.lineTo(box.left() + w * 0.78, box.top() + h * 0.28);
        // The tick's stroke grows with the box but is never under 1.2. A 15-wide box gives 15/8 =
        // 1.875.
        painter.setPen(QPen(Qt::white, std::max(1.2, w / 8), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(tick);
    }
    painter.restore();
}

QImage DialogBackground(int width, int height, int titleBand)
{
    QImage image = NewImage(width, height);
    QPainter p(&image);
    Prepare(p);
    QLinearGradient fill(0, 0, 0, height);
    fill.setColorAt(0, kWindowTop);
    fill.setColorAt(1, kWindowBottom);
    // The layers go on in order: the body gradient, the title band, the band's bottom edge line, a
    // 2-pixel accent that fades from solid to clear across the width, and then the frame. Each
    // later layer covers the one before it.
    p.fillRect(Area(image), fill);
    QLinearGradient band(0, 0, 0, titleBand);
    band.setColorAt(0, QColor(0x24, 0x24, 0x29));
    band.setColorAt(1, QColor(0x1c, 0x1c, 0x20));
    p.fillRect(QRect(0, 0, width, titleBand), band);
    p.fillRect(QRect(0, titleBand - 1, width, 1), kEdge);
    QLinearGradient accent(0, 0, width, 0);
    accent.setColorAt(0, kAccent);
    accent.setColorAt(0.6, QColor(kAccent.red(), kAccent.green(), kAccent.blue(), 60));
    accent.setColorAt(1, QColor(kAccent.red(), kAccent.green(), kAccent.blue(), 0));
    p.fillRect(QRect(0, 0, width, 2), accent);
    p.setPen(QPen(QColor(0x34, 0x34, 0x3a), 1));
    p.setBrush(Qt::NoBrush);
    // With antialiasing off, the frame drawn at width - 1 and height - 1 falls on whole pixels
    // instead of smearing across two.
    p.setRenderHint(QPainter::Antialiasing, false);
    p.drawRect(0, 0, width - 1, height - 1);
    return image;
}

Output::Output(QString pictureRoot, QString bitmapFolder)
    : m_pictureRoot(std::move(pictureRoot))
    , m_bitmapFolder(std::move(bitmapFolder))
{
}

namespace {

QString Q(std::u16string_view text)
{
    return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

// "name.png" at 1x, "name@2x.png" at 2x.
QString AtScale(const QString& name)
{
    if (g_scale == 1)
        return name;
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const QString suffix = QStringLiteral("@%1x").arg(g_scale);
    return dot < 0 ? name + suffix : name.left(dot) + suffix + name.mid(dot);
}

bool Save(const QImage& image, const QString& folder, const QString& name)
{
    // The whole folder path is created as needed. A failure is reported on stderr and left for the
    // caller to record.
    if (!QDir().mkpath(folder)) {
        std::fprintf(stderr, "artgen: cannot create %s\n", qPrintable(folder));
        return false;
    }
    const QString path = folder + QLatin1Char('/') + name;
    if (!image.save(path, "PNG")) {
        std::fprintf(stderr, "artgen: cannot write %s\n", qPrintable(path));
        return false;
    }
    return true;
}

} // namespace

void Output::Picture(std::u16string_view folder, std::u16string_view name, const QImage& image)
{
    // The folders are given as "png/..." and the root is the png folder itself.
    QString relative = Q(folder);
    // The first five characters of the folder are removed, so the file lands under the picture
    // root itself.
    relative.remove(0, QStringLiteral("png/").size());
    // Converting to RGB32 drops any transparency, so pictures are stored opaque.
    const QImage opaque = image.convertToFormat(QImage::Format_RGB32);
    if (!Save(opaque, m_pictureRoot + QLatin1Char('/') + relative, AtScale(Q(name))))
        m_failed = true;
    // The pair is recorded even when saving failed. Drawing the same folder and name twice marks
    // the output as failed, although the file on disk is then the second drawing.
    if (!m_pictures.emplace(std::u16string(folder), std::u16string(name)).second) {
        std::fprintf(stderr, "artgen: %s%s drawn twice\n", qPrintable(Q(folder)), qPrintable(Q(name)));
        m_failed = true;
    }
}

void Output::Bitmap(int id, const QImage& image)
{
    // Bitmaps keep their own format, transparency included, unlike pictures.
    if (!Save(image, m_bitmapFolder, AtScale(QStringLiteral("%1.png").arg(id))))
        m_failed = true;
    // The logical size is recorded for Complete. A repeated id replaces the earlier entry.
    m_bitmaps[id] = image.deviceIndependentSize().toSize();
}

bool Output::Complete() const
{
    // Every check runs to its end rather than stopping at the first problem, so all gaps are
    // reported at once.
    bool complete = true;
    std::size_t listed = 0;
    for (const auto& set : varkel::pictures::kFolders) {
        for (const auto name : set.names) {
            ++listed;
            if (!m_pictures.count({std::u16string(set.folder), std::u16string(name)})) {
                std::fprintf(stderr, "artgen: no drawing for %s%s\n", qPrintable(Q(set.folder)), qPrintable(Q(name)));
                complete = false;
            }
        }
    }
    // Every listed name that was found is also recorded, so any difference in count is made up of
    // pictures that no list entry names.
    if (m_pictures.size() != listed) {
        std::fprintf(stderr, "artgen: %zu pictures drawn that the list does not name\n", m_pictures.size() - listed);
        complete = false;
    }
    for (const auto& bitmap : varkel::bitmaps::kAll) {
        const auto found = m_bitmaps.find(bitmap.id);
        // The logical size is compared. A 32 by 32 bitmap drawn at scale 2 is 64 by 64 pixels in
        // its file but still matches 32 by 32 here.
        if (found == m_bitmaps.end() || found->second != QSize(bitmap.width, bitmap.height)) {
            std::fprintf(stderr, "artgen: bitmap %d missing or not %d x %d\n", bitmap.id, bitmap.width, bitmap.height);
            complete = false;
        }
    }
    return complete;
}

} // namespace artgen
