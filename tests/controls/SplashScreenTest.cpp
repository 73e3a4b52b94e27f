/*
 * Exercises CSplashScreen against a temporary program folder that holds, when a test writes one, a
 * one-colour png/SplashScreen.png. The tick counter is owned by the caller and passed to the
 * splash, which advances it on each timer tick and closes with Accepted on tick 52. Most tests
 * deliver ticks by hand with the splash's own timer id, so the count is exact and no time passes.
 * The last test runs exec() with the splash's real timer, as the main window does. Because the
 * counter is not reset, a second splash that shares it ends on its first tick.
 */
#include "controls/SplashScreen.h"

#include "TestApplication.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTimer>
#include <QTimerEvent>
#include <QWindow>

#include <gtest/gtest.h>

using namespace varkel;

namespace {

class SplashScreenTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        test::EnsureApplication();
        ASSERT_TRUE(m_dir.isValid());
        // The trailing slash lets subfolder paths be appended directly, as WritePicture does.
        m_programFolder = m_dir.path() + QLatin1Char('/');
    }

    void WritePicture(QSize size, QRgb colour)
    {
        ASSERT_TRUE(QDir().mkpath(m_programFolder + QStringLiteral("png")));
        QImage picture(size, QImage::Format_RGB32);
        picture.fill(colour);
        // This is the file the splash reads its picture and size from; a test that never calls
        // WritePicture leaves the folder without one.
        ASSERT_TRUE(picture.save(m_programFolder + QStringLiteral("png/SplashScreen.png")));
    }

    static void Tick(CSplashScreen& splash)
    {
        // Delivers a timer event with the splash's own timer id, synchronously, standing in for
        // its timer without waiting.
        QTimerEvent tick(splash.TimerId());
        QCoreApplication::sendEvent(&splash, &tick);
    }

    QTemporaryDir m_dir;
    QString m_programFolder;
};

TEST_F(SplashScreenTest, TakesThePicturesSizeAndShowsIt)
{
    WritePicture(QSize(40, 30), qRgb(200, 20, 30));
    int ticks = 0;
    CSplashScreen splash(m_programFolder, nullptr, ticks);
    splash.show();
    EXPECT_EQ(splash.PictureSize(), QSize(40, 30));
    EXPECT_EQ(splash.size(), QSize(40, 30));
    const QImage shown = splash.grab().toImage();
    EXPECT_EQ(shown.pixel(0, 0), qRgb(200, 20, 30));
    EXPECT_EQ(shown.pixel(39, 29), qRgb(200, 20, 30));
    splash.hide();
}

TEST_F(SplashScreenTest, EndsAtItsFiftySecondTick)
{
    WritePicture(QSize(40, 30), qRgb(200, 20, 30));
    int ticks = 0;
    CSplashScreen splash(m_programFolder, nullptr, ticks);
    splash.show();
    // Ticks 1 to 51 must all leave the splash shown; the 52nd closes it and leaves ticks at 52.
    for (int i = 1; i <= 51; ++i) {
        Tick(splash);
        ASSERT_TRUE(splash.isVisible()) << "ended at tick " << i;
    }
    Tick(splash);
    EXPECT_FALSE(splash.isVisible());
    EXPECT_EQ(splash.result(), QDialog::Accepted);
    EXPECT_EQ(ticks, 52);
}

TEST_F(SplashScreenTest, TheCountIsNotResetSoASecondShowingEndsAtOnce)
{
    // ticks outlives the first splash, so the second starts at 52 and closes on its first tick.
    int ticks = 0;
    {
        CSplashScreen first(m_programFolder, nullptr, ticks);
        first.show();
        while (first.isVisible())
            Tick(first);
    }
    ASSERT_EQ(ticks, 52);
    CSplashScreen second(m_programFolder, nullptr, ticks);
    second.show();
    Tick(second);
    EXPECT_FALSE(second.isVisible());
    EXPECT_EQ(second.result(), QDialog::Accepted);
}

// Run as the main window runs it, with its own timer: without a picture the
// splash has no size and no window on the screen, and it still ends by itself
// after its ticks; with one, its window is on the screen.
TEST_F(SplashScreenTest, RunsItsTicksWithOrWithoutAPicture)
{
    // The first pass runs in the empty folder; the second writes the picture before constructing
    // the splash.
    for (const bool withPicture : {false, true}) {
        if (withPicture)
            WritePicture(QSize(24, 16), qRgb(1, 2, 3));
        int ticks = 0;
        CSplashScreen splash(m_programFolder, nullptr, ticks);
        QSize sizeWhileShown(-1, -1);
        bool onScreen = false;
        // A zero-delay shot runs once exec() has started its event loop, so it records the size
        // and window state while the splash is showing.
        QTimer::singleShot(0, &splash, [&] {
            sizeWhileShown = splash.size();
            onScreen = splash.windowHandle() != nullptr && splash.windowHandle()->isVisible();
        });
        // exec() returns only after the splash's own timer has produced all 52 ticks.
        EXPECT_EQ(splash.exec(), QDialog::Accepted);
        EXPECT_EQ(ticks, 52);
        if (withPicture) {
            EXPECT_EQ(sizeWhileShown, QSize(24, 16));
            EXPECT_TRUE(onScreen);
        } else {
            EXPECT_TRUE(sizeWhileShown.isEmpty());
            EXPECT_FALSE(onScreen);
        }
    }
}

} // namespace
