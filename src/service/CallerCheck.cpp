/*
 * Checks that a bus caller runs as the same uid as this process, asking the lookup once for each
 * new caller name.
 */
#include "service/CallerCheck.h"

namespace varkel {

QString CallerCheck::Refusal(const QString& caller) const
{
    // Without the emptiness test, an empty caller would match the initially empty m_lastServed and
    // skip the lookup.
    if (!caller.isEmpty() && caller == m_lastServed)
        return {};
    // With no lookup set, every new caller is refused.
    const std::optional<uint32_t> uid = m_lookup ? m_lookup(caller) : std::nullopt;
    if (!uid)
        return QStringLiteral("Varkel serves only the user who runs it; the bus did not say whose %1 is.").arg(caller);
    if (*uid != m_ownUid)
        return QStringLiteral("Varkel serves only the user who runs it (uid %1); %2 belongs to uid %3.")
            .arg(m_ownUid)
            .arg(caller)
            .arg(*uid);
    m_lastServed = caller;
    return {};
}

} // namespace varkel
