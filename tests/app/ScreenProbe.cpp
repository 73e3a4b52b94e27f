// Looks at the X screen for the end-to-end test:
//   e2e_screen_probe shot FILE      the whole screen as a PNG
//   e2e_screen_probe pixel X Y      one pixel's colour as rrggbb
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "xcb");
    QGuiApplication app(argc, argv);
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return 2;
    if (argc == 3 && std::strcmp(argv[1], "shot") == 0)
        return screen->grabWindow(0).save(QString::fromLocal8Bit(argv[2])) ? 0 : 1;
    if (argc == 4 && std::strcmp(argv[1], "pixel") == 0) {
        const QImage pixel = screen->grabWindow(0, std::atoi(argv[2]), std::atoi(argv[3]), 1, 1).toImage();
        if (pixel.isNull())
            return 1;
        const QRgb colour = pixel.pixel(0, 0);
        std::printf("%02x%02x%02x\n", qRed(colour), qGreen(colour), qBlue(colour));
        return 0;
    }
    std::fputs("usage: e2e_screen_probe shot FILE | pixel X Y\n", stderr);
    return 2;
}
