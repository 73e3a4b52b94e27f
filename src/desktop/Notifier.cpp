/*
 * Shows desktop notifications through the Notify method and connects them to the follower's
 * signals. Each call is sent without waiting; a switch passes the id of the previous switch's
 * notification as the replaced id, and the id is updated from each successful switch reply.
 * Failures pass 0, so each one is a new notification, marked critical.
 */
#include "desktop/Notifier.h"

#include "desktop/FollowRules.h"
#include "desktop/Follower.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QStringList>
#include <QVariantMap>

namespace varkel {

namespace {

constexpr int kServerDecides = -1; // the server's own display time
constexpr uchar kNormal = 1;
constexpr uchar kCritical = 2;

} // namespace

Notifier::Notifier(QDBusConnection bus, QObject* parent) : QObject(parent), m_bus(std::move(bus)) { }

void Notifier::Show(Kind kind, const QString& summary, const QString& body)
{
    // Without a session bus nothing is sent.
    if (!m_bus.isConnected())
        return;
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.Notifications"),
                                                       QStringLiteral("/org/freedesktop/Notifications"),
                                                       QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
    // Urgency 2 marks failures as critical, 1 marks switches as normal.
    const QVariantMap hints {{QStringLiteral("urgency"), QVariant::fromValue(kind == Kind::Failure ? kCritical : kNormal)}};
    // The arguments follow Notify's order: application name, replaced id, icon, summary, body,
    // actions, hints, timeout. The first switch sends 0, which asks for a new notification.
    call.setArguments({QStringLiteral("Varkel"), kind == Kind::Switch ? m_lastSwitch : 0u, QStringLiteral("input-keyboard"),
                       summary, body, QStringList(), hints, kServerDecides});
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, kind](QDBusPendingCallWatcher* finished) {
        const QDBusPendingReply<uint> reply = *finished;
        // Failure replies never touch m_lastSwitch, and a switch whose reply is an error keeps the
        // previous id.
        if (kind == Kind::Switch && reply.isValid())
            m_lastSwitch = reply.value();
        finished->deleteLater();
    });
}

void Notifier::Watch(Follower& follower, const FollowRules& rules)
{
    connect(&follower, &Follower::switched, this, [this, &rules](const QString& app, const QString& profile) {
        // The setting is read at each switch, so changing it takes effect with the next one; rules
        // is held by reference and must outlive these connections.
        if (rules.settings().notifySwitches)
            Show(Kind::Switch, tr("已切换配置"), tr("%1：配置 %2").arg(app, profile));
    });
    connect(&follower, &Follower::writeFailed, this,
            [this](const QString& message) { Show(Kind::Failure, tr("配置写入键盘失败"), message); });
    connect(&follower, &Follower::ruleSkipped, this,
            [this](const QString& message) { Show(Kind::Failure, tr("跟随规则被跳过"), message); });
}

} // namespace varkel
