#pragma once

#include "desktop/FocusSource.h"
#include "desktop/FollowRules.h"
#include "session/EditSession.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <chrono>
#include <deque>
#include <functional>
#include <string>

namespace varkel {

// Loads the profile that the rules give the focused application once the
// focus has stayed put for the settling time, so that a burst of Alt+Tab
// gives one switch. A switch is a profile load and a save through the
// editing session: only the sections that differ from what the keyboard
// holds are written, and a profile the keyboard holds already writes
// nothing. Nothing runs while the focus stays put: no timer, no polling.
class Follower final : public QObject {
    Q_OBJECT

public:
    struct Owner {
        // The keyboard for one sequence, as the owner's link has it now.
        std::function<KeyboardAccess()> keyboard;
        // Why a switch must wait now (a key window or a dialog is open, the
        // start-up read runs); empty when it may go ahead. Unsaved edits in
        // the session hold a switch without being asked for.
        std::function<QString()> holdReason;
        // The keyboard took a profile: the owner shows it.
        std::function<void()> changed;
        std::string profileFolder; // Configure in the state folder, without trailing '/'
    };
    struct Timing {
        std::chrono::milliseconds settle {300};
        // While a switch is held, how often the hold is looked at again
        // (besides Reconsider, which the owner calls when it ends).
        std::chrono::milliseconds heldRetry {1000};
    };

    Follower(EditSession& session, FollowRules& rules, Owner owner, QObject* parent = nullptr);
    Follower(EditSession& session, FollowRules& rules, Owner owner, Timing timing, QObject* parent = nullptr);

    // The route the focused application comes from; null: none works here.
    void SetSource(FocusSource* source);
    FocusSource* source() const { return m_source; }

    // Applies at once what the current focus calls for (after a resume, or
    // when following was just turned on).
    void ApplyNow();
    // A hold may have ended, or the rules changed: a switch that is due
    // happens after the settling time.
    void Reconsider();

    struct Status {
        bool following = false;
        QString source;     // the route's name; empty: none
        bool sourceWorking = false;
        QString sourceHint; // what to do when it does not work
        QString focusedApp;
        QString appliedProfile; // the profile following applied last; empty: none yet
        QString appliedFor;     // the application it was applied for
        QString heldBecause;    // empty unless a switch waits
        QString problem;        // the last switch that did not happen, and why
        int writesLastHour = 0;
    };
    Status status() const;
    int writesInLastHour() const;

    // Whether a timer of following is running (the settling, or the retry of
    // a held switch); false while the focus stays put and nothing is due.
    bool timerActive() const { return m_settle.isActive() || m_heldRetry.isActive(); }

signals:
    // A profile was applied for an application; `wrote` says whether
    // anything had to be written.
    void switched(const QString& app, const QString& profile, bool wrote);
    // A write to the keyboard failed: always worth telling.
    void writeFailed(const QString& message);
    // A rule was skipped (its profile went away, the rules file is
    // unusable), or the profile could not be read: told once per cause.
    void ruleSkipped(const QString& message);

private:
    void FocusChanged();
    void Apply();
    QString HoldReason() const;
    void Report(const std::string& problem);
    void NoteWrite();

    EditSession& m_session;
    FollowRules& m_rules;
    Owner m_owner;
    QPointer<FocusSource> m_source;
    QTimer m_settle;
    QTimer m_heldRetry;
    QString m_appliedProfile;
    QString m_appliedFor;
    QString m_held;
    QString m_problem;
    QString m_lastReported;
    std::deque<std::chrono::steady_clock::time_point> m_writes;
};

} // namespace varkel
