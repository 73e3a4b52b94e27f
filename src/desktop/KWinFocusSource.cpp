/*
 * Loads a KWin script through KWin's Scripting object on the session bus so that KWin reports
 * window activations, and unloads it when the source is destroyed. Load runs from the constructor
 * and each time KWin registers on the bus. It checks the script file and KWin's presence, unloads
 * a leftover copy under kPluginName, then loads and starts the script, setting the working state
 * with a hint for each failure. m_retriesLeft bounds the retries while a fresh KWin lacks its
 * scripting object, and m_loaded tells Unload whether anything is to be unloaded.
 */
#include "desktop/KWinFocusSource.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusServiceWatcher>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QTimer>

namespace varkel {

namespace {

Q_LOGGING_CATEGORY(lcKWinFocus, "varkel.focus.kwin", QtWarningMsg)

const QString kKWinService = QStringLiteral("org.kde.KWin");
const QString kScriptingPath = QStringLiteral("/Scripting");
const QString kScriptingInterface = QStringLiteral("org.kde.kwin.Scripting");
constexpr int kCallTimeoutMs = 5000;
constexpr std::chrono::milliseconds kRetryPause {500};

} // namespace

KWinFocusSource::KWinFocusSource(QDBusConnection bus, const QString& script, QObject* parent)
    : ReportedFocusSource(bus, parent)
    , m_bus(bus)
    , m_script(script)
{
    // Without takesReports() no watcher is set up and no script is loaded.
    if (!takesReports())
        return;

    // KWin restarting (or leaving) takes the script with it.
    auto* watcher = new QDBusServiceWatcher(kKWinService, m_bus,
                                            QDBusServiceWatcher::WatchForRegistration | QDBusServiceWatcher::WatchForUnregistration, this);
    connect(watcher, &QDBusServiceWatcher::serviceUnregistered, this, [this] {
        // KWin took the script with it, so Unload must send nothing.
        m_loaded = false;
        SetWorking(false, QStringLiteral("KWin has left the session bus; following resumes when it is back."));
    });
    connect(watcher, &QDBusServiceWatcher::serviceRegistered, this, [this] {
        // Each new KWin gets the full count again: 20 retries at 500 ms apart, about ten seconds
        // plus the calls' own time.
        m_retriesLeft = kRetriesAfterStart;
        Load();
    });
    m_retriesLeft = kRetriesAfterStart; // the program may start with the session, beside KWin
    Load();
}

KWinFocusSource::~KWinFocusSource()
{
    // Unload is a no-op unless the script was loaded.
    Unload();
}

void KWinFocusSource::Load()
{
    if (!QFileInfo(m_script).isFile()) {
        SetWorking(false, QStringLiteral("The KWin script %1 is missing; reinstall the program.").arg(m_script));
        return;
    }
    if (!m_bus.interface() || !m_bus.interface()->isServiceRegistered(kKWinService)) {
        SetWorking(false, QStringLiteral("KWin is not on the session bus."));
        return;
    }
    auto call = [this](const QString& method, const QVariantList& arguments) {
        QDBusMessage message = QDBusMessage::createMethodCall(kKWinService, kScriptingPath, kScriptingInterface, method);
        message.setArguments(arguments);
        // Each call blocks until KWin answers or kCallTimeoutMs (5 seconds) passes.
        return m_bus.call(message, QDBus::Block, kCallTimeoutMs);
    };
    // A copy left behind by a run that did not end cleanly would report twice.
    const QDBusMessage loaded = call(QStringLiteral("isScriptLoaded"), {QString::fromLatin1(kPluginName)});
    // Only a reply whose first argument is true leads to the unload; an error or timeout skips it
    // and the load is tried anyway.
    if (loaded.type() == QDBusMessage::ReplyMessage && loaded.arguments().value(0).toBool())
        call(QStringLiteral("unloadScript"), {QString::fromLatin1(kPluginName)});

    const QDBusMessage id = call(QStringLiteral("loadScript"), {m_script, QString::fromLatin1(kPluginName)});
    if (id.type() == QDBusMessage::ErrorMessage && id.errorName() == QLatin1String("org.freedesktop.DBus.Error.UnknownObject") &&
        m_retriesLeft > 0) {
        // A KWin that has just started names itself on the bus a moment
        // before its scripting object is there: ask again shortly, a few
        // times only (nothing runs once the script is in).
        --m_retriesLeft;
        SetWorking(false, QStringLiteral("KWin has just started; its scripting is not ready yet."));
        QTimer::singleShot(kRetryPause, this, &KWinFocusSource::Load);
        return;
    }
    // A reply carrying a negative id counts as a refusal and gives the message "it refused the
    // script"; an error reply gives KWin's own message.
    if (id.type() != QDBusMessage::ReplyMessage || id.arguments().value(0).toInt() < 0) {
        const QString why = id.type() == QDBusMessage::ErrorMessage ? id.errorMessage() : QStringLiteral("it refused the script");
        SetWorking(false, QStringLiteral("KWin did not load the script %1: %2.").arg(m_script, why));
        return;
    }
    // Set before start, so a failed start still leaves Unload to remove the loaded script.
    m_loaded = true;
    const QDBusMessage started = call(QStringLiteral("start"), {});
    if (started.type() != QDBusMessage::ReplyMessage) {
        SetWorking(false, QStringLiteral("KWin did not start the script: %1.").arg(started.errorMessage()));
        return;
    }
    qCDebug(lcKWinFocus) << "script loaded as" << id.arguments().value(0).toInt();
    SetWorking(true, {});
}

void KWinFocusSource::Unload()
{
    if (!m_loaded)
        return;
    // Cleared first, and the reply is not looked at: one try only.
    m_loaded = false;
    QDBusMessage message = QDBusMessage::createMethodCall(kKWinService, kScriptingPath, kScriptingInterface, QStringLiteral("unloadScript"));
    message.setArguments({QString::fromLatin1(kPluginName)});
    m_bus.call(message, QDBus::Block, kCallTimeoutMs);
}

void KWinFocusSource::OnReport(const QString& app)
{
    // Reports that arrive while the source is not working, such as after KWin left, are dropped.
    if (working())
        SetFocusedApp(app);
}

} // namespace varkel
