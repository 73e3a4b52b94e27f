/*
 * Loads the profile that follows the focused application once the focus has settled. A focus
 * change restarts a single-shot settle timer whose timeout runs Apply, which reloads the rules,
 * decides against the folder's current listing, and loads and saves the profile through the edit
 * session. A hold (unsaved edits, the owner's reason, a reconnecting keyboard) starts a separate
 * retry timer that runs Apply again. Outcomes are kept for status() and announced through
 * switched, ruleSkipped and writeFailed.
 */
#include "desktop/Follower.h"

#include "config/ProfileFolder.h"
#include "config/Text.h"

#include <algorithm>

namespace varkel {

namespace {

constexpr auto kHour = std::chrono::hours(1);

QString Utf8(const std::string& text) { return QString::fromStdString(text); }

} // namespace

Follower::Follower(EditSession& session, FollowRules& rules, Owner owner, QObject* parent)
    : Follower(session, rules, std::move(owner), Timing {}, parent)
{
}

Follower::Follower(EditSession& session, FollowRules& rules, Owner owner, Timing timing, QObject* parent)
    : QObject(parent)
    , m_session(session)
    , m_rules(rules)
    , m_owner(std::move(owner))
{
    m_settle.setSingleShot(true);
    // A coarse timer may fire 5 % late; the settling time is the switch's
    // largest part.
    m_settle.setTimerType(Qt::PreciseTimer);
    m_settle.setInterval(timing.settle);
    m_heldRetry.setSingleShot(true);
    m_heldRetry.setInterval(timing.heldRetry);
    // Both timers lead to Apply. Each call that starts the settle wait stops the retry first, so a
    // held load is retried by the settled run.
    connect(&m_settle, &QTimer::timeout, this, &Follower::Apply);
    connect(&m_heldRetry, &QTimer::timeout, this, &Follower::Apply);
    // Whether following is on decides whether a focus change is looked at;
    // a file that cannot be used shows in status() until it is mended.
    (void)m_rules.Load();
}

void Follower::SetSource(FocusSource* source)
{
    // Everything from the old source to this object is cut before the new one is connected, so
    // focus changes are not delivered twice.
    if (m_source)
        disconnect(m_source, nullptr, this, nullptr);
    m_source = source;
    if (m_source)
        connect(m_source, &FocusSource::focusedAppChanged, this, &Follower::FocusChanged);
}

void Follower::FocusChanged()
{
    // Off, the focus is not even looked at: no timer starts.
    if (!m_rules.settings().following)
        return;
    // Each change within the settle time restarts the wait. With a settle of, say, 500 ms, focus
    // moving every 300 ms loads nothing until it stays put for 500 ms.
    m_heldRetry.stop();
    m_settle.start();
}

// Unlike FocusChanged, this starts the wait even with following off; Apply then finds it off and
// clears the hold.
void Follower::Reconsider()
{
    m_heldRetry.stop();
    m_settle.start();
}

void Follower::ApplyNow()
{
    m_settle.stop();
    m_heldRetry.stop();
    Apply();
}

QString Follower::HoldReason() const
{
    // Unsaved edits come first. The owner is asked only when there are none, and a missing
    // callback means no hold.
    if (m_session.HasUnsavedChanges())
        return QStringLiteral("the window has changes that are not saved");
    return m_owner.holdReason ? m_owner.holdReason() : QString();
}

void Follower::Report(const std::string& problem)
{
    m_problem = Utf8(problem);
    // The message is always kept for status(), but ruleSkipped fires only when it differs from the
    // last one reported. A stale rule met at every focus change is announced once, until a
    // successful switch clears the memory.
    if (m_problem != m_lastReported) {
        m_lastReported = m_problem;
        emit ruleSkipped(m_problem);
    }
}

void Follower::Apply()
{
    // The file is read afresh: a change by hand counts at the next switch.
    if (!m_rules.Load()) {
        // A file that cannot be used stops here with its reason, and the profile loaded last
        // stays.
        Report(m_rules.problem());
        return;
    }
    if (!m_rules.settings().following) {
        m_held.clear();
        return;
    }
    // With no source the application is empty, which only the default can match.
    const QString app = m_source ? m_source->focusedApp() : QString();
    const ProfileFolder folder(m_owner.profileFolder, m_session.ownFiles());
    std::vector<std::string> listed;
    for (const ProfileEntry& entry : folder.List())
        listed.push_back(entry.name);
    const FollowDecision decision = DecideProfile(m_rules.settings(), app.toStdString(), listed);
    if (!decision.skipped.empty()) {
        m_held.clear();
        Report(decision.skipped);
        return;
    }
    if (decision.profile.empty()) {
        m_held.clear();
        return;
    }
    // Holds are checked only once a profile is decided, so unsaved edits block nothing when no
    // profile would load. The retry runs the whole decision again.
    if (const QString hold = HoldReason(); !hold.isEmpty()) {
        m_held = hold;
        m_heldRetry.start();
        return;
    }
    const KeyboardAccess keyboard = m_owner.keyboard ? m_owner.keyboard() : KeyboardAccess {};
    if (keyboard.reconnecting) {
        m_held = QStringLiteral("the keyboard is reconnecting");
        m_heldRetry.start();
        return;
    }
    m_held.clear();
    // A missing keyboard is set directly, not reported, so no ruleSkipped is emitted.
    if (!keyboard.channel) {
        m_problem = QStringLiteral("no keyboard is connected");
        return;
    }
    // The profile is looked up again by name; the folder listed it moments ago, but the lookup can
    // still fail.
    const std::optional<ProfileEntry> entry = folder.Find(decision.profile);
    if (!entry) {
        Report("the profile " + Quoted(decision.profile) + " went away from the profile folder; nothing was loaded");
        return;
    }
    const ProfileForLoading profile = m_session.ReadProfile(entry->path);
    if (!profile.ready()) {
        Report("the profile " + profile.Describe(Quoted(decision.profile)) + "; nothing was loaded");
        return;
    }
    // The same load as the profile manager's (its PC actions were made in
    // the profile folder, so they stay), then the window's save.
    m_session.TakeProfile(profile);
    const SequenceResult saved = m_session.Save(keyboard);
    // Cancel alters the session, so the owner's changed() is called and writeFailed carries the
    // message.
    if (!saved) {
        // The window must not be left with edits its user never made: what
        // the keyboard did not take is dropped.
        m_session.Cancel();
        const QString message = QStringLiteral("Loading the profile %1 for %2 failed: the keyboard stopped answering (%3).")
                                    .arg(Utf8(decision.profile), app, Utf8(std::string(Describe(saved.transfer.error))));
        m_problem = message;
        if (m_owner.changed)
            m_owner.changed();
        emit writeFailed(message);
        return;
    }
    // A save that sends nothing means the keyboard already holds this profile. No write is
    // counted, and switched is emitted only when another profile name is now applied.
    const bool wrote = !saved.sent.empty();
    if (wrote) {
        NoteWrite();
        if (m_owner.changed)
            m_owner.changed();
    }
    const QString applied = Utf8(decision.profile);
    const bool newProfile = applied != m_appliedProfile;
    m_appliedProfile = applied;
    m_appliedFor = app;
    m_problem.clear();
    m_lastReported.clear();
    if (wrote || newProfile)
        emit switched(app, applied, wrote);
}

void Follower::NoteWrite()
{
    // Entries older than an hour are dropped only when a write is noted, which keeps the deque to
    // about an hour's writes.
    const auto now = std::chrono::steady_clock::now();
    m_writes.push_back(now);
    while (!m_writes.empty() && now - m_writes.front() > kHour)
        m_writes.pop_front();
}

int Follower::writesInLastHour() const
{
    const auto now = std::chrono::steady_clock::now();
    // Counts instead of using the deque's size, since entries age past the hour between writes.
    return static_cast<int>(std::ranges::count_if(m_writes, [now](auto at) { return now - at <= kHour; }));
}

Follower::Status Follower::status() const
{
    Status status;
    status.following = m_rules.settings().following;
    if (m_source) {
        status.source = m_source->name();
        status.sourceWorking = m_source->working();
        status.sourceHint = m_source->hint();
        status.focusedApp = m_source->focusedApp();
    }
    status.appliedProfile = m_appliedProfile;
    status.appliedFor = m_appliedFor;
    status.heldBecause = m_held;
    // A problem of the follower's own comes first; only without one does the rules file's load
    // problem show.
    status.problem = m_problem.isEmpty() ? Utf8(m_rules.problem()) : m_problem;
    status.writesLastHour = writesInLastHour();
    return status;
}

} // namespace varkel
