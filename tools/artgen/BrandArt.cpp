// The splash screen and the program's icon.

#include "Art.h"

#include "controls/PictureNames.h"

#include <QLinearGradient>
#include <QRadialGradient>

namespace artgen {

using namespace palette;

namespace {

// A key cap seen from the front: dark sides, a face, a letter.
void Cap(QPainter& p, const QRectF& cell, bool lit, const QString& letter, int letterSize)
{
    // The corner radius is 14% of the cell width. For the splash's 40 x 42 cells that is 5.6, and
    // the face below uses 80% of it.
    const double r = cell.width() * 0.14;
    QLinearGradient side(cell.topLeft(), cell.bottomLeft());
    side.setColorAt(0, lit ? QColor(0xa8, 0x27, 0x2e) : QColor(0x26, 0x26, 0x2b));
    side.setColorAt(1, lit ? QColor(0x5a, 0x11, 0x16) : QColor(0x10, 0x10, 0x13));
    // A translucent black outline separates the whole cap from whatever lies under it.
    p.setPen(QPen(QColor(0, 0, 0, 160), 1));
    p.setBrush(side);
    p.drawPath(Rounded(cell, r));
    // The face is inset 9% at each side, 5% at the top and 17% at the bottom, so more of the side
    // shows below it. A 40 x 42 cell gets a face of 32.8 x 32.76, starting 3.6 in and 2.1 down.
    const QRectF face = cell.adjusted(cell.width() * 0.09, cell.height() * 0.05, -cell.width() * 0.09,
                                      -cell.height() * 0.17);
    QLinearGradient top(face.topLeft(), face.bottomLeft());
    top.setColorAt(0, lit ? QColor(0xf2, 0x5a, 0x61) : QColor(0x40, 0x40, 0x47));
    top.setColorAt(1, lit ? QColor(0xc0, 0x2e, 0x35) : QColor(0x2f, 0x2f, 0x35));
    p.setPen(Qt::NoPen);
    p.setBrush(top);
    p.drawPath(Rounded(face, r * 0.8));
    // The icon passes an empty letter and size 0, so no text or font is made for it.
    if (!letter.isEmpty())
        Text(p, face, Qt::AlignCenter, letter, Font(Face::Latin, letterSize, QFont::Bold),
             lit ? QColor(Qt::white) : QColor(0xc8, 0xc8, 0xd0));
}

QImage Splash()
{
    constexpr int kWidth = 480;
    constexpr int kHeight = 280;
    QImage image = NewImage(kWidth, kHeight);
    QPainter p(&image);
    Prepare(p);
    QLinearGradient fill(0, 0, kWidth * 0.4, kHeight);
    fill.setColorAt(0, QColor(0x20, 0x20, 0x25));
    fill.setColorAt(1, QColor(0x0c, 0x0c, 0x0f));
    p.fillRect(Area(image), fill);
    // The glow is centred low, at x 240, y 250. It fades from alpha 90 to nothing at radius 260.
    QRadialGradient glow(QPointF(kWidth / 2.0, 250), 260);
    glow.setColorAt(0, QColor(170, 30, 38, 90));
    glow.setColorAt(1, QColor(170, 30, 38, 0));
    p.fillRect(Area(image), glow);

    // A row of keys along the bottom, one of them lit.
    const QString letters = QStringLiteral("QWERTYUIOP");
    // Ten cells 40 wide at a 44 step start at x 24 and end at 460. Each index reads letters, so it
    // must hold at least ten characters; cell 6 is the lit one.
    for (int i = 0; i < 10; ++i) {
        const QRectF cell(24 + i * 44, 196, 40, 42);
        Cap(p, cell, i == 6, QString(letters[i]), 13);
    }
    // The fade starts at y 180, above the key tops at 196, and reaches alpha 235 at the bottom
    // edge, so the keys darken as they go down.
    QLinearGradient fade(0, 180, 0, kHeight);
    fade.setColorAt(0, QColor(12, 12, 15, 0));
    fade.setColorAt(1, QColor(12, 12, 15, 235));
    p.fillRect(QRect(0, 180, kWidth, kHeight - 180), fade);

    Text(p, QRectF(0, 52, kWidth, 60), Qt::AlignCenter, QStringLiteral("VARKEL"),
         Font(Face::Latin, 50, QFont::Bold, 10), kText);
    // The accent bar is 56 wide and centred on x 240 (212 to 268), between the title ending at 112
    // and the subtitle starting at 128.
    p.fillRect(QRectF(kWidth / 2.0 - 28, 118, 56, 3), kAccent);
    Text(p, QRectF(0, 128, kWidth, 26), Qt::AlignCenter, Words(u"QD627 游戏键盘配置工具", "QD627 gaming keyboard configuration"),
         Font(Face::Chinese, 16), QColor(0xc0, 0xc0, 0xc8));
    Text(p, QRectF(16, kHeight - 26, 200, 18), Qt::AlignLeft | Qt::AlignVCenter, Words(u"正在启动…", "Starting..."),
         Font(Face::Chinese, 11), kTextDim);
    // Transparent at both ends and light in the middle, along the bottom two rows.
    QLinearGradient line(0, 0, kWidth, 0);
    line.setColorAt(0, QColor(kAccent.red(), kAccent.green(), kAccent.blue(), 0));
    line.setColorAt(0.5, kAccentLight);
    line.setColorAt(1, QColor(kAccent.red(), kAccent.green(), kAccent.blue(), 0));
    p.fillRect(QRect(0, kHeight - 2, kWidth, 2), line);

    // Antialiasing is switched off only now, after every shape and text, so the one-pixel frame is
    // drawn sharp instead of spread over two pixels.
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(QPen(QColor(0x3a, 0x3a, 0x41), 1));
    p.setBrush(Qt::NoBrush);
    // Width and height less one put the stroke on the outermost column and row inside the image.
    p.drawRect(0, 0, kWidth - 1, kHeight - 1);
    return image;
}

} // namespace

// Drawn on a 128-pixel grid and scaled to the size asked for.
QImage AppIcon(int size)
{
    // Made with QImage directly rather than NewImage, so size counts real pixels. The transparent
    // fill lets the area outside the rounded tile stay clear.
    QImage image(size, size, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    Prepare(p);
    // Everything below is in 128-grid coordinates: size 256 doubles them and size 32 quarters
    // them.
    if (size != 128)
        p.scale(size / 128.0, size / 128.0);
    // The tile is 116 square with a 6 margin on each side, so its centre is 64.
    const QRectF tile(6, 6, 116, 116);
    QLinearGradient fill(tile.topLeft(), tile.bottomLeft());
    fill.setColorAt(0, QColor(0x2c, 0x2c, 0x32));
    fill.setColorAt(1, QColor(0x12, 0x12, 0x15));
    p.setPen(QPen(QColor(0x05, 0x05, 0x07), 2));
    p.setBrush(fill);
    p.drawPath(Rounded(tile, 26));
    // A faint inner highlight, inset 2, with its radius reduced by 2 so it stays concentric with
    // the tile's corners.
    p.setPen(QPen(QColor(255, 255, 255, 30), 1.5));
    p.setBrush(Qt::NoBrush);
    p.drawPath(Rounded(tile.adjusted(2, 2, -2, -2), 24));
    Cap(p, QRectF(26, 24, 76, 80), true, {}, 0);
    QPainterPath v;
    // The V is symmetric about x 64, the tile's centre. Its arms start at 46 and 82 and meet at
    // 64, 76.
    v.moveTo(46, 42);
    v.lineTo(64, 76);
    v.lineTo(82, 42);
    p.setPen(QPen(Qt::white, 9, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(v);
    return image;
}

void DrawBrand(Output& out)
{
    out.Picture(varkel::pictures::mainwnd::kFolder, varkel::pictures::mainwnd::kSplash, Splash());
    // At scale 2 AppIcon draws 256 pixels. The ratio set below makes the icon measure 128 in 1x
    // units.
    QImage icon = AppIcon(128 * Scale());
    icon.setDevicePixelRatio(Scale());
    out.Bitmap(varkel::bitmaps::kAppIcon, icon);
}

} // namespace artgen
