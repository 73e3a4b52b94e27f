#include "Version.h"
#include "controls/Fonts.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QLabel>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("varkel"));
    QApplication::setApplicationVersion(QString::fromLatin1(varkel::kVersion));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Varkel, the configuration tool for the QD627 gaming keyboard.\n"
        "This early build opens an empty window; the configuration windows are not built yet."));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.process(app);

    varkel::RegisterFontSubstitutions();
    QLabel window(QStringLiteral("Varkel %1: the configuration windows are not built yet.").arg(app.applicationVersion()));
    window.setMinimumSize(480, 120);
    window.setAlignment(Qt::AlignCenter);
    window.show();
    return app.exec();
}
