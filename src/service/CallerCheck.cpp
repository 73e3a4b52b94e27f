#include "service/CallerCheck.h"

namespace varkel {

QString CallerCheck::Refusal(const QString& caller) const
{
    const std::optional<uint32_t> uid = m_lookup ? m_lookup(caller) : std::nullopt;
    if (!uid)
        return QStringLiteral("Varkel serves only the user who runs it; the bus did not say whose %1 is.").arg(caller);
    if (*uid != m_ownUid)
        return QStringLiteral("Varkel serves only the user who runs it (uid %1); %2 belongs to uid %3.")
            .arg(m_ownUid)
            .arg(caller)
            .arg(*uid);
    return {};
}

} // namespace varkel
