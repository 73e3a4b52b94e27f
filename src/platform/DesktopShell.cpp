#include "platform/DesktopShell.h"

#include <QDesktopServices>
#include <QProcess>
#include <QString>
#include <QUrl>

namespace varkel {

namespace {

QString ToQString(std::u16string_view text) { return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size())); }

} // namespace

void DesktopShell::Open(std::u16string_view path) { QDesktopServices::openUrl(QUrl::fromLocalFile(ToQString(path))); }

void DesktopShell::Start(std::u16string_view program, std::u16string_view workingFolder)
{
    // The program and nothing else: no arguments, no command interpreter.
    QProcess::startDetached(ToQString(program), {}, ToQString(workingFolder));
}

} // namespace varkel
