#pragma once

#include "desktop/FollowRules.h"
#include "service/CallerCheck.h"

#include <QDBusConnection>
#include <QDBusContext>
#include <QObject>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <string>
#include <vector>

namespace varkel {

class Follower;

// Following's commands on the session bus: the interface
// io.github.varkel.Follow1 (io.github.varkel.Follow1.xml beside this file),
// served on its own object under the keyboard service's name. Each change
// goes to the rules file at once; the follower then looks at the focus again.
class FollowService final : public QObject, protected QDBusContext {
    Q_OBJECT

public:
    static constexpr const char* kObjectPath = "/io/github/varkel/Follow1";
    static constexpr const char* kInterface = "io.github.varkel.Follow1";

    // `listProfiles` gives the names the profile folder lists now.
    FollowService(FollowRules& rules, Follower& follower, std::function<std::vector<std::string>()> listProfiles,
                  CallerCheck callers, QObject* parent = nullptr);

    // Exports the object on `bus` (the name is the keyboard service's).
    bool Register(QDBusConnection bus);

public slots:
    // io.github.varkel.Follow1, forwarded by the generated adaptor.
    QVariantMap Rules();
    void AddRule(const QString& application, const QString& profile);
    void RemoveRule(const QString& application);
    void SetDefault(const QString& profile);
    void SetFollowing(bool on);
    void SetLock(bool on);
    void SetNotify(bool on);
    QVariantMap Status();

private:
    bool CallerServed();
    // Sends the error reply of a refused change; reconsiders after one that was made.
    void Done(const FollowRules::Change& change);

    FollowRules& m_rules;
    Follower& m_follower;
    std::function<std::vector<std::string>()> m_listProfiles;
    CallerCheck m_callers;
};

} // namespace varkel
