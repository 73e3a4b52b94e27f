/*
 * Serves following's D-Bus calls by handing them to FollowRules and Follower. Each slot first asks
 * CallerServed, which turns away bus callers the CallerCheck refuses. Changes return through Done,
 * which makes a refused change an error reply and otherwise has the follower look at the focus
 * again. Rules and Status answer with string-keyed maps.
 */
#include "desktop/FollowService.h"

#include "desktop/Follow1Adaptor.h"
#include "desktop/Follower.h"

#include <QDBusError>
#include <QStringList>

namespace varkel {

namespace {

QString Utf8(const std::string& text) { return QString::fromStdString(text); }

} // namespace

FollowService::FollowService(FollowRules& rules, Follower& follower, std::function<std::vector<std::string>()> listProfiles,
                             CallerCheck callers, QObject* parent)
    : QObject(parent)
    , m_rules(rules)
    , m_follower(follower)
    , m_listProfiles(std::move(listProfiles))
    , m_callers(std::move(callers))
{
    // The adaptor has this object as its Qt parent and forwards the interface's calls to the slots
    // here.
    new Follow1Adaptor(this);
}

bool FollowService::Register(QDBusConnection bus)
{
    return bus.isConnected() && bus.registerObject(QString::fromLatin1(kObjectPath), this);
}

bool FollowService::CallerServed()
{
    // Calls not arriving over the bus, such as direct calls from within the program, are served.
    if (!calledFromDBus())
        return true;
    // The check is made on the sender's bus name. A refusal sends AccessDenied with the reason,
    // and the slot does nothing more.
    if (const QString refusal = m_callers.Refusal(message().service()); !refusal.isEmpty()) {
        sendErrorReply(QDBusError::AccessDenied, refusal);
        return false;
    }
    return true;
}

void FollowService::Done(const FollowRules::Change& change)
{
    if (!change) {
        // The file's own trouble is no fault of the caller's arguments.
        const bool fileTrouble = !m_rules.problem().empty() || change.error.find("could not be written") != std::string::npos;
        if (calledFromDBus())
            sendErrorReply(fileTrouble ? QDBusError::Failed : QDBusError::InvalidArgs, Utf8(change.error));
        return;
    }
    // A rule or the default may call for another profile now, and on turns
    // following on: the focus is looked at again once the caller has its answer.
    if (m_rules.settings().following)
        m_follower.Reconsider();
}

QVariantMap FollowService::Rules()
{
    if (!CallerServed())
        return {};
    (void)m_rules.Load();
    const FollowSettings& settings = m_rules.settings();
    QVariantMap rules;
    for (const FollowRule& rule : settings.rules)
        rules.insert(Utf8(rule.app), Utf8(rule.profile));
    QStringList stale;
    // The stale list is judged against the folder's listing at the moment of the call.
    for (const std::string& text : StaleRules(settings, m_listProfiles()))
        stale << Utf8(text);
    return {
        {QStringLiteral("following"), settings.following},
        {QStringLiteral("lock"), settings.darkWhenLocked},
        {QStringLiteral("notify"), settings.notifySwitches},
        {QStringLiteral("default"), Utf8(settings.defaultProfile)},
        {QStringLiteral("rules"), rules},
        {QStringLiteral("stale"), stale},
        {QStringLiteral("problem"), Utf8(m_rules.problem())},
        {QStringLiteral("path"), Utf8(m_rules.path())},
    };
}

void FollowService::AddRule(const QString& application, const QString& profile)
{
    if (CallerServed())
        Done(m_rules.Add(application.toStdString(), profile.toStdString(), m_listProfiles()));
}

void FollowService::RemoveRule(const QString& application)
{
    if (CallerServed())
        Done(m_rules.Remove(application.toStdString()));
}

void FollowService::SetDefault(const QString& profile)
{
    if (CallerServed())
        Done(m_rules.SetDefault(profile.toStdString(), m_listProfiles()));
}

void FollowService::SetFollowing(bool on)
{
    if (CallerServed())
        Done(m_rules.SetFollowing(on));
}

void FollowService::SetLock(bool on)
{
    if (CallerServed())
        Done(m_rules.SetDarkWhenLocked(on));
}

void FollowService::SetNotify(bool on)
{
    if (CallerServed())
        Done(m_rules.SetNotifySwitches(on));
}

QVariantMap FollowService::Status()
{
    if (!CallerServed())
        return {};
    // Answers from the follower's memory and the settings last loaded, without reading the rules
    // file.
    const Follower::Status status = m_follower.status();
    return {
        {QStringLiteral("following"), status.following},
        {QStringLiteral("source"), status.source},
        {QStringLiteral("sourceWorking"), status.sourceWorking},
        {QStringLiteral("sourceHint"), status.sourceHint},
        {QStringLiteral("focused"), status.focusedApp},
        {QStringLiteral("applied"), status.appliedProfile},
        {QStringLiteral("appliedFor"), status.appliedFor},
        {QStringLiteral("held"), status.heldBecause},
        {QStringLiteral("problem"), status.problem},
        {QStringLiteral("writesLastHour"), status.writesLastHour},
    };
}

} // namespace varkel
