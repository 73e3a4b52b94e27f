#include "controls/Drawing.h"

#include "TestApplication.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QTemporaryDir>

#include <QtMath>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

using namespace varkel;

namespace {

constexpr QRgb kSentinel = 0xFF102030;

class DrawingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        test::EnsureApplication();
        ASSERT_TRUE(m_dir.isValid());
        m_folder = m_dir.path() + QLatin1Char('/');
    }

    // An opaque picture of one colour, or of the given image.
    QString Write(const QString& name, const QImage& image)
    {
        const QString path = m_folder + name;
        EXPECT_TRUE(image.save(path, "PNG"));
        return path;
    }
    QString Write(const QString& name, QSize size, QRgb colour)
    {
        QImage image(size, QImage::Format_RGB32);
        image.fill(colour);
        return Write(name, image);
    }

    static QImage Surface(int width = 32, int height = 32)
    {
        QImage surface(width, height, QImage::Format_RGB32);
        surface.fill(kSentinel);
        return surface;
    }

    // Pixels that differ from the sentinel.
    static int Changed(const QImage& surface)
    {
        int changed = 0;
        for (int y = 0; y < surface.height(); ++y)
            for (int x = 0; x < surface.width(); ++x)
                changed += surface.pixel(x, y) != kSentinel;
        return changed;
    }

    QTemporaryDir m_dir;
    QString m_folder;
};

// A picture whose every pixel tells its own coordinates.
QImage Gradient(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgb(x * 10, y * 10, 99));
    return image;
}

TEST_F(DrawingTest, ImagePartCopiesItsRectangleToTheOriginPlusItsCorner)
{
    Write(QStringLiteral("g.png"), Gradient(10, 10));
    QImage surface = Surface();
    {
        QPainter p(&surface);
        DrawImagePart(p, m_folder, QStringLiteral("g.png"), 2, 3, 5, 7, 10, 20);
    }
    // Columns 2..4 and rows 3..6 land at (12..14, 23..26); nothing else moves.
    EXPECT_EQ(Changed(surface), 3 * 4);
    EXPECT_EQ(surface.pixel(12, 23), qRgb(20, 30, 99));
    EXPECT_EQ(surface.pixel(14, 26), qRgb(40, 60, 99));
    EXPECT_EQ(surface.pixel(15, 26), kSentinel);
    EXPECT_EQ(surface.pixel(14, 27), kSentinel);
}

TEST_F(DrawingTest, ImagePartWithAnEmptyRectangleDrawsNothing)
{
    Write(QStringLiteral("g.png"), Gradient(10, 10));
    struct Case {
        int left, top, right, bottom;
    };
    const Case cases[] = {
        {4, 2, 4, 8}, // zero width
        {1, 5, 9, 5}, // zero height
        {0, 0, 0, 0},
        {6, 2, 3, 8}, // right before left
        {1, 7, 9, 2}, // bottom above top
        {12, 0, 20, 5}, // outside the picture
    };
    for (const auto& c : cases) {
        QImage surface = Surface();
        {
            QPainter p(&surface);
            DrawImagePart(p, m_folder, QStringLiteral("g.png"), c.left, c.top, c.right, c.bottom, 3, 3);
        }
        EXPECT_EQ(Changed(surface), 0) << c.left << "," << c.top << "," << c.right << "," << c.bottom;
    }
}

TEST_F(DrawingTest, ImagePartLeavesOutWhatLiesOutsideThePicture)
{
    Write(QStringLiteral("g.png"), Gradient(4, 4));
    QImage surface = Surface();
    {
        QPainter p(&surface);
        DrawImagePart(p, m_folder, QStringLiteral("g.png"), -2, -2, 6, 6, 10, 10);
    }
    // Only the picture's own 4 x 4 pixels arrive, at (10, 10) + their place.
    EXPECT_EQ(Changed(surface), 16);
    EXPECT_EQ(surface.pixel(10, 10), qRgb(0, 0, 99));
    EXPECT_EQ(surface.pixel(13, 13), qRgb(30, 30, 99));
}

TEST_F(DrawingTest, AFileReplacedOnDiskShowsAtTheNextDraw)
{
    namespace fs = std::filesystem;
    const QString name = QStringLiteral("p.png");
    const fs::path path = Write(name, QSize(4, 4), qRgb(255, 0, 0)).toStdString();
    auto drawn = [&] {
        QImage surface = Surface();
        QPainter p(&surface);
        DrawImageFile(p, m_folder, name, 0, 0);
        p.end();
        return surface.pixel(1, 1);
    };
    ASSERT_EQ(drawn(), qRgb(255, 0, 0));
    ASSERT_EQ(drawn(), qRgb(255, 0, 0)); // the cached picture

    // Written over in place, as a later save would: same size, a new time.
    const auto before = fs::last_write_time(path);
    Write(name, QSize(4, 4), qRgb(0, 255, 0));
    fs::last_write_time(path, before + std::chrono::seconds(1));
    EXPECT_EQ(drawn(), qRgb(0, 255, 0));

    // Replaced by renaming another file over it, with the very same time:
    // the new inode still tells the files apart.
    const auto time = fs::last_write_time(path);
    const fs::path other = Write(QStringLiteral("other.png"), QSize(4, 4), qRgb(0, 0, 255)).toStdString();
    fs::last_write_time(other, time);
    fs::rename(other, path);
    EXPECT_EQ(drawn(), qRgb(0, 0, 255));

    // Removed: nothing is drawn any more.
    fs::remove(path);
    EXPECT_EQ(drawn(), kSentinel);
}

TEST_F(DrawingTest, TransparentPixelsAreCopiedWithTheirStoredColours)
{
    QImage picture(3, 1, QImage::Format_ARGB32);
    picture.setPixel(0, 0, qRgba(10, 200, 30, 0));
    picture.setPixel(1, 0, qRgba(200, 10, 30, 128));
    picture.setPixel(2, 0, qRgba(1, 2, 3, 255));
    const QString path = Write(QStringLiteral("alpha.png"), picture);

    // The decoded image keeps alpha and colours as stored.
    const QImage decoded = LoadImageFile(path);
    ASSERT_EQ(decoded.format(), QImage::Format_ARGB32);
    EXPECT_EQ(decoded.pixel(0, 0), qRgba(10, 200, 30, 0));
    EXPECT_EQ(decoded.pixel(1, 0), qRgba(200, 10, 30, 128));

    // Drawn, each pixel replaces the destination with its colour, unblended.
    for (const auto caching : {PictureCaching::On, PictureCaching::Off}) {
        SetPictureCaching(caching);
        QImage surface = Surface(4, 1);
        {
            QPainter p(&surface);
            DrawImageFile(p, m_folder, QStringLiteral("alpha.png"), 0, 0);
        }
        EXPECT_EQ(surface.pixel(0, 0), qRgb(10, 200, 30));
        EXPECT_EQ(surface.pixel(1, 0), qRgb(200, 10, 30));
        EXPECT_EQ(surface.pixel(2, 0), qRgb(1, 2, 3));
        EXPECT_EQ(surface.pixel(3, 0), kSentinel);
    }
    SetPictureCaching(PictureCaching::On);

    // The same holds for an image in memory.
    QImage surface = Surface(4, 1);
    {
        QPainter p(&surface);
        CopyImage(p, picture, 1, 0);
    }
    EXPECT_EQ(surface.pixel(1, 0), qRgb(10, 200, 30));
}

TEST_F(DrawingTest, AMissingOrBrokenFileGivesAnEmptyImageAndDrawsNothing)
{
    QFile garbled(m_folder + QStringLiteral("garbled.png"));
    ASSERT_TRUE(garbled.open(QIODevice::WriteOnly));
    garbled.write("\x89PNG\r\n\x1a\n this is not the rest of a picture");
    garbled.close();
    Write(QStringLiteral("whole.png"), QSize(8, 8), qRgb(1, 2, 3));
    QFile whole(m_folder + QStringLiteral("whole.png"));
    ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
    const QByteArray bytes = whole.readAll();
    whole.close();
    QFile truncated(m_folder + QStringLiteral("truncated.png"));
    ASSERT_TRUE(truncated.open(QIODevice::WriteOnly));
    truncated.write(bytes.left(bytes.size() / 2));
    truncated.close();
    QDir().mkpath(m_folder + QStringLiteral("folder.png"));

    for (const QString& name : {QStringLiteral("missing.png"), QStringLiteral("garbled.png"),
                                QStringLiteral("truncated.png"), QStringLiteral("folder.png")}) {
        EXPECT_TRUE(LoadImageFile(m_folder + name).isNull()) << name.toStdString();
        QImage surface = Surface();
        {
            QPainter p(&surface);
            DrawImageFile(p, m_folder, name, 0, 0);
            DrawImagePart(p, m_folder, name, 0, 0, 8, 8, 0, 0);
        }
        EXPECT_EQ(Changed(surface), 0) << name.toStdString();
    }
}

TEST_F(DrawingTest, AMissingBackgroundGivesAnEmptyCanvasThatDrawsNothing)
{
    Write(QStringLiteral("piece.png"), QSize(4, 4), qRgb(9, 9, 9));
    Canvas canvas(m_folder, QStringLiteral("missing.png"));
    EXPECT_TRUE(canvas.IsEmpty());
    EXPECT_EQ(canvas.Size(), QSize(0, 0));
    DrawImageFile(canvas.Surface(), m_folder, QStringLiteral("piece.png"), 0, 0);
    DrawLabel(canvas.Surface(), QStringLiteral("text"), 0, 0, Qt::white, 15, QStringLiteral("Arial"));
    FillBox(canvas.Surface(), 0, 0, 4, 4, Qt::white);
    QImage window = Surface();
    {
        QPainter p(&window);
        canvas.CopyTo(p);
    }
    EXPECT_EQ(Changed(window), 0);
}

TEST_F(DrawingTest, ACanvasIsACopyOfItsBackground)
{
    Write(QStringLiteral("bg.png"), QSize(6, 6), qRgb(50, 50, 50));
    {
        Canvas first(m_folder, QStringLiteral("bg.png"));
        FillBox(first.Surface(), 0, 0, 6, 6, QColor(200, 0, 0));
        EXPECT_EQ(first.Finish().pixel(3, 3), qRgb(200, 0, 0));
    }
    Canvas second(m_folder, QStringLiteral("bg.png"));
    EXPECT_EQ(second.Size(), QSize(6, 6));
    QImage window = Surface();
    {
        QPainter p(&window);
        second.CopyTo(p);
    }
    EXPECT_EQ(window.pixel(3, 3), qRgb(50, 50, 50));
    EXPECT_EQ(window.pixel(6, 6), kSentinel);
}

TEST_F(DrawingTest, FillBoxExcludesRightAndBottom)
{
    struct Case {
        int left, top, right, bottom, changed;
    };
    const Case cases[] = {{2, 2, 5, 4, 6}, {2, 2, 2, 9, 0}, {2, 2, 9, 2, 0}, {5, 5, 2, 2, 0}, {-3, -3, 1, 1, 1}};
    for (const auto& c : cases) {
        QImage surface = Surface(10, 10);
        {
            QPainter p(&surface);
            FillBox(p, c.left, c.top, c.right, c.bottom, QColor(80, 0, 0, 10)); // alpha is ignored
        }
        EXPECT_EQ(Changed(surface), c.changed) << c.left << "," << c.top << "," << c.right << "," << c.bottom;
        if (c.changed > 0) {
            EXPECT_EQ(surface.pixel(std::max(c.left, 0), std::max(c.top, 0)), qRgb(80, 0, 0));
        }
    }
}

// The box around the pixels a label painted.
QRect Ink(const QImage& surface)
{
    QRect ink;
    for (int y = 0; y < surface.height(); ++y)
        for (int x = 0; x < surface.width(); ++x)
            if (surface.pixel(x, y) != kSentinel)
                ink |= QRect(x, y, 1, 1);
    return ink;
}

TEST_F(DrawingTest, ALabelWiderThanItsPlaceRunsOnUnclippedOnOneLine)
{
    QImage surface = Surface(400, 40);
    {
        QPainter p(&surface);
        // As on a 42-pixel button, and a line that leaves the canvas.
        DrawLabel(p, QStringLiteral("初始值 initial value of the key"), 20, 10, Qt::white, 15, QStringLiteral("Arial"));
        DrawLabel(p, QStringLiteral("WWWWWWWW"), 360, 10, Qt::white, 15, QStringLiteral("Arial"));
    }
    const QRect ink = Ink(surface);
    EXPECT_GT(ink.right(), 200); // far beyond a 42-pixel place
    EXPECT_EQ(ink.right(), 399); // up to the canvas's own edge
    EXPECT_GE(ink.top(), 10 - 1); // one line, inside its cell
    EXPECT_LE(ink.bottom(), 10 + 15);
    // Only glyphs are painted: the cell keeps background between them.
    int background = 0;
    for (int x = 20; x < 200; ++x)
        background += surface.pixel(x, 17) == kSentinel;
    EXPECT_GT(background, 20);
}

TEST_F(DrawingTest, ALabelFillsItsCellHeight)
{
    struct Case {
        const char16_t* face;
        int height;
    };
    const Case cases[] = {{u"Arial", 14}, {u"Arial", 40}, {u"黑体", 15}, {u"黑体", 40}};
    for (const auto& c : cases) {
        const QString face = QString::fromUtf16(c.face);
        QImage surface = Surface(300, 100);
        {
            QPainter p(&surface);
            DrawLabel(p, QStringLiteral("|Éjg中"), 10, 20, Qt::white, c.height, face);
        }
        const QRect ink = Ink(surface);
        // The cell is the font's ascent + descent: the ink of tall and deep
        // glyphs stays inside it and takes up most of it.
        EXPECT_GE(ink.top(), 20 - 1) << face.toStdString() << " " << c.height;
        EXPECT_LE(ink.bottom(), 20 + c.height) << face.toStdString() << " " << c.height;
        EXPECT_GE(ink.height(), c.height * 3 / 4) << face.toStdString() << " " << c.height;
    }
}

// The macro manager's "取消" on its button from 340 to 397 keeps its place; a
// translation too long to end on the button is centred on it, and one wider
// than the button starts at its left edge.
TEST_F(DrawingTest, AButtonLabelKeepsItsPlaceUnlessItWouldRunOffTheButton)
{
    const QString face = QStringLiteral("Arial");
    const auto width = [&](const QString& text) {
        return qCeil(QFontMetricsF(LabelFont(face, 15)).horizontalAdvance(text));
    };
    EXPECT_EQ(LabelXOnButton(QStringLiteral("取消"), 360, 15, face, 340, 397), 360);
    EXPECT_EQ(LabelXOnButton(QStringLiteral("OK"), 300, 15, face, 280, 337), 300);

    const QString cancel = QStringLiteral("Cancel");
    ASSERT_GT(360 + width(cancel), 397) << "the case needs a text that runs off the button";
    const int x = LabelXOnButton(cancel, 360, 15, face, 340, 397);
    EXPECT_GE(x, 340);
    EXPECT_LE(x + width(cancel), 397 + 1);
    EXPECT_LE(std::abs((x - 340) - (397 - (x + width(cancel) - 1))), 1) << "centred";

    const QString wide = QStringLiteral("A much longer label than the button");
    EXPECT_EQ(LabelXOnButton(wide, 360, 15, face, 340, 397), 340);
    EXPECT_EQ(LabelXOnButton(QString(), 360, 15, face, 340, 397), 360);
}

TEST_F(DrawingTest, LabelFontIsLightAndConvertedFromTheCellHeight)
{
    const QFont arial = LabelFont(QStringLiteral("Arial"), 16);
    EXPECT_EQ(arial.weight(), QFont::Light);
    EXPECT_FALSE(arial.italic());
    EXPECT_FALSE(arial.underline());
    // Arial's cell is about 1.12 em: a 16-pixel cell holds a 14-pixel em.
    EXPECT_EQ(arial.pixelSize(), 14);
    // "黑体" is found through its substitution.
    EXPECT_EQ(QFontInfo(LabelFont(QStringLiteral("黑体"), 15)).family(), QStringLiteral("WenQuanYi Micro Hei"));
}

TEST_F(DrawingTest, NamesCanBeMatchedWithoutRegardToCase)
{
    Write(QStringLiteral("Disable.png"), QSize(2, 2), qRgb(7, 7, 7));
    EXPECT_EQ(PicturePath(m_folder, QStringLiteral("disable.png"), NameCase::Ignore), m_folder + "Disable.png");
    EXPECT_EQ(PicturePath(m_folder, QStringLiteral("disable.png")), m_folder + "disable.png");
    QImage surface = Surface();
    {
        QPainter p(&surface);
        DrawImageFile(p, m_folder, QStringLiteral("DISABLE.PNG"), 0, 0, NameCase::Ignore);
    }
    EXPECT_EQ(surface.pixel(1, 1), qRgb(7, 7, 7));
}

TEST_F(DrawingTest, OperationsLeaveThePaintersStateAlone)
{
    Write(QStringLiteral("p.png"), QSize(2, 2), qRgb(7, 7, 7));
    QImage surface = Surface();
    QPainter p(&surface);
    p.setCompositionMode(QPainter::CompositionMode_Multiply);
    p.setPen(Qt::green);
    DrawImageFile(p, m_folder, QStringLiteral("p.png"), 0, 0);
    FillBox(p, 3, 3, 5, 5, Qt::red);
    DrawLabel(p, QStringLiteral("x"), 10, 10, Qt::white, 12, QStringLiteral("Arial"));
    EXPECT_EQ(p.compositionMode(), QPainter::CompositionMode_Multiply);
    EXPECT_EQ(p.pen().color(), QColor(Qt::green));
}

// --- high-DPI screens -----------------------------------------------------------

// A surface as a window at a device pixel ratio gives it: width x height 1x
// pixels, with ratio times as many pixels each way (rounded up).
QImage SurfaceAt(double ratio, int width, int height)
{
    QImage surface(qCeil(width * ratio), qCeil(height * ratio), QImage::Format_RGB32);
    surface.setDevicePixelRatio(ratio);
    surface.fill(kSentinel);
    return surface;
}

TEST(PictureScale, AboveOnePixelPerPixelThe2xPicturesAreUsed)
{
    const std::pair<double, int> cases[] = {{1, 1}, {1.25, 2}, {1.5, 2}, {2, 2}, {3, 2}};
    for (const auto& [ratio, scale] : cases)
        EXPECT_EQ(PictureScaleFor(ratio), scale) << ratio;
    EXPECT_EQ(PathAtScale(QStringLiteral("/a.b/c.png"), 2), QStringLiteral("/a.b/c@2x.png"));
    EXPECT_EQ(PathAtScale(QStringLiteral("/a.b/c"), 2), QStringLiteral("/a.b/c@2x"));
    EXPECT_EQ(PathAtScale(QStringLiteral("/a/c.png"), 1), QStringLiteral("/a/c.png"));
}

TEST_F(DrawingTest, AHighDpiSurfaceCopiesThe2xTwinPixelForPixel)
{
    Write(QStringLiteral("g.png"), QSize(5, 5), qRgb(1, 2, 3));
    Write(QStringLiteral("g@2x.png"), Gradient(10, 10));
    QImage surface = SurfaceAt(2, 16, 16);
    {
        QPainter p(&surface);
        DrawImageFile(p, m_folder, QStringLiteral("g.png"), 1, 2);
        // A part: 1x columns 3..4 and rows 1..2 of the picture, to (10 + 3, 0 + 1).
        DrawImagePart(p, m_folder, QStringLiteral("g.png"), 3, 1, 5, 3, 10, 0);
    }
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x)
            ASSERT_EQ(surface.pixel(2 + x, 4 + y), qRgb(x * 10, y * 10, 99)) << x << "," << y;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            ASSERT_EQ(surface.pixel(26 + x, 2 + y), qRgb((6 + x) * 10, (2 + y) * 10, 99)) << x << "," << y;
    EXPECT_EQ(surface.pixel(1, 4), kSentinel);
    EXPECT_EQ(surface.pixel(12, 4), kSentinel);
    EXPECT_EQ(surface.pixel(30, 2), kSentinel);

    // At 1x the 1x picture, as before.
    QImage single = Surface();
    {
        QPainter p(&single);
        DrawImageFile(p, m_folder, QStringLiteral("g.png"), 1, 2);
    }
    EXPECT_EQ(single.pixel(1, 2), qRgb(1, 2, 3));
    EXPECT_EQ(single.pixel(6, 2), kSentinel);
}

TEST_F(DrawingTest, A2xTwinThatIsMissingOrOlderThanItsPictureIsPassedOver)
{
    const QString picture = Write(QStringLiteral("p.png"), QSize(2, 2), qRgb(10, 20, 30));
    EXPECT_EQ(LoadPicture(picture, 2).devicePixelRatio(), 1.0);
    EXPECT_EQ(LoadPicture(picture, 2).pixel(0, 0), qRgb(10, 20, 30));

    const QString twin = Write(QStringLiteral("p@2x.png"), QSize(4, 4), qRgb(40, 50, 60));
    const QImage fine = LoadPicture(picture, 2);
    EXPECT_EQ(fine.devicePixelRatio(), 2.0);
    EXPECT_EQ(fine.deviceIndependentSize(), QSizeF(2, 2));
    EXPECT_EQ(fine.pixel(0, 0), qRgb(40, 50, 60));
    EXPECT_EQ(LoadPicture(picture, 1).pixel(0, 0), qRgb(10, 20, 30));

    // The user replaced the 1x picture: it shows, not the twin left behind.
    QFile file(twin);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTime().addSecs(-60), QFileDevice::FileModificationTime));
    file.close();
    const QImage replaced = LoadPicture(picture, 2);
    EXPECT_EQ(replaced.devicePixelRatio(), 1.0);
    EXPECT_EQ(replaced.pixel(0, 0), qRgb(10, 20, 30));
}

TEST_F(DrawingTest, A2xCanvasKeeps1xCoordinatesAndItsBackgroundsTwin)
{
    Write(QStringLiteral("bg.png"), QSize(6, 4), qRgb(50, 50, 50));
    Write(QStringLiteral("bg@2x.png"), QSize(12, 8), qRgb(70, 70, 70));
    Write(QStringLiteral("plain.png"), QSize(6, 4), qRgb(90, 90, 90));
    for (const auto& [name, colour] : {std::pair {QStringLiteral("bg.png"), qRgb(70, 70, 70)},
                                       std::pair {QStringLiteral("plain.png"), qRgb(90, 90, 90)}}) {
        Canvas canvas(m_folder, name, NameCase::Exact, 2);
        EXPECT_EQ(canvas.Size(), QSize(6, 4));
        FillBox(canvas.Surface(), 1, 1, 2, 2, QColor(200, 0, 0));
        const QImage& finished = canvas.Finish();
        EXPECT_EQ(finished.size(), QSize(12, 8)) << name.toStdString();
        EXPECT_EQ(finished.devicePixelRatio(), 2.0);
        EXPECT_EQ(finished.pixel(0, 0), colour);
        EXPECT_EQ(finished.pixel(2, 2), qRgb(200, 0, 0));
        EXPECT_EQ(finished.pixel(3, 3), qRgb(200, 0, 0));
        EXPECT_EQ(finished.pixel(4, 4), colour);
    }
}

// Pictures that meet edge to edge, at positions that fall between two pixels
// of a 1.5 or 1.25 screen, leave no seam: the canvas is 2x and reaches the
// window in one scaled copy.
TEST_F(DrawingTest, PicturesThatMeetLeaveNoSeamAtFractionalScales)
{
    Write(QStringLiteral("bg.png"), QSize(15, 5), qRgb(255, 255, 255));
    Write(QStringLiteral("bg@2x.png"), QSize(30, 10), qRgb(255, 255, 255));
    Write(QStringLiteral("tile.png"), QSize(5, 5), qRgb(0, 0, 200));
    Write(QStringLiteral("tile@2x.png"), QSize(10, 10), qRgb(0, 0, 200));
    for (const double ratio : {1.25, 1.5, 2.0}) {
        QImage window = SurfaceAt(ratio, 15, 5);
        {
            QPainter p(&window);
            Canvas canvas(m_folder, QStringLiteral("bg.png"), NameCase::Exact, PictureScaleFor(p));
            for (const int x : {0, 5, 10})
                DrawImageFile(canvas.Surface(), m_folder, QStringLiteral("tile.png"), x, 0);
            canvas.CopyTo(p);
        }
        // Every pixel of the window is the tiles' colour: no gap, no blend.
        const int width = qFloor(15 * ratio);
        const int height = qFloor(5 * ratio);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                ASSERT_EQ(window.pixel(x, y), qRgb(0, 0, 200)) << ratio << ": " << x << "," << y;
    }
}

// A repaint draws one picture many times (the lit keys) but checks its file
// once; the next repaint sees a replacement.
TEST_F(DrawingTest, ARepaintChecksEachFileOnceAndTheNextOneSeesItReplaced)
{
    const QString path = Write(QStringLiteral("p.png"), QSize(2, 2), qRgb(200, 0, 0));
    {
        const RepaintScope repaint;
        EXPECT_EQ(LoadPicture(path, 1).pixel(0, 0), qRgb(200, 0, 0));
        QFile::remove(path);
        Write(QStringLiteral("p.png"), QSize(3, 3), qRgb(0, 0, 200));
        EXPECT_EQ(LoadPicture(path, 1).pixel(0, 0), qRgb(200, 0, 0));
    }
    const RepaintScope next;
    EXPECT_EQ(LoadPicture(path, 1).pixel(0, 0), qRgb(0, 0, 200));
}

} // namespace
