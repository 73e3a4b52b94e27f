/*
 * Draws the windows' pictures and labels. Each picture file is stamped with stat, decoded once per
 * unchanged stamp into an opaque image held by a process-wide cache, and copied onto a QPainter
 * with Source composition in 1x coordinates. LoadPicture chooses between a file and its @2x twin.
 * Canvas turns a background into a paintable image that PresentImage copies to the window. Label
 * fonts are sized by converting a cell height to Qt's em size. The cache and the per-face ratios
 * are guarded by mutexes, while a RepaintScope makes StampOf reuse one stat per path on its own
 * thread.
 */
#include "controls/Drawing.h"

#include "controls/Fonts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QImageReader>
#include <QtMath>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <map>
#include <mutex>
#include <optional>
#include <sys/stat.h>
#include <unordered_map>

// The embedded bitmaps are compiled into a static library; naming its
// initialiser pulls it into every program that draws them.
static void InitBitmapResources()
{
    // Q_INIT_RESOURCE must be used outside any namespace, which is why this wrapper sits above
    // varkel.
    Q_INIT_RESOURCE(bitmaps);
}

namespace varkel {

// Enough to tell a replaced file from the one decoded before: an editor that
// saves by rename changes the inode, one that writes in place changes the
// times, and the change time cannot be set back by the user.
struct FileStamp {
    // Device and inode together name the file itself, so a file replaced by rename differs even
    // when its size and times match.
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    int64_t modified = 0; // nanoseconds
    int64_t changed = 0;  // nanoseconds
    // Memberwise equality: a change in any one field makes the cached decode stale.
    bool operator==(const FileStamp&) const = default;
};

namespace {

// Within one repaint each file is looked at once, however often it is drawn
// (the lit keys all come from one picture); see RepaintScope.
thread_local std::unordered_map<QString, std::optional<FileStamp>>* t_repaintStamps = nullptr;

// Declared ahead because StampOf below calls it.
std::optional<FileStamp> StatFile(const QString& path);

// Without a RepaintScope on this thread every call stats the file; inside one, the first result
// for each path is reused until the scope ends, a missing file included.
std::optional<FileStamp> StampOf(const QString& path)
{
    if (!t_repaintStamps)
        return StatFile(path);
    if (auto found = t_repaintStamps->find(path); found != t_repaintStamps->end())
        return found->second;
    // A missing file is stored as nullopt too, so it is not stat'ed again in this repaint.
    return t_repaintStamps->emplace(path, StatFile(path)).first->second;
}

std::optional<FileStamp> StatFile(const QString& path)
{
    struct stat st {};
    // Anything but a regular file counts as missing, such as a directory or device; stat follows
    // symbolic links, so a link to a regular file counts as that file.
    if (::stat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return std::nullopt;
    // Whole nanoseconds, e.g. tv_sec 2 and tv_nsec 500 give 2000000500.
    auto nanoseconds = [](const timespec& t) { return int64_t {t.tv_sec} * 1'000'000'000 + t.tv_nsec; };
    return FileStamp {st.st_dev, st.st_ino, st.st_size, nanoseconds(st.st_mtim), nanoseconds(st.st_ctim)};
}

// The stored colour of every pixel with alpha set to opaque, ready for plain
// copies (a painter would premultiply a transparent pixel to black).
QImage MakeOpaque(const QImage& image)
{
    if (image.isNull())
        return {};
    // Without alpha the pixels are already opaque; only the format is brought to RGB32, so every
    // result shares one layout.
    if (!image.hasAlphaChannel())
        return image.format() == QImage::Format_RGB32 ? image : image.convertToFormat(QImage::Format_RGB32);
    // ARGB32 is not premultiplied, so setting the top byte leaves each pixel's stored red, green
    // and blue unchanged.
    QImage opaque = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < opaque.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(opaque.scanLine(y));
        for (int x = 0; x < opaque.width(); ++x)
            line[x] |= 0xFF000000u;
    }
    // Only the format tag changes: RGB32 ignores the alpha byte, which is now 0xFF anyway.
    opaque.reinterpretAsFormat(QImage::Format_RGB32);
    opaque.setDevicePixelRatio(image.devicePixelRatio());
    return opaque;
}

// Gives a null image for a file the reader cannot decode, which callers end up drawing as nothing.
QImage Decode(const QString& path)
{
    QImageReader reader(path);
    QImage image = reader.read();
    if (image.isNull())
        return {};
    return image.convertToFormat(QImage::Format_ARGB32);
}

// Draw-ready pictures by path. A path that stops existing is forgotten; an
// undecodable file is remembered as empty until it changes.
class PictureCache {
public:
    // ratio: the device pixel ratio the picture is drawn at (2 for a 2x twin),
    // set once here so that the cached copy is shared, never detached.
    QImage Opaque(const QString& path, double ratio = 1) { return Opaque(path, StampOf(path), ratio); }

    // The same for a path whose stamp was just taken.
    QImage Opaque(const QString& path, const std::optional<FileStamp>& stamp, double ratio)
    {
        // The lock is held through decoding, so a second thread asking for the same changed file
        // waits and then finds the fresh entry instead of decoding it again.
        std::lock_guard lock(m_mutex);
        // A path with no stamp no longer names a regular file, and its entry is dropped so that a
        // vanished file does not keep its image in memory.
        if (!stamp) {
            m_entries.erase(path);
            return {};
        }
        const auto decode = [&] {
            QImage opaque = MakeOpaque(Decode(path));
            opaque.setDevicePixelRatio(ratio);
            return opaque;
        };
        // With caching off nothing is stored or looked up; SetCaching already emptied the map.
        if (m_caching == PictureCaching::Off)
            return decode();
        // A hit needs the whole stamp to match. The ratio is not part of the key; LoadPicture asks
        // for a 1x path at 1 and for a twin, which has its own path, at 2.
        if (auto found = m_entries.find(path); found != m_entries.end() && found->second.stamp == *stamp)
            return found->second.opaque;
        // Reaching the bound drops every entry rather than choosing one to evict; the following
        // draws decode again.
        if (m_entries.size() >= kMaxEntries)
            m_entries.clear();
        QImage opaque = decode();
        // A null decode is stored as well, under the stamp it failed with.
        m_entries.insert_or_assign(path, Entry {*stamp, opaque});
        return opaque;
    }

    // Switching mode empties the map, so turning caching back on never serves a picture decoded
    // before the switch.
    void SetCaching(PictureCaching caching)
    {
        std::lock_guard lock(m_mutex);
        m_caching = caching;
        m_entries.clear();
    }

    void Clear()
    {
        std::lock_guard lock(m_mutex);
        m_entries.clear();
    }

private:
    // The windows draw well under a hundred files; the bound only guards
    // against a caller that makes up paths.
    static constexpr std::size_t kMaxEntries = 512;

    struct Entry {
        FileStamp stamp;
        QImage opaque;
    };
    std::mutex m_mutex;
    std::unordered_map<QString, Entry> m_entries;
    PictureCaching m_caching = PictureCaching::On;
};

PictureCache& Cache()
{
    static PictureCache cache;
    return cache;
}

// Keeps coordinates far from the int limits so that no sum below overflows;
// nothing drawn is anywhere near this large.
constexpr int64_t kCoordinateLimit = int64_t {1} << 24;

// Limits a value to ±2^24 (16,777,216), so results cast back to int stay in range.
int64_t Clamp(int64_t value)
{
    return std::clamp(value, -kCoordinateLimit, kCoordinateLimit);
}

// Sets a composition mode for its lifetime and puts the painter's previous mode back on
// destruction, early returns included.
class CompositionScope {
public:
    CompositionScope(QPainter& painter, QPainter::CompositionMode mode)
        : m_painter(painter)
        , m_previous(painter.compositionMode())
    {
        m_painter.setCompositionMode(mode);
    }
    ~CompositionScope() { m_painter.setCompositionMode(m_previous); }
    CompositionScope(const CompositionScope&) = delete;
    CompositionScope& operator=(const CompositionScope&) = delete;

private:
    QPainter& m_painter;
    QPainter::CompositionMode m_previous;
};

// Copies an opaque image's part [left, right) x [top, bottom) to (x, y), all
// in 1x pixels whatever the image's device pixel ratio.
void CopyOpaquePart(QPainter& surface, const QImage& image, int left, int top, int right, int bottom, int x, int y)
{
    if (!surface.isActive() || image.isNull() || right <= left || bottom <= top)
        return;
    // Bounds are taken in 1x pixels: a 2x picture of 400x200 device pixels has size 200x100 here.
    const QSize size = image.deviceIndependentSize().toSize();
    const int64_t l = std::max<int64_t>(left, 0);
    const int64_t t = std::max<int64_t>(top, 0);
    const int64_t r = std::min<int64_t>(right, size.width());
    const int64_t b = std::min<int64_t>(bottom, size.height());
    if (r <= l || b <= t)
        return;
    // The destination moves by as much as the source was clipped: left -5 and x 10 give l 0 and
    // toX 15, so the visible part lands where it would have without clipping.
    const int64_t toX = Clamp(int64_t {x} + (l - left));
    const int64_t toY = Clamp(int64_t {y} + (t - top));
    CompositionScope scope(surface, QPainter::CompositionMode_Source);
    const double ratio = image.devicePixelRatio();
    const QRectF target(static_cast<double>(toX), static_cast<double>(toY), static_cast<double>(r - l),
                        static_cast<double>(b - t));
    // The source is in the image's own pixels, so each 1x coordinate is multiplied by the ratio:
    // at ratio 2, part (10, 0)-(30, 20) reads from (20, 0) with size 40x40.
    const QRectF source(static_cast<double>(l) * ratio, static_cast<double>(t) * ratio,
                        static_cast<double>(r - l) * ratio, static_cast<double>(b - t) * ratio);
    // Smoothing is switched on only when the two ratios differ and the copy is scaled; when they
    // match, the caller's hint is used as it stands.
    const bool pixelForPixel = ratio == surface.device()->devicePixelRatio();
    const bool smooth = surface.testRenderHint(QPainter::SmoothPixmapTransform);
    if (!pixelForPixel)
        surface.setRenderHint(QPainter::SmoothPixmapTransform);
    surface.drawImage(target, image, source);
    // Puts the caller's hint back, whatever this call set.
    surface.setRenderHint(QPainter::SmoothPixmapTransform, smooth);
}

// Em size per pixel of cell height for a face, measured once at 256 px and kept for the life of
// the process; a face that reports no height gets 1.
double CellToEmRatio(const QString& face)
{
    static std::mutex mutex;
    static std::map<QString, double> ratios;
    std::lock_guard lock(mutex);
    if (auto found = ratios.find(face); found != ratios.end())
        return found->second;
    constexpr int kReference = 256;
    QFont reference(face);
    reference.setPixelSize(kReference);
    const QFontMetricsF metrics(reference);
    // Cell = ascent + descent; e.g. a cell of 300 at 256 px gives a ratio of about 0.853.
    const double cell = metrics.ascent() + metrics.descent();
    const double ratio = cell > 0 ? kReference / cell : 1.0;
    ratios.emplace(face, ratio);
    return ratio;
}

} // namespace

int PictureScaleFor(double devicePixelRatio)
{
    // Any ratio above 1, fractional ones such as 1.25 included, uses the 2x pictures.
    return devicePixelRatio > 1 ? kHighDpiPictureScale : 1;
}

int PictureScaleFor(const QPainter& surface)
{
    const QPaintDevice* device = surface.device();
    // A painter with no device is treated as 1x.
    return PictureScaleFor(device ? device->devicePixelRatio() : 1.0);
}

QString PathAtScale(const QString& path, int scale)
{
    if (scale == 1)
        return path;
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    const QString suffix = QStringLiteral("@%1x").arg(scale);
    return dot <= slash + 1 ? path + suffix : path.left(dot) + suffix + path.mid(dot);
}

QImage LoadPicture(const QString& path, int scale)
{
    // The 1x stamp is taken even at scale 2, to compare its age with the twin's.
    const auto stamp = StampOf(path);
    if (scale > 1) {
        const QString twin = PathAtScale(path, kHighDpiPictureScale);
        const auto twinStamp = StampOf(twin);
        // The twin is used when the 1x file is missing or not newer; a twin that fails to decode
        // falls through to the 1x file.
        if (twinStamp && (!stamp || twinStamp->modified >= stamp->modified)) {
            QImage image = Cache().Opaque(twin, twinStamp, kHighDpiPictureScale);
            if (!image.isNull())
                return image;
        }
    }
    return Cache().Opaque(path, stamp, 1);
}

QImage LoadImageFile(const QString& path)
{
    // The stamp check keeps directories and other paths that are not regular files from reaching
    // the decoder, and inside a RepaintScope it reuses that repaint's stat. The result is neither
    // cached nor made opaque.
    if (!StampOf(path))
        return {};
    return Decode(path);
}

QString PicturePath(const QString& folder, const QString& name, NameCase nameCase)
{
    QString path = folder + name;
    // The folder is listed only when case is to be ignored and the exact name is missing.
    if (nameCase == NameCase::Exact || QFileInfo::exists(path))
        return path;
    const QStringList entries = QDir(folder).entryList(QDir::Files | QDir::Hidden);
    for (const QString& entry : entries) {
        // Takes the first entry in the listing that matches ignoring case; with none, the exact
        // path is returned and draws nothing.
        if (entry.compare(name, Qt::CaseInsensitive) == 0)
            return folder + entry;
    }
    return path;
}

void DrawImageFile(QPainter& surface, const QString& folder, const QString& name, int x, int y, NameCase nameCase)
{
    if (!surface.isActive())
        return;
    // The scale follows the painter's device, so the same call draws the twin on a high-DPI
    // widget.
    const QImage image = LoadPicture(PicturePath(folder, name, nameCase), PictureScaleFor(surface));
    const QSize size = image.deviceIndependentSize().toSize();
    CopyOpaquePart(surface, image, 0, 0, size.width(), size.height(), x, y);
}

void DrawImagePart(QPainter& surface, const QString& folder, const QString& name, int left, int top, int right,
                   int bottom, int originX, int originY, NameCase nameCase)
{
    if (!surface.isActive() || right <= left || bottom <= top)
        return;
    const QImage image = LoadPicture(PicturePath(folder, name, nameCase), PictureScaleFor(surface));
    // The origin is shifted by the part's own corner, so the part lands where it sits within the
    // whole picture drawn at the origin.
    CopyOpaquePart(surface, image, left, top, right, bottom, static_cast<int>(Clamp(int64_t {originX} + left)),
                   static_cast<int>(Clamp(int64_t {originY} + top)));
}

void CopyImage(QPainter& surface, const QImage& image, int x, int y)
{
    const QSize size = image.deviceIndependentSize().toSize();
    CopyImagePart(surface, image, 0, 0, size.width(), size.height(), x, y);
}

void PresentImage(QPainter& window, const QImage& canvas)
{
    CopyImage(window, canvas, 0, 0);
}

void CopyImagePart(QPainter& surface, const QImage& image, int left, int top, int right, int bottom, int x, int y)
{
    if (!surface.isActive() || image.isNull())
        return;
    // Only images with alpha are made opaque, which produces a new image; others are drawn as they
    // are.
    CopyOpaquePart(surface, image.hasAlphaChannel() ? MakeOpaque(image) : image, left, top, right, bottom, x, y);
}

QFont LabelFont(const QString& face, int height)
{
    static std::once_flag substitutions;
    // Substitutions are registered once, before the first label font is built, by whichever thread
    // gets here first.
    std::call_once(substitutions, RegisterFontSubstitutions);
    QFont font(face);
    // The em size in pixels, rounded to nearest and at least 1: height 20 at ratio 0.853 gives 17.
    font.setPixelSize(std::max(1, static_cast<int>(height * CellToEmRatio(face) + 0.5)));
    font.setWeight(QFont::Light);
    font.setItalic(false);
    font.setUnderline(false);
    font.setStrikeOut(false);
    return font;
}

void DrawLabel(QPainter& surface, const QString& text, int x, int y, const QColor& colour, int height,
               const QString& face)
{
    if (!surface.isActive() || text.isEmpty() || height <= 0)
        return;
    const QFont font = LabelFont(face, height);
    const QFontMetricsF metrics(font);
    // save and restore keep the caller's font, pen and composition mode.
    surface.save();
    // SourceOver rather than the Source of the picture copies, so the anti-aliased glyph edges
    // blend with the background and nothing around the glyphs changes.
    surface.setCompositionMode(QPainter::CompositionMode_SourceOver);
    surface.setFont(font);
    surface.setPen(colour);
    // drawText at a point neither wraps nor clips; the baseline sits one
    // ascent below the top of the cell.
    surface.drawText(QPointF(static_cast<double>(Clamp(x)), static_cast<double>(Clamp(y)) + qRound(metrics.ascent())),
                     text);
    surface.restore();
}

int LabelXOnButton(const QString& text, int x, int height, const QString& face, int left, int right)
{
    if (text.isEmpty() || height <= 0)
        return x;
    // The width is rounded up, so a text that ends on a fractional pixel counts as reaching the
    // next one.
    const int width = qCeil(QFontMetricsF(LabelFont(face, height)).horizontalAdvance(text));
    if (x + width <= right)
        return x;
    // right is inclusive, hence the +1. For left 10, right 109 and width 80 the result is 20; a
    // text wider than the button gives a negative offset, and max keeps it starting at left.
    return std::max(left, left + (right - left + 1 - width) / 2);
}

void FillBox(QPainter& surface, int left, int top, int right, int bottom, const QColor& colour)
{
    if (!surface.isActive() || right <= left || bottom <= top)
        return;
    // If both edges clamp to the same limit, the box lies wholly out of range and is skipped
    // below.
    const int64_t l = Clamp(left);
    const int64_t t = Clamp(top);
    const int64_t r = Clamp(right);
    const int64_t b = Clamp(bottom);
    if (r <= l || b <= t)
        return;
    QColor solid = colour;
    // Alpha is forced to 255 and the mode set to Source, so the box replaces what lies under it,
    // like a picture copy.
    solid.setAlpha(255);
    CompositionScope scope(surface, QPainter::CompositionMode_Source);
    surface.fillRect(QRect(static_cast<int>(l), static_cast<int>(t), static_cast<int>(r - l), static_cast<int>(b - t)),
                     solid);
}

QString ResourceBitmapPath(int id)
{
    static std::once_flag init;
    std::call_once(init, InitBitmapResources);
    // The id is written in decimal, so PathAtScale makes the twin: id 7 at scale 2 becomes
    // ":/bitmaps/7@2x".
    return QStringLiteral(":/bitmaps/%1").arg(id);
}

QImage LoadResourceBitmap(int id, int scale)
{
    static std::mutex mutex;
    static std::map<std::pair<int, int>, QImage> loaded;
    // Any scale above 1 maps to 2, so the cache key holds only 1 or 2.
    const int pictureScale = PictureScaleFor(scale);
    std::lock_guard lock(mutex);
    if (auto found = loaded.find({id, pictureScale}); found != loaded.end())
        return found->second;
    QImage image = MakeOpaque(QImage(PathAtScale(ResourceBitmapPath(id), pictureScale)));
    // A missing twin falls back to the 1x bitmap. That bitmap keeps ratio 1 and is cached under
    // the 2x key, so the twin is not looked for again.
    if (image.isNull() && pictureScale != 1)
        image = MakeOpaque(QImage(ResourceBitmapPath(id)));
    else
        image.setDevicePixelRatio(pictureScale);
    // An unknown id is not remembered and is looked up again at every call.
    if (!image.isNull())
        loaded.emplace(std::pair {id, pictureScale}, image);
    return image;
}

void SetPictureCaching(PictureCaching caching)
{
    Cache().SetCaching(caching);
}

void ClearPictureCache()
{
    Cache().Clear();
}

RepaintScope::RepaintScope()
{
    // Only the outermost scope on a thread owns the map; inner scopes leave m_stamps empty.
    if (!t_repaintStamps) {
        m_stamps = std::make_unique<std::unordered_map<QString, std::optional<FileStamp>>>();
        t_repaintStamps = m_stamps.get();
    }
}

RepaintScope::~RepaintScope()
{
    // Only the owner clears the pointer, so an inner scope ending leaves the outer one's stamps in
    // use.
    if (m_stamps)
        t_repaintStamps = nullptr;
}

Canvas::Canvas(const QString& folder, const QString& backgroundName, NameCase nameCase, int scale)
    : m_image(LoadPicture(PicturePath(folder, backgroundName, nameCase), PictureScaleFor(scale)))
{
    // A missing background leaves the image null and the painter never begun, so Surface() is
    // inactive and every drawing call on it returns at once.
    if (m_image.isNull())
        return;
    // A background without its 2x twin is enlarged, so that the canvas keeps
    // the finer grid for everything drawn on it.
    const int pictureScale = PictureScaleFor(scale);
    // A 1x picture at scale 2 is enlarged to twice its pixels, e.g. 300x200 becomes 600x400 at
    // ratio 2, which keeps Size() at 300x200.
    if (m_image.devicePixelRatio() != pictureScale) {
        m_image = m_image.scaled(m_image.size() * pictureScale, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        m_image.setDevicePixelRatio(pictureScale);
    }
    m_painter.begin(&m_image); // detaches from the cached picture
}

Canvas::~Canvas()
{
    // Ends the painter if Finish never ran, before either member is destroyed.
    if (m_painter.isActive())
        m_painter.end();
}

const QImage& Canvas::Finish()
{
    // Ending the painter first makes sure all drawing has reached m_image; a second call only
    // returns the image.
    if (m_painter.isActive())
        m_painter.end();
    return m_image;
}

void Canvas::CopyTo(QPainter& window)
{
    PresentImage(window, Finish());
}

} // namespace varkel
