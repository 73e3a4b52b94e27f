// artgen draws every picture file the windows name and the bitmaps embedded in
// the program. The build runs it; nothing it draws is kept in the sources.
//
//   artgen PICTURE-FOLDER BITMAP-FOLDER
//
// PICTURE-FOLDER is the png folder beside the executables (its subfolders
// Config, Custom and MacroManagement are created), BITMAP-FOLDER receives
// the embedded bitmaps as <id>.png.

#include "Art.h"

#include <QGuiApplication>

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: artgen PICTURE-FOLDER BITMAP-FOLDER\n");
        return 2;
    }
    // Drawing needs no screen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);

    artgen::Output out(QString::fromLocal8Bit(argv[1]), QString::fromLocal8Bit(argv[2]));
    artgen::DrawMainWindow(out);
    artgen::DrawDialogs(out);
    artgen::DrawBrand(out);
    if (out.Failed() || !out.Complete())
        return 1;
    return 0;
}
