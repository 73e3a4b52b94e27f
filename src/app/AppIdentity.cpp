/*
 * Names the running program to Qt: its application name, its version from Version.h and its
 * desktop entry name.
 */
#include "app/AppIdentity.h"

#include "Version.h"

#include <QGuiApplication>

namespace varkel {

void NameTheApplication()
{
    QGuiApplication::setApplicationName(QStringLiteral("varkel"));
    QGuiApplication::setApplicationVersion(QString::fromLatin1(kVersion));
    QGuiApplication::setDesktopFileName(QString::fromLatin1(kDesktopEntryName));
}

} // namespace varkel
