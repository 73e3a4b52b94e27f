#pragma once

// The drawing operations every window is painted with. Pictures are files
// under the program folder; each copy is opaque (the stored colour of a pixel
// replaces the destination, alpha is ignored), so a picture carries the
// background it is drawn onto. Labels are one line of text, never clipped or
// wrapped, with only the glyphs painted.
//
// A surface is a QPainter on a canvas (or on a widget inside its paint event).
// Every operation leaves the painter's state as it found it and does nothing
// on an inactive painter.

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QSize>
#include <QString>

#include <memory>
#include <optional>
#include <string_view>
#include <unordered_map>

namespace varkel {

inline QString ToQString(std::u16string_view text)
{
    return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

// High-DPI screens: every picture exists at 1x and at 2x (its 2x twin is the
// file with "@2x" before the extension, beside it; the same holds for the
// embedded bitmaps). Coordinates stay in 1x
// pixels everywhere; a surface whose device has more than one pixel per 1x
// pixel is drawn from the 2x pictures, which carry a device pixel ratio of 2.
// Fractional scales draw on a 2x canvas that reaches the window in one
// smoothly scaled copy, so no picture edge falls between two pixels.
inline constexpr int kHighDpiPictureScale = 2;

// The picture scale for a device pixel ratio: 1 at 1, 2 above it.
[[nodiscard]] int PictureScaleFor(double devicePixelRatio);
// The picture scale of the device a painter draws on.
[[nodiscard]] int PictureScaleFor(const QPainter& surface);

// Where the 2x twin of a picture file lies: "@2x" before the extension.
[[nodiscard]] QString PathAtScale(const QString& path, int scale);

// The one loader of pictures for drawing: the file at path as an opaque image
// at the given scale, cached (see PictureCaching). At scale 2 it is the 2x
// twin when that exists and is not older than the 1x file (so a replaced 1x
// file shows at once), else the 1x picture. A missing file gives a null image.
[[nodiscard]] QImage LoadPicture(const QString& path, int scale);

// Decodes the picture file at path into a 32-bit image with its alpha kept
// (QImage::Format_ARGB32, colours of transparent pixels as stored). A missing
// or undecodable file gives a null image.
[[nodiscard]] QImage LoadImageFile(const QString& path);

// How a picture name is found in its folder.
enum class NameCase { Exact, Ignore };

// folder + name; with NameCase::Ignore a file whose name differs only in case
// is found when the exact name does not exist.
[[nodiscard]] QString PicturePath(const QString& folder, const QString& name, NameCase nameCase = NameCase::Exact);

// Copies the whole picture folder + name with its top-left corner at (x, y).
void DrawImageFile(QPainter& surface, const QString& folder, const QString& name, int x, int y,
                   NameCase nameCase = NameCase::Exact);

// Copies the picture's rectangle from (left, top) inclusive to (right, bottom)
// exclusive to (originX + left, originY + top). An empty rectangle draws
// nothing; the part outside the picture is left out.
void DrawImagePart(QPainter& surface, const QString& folder, const QString& name, int left, int top, int right,
                   int bottom, int originX, int originY, NameCase nameCase = NameCase::Exact);

// The same two copies for an image already in memory (the embedded bitmaps).
void CopyImage(QPainter& surface, const QImage& image, int x, int y);
void CopyImagePart(QPainter& surface, const QImage& image, int left, int top, int right, int bottom, int x, int y);

// One line of text whose cell (ascent + descent) is height pixels high, with
// the cell's top-left corner at (x, y): weight 300, only the glyphs painted,
// no clipping, no wrapping.
void DrawLabel(QPainter& surface, const QString& text, int x, int y, const QColor& colour, int height,
               const QString& face);

// Where a button's label starts: at x while the text ends inside the button
// (left and right are its edges, both inside it), else centred on the button,
// so that a longer translation stays on it.
[[nodiscard]] int LabelXOnButton(const QString& text, int x, int height, const QString& face, int left, int right);

// The font of such a label. Windows asks for fonts by cell height; Qt by the
// em size, which is smaller by the face's ascent + descent per em.
[[nodiscard]] QFont LabelFont(const QString& face, int height);

// Copies a finished canvas (or any opaque image) to the window with its
// top-left corner at (0, 0), covering its size in 1x pixels: pixel for pixel
// where the window's ratio matches the canvas's, smoothly scaled elsewhere.
void PresentImage(QPainter& window, const QImage& canvas);

// Fills the rectangle, right and bottom exclusive, with a solid colour.
void FillBox(QPainter& surface, int left, int top, int right, int bottom, const QColor& colour);

// One of the embedded bitmaps by resource id (see controls/PictureNames.h), as
// an opaque 32-bit image at the given picture scale; null for an unknown id.
[[nodiscard]] QImage LoadResourceBitmap(int id, int scale = 1);

// Where an embedded bitmap lies among the resources, for a user that keeps its
// alpha: QIcon(ResourceBitmapPath(bitmaps::kAppIcon)).
[[nodiscard]] QString ResourceBitmapPath(int id);

// Pictures are read from disk at every draw, but a file whose size,
// modification time, change time and inode are all unchanged is not decoded
// again. Off decodes at every draw (for measuring what the cache saves).
enum class PictureCaching { On, Off };
void SetPictureCaching(PictureCaching caching);
void ClearPictureCache();

struct FileStamp;

// One repaint: while it lives, each picture file is checked for a change once,
// however often it is drawn. Nested scopes share the outermost one.
class RepaintScope {
public:
    RepaintScope();
    ~RepaintScope();
    RepaintScope(const RepaintScope&) = delete;
    RepaintScope& operator=(const RepaintScope&) = delete;

private:
    std::unique_ptr<std::unordered_map<QString, std::optional<FileStamp>>> m_stamps;
};

// A window's repaint: its background picture becomes the canvas, everything is
// drawn onto the canvas in order, and the finished canvas goes to the window
// in one copy. A missing background gives an empty canvas that draws nothing.
class Canvas {
public:
    // scale: the picture scale of the window the canvas is for.
    Canvas(const QString& folder, const QString& backgroundName, NameCase nameCase = NameCase::Exact,
           int scale = 1);
    ~Canvas();
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    [[nodiscard]] bool IsEmpty() const { return m_image.isNull(); }
    // In 1x pixels, at any scale.
    [[nodiscard]] QSize Size() const { return m_image.deviceIndependentSize().toSize(); }

    // The painter to draw with until Finish().
    QPainter& Surface() { return m_painter; }

    // Ends drawing and returns the finished canvas.
    const QImage& Finish();

    // Ends drawing and copies the canvas to the window at (0, 0).
    void CopyTo(QPainter& window);

private:
    QImage m_image;
    QPainter m_painter;
};

} // namespace varkel
