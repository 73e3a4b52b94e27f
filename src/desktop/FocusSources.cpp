/*
 * Chooses the focus source for the running session and finds the script the KWin source is given.
 * PickFocusSource tries the routes in a fixed order and collects the hint of each refused route in
 * `missing`. When nothing works, it returns a MissingFocusSource whose hint joins those messages
 * with blanks, so status names every route that was tried.
 */
#include "desktop/FocusSources.h"

#include "Version.h"
#include "desktop/GnomeFocusSource.h"
#include "desktop/KWinFocusSource.h"
#include "desktop/WlrFocusSource.h"
#include "desktop/X11FocusSource.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QFileInfo>
#include <QGuiApplication>
#include <QStandardPaths>

namespace varkel {

namespace {

const QString kScriptName = QStringLiteral("kwin/varkel-focus.js");

// True only with a connected bus whose bus interface exists and has the service registered. A
// disconnected bus counts as the service being absent.
bool OnBus(const QDBusConnection& bus, const QString& service)
{
    return bus.isConnected() && bus.interface() && bus.interface()->isServiceRegistered(service);
}

} // namespace

QString KWinScriptPath()
{
    const QString beside = QCoreApplication::applicationDirPath() + QLatin1Char('/') + QLatin1String(kInstalledData) +
                           QLatin1Char('/') + kScriptName;
    // The installed layout wins and gives the canonical path. Otherwise the data folders are
    // searched, and when they find nothing the beside path is still returned.
    if (QFileInfo(beside).isFile())
        return QFileInfo(beside).canonicalFilePath();
    const QString located = QStandardPaths::locate(QStandardPaths::GenericDataLocation, QStringLiteral("varkel/") + kScriptName);
    return located.isEmpty() ? beside : located;
}

std::unique_ptr<FocusSource> PickFocusSource(QObject* parent)
{
    QStringList missing;
    const QDBusConnection bus = QDBusConnection::sessionBus();
    // A Wayland session first, even when the program itself is drawn through
    // XWayland: only the compositor sees every window.
    if (!qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
        auto wlroots = std::make_unique<WlrFocusSource>(parent);
        if (wlroots->working())
            return wlroots;
        missing << wlroots->hint();
        // KWin and GNOME Shell are chosen on their bus name alone; whether their route then
        // delivers shows through their own working().
        if (OnBus(bus, QStringLiteral("org.kde.KWin")))
            return std::make_unique<KWinFocusSource>(bus, KWinScriptPath(), parent);
        if (OnBus(bus, QStringLiteral("org.gnome.Shell")))
            return std::make_unique<GnomeFocusSource>(bus, parent);
        missing << QStringLiteral("Neither KWin nor GNOME Shell is on the session bus.");
    }
    if (QGuiApplication::platformName() == QLatin1String("xcb")) {
        auto x11 = std::make_unique<X11FocusSource>(parent);
        // With no Wayland attempt behind it, a non-working X11 source is still returned so its own
        // hint shows. After a failed Wayland attempt, it only adds its hint.
        if (x11->working() || missing.isEmpty())
            return x11;
        missing << x11->hint();
    }
    if (missing.isEmpty())
        missing << QStringLiteral("Neither an X11 nor a Wayland session: nothing tells which application has the focus.");
    return std::make_unique<MissingFocusSource>(missing.join(QLatin1Char(' ')), parent);
}

} // namespace varkel
