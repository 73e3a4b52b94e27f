/*
 * Stands in for a desktop focus source in tests: the test sets the focused application and the
 * working flag directly, and each setter emits the matching change signal.
 */
#pragma once

#include "desktop/FocusSource.h"

namespace varkel::test {

// A focus source the test moves by hand.
class FakeFocusSource final : public FocusSource {
public:
    QString name() const override { return QStringLiteral("fake"); }
    bool working() const override { return m_working; }
    // The hint is empty while the source works and gives advice only when it does not.
    QString hint() const override { return m_working ? QString() : QStringLiteral("start the fake desktop"); }
    QString focusedApp() const override { return m_app; }

    void Focus(const QString& app)
    {
        m_app = app;
        emit focusedAppChanged(app);
    }
    void SetWorking(bool working)
    {
        m_working = working;
        emit workingChanged(working);
    }

private:
    QString m_app;
    // Starts out working, so a follower can use it without a call to SetWorking.
    bool m_working = true;
};

} // namespace varkel::test
