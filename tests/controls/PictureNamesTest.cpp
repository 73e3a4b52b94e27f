/*
 * Checks that the picture and bitmap tables in controls/PictureNames.h agree with what the build
 * produces. Every listed picture must load from the program folder and be listed only once. Every
 * ".png" literal in the sources must be listed. Each embedded bitmap must have its declared size
 * and no alpha. Every picture and bitmap must have a 2x twin of double size. Some pictures must be
 * large enough for the windows' fixed coordinates, and the lit keyboard must differ from the plain
 * one only inside the key rectangles. Path and Picture join ProgramFolder, a table's folder and a
 * name into the file to load.
 */
#include "controls/PictureNames.h"

#include "config/Folders.h"
#include "config/KeyLayout.h"
#include "controls/Drawing.h"

#include "TestApplication.h"

#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

#include <vector>

using namespace varkel;

namespace {

// Folder and name strings are concatenated with no separator added, so ProgramFolder and the
// tables' folder strings must carry their own separators.
QString BuildPictures()
{
    return QString::fromStdString(ProgramFolder());
}

QString Path(const pictures::PictureFolder& set, pictures::Name name)
{
    const QString folder = BuildPictures() + ToQString(set.folder);
    // Sets flagged ignoreCase are resolved with NameCase::Ignore and all others with
    // NameCase::Exact, so only flagged sets tolerate a listed name whose letter case differs from
    // the file.
    return PicturePath(folder, ToQString(name), set.ignoreCase ? NameCase::Ignore : NameCase::Exact);
}

// Unlike Path, this skips PicturePath and loads the joined name exactly as spelled.
QImage Picture(std::u16string_view folder, std::u16string_view name)
{
    return LoadImageFile(BuildPictures() + ToQString(folder) + ToQString(name));
}

TEST(PictureNames, EveryListedPictureExistsInTheBuildsFolders)
{
    test::EnsureApplication();
    for (const auto& set : pictures::kFolders) {
        // seen is kept per folder, so the same name may appear in two folders; within one folder,
        // "A.png" and "a.png" count as a duplicate because names are compared lower-cased.
        QSet<QString> seen;
        for (const auto name : set.names) {
            const QString path = Path(set, name);
            EXPECT_FALSE(LoadImageFile(path).isNull()) << path.toStdString();
            EXPECT_FALSE(seen.contains(ToQString(name).toLower())) << "listed twice: " << path.toStdString();
            seen.insert(ToQString(name).toLower());
        }
    }
}

// Every ".png" the code spells out is a listed picture, so the check above
// covers every name a window can ask for.
TEST(PictureNames, EveryPictureNameInTheCodeIsListed)
{
    // Names from all folders are pooled and lower-cased, so a literal only needs to match a listed
    // name in some folder and in any letter case.
    QSet<QString> listed;
    for (const auto& set : pictures::kFolders)
        for (const auto name : set.names)
            listed.insert(ToQString(name).toLower());

    // Matches a double-quoted literal ending in ".png" (in any case) that may hold backslash
    // escapes but no raw newline or unescaped quote; group 1 is the text between the quotes.
    const QRegularExpression literal(QStringLiteral(R"re("([^"\\\n]*(?:\\.[^"\\\n]*)*\.png)")re"),
                                     QRegularExpression::CaseInsensitiveOption);
    int files = 0;
    // Only the src and bench trees are scanned, so literals in the tests themselves are not
    // checked.
    for (const char* area : {"/src", "/bench"}) {
        QDirIterator it(QStringLiteral(VARKEL_SOURCE_DIR) + QLatin1String(area),
                        {QStringLiteral("*.h"), QStringLiteral("*.cpp")}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
            ++files;
            const QString text = QString::fromUtf8(file.readAll());
            for (auto match = literal.globalMatch(text); match.hasNext();) {
                QString name = match.next().captured(1);
                // Keeps what follows the last slash or backslash, e.g. "png/mainwnd/kb_BK.png"
                // gives "kb_BK.png"; with no separator, lastIndexOf returns -1 and the whole name
                // is kept.
                name = name.mid(name.lastIndexOf(QRegularExpression(QStringLiteral(R"([/\\])"))) + 1);
                if (name.contains(QLatin1Char('*')))
                    continue; // a file pattern, not a picture
                EXPECT_TRUE(listed.contains(name.toLower()))
                    << name.toStdString() << " in " << path.toStdString() << " is not in controls/PictureNames.h";
            }
        }
    }
    // Without this count, a wrong VARKEL_SOURCE_DIR would scan nothing and the test would pass
    // vacuously.
    EXPECT_GT(files, 10); // the sources were found
}

TEST(PictureNames, EveryEmbeddedBitmapHasItsSize)
{
    test::EnsureApplication();
    for (const auto& bitmap : bitmaps::kAll) {
        const QImage image = LoadResourceBitmap(bitmap.id);
        EXPECT_EQ(image.size(), QSize(bitmap.width, bitmap.height)) << bitmap.id;
        EXPECT_FALSE(image.hasAlphaChannel()) << bitmap.id;
    }
    // Id 999 is used as an id with no bitmap, for which a null image is expected.
    EXPECT_TRUE(LoadResourceBitmap(999).isNull());
}

// High-DPI screens: the generator draws every picture and bitmap again at 2x,
// twice the size each way, and drawn anew rather than enlarged: somewhere in
// it a pixel differs from its 1x pixel repeated.
bool DrawnAnew(const QImage& single, const QImage& twin)
{
    // Both images are converted to one format so that pixel values compare equal whenever the
    // colours do.
    const QImage one = single.convertToFormat(QImage::Format_RGB32);
    const QImage two = twin.convertToFormat(QImage::Format_RGB32);
    // Each 2x pixel is compared with the 1x pixel it would come from under plain doubling, e.g.
    // (5, 3) with (2, 1); a true result means the twin is not a simple enlargement.
    for (int y = 0; y < two.height(); ++y)
        for (int x = 0; x < two.width(); ++x)
            if (two.pixel(x, y) != one.pixel(x / 2, y / 2))
                return true;
    return false;
}

TEST(PictureNames, EveryPictureHasA2xTwinDrawnAtTwiceItsSize)
{
    test::EnsureApplication();
    // anew counts twins that are more than an enlargement; more than three quarters must be, so
    // with 40 pictures anew must exceed 30.
    int anew = 0;
    int pictures = 0;
    for (const auto& set : pictures::kFolders) {
        for (const auto name : set.names) {
            const QString path = Path(set, name);
            const QImage single = LoadImageFile(path);
            const QImage twin = LoadImageFile(PathAtScale(path, 2));
            ASSERT_FALSE(twin.isNull()) << PathAtScale(path, 2).toStdString();
            EXPECT_EQ(twin.size(), single.size() * 2) << path.toStdString();
            ++pictures;
            anew += DrawnAnew(single, twin);
        }
    }
    // Flat pictures (a bar of one colour) are the same either way.
    EXPECT_GT(anew, pictures * 3 / 4) << anew << " of " << pictures;
}

TEST(PictureNames, EveryEmbeddedBitmapHasA2xTwin)
{
    test::EnsureApplication();
    for (const auto& bitmap : bitmaps::kAll) {
        const QImage twin = LoadResourceBitmap(bitmap.id, 2);
        EXPECT_EQ(twin.size(), QSize(bitmap.width, bitmap.height) * 2) << bitmap.id;
        // The twin must report devicePixelRatio 2 so that its device-independent size equals the
        // 1x bitmap's size, as checked next.
        EXPECT_EQ(twin.devicePixelRatio(), 2.0) << bitmap.id;
        EXPECT_EQ(twin.deviceIndependentSize(), QSizeF(bitmap.width, bitmap.height)) << bitmap.id;
        EXPECT_FALSE(twin.hasAlphaChannel()) << bitmap.id;
    }
    EXPECT_TRUE(LoadResourceBitmap(999, 2).isNull());
}

// The windows' coordinates assume these sizes.
TEST(PictureNames, PicturesFitTheWindowsCoordinates)
{
    test::EnsureApplication();
    struct Case {
        pictures::Name folder;
        pictures::Name name;
        QSize atLeast;
    };
    namespace m = pictures::mainwnd;
    // Each atLeast is one past the last pixel coordinate the window uses, e.g. a close button
    // reaching x 994 needs a width of 995.
    const Case cases[] = {
        {m::kFolder, m::kBackground, {995, 636}},               // close button to x 994, bottom buttons to y 635
        {m::kFolder, m::kCloseNormal, {17, 16}},                // 978..994 x 5..20
        {m::kFolder, m::kSaveNormal, {57, 30}},                 // 923..980 x 605..635, drawn at 924
        {m::kFolder, m::kProfileButton, {73, 31}},              // 19..89 x 605..633, drawn at (17, 603)
        {m::kFolder, m::kSliderThumb, {15, 14}},                // its top-left 15 x 14 is copied
        {m::kFolder, m::kChoiceBar, {221, 16}},                 // 28..248 x 158..173
        {m::kFolder, m::kMacroButton, {223, 19}},               // 28..250 x +10..+28
        {pictures::config::kFolder, pictures::config::kBackground, {263, 625}},
        {pictures::custom::kFolder, pictures::custom::kBackground, {326, 269}},
        {pictures::macro::kFolder, pictures::macro::kBackground, {398, 425}},
    };
    for (const auto& c : cases) {
        const QImage image = Picture(c.folder, c.name);
        EXPECT_GE(image.width(), c.atLeast.width()) << ToQString(c.name).toStdString();
        EXPECT_GE(image.height(), c.atLeast.height()) << ToQString(c.name).toStdString();
    }
    EXPECT_FALSE(Picture(m::kFolder, m::kSplash).isNull());
}

// kb_hl.png is kb_BK.png with every key lit: the two differ inside every key
// and nowhere else, because the window copies single keys across.
TEST(PictureNames, TheLitKeyboardDiffersFromThePlainOneExactlyInTheKeys)
{
    test::EnsureApplication();
    const QImage plain = Picture(pictures::mainwnd::kFolder, pictures::mainwnd::kKeyboard);
    const QImage lit = Picture(pictures::mainwnd::kFolder, pictures::mainwnd::kKeyboardLit);
    ASSERT_FALSE(plain.isNull());
    ASSERT_EQ(plain.size(), lit.size());
    // The picture sits at (325, 90) of a 995-pixel-wide window.
    EXPECT_LE(kKeyboardPictureX + plain.width(), 995);

    // inKey is a mask with one byte per pixel, indexed y * width + x, set to 1 for every pixel
    // inside some key rectangle.
    std::vector<uint8_t> inKey(static_cast<std::size_t>(plain.width() * plain.height()), 0);
    auto at = [&](int x, int y) -> uint8_t& { return inKey[static_cast<std::size_t>(y * plain.width() + x)]; };
    for (int k = 0; k < kKeyPositions; ++k) {
        const KeyRect& r = keyRect(k);
        // A QRect built from two corner points includes its bottom-right point, so this also
        // requires r.right and r.bottom to lie within the picture, although the loops below stop
        // just before them.
        ASSERT_TRUE(QRect(0, 0, plain.width(), plain.height()).contains(QRect(QPoint(r.left, r.top), QPoint(r.right, r.bottom))))
            << "key " << k;
        // More than half of a key must change: for a 30 x 20 key, over 300 pixels.
        int differing = 0;
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x) {
                at(x, y) = 1;
                differing += plain.pixel(x, y) != lit.pixel(x, y);
            }
        // Lit means most of the key changes, not a speck.
        EXPECT_GT(differing, (r.right - r.left) * (r.bottom - r.top) / 2) << "key " << k;
    }
    // outside counts pixels that lie in no key rectangle but still differ between the two
    // pictures.
    int outside = 0;
    for (int y = 0; y < plain.height(); ++y)
        for (int x = 0; x < plain.width(); ++x)
            outside += at(x, y) == 0 && plain.pixel(x, y) != lit.pixel(x, y);
    EXPECT_EQ(outside, 0);
}

} // namespace
