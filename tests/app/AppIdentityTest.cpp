#include "app/AppIdentity.h"

#include "WindowTestSupport.h"

#include <QFileInfo>
#include <QGuiApplication>

#include <gtest/gtest.h>

using namespace varkel;

// The app id a Wayland compositor sees is the name of the desktop entry that
// is installed, so that it finds the entry's icon and name.
TEST(AppIdentity, TheDesktopFileNameIsTheInstalledEntry)
{
    test::EnsureApplication();
    const QString name = QCoreApplication::applicationName();
    const QString version = QCoreApplication::applicationVersion();
    const QString entry = QGuiApplication::desktopFileName();

    NameTheApplication();
    const QFileInfo installed(QStringLiteral(VARKEL_DESKTOP_ENTRY));
    EXPECT_TRUE(installed.exists()) << installed.filePath().toStdString();
    EXPECT_EQ(QGuiApplication::desktopFileName(), installed.completeBaseName());
    EXPECT_EQ(installed.suffix(), QStringLiteral("desktop"));
    EXPECT_EQ(QCoreApplication::applicationName(), QStringLiteral("varkel"));

    // The tests after this one see the names they started with.
    QCoreApplication::setApplicationName(name);
    QCoreApplication::setApplicationVersion(version);
    QGuiApplication::setDesktopFileName(entry);
}
