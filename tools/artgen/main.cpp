// artgen draws every picture file the windows name and the bitmaps embedded in
// the program. The build runs it; nothing it draws is kept in the sources.
//
//   artgen [--lang zh|en] PICTURE-FOLDER BITMAP-FOLDER
//   artgen --icons ICON-THEME-FOLDER
//
// PICTURE-FOLDER is a png folder (its subfolders Config, Custom and
// MacroManagement are created) and receives the pictures with their words in
// the language given (Chinese by default); BITMAP-FOLDER receives the
// embedded bitmaps as <id>.png. Every picture and bitmap is drawn twice: at 1x
// and, for high-DPI screens, at 2x as <name>@2x.png. --icons draws the program's icon into an icon
// theme folder at every size the desktop asks for: <size>x<size>/apps/varkel.png.

#include "Art.h"

#include <QDir>
#include <QGuiApplication>

#include <cstdio>
#include <cstring>

namespace {

constexpr int kIconSizes[] = {16, 22, 24, 32, 48, 64, 128, 256};

int DrawIcons(const QString& theme)
{
    for (const int size : kIconSizes) {
        const QString folder = QStringLiteral("%1/%2x%2/apps").arg(theme).arg(size);
        if (!QDir().mkpath(folder) || !artgen::AppIcon(size).save(folder + QStringLiteral("/varkel.png"), "PNG")) {
            std::fprintf(stderr, "artgen: cannot write the icon in %s\n", qPrintable(folder));
            return 1;
        }
    }
    return 0;
}

int Usage()
{
    std::fprintf(stderr, "usage: artgen [--lang zh|en] PICTURE-FOLDER BITMAP-FOLDER\n"
                         "       artgen --icons ICON-THEME-FOLDER\n");
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    // Drawing needs no screen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);

    if (argc == 3 && std::strcmp(argv[1], "--icons") == 0)
        return DrawIcons(QString::fromLocal8Bit(argv[2]));

    int first = 1;
    if (argc == 5 && std::strcmp(argv[1], "--lang") == 0) {
        if (std::strcmp(argv[2], "en") == 0)
            artgen::SetLanguage(artgen::Language::English);
        else if (std::strcmp(argv[2], "zh") != 0)
            return Usage();
        first = 3;
    } else if (argc != 3) {
        return Usage();
    }

    for (const int scale : {1, 2}) {
        artgen::SetScale(scale);
        artgen::Output out(QString::fromLocal8Bit(argv[first]), QString::fromLocal8Bit(argv[first + 1]));
        artgen::DrawMainWindow(out);
        artgen::DrawDialogs(out);
        artgen::DrawBrand(out);
        if (out.Failed() || !out.Complete())
            return 1;
    }
    return 0;
}
