/*
 * Holds a focus source's working state, hint and focused app, and emits each signal only on a real
 * change.
 */
#include "desktop/FocusSource.h"

namespace varkel {

void FocusSource::SetWorking(bool working, const QString& hint)
{
    // The hint is replaced even when the working state stays the same.
    m_hint = hint;
    if (working == m_working)
        return;
    m_working = working;
    // Stopping clears the app first, so listeners see an empty app before workingChanged.
    if (!working && !m_app.isEmpty()) {
        m_app.clear();
        emit focusedAppChanged(m_app);
    }
    emit workingChanged(m_working);
}

void FocusSource::SetFocusedApp(const QString& app)
{
    if (app == m_app)
        return;
    m_app = app;
    emit focusedAppChanged(m_app);
}

} // namespace varkel
