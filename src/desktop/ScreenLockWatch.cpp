/*
 * Tells whether the screen is locked, from logind session signals and the screensaver interfaces
 * on the session bus, and tells when the system has resumed from sleep. Start sends every question
 * at once; m_unanswered counts those still open, each Asking matched by one Answered. When the
 * count falls to zero, stateKnown is emitted once, saying locked if any answer or any signal in
 * the meantime said so. Before that, Note only records the state; afterwards it emits
 * lockedChanged on each change.
 */
#include "desktop/ScreenLockWatch.h"

#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QLoggingCategory>

#include <unistd.h>

namespace varkel {

namespace {

Q_LOGGING_CATEGORY(lcLock, "varkel.lock", QtWarningMsg)

const QString kLogind = QStringLiteral("org.freedesktop.login1");
const QString kLogindPath = QStringLiteral("/org/freedesktop/login1");
const QString kManager = QStringLiteral("org.freedesktop.login1.Manager");
const QString kSessionInterface = QStringLiteral("org.freedesktop.login1.Session");
const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");

struct ScreenSaver {
    QString service;
    QString path;
};
const ScreenSaver kScreenSavers[] = {
    {QStringLiteral("org.freedesktop.ScreenSaver"), QStringLiteral("/org/freedesktop/ScreenSaver")},
    {QStringLiteral("org.gnome.ScreenSaver"), QStringLiteral("/org/gnome/ScreenSaver")},
};

} // namespace

ScreenLockWatch::ScreenLockWatch(QDBusConnection system, QDBusConnection session, QObject* parent)
    : QObject(parent), m_system(std::move(system)), m_session(std::move(session))
{
}

void ScreenLockWatch::Start()
{
    // Counted from one, so that answers that come back at once do not end
    // the start-up before every question is out.
    Asking();
    // Each screensaver is both subscribed to and asked; one that is not running answers with an
    // error, which counts as unlocked.
    if (m_session.isConnected()) {
        for (const ScreenSaver& saver : kScreenSavers) {
            // KDE serves the same interface at /ScreenSaver too: any path.
            (void)m_session.connect(saver.service, QString(), saver.service, QStringLiteral("ActiveChanged"), this,
                                    SLOT(OnScreenSaverActive(bool)));
            AskScreenSaver(saver.service, saver.path);
        }
    }
    if (m_system.isConnected()) {
        (void)m_system.connect(kLogind, kLogindPath, kManager, QStringLiteral("PrepareForSleep"), this,
                               SLOT(OnPrepareForSleep(bool)));
        QStringList ways;
        // Session ids are tried in order: XDG_SESSION_ID, then by this process, then "auto";
        // without the variable the list is the empty string and "auto".
        if (const QByteArray id = qgetenv("XDG_SESSION_ID"); !id.isEmpty())
            ways << QString::fromLocal8Bit(id);
        ways << QString() << QStringLiteral("auto"); // empty: by this process
        FindSession(ways);
    }
    // Balances the Asking at the top; with no bus connected the count drops straight to zero and
    // stateKnown(false) is emitted at once.
    Answered(false);
}

void ScreenLockWatch::FindSession(const QStringList& ways)
{
    // Every way failed; no question is added here, so the count stays balanced and the screensaver
    // answers decide alone.
    if (ways.isEmpty()) {
        qCInfo(lcLock, "No logind session found: the screen lock is known from the screensaver alone");
        return;
    }
    const QString way = ways.front();
    QDBusMessage call = way.isEmpty()
                          ? QDBusMessage::createMethodCall(kLogind, kLogindPath, kManager, QStringLiteral("GetSessionByPID"))
                          : QDBusMessage::createMethodCall(kLogind, kLogindPath, kManager, QStringLiteral("GetSession"));
    call << (way.isEmpty() ? QVariant::fromValue(static_cast<uint>(::getpid())) : QVariant(way));
    // On an error the next FindSession adds its own question before this one is answered, so the
    // count never reaches zero while ways remain.
    Asking();
    auto* watcher = new QDBusPendingCallWatcher(m_system.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, rest = ways.mid(1)] {
        watcher->deleteLater();
        const QDBusPendingReply<QDBusObjectPath> reply = *watcher;
        if (reply.isError()) {
            FindSession(rest);
            Answered(false);
            return;
        }
        // ListenToSession counts its LockedHint question before this one is answered, for the same
        // reason.
        ListenToSession(reply.value().path());
        Answered(false);
    });
}

void ScreenLockWatch::ListenToSession(const QString& path)
{
    m_sessionPath = path;
    (void)m_system.connect(kLogind, path, kSessionInterface, QStringLiteral("Lock"), this, SLOT(OnSessionLock()));
    (void)m_system.connect(kLogind, path, kSessionInterface, QStringLiteral("Unlock"), this, SLOT(OnSessionUnlock()));
    (void)m_system.connect(kLogind, path, kProperties, QStringLiteral("PropertiesChanged"), this,
                           SLOT(OnSessionProperties(QString, QVariantMap, QStringList)));
    QDBusMessage get = QDBusMessage::createMethodCall(kLogind, path, kProperties, QStringLiteral("Get"));
    get << kSessionInterface << QStringLiteral("LockedHint");
    Asking();
    auto* watcher = new QDBusPendingCallWatcher(m_system.asyncCall(get), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher] {
        watcher->deleteLater();
        const QDBusPendingReply<QDBusVariant> reply = *watcher;
        // A failed Get counts as unlocked.
        Answered(!reply.isError() && reply.value().variant().toBool());
    });
}

void ScreenLockWatch::AskScreenSaver(const QString& service, const QString& path)
{
    Asking();
    QDBusMessage call = QDBusMessage::createMethodCall(service, path, service, QStringLiteral("GetActive"));
    // A screensaver that does not run is not started for the question.
    call.setAutoStartService(false);
    auto* watcher = new QDBusPendingCallWatcher(m_session.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher] {
        watcher->deleteLater();
        const QDBusPendingReply<bool> reply = *watcher;
        // An error reply, such as from a screensaver that is not running, counts as unlocked.
        Answered(!reply.isError() && reply.value());
    });
}

void ScreenLockWatch::Asking() { ++m_unanswered; }

void ScreenLockWatch::Answered(bool lockedNow)
{
    // Answers are ORed: one source saying locked is enough.
    m_lockedAtStart = m_lockedAtStart || lockedNow;
    // Later answers still decrement the count, but m_known keeps stateKnown from being emitted
    // twice.
    if (--m_unanswered > 0 || m_known)
        return;
    m_known = true;
    // A signal that came during the start-up is newer than the answers.
    m_locked = m_locked || m_lockedAtStart;
    emit stateKnown(m_locked);
}

void ScreenLockWatch::Note(bool locked)
{
    // The same lock told by logind and a screensaver gives only one lockedChanged.
    if (locked == m_locked)
        return;
    m_locked = locked;
    qCDebug(lcLock, "screen %s", locked ? "locked" : "unlocked");
    if (m_known)
        emit lockedChanged(locked);
}

void ScreenLockWatch::OnSessionLock() { Note(true); }

void ScreenLockWatch::OnSessionUnlock() { Note(false); }

void ScreenLockWatch::OnSessionProperties(const QString& interface, const QVariantMap& changed, const QStringList&)
{
    if (interface != kSessionInterface)
        return;
    // Only LockedHint among the changed values is used; invalidated properties are ignored.
    if (const auto hint = changed.find(QStringLiteral("LockedHint")); hint != changed.end())
        Note(hint->toBool());
}

void ScreenLockWatch::OnScreenSaverActive(bool active) { Note(active); }

void ScreenLockWatch::OnPrepareForSleep(bool start)
{
    // logind sends PrepareForSleep with true before sleeping and false after waking; only the
    // waking is passed on.
    if (!start)
        emit resumed();
}

} // namespace varkel
