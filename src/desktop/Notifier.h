#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>

namespace varkel {

class Follower;
class FollowRules;

// Desktop notifications through org.freedesktop.Notifications on the session
// bus. A call never waits for the notification server; without one, nothing
// is shown and nothing else changes.
class Notifier final : public QObject {
    Q_OBJECT

public:
    explicit Notifier(QDBusConnection bus, QObject* parent = nullptr);

    enum class Kind : uint8_t { Switch, Failure };
    // A switch replaces the previous switch's notification, so a series of
    // switches leaves one on screen; failures stay apart and are urgent.
    void Show(Kind kind, const QString& summary, const QString& body);

    // Tells of the follower's switches when the rules ask for it
    // (follow notify on), and of its failures and skipped rules always.
    void Watch(Follower& follower, const FollowRules& rules);

private:
    QDBusConnection m_bus;
    uint m_lastSwitch = 0; // the id the server gave the last switch's notification
};

} // namespace varkel
