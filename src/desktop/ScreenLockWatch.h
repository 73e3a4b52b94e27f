#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

namespace varkel {

// Whether the screen is locked, and when the machine wakes from suspend, as
// the desktop tells it: logind's session (its Lock and Unlock signals and its
// LockedHint) and its manager's PrepareForSleep on the system bus, and the
// screensavers' ActiveChanged on the session bus (org.freedesktop.ScreenSaver
// as KDE and others serve it, org.gnome.ScreenSaver as GNOME Shell does).
// Desktops tell the same lock through several of these; the latest word
// counts. A bus or a service that is missing leaves the rest working.
class ScreenLockWatch final : public QObject {
    Q_OBJECT

public:
    ScreenLockWatch(QDBusConnection system, QDBusConnection session, QObject* parent = nullptr);

    // Finds this process's logind session (XDG_SESSION_ID, else by process,
    // else logind's "auto"), listens to every source and asks each whether
    // the screen is locked now; stateKnown follows once all have answered.
    void Start();

    bool locked() const { return m_locked; }
    bool known() const { return m_known; }
    // The logind session object listened to; empty when none was found.
    const QString& sessionPath() const { return m_sessionPath; }

signals:
    // The start-up answers are in: whether the screen is locked now.
    void stateKnown(bool locked);
    void lockedChanged(bool locked);
    // The machine woke from suspend (PrepareForSleep(false)).
    void resumed();

private slots:
    void OnSessionLock();
    void OnSessionUnlock();
    void OnSessionProperties(const QString& interface, const QVariantMap& changed, const QStringList& invalidated);
    void OnScreenSaverActive(bool active);
    void OnPrepareForSleep(bool start);

private:
    void FindSession(const QStringList& ways);
    void ListenToSession(const QString& path);
    // One question of the start-up is out, or has come back.
    void Asking();
    void Answered(bool lockedNow);
    void AskScreenSaver(const QString& service, const QString& path);
    void Note(bool locked);

    QDBusConnection m_system;
    QDBusConnection m_session;
    QString m_sessionPath;
    bool m_locked = false;
    bool m_known = false;
    bool m_lockedAtStart = false;
    int m_unanswered = 0;
};

} // namespace varkel
