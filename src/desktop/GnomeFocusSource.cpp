/*
 * Tracks whether the GNOME Shell extension that reports focus is enabled, and turns its reports
 * into the focused application. The constructor subscribes to the shell's extension-state signal
 * and to the shell joining or leaving the bus, then asks GetExtensionInfo. Every answer or signal
 * about this extension goes through HintForExtension, and an empty hint marks the source working.
 * m_answered records that the shell has spoken, so signals about other extensions trigger a new
 * question only until then. A report from the extension itself also marks the source working.
 */
#include "desktop/GnomeFocusSource.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>

namespace varkel {

namespace {

const QString kShellService = QStringLiteral("org.gnome.Shell");
const QString kShellPath = QStringLiteral("/org/gnome/Shell");
const QString kExtensionsInterface = QStringLiteral("org.gnome.Shell.Extensions");

// The shell's extension states (js/misc/extensionUtils.js).
enum class ExtensionState { Enabled = 1, Disabled = 2, Error = 3, OutOfDate = 4, Initialized = 6, Uninstalled = 99 };

} // namespace

GnomeFocusSource::GnomeFocusSource(QDBusConnection bus, QObject* parent)
    : ReportedFocusSource(bus, parent)
    , m_bus(bus)
{
    // Without takesReports() no signal or watcher is set up and no question is asked.
    if (!takesReports())
        return;
    // The signal comes for every extension; OnExtensionStateChanged drops those with another uuid.
    m_bus.connect(kShellService, kShellPath, kExtensionsInterface, QStringLiteral("ExtensionStateChanged"), this,
                  SLOT(OnExtensionStateChanged(QString, QVariantMap)));
    auto* watcher = new QDBusServiceWatcher(kShellService, m_bus,
                                            QDBusServiceWatcher::WatchForRegistration | QDBusServiceWatcher::WatchForUnregistration, this);
    connect(watcher, &QDBusServiceWatcher::serviceUnregistered, this, [this] {
        // Cleared so that, once the shell is back, its first signal about any extension makes the
        // source ask again.
        m_answered = false;
        SetWorking(false, QStringLiteral("GNOME Shell has left the session bus; following resumes when it is back."));
    });
    // A shell that registers again is asked at once; if its Extensions object is not ready yet,
    // the error path clears m_answered and the next signal asks again.
    connect(watcher, &QDBusServiceWatcher::serviceRegistered, this, &GnomeFocusSource::AskShell);
    // The source stays off until the shell answers, unless a report from the running extension
    // comes first.
    SetWorking(false, QStringLiteral("Waiting for GNOME Shell to tell whether the extension %1 is enabled.").arg(QLatin1String(kExtensionUuid)));
    AskShell();
}

QString GnomeFocusSource::HintForExtension(const QVariantMap& info)
{
    const QString uuid = QString::fromLatin1(kExtensionUuid);
    const QString enable = QStringLiteral("gnome-extensions enable %1").arg(uuid);
    // An empty map, or one without a "state" key, is taken as the extension not being installed.
    if (info.isEmpty() || !info.contains(QStringLiteral("state")))
        return QStringLiteral("The GNOME Shell extension %1 is not installed (the program's package puts it in "
                              "/usr/share/gnome-shell/extensions/). After installing it, log out and in again, then run: %2")
            .arg(uuid, enable);
    // The shell sends the state as a double.
    switch (static_cast<ExtensionState>(qRound(info.value(QStringLiteral("state")).toDouble()))) {
    // qRound turns the double into an int first, so a state sent as 1.0 lands here and yields an
    // empty hint.
    case ExtensionState::Enabled:
        return {};
    case ExtensionState::Error:
        return QStringLiteral("The GNOME Shell extension %1 failed: %2. Log out and in again, then run: %3")
            .arg(uuid, info.value(QStringLiteral("error")).toString(), enable);
    case ExtensionState::OutOfDate:
        return QStringLiteral("The GNOME Shell extension %1 does not support this version of GNOME Shell.").arg(uuid);
    case ExtensionState::Uninstalled:
        return QStringLiteral("The GNOME Shell extension %1 is not installed. After installing it, log out and in again, then run: %2")
            .arg(uuid, enable);
    // Disabled, Initialized and any value the enum does not name end here.
    default:
        return QStringLiteral("The GNOME Shell extension %1 is not enabled. To follow the focused application, run: %2").arg(uuid, enable);
    }
}

void GnomeFocusSource::AskShell()
{
    QDBusMessage ask = QDBusMessage::createMethodCall(kShellService, kShellPath, kExtensionsInterface, QStringLiteral("GetExtensionInfo"));
    ask.setArguments({QString::fromLatin1(kExtensionUuid)});
    // The call does not block; the watcher is parented to this object and deleted later from its
    // own finished handler.
    auto* pending = new QDBusPendingCallWatcher(m_bus.asyncCall(ask), this);
    connect(pending, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* call) {
        call->deleteLater();
        const QDBusPendingReply<QVariantMap> info = *call;
        // A failed question clears m_answered, so the next signal from the shell leads to another
        // question.
        if (info.isError()) {
            m_answered = false;
            SetWorking(false, QStringLiteral("GNOME Shell did not answer (%1).").arg(info.error().message()));
            return;
        }
        // A successful answer takes the same path as the signal, under this extension's uuid.
        OnExtensionStateChanged(QString::fromLatin1(kExtensionUuid), info.value());
    });
}

void GnomeFocusSource::OnExtensionStateChanged(const QString& uuid, const QVariantMap& info)
{
    if (uuid != QLatin1String(kExtensionUuid)) {
        // A shell that has just appeared names itself before its Extensions
        // object answers; its first word about any extension says it does now.
        if (!m_answered)
            AskShell();
        return;
    }
    // From now on, signals about other extensions no longer lead to a question.
    m_answered = true;
    const QString hint = HintForExtension(info);
    SetWorking(hint.isEmpty(), hint);
}

void GnomeFocusSource::OnReport(const QString& app)
{
    // A report can overtake the shell's answer about the extension's state:
    // it comes from the running extension, so it proves the state as well.
    if (!working())
        SetWorking(true, {});
    SetFocusedApp(app);
}

} // namespace varkel
