// The main window and the key window on a high-DPI screen. The test's
// registration runs this program under QT_SCALE_FACTOR (2, 1.5 and 1.25), so
// the window system's scaling is the real one: grabs have the screen's pixels
// and pointer events pass the native-to-window conversion.
//
// What the windows show is compared with the generator's own 2x pictures
// (read from the build's picture folder, brought to the screen's scale), never
// with an earlier screenshot. Each comparison also checks that the 1x picture
// with its pixels repeated, as a window without 2x pictures would show it, is
// out of tolerance, so a pass cannot come from a tolerance too wide to see the
// difference.

#include "app/DisplayListPainter.h"
#include "app/MainWindowRules.h"
#include "app/keymap/KeyMap.h"
#include "WindowTestSupport.h"

#include <QGuiApplication>
#include <QTest>
#include <QWindow>

#include <cmath>
#include <cstdio>
#include <cstdlib>

using namespace varkel;
using namespace varkel::test;

namespace {

double ScreenScale() { return qApp->devicePixelRatio(); }

// The scale this run was started at; 0 when none was given.
double GivenScale()
{
    const QByteArray given = qgetenv("QT_SCALE_FACTOR");
    return given.isEmpty() ? 0 : given.toDouble();
}

QImage Rgb(const QImage& image) { return image.convertToFormat(QImage::Format_RGB32); }

// A picture file's pixels as they are stored (Qt would give a file named
// "@2x" a device pixel ratio of 2).
QImage Pixels(const QString& path)
{
    QImage image = Rgb(QImage(path));
    image.setDevicePixelRatio(1);
    return image;
}

// Mean difference per colour channel (0..255) of two images of one size.
double MeanDifference(const QImage& a, const QImage& b)
{
    if (a.size() != b.size() || a.isNull())
        return 255;
    double sum = 0;
    for (int y = 0; y < a.height(); ++y) {
        const auto* p = reinterpret_cast<const QRgb*>(a.constScanLine(y));
        const auto* q = reinterpret_cast<const QRgb*>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x)
            sum += std::abs(qRed(p[x]) - qRed(q[x])) + std::abs(qGreen(p[x]) - qGreen(q[x])) +
                   std::abs(qBlue(p[x]) - qBlue(q[x]));
    }
    return sum / (3.0 * a.width() * a.height());
}

// A rectangle in window (1x) pixels as screen pixels. The crops below lie on
// multiples of 4, which every tested scale maps onto whole pixels.
QRect OnScreen(const QRect& logical, double scale)
{
    return {qRound(logical.x() * scale), qRound(logical.y() * scale), qRound(logical.width() * scale),
            qRound(logical.height() * scale)};
}

// The window's top-left part up to the bottom-right corner of a picture
// placed at `at`, drawn from an image of that picture at pictureScale.
QImage PlacedPicture(const QImage& picture, QPoint at, int pictureScale)
{
    QImage placed(picture.width() + at.x() * pictureScale, picture.height() + at.y() * pictureScale,
                  QImage::Format_RGB32);
    placed.fill(Qt::black);
    QPainter painter(&placed);
    painter.drawImage(at * pictureScale, picture);
    return placed;
}

QSize ScreenSize(const QImage& image, double ratio) { return (QSizeF(image.size()) * ratio).toSize(); }

// A generator's picture placed at `at` in a window, as a screen at this scale
// should show it: its 2x twin on the 2x grid, brought to the scale as a whole
// by bilinear filtering.
QImage Expected(const QString& picturePath, QPoint at, double scale)
{
    const QImage twin = Pixels(PathAtScale(picturePath, 2));
    if (twin.isNull())
        return {};
    const QImage placed = PlacedPicture(twin, at, 2);
    if (scale == 2)
        return placed;
    QImage screen(ScreenSize(placed, scale / 2) + QSize(1, 1), QImage::Format_RGB32);
    screen.fill(Qt::black);
    QPainter painter(&screen);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.scale(scale / 2, scale / 2);
    painter.drawImage(QPointF(0, 0), placed);
    return screen;
}

// The same as windows showed it before they had 2x pictures: the 1x picture
// with its pixels repeated.
QImage Repeated(const QString& picturePath, QPoint at, double scale)
{
    const QImage placed = PlacedPicture(Pixels(picturePath), at, 1);
    return placed.scaled(ScreenSize(placed, scale), Qt::IgnoreAspectRatio, Qt::FastTransformation);
}

// Mean channel difference allowed between a window's pixels and the picture
// they come from: a whole canvas and one picture are resampled slightly
// differently at fractional scales; repeated 1x pixels differ by several
// times this along every edge and glyph.
constexpr double kTolerance = 2.0;

struct Crop {
    const char* what;
    QRect inWindow; // 1x pixels, inside the picture
};

// Compares crops of a picture drawn at pictureAt with the window's grab.
void ExpectDrawnFromThe2xPicture(const QImage& shot, const QString& picturePath, QPoint pictureAt,
                                 std::initializer_list<Crop> crops)
{
    const double scale = ScreenScale();
    const QImage expected = Expected(picturePath, pictureAt, scale);
    const QImage repeated = Repeated(picturePath, pictureAt, scale);
    ASSERT_FALSE(expected.isNull()) << "no 2x picture beside " << picturePath.toStdString();
    for (const Crop& crop : crops) {
        const QRect area = OnScreen(crop.inWindow, scale);
        const QImage reference = expected.copy(area);
        const double drawn = MeanDifference(shot.copy(area), reference);
        const double old = MeanDifference(repeated.copy(area), reference);
        EXPECT_LT(drawn, kTolerance) << crop.what;
        EXPECT_GT(old, kTolerance) << crop.what << ": the crop must tell the 2x picture from the repeated 1x one";
        std::printf("%s at %.2f: drawn %.3f, repeated 1x %.3f\n", crop.what, scale, drawn, old);
    }
}

class HighDpiMainWindowTest : public MainWindowTest {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        ASSERT_GT(ScreenScale(), 1) << "run under QT_SCALE_FACTOR (see tests/app/CMakeLists.txt)";
        ASSERT_DOUBLE_EQ(ScreenScale(), GivenScale());
    }

    QString PicturePath(const char* name) const
    {
        return m_programDir.path() + QStringLiteral("/png/") + QString::fromUtf8(name);
    }
};

TEST_F(HighDpiMainWindowTest, KeyboardIsPaintedFromThe2xPicture)
{
    CVarkelDlg& dialog = Start();
    const QImage shot = Rgb(dialog.grab().toImage());
    EXPECT_EQ(shot.size(), (QSizeF(dialog.size()) * ScreenScale()).toSize());
    ExpectDrawnFromThe2xPicture(shot, PicturePath("kb_BK.png"), QPoint(kKeyboardPictureX, kKeyboardPictureY),
                                {{"letter keys", QRect(400, 260, 96, 40)}, {"name plate", QRect(364, 160, 76, 32)}});
}

TEST_F(HighDpiMainWindowTest, PointerFindsTheSameKeysAndTheLitKeyIsWhereItIs)
{
    CVarkelDlg& dialog = Start();
    QWindow* window = dialog.windowHandle();
    ASSERT_NE(window, nullptr);
    const double scale = ScreenScale();
    const QPoint picture(kKeyboardPictureX, kKeyboardPictureY);
    const QImage unlit = Expected(PicturePath("kb_BK.png"), picture, scale);
    const QImage lit = Expected(PicturePath("kb_hl.png"), picture, scale);
    // The key each point finds at 1x: the rules alone, in window pixels.
    auto keyAt1x = [](QPoint at) {
        MainWindowRules rules;
        (void)rules.OnMouseMove(at.x(), at.y(), MouseButton::Up);
        return rules.hoveredKey();
    };
    int keys = 0;
    for (int k = 0; k < kKeyPositions; ++k) {
        const KeyRect& r = keyRect(k);
        // Its centre, its corners and just outside them: hit areas keep their edges.
        for (const QPoint at : {KeyCentre(k), picture + QPoint(r.left, r.top), picture + QPoint(r.right, r.bottom),
                                picture + QPoint(r.left - 1, r.top), picture + QPoint(r.right + 1, r.bottom)}) {
            // Through the window, as the window system delivers a pointer at
            // this scale: the position passes the native-to-window conversion.
            QTest::mouseMove(window, at);
            EXPECT_EQ(dialog.rules().hoveredKey(), keyAt1x(at)) << "key " << k << " at " << at.x() << "," << at.y();
        }
        keys += keyAt1x(KeyCentre(k)) == k;
    }
    EXPECT_GT(keys, 100) << "the key positions must reach most keys";

    // The lit picture shows under the pointer, at the same place on screen.
    const int k = 44;
    QTest::mouseMove(window, KeyCentre(k));
    ASSERT_EQ(dialog.rules().hoveredKey(), k);
    const QImage shot = Rgb(dialog.grab().toImage());
    for (const int key : {k, k + 1}) {
        const QPoint at = KeyCentre(key);
        const QPoint onScreen(qRound(at.x() * scale), qRound(at.y() * scale));
        ASSERT_NE(lit.pixel(onScreen), unlit.pixel(onScreen)) << "the pictures must tell the states apart here";
        const QRgb shown = shot.pixel(onScreen);
        const QRgb wanted = key == k ? lit.pixel(onScreen) : unlit.pixel(onScreen);
        const QRgb other = key == k ? unlit.pixel(onScreen) : lit.pixel(onScreen);
        auto distance = [](QRgb a, QRgb b) {
            return std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b));
        };
        EXPECT_LT(distance(shown, wanted), distance(shown, other)) << "key " << key;
    }
}

// The ink of one label: where the canvas with it differs from the canvas
// without it, in 1x pixels (rounded outwards).
QRect InkOfLabel(const QString& folder, DisplayList list, std::size_t labelIndex, int pictureScale)
{
    const QImage with = RenderDisplayList(folder, list, nullptr, pictureScale);
    list.ops.erase(list.ops.begin() + static_cast<std::ptrdiff_t>(labelIndex));
    const QImage without = RenderDisplayList(folder, list, nullptr, pictureScale);
    QRect ink;
    for (int y = 0; y < with.height(); ++y)
        for (int x = 0; x < with.width(); ++x)
            if (with.pixel(x, y) != without.pixel(x, y))
                ink |= QRect(x, y, 1, 1);
    if (ink.isEmpty())
        return ink;
    return QRect(QPoint(ink.left() / pictureScale, ink.top() / pictureScale),
                 QPoint(ink.right() / pictureScale, ink.bottom() / pictureScale));
}

// A busy moment of the main window: lit keys, every section open, sliders.
DisplayList BusyMainWindow()
{
    MainWindowRules rules;
    rules.setSections({false, false, false, false});
    const KeyRect& hovered = keyRect(44);
    (void)rules.OnMouseMove(kKeyboardPictureX + hovered.left + 2, kKeyboardPictureY + hovered.top + 2, MouseButton::Up);
    for (const int k : {0, 20, 63, 95})
        rules.ownMarks()[static_cast<std::size_t>(k)] = 1;
    DeviceConfig working;
    working.setLightEffect(3);
    working.setWinLock(1);
    return rules.PaintMainWindow(working, "file:///usr/share/doc/varkel/README.md");
}

// On a window whose pixels are the 2x grid the repaint runs on the window
// itself and leaves out the background under the pictures that cover it; what
// the window gets is the 2x canvas, pixel for pixel. The window starts out red,
// so a background part left out wrongly shows.
TEST(HighDpiMainWindowPaintTest, RepaintOnThe2xWindowIsThe2xCanvas)
{
    EnsureApplication();
    const QString folder = QString::fromStdString(ProgramFolder()) + QStringLiteral("png/");
    const DisplayList list = BusyMainWindow();
    QImage canvas = Rgb(RenderDisplayList(folder, list, nullptr, 2));
    ASSERT_FALSE(canvas.isNull()) << "no pictures in " << folder.toStdString();
    QImage window(canvas.size(), QImage::Format_ARGB32_Premultiplied);
    window.fill(Qt::red);
    window.setDevicePixelRatio(2);
    {
        QPainter painter(&window);
        PaintDisplayList(painter, folder, list, nullptr);
    }
    QImage painted = Rgb(window);
    painted.setDevicePixelRatio(1);
    canvas.setDevicePixelRatio(1);
    int differing = 0;
    for (int y = 0; y < canvas.height(); ++y)
        for (int x = 0; x < canvas.width(); ++x)
            differing += painted.pixel(x, y) != canvas.pixel(x, y);
    EXPECT_EQ(differing, 0);
}

QString KeyWindowFolder() { return QString::fromStdString(ProgramFolder()) + QStringLiteral("png/Custom/"); }

// The key window's Chinese button labels ("初始值", "取消", "保存") keep within
// their buttons on the 2x canvas, as at 1x. Fractional scales show that
// canvas scaled down as a whole, so what holds on it holds on their screens.
TEST(HighDpiKeyWindowTest, ChineseLabelsStayOnTheirButtons)
{
    EnsureApplication();
    ASSERT_GT(ScreenScale(), 1);
    CKeyMap window(KeyWindowFolder());
    window.Prepare({63, KeyAssignment {}, true, {}});
    const DisplayList list = window.rules().Paint();
    int labels = 0;
    for (std::size_t i = 0; i < list.ops.size(); ++i) {
        const auto* label = std::get_if<DrawLabelOp>(&list.ops[i]);
        if (!label || label->buttonRight <= label->buttonLeft)
            continue;
        ++labels;
        for (const int pictureScale : {1, PictureScaleFor(ScreenScale())}) {
            const QRect ink = InkOfLabel(KeyWindowFolder(), list, i, pictureScale);
            ASSERT_FALSE(ink.isEmpty()) << label->text;
            EXPECT_GE(ink.left(), label->buttonLeft) << label->text << " at " << pictureScale << "x";
            EXPECT_LE(ink.right(), label->buttonRight) << label->text << " at " << pictureScale << "x";
        }
    }
    EXPECT_EQ(labels, 3);
}

// The key window at the same scale: its close button is a picture with a
// drawn glyph on the dialog's background.
TEST(HighDpiKeyWindowTest, CloseButtonIsPaintedFromThe2xPicture)
{
    EnsureApplication();
    ASSERT_GT(ScreenScale(), 1);
    const QString folder = KeyWindowFolder();
    CKeyMap window(folder);
    window.Prepare({63, KeyAssignment {}, true, {}});
    window.show();
    QCoreApplication::processEvents();
    const QImage shot = Rgb(window.grab().toImage());
    window.hide();
    EXPECT_EQ(shot.size(), (QSizeF(window.size()) * ScreenScale()).toSize());
    ExpectDrawnFromThe2xPicture(shot, folder + QStringLiteral("button-close-normal.png"), QPoint(303, 2),
                                {{"close button", QRect(304, 4, 12, 12)}});
}

} // namespace

int main(int argc, char** argv)
{
    // The platform and the bus of every window test (see tests/CMakeLists.txt);
    // the registration gives the scale.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/varkel-test-bus");
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
