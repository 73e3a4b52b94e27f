// A window of a chosen application for the focus tests: on Wayland its
// app id, on X11 the class part of its WM_CLASS (the instance part differs,
// so that a test sees which part the source reads). Prints "shown" once its
// window is up, and stays until it is killed.
#include <QGuiApplication>
#include <QPainter>
#include <QRasterWindow>

#include <xcb/xcb.h>

#include <cstdio>

namespace {

class Window : public QRasterWindow {
protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(QRect(QPoint(), size()), Qt::darkCyan); }
};

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s APP_ID\n", argv[0]);
        return 2;
    }
    const QString app = QString::fromLocal8Bit(argv[1]);
    QGuiApplication::setDesktopFileName(app); // the Wayland app id
    QGuiApplication application(argc, argv);
    Window window;
    window.setTitle(app);
    window.resize(240, 160);
    window.create();
    if (auto* x11 = application.nativeInterface<QNativeInterface::QX11Application>()) {
        const QByteArray wmClass = app.toUtf8() + "-instance" + '\0' + app.toUtf8() + '\0';
        xcb_change_property(x11->connection(), XCB_PROP_MODE_REPLACE, xcb_window_t(window.winId()), XCB_ATOM_WM_CLASS,
                            XCB_ATOM_STRING, 8, uint32_t(wmClass.size()), wmClass.constData());
    }
    window.show();
    std::printf("shown\n");
    std::fflush(stdout);
    return application.exec();
}
