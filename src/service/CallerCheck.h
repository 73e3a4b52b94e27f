#pragma once

#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

namespace varkel {

// Only the user who runs the tool is served. The bus tells whose a caller's
// connection is (GetConnectionUnixUser); a caller the bus cannot vouch for is
// refused as well.
class CallerCheck {
public:
    // The uid the bus reports for a caller's unique name; nullopt when it has none.
    using UidLookup = std::function<std::optional<uint32_t>(const QString& caller)>;

    CallerCheck(uint32_t ownUid, UidLookup lookup) : m_ownUid(ownUid), m_lookup(std::move(lookup)) { }

    // Empty when the caller may be served; otherwise the refusal's message.
    // The bus never gives a unique name to a second connection, so the last
    // caller found to be the user's is not asked about again (a varkelctl
    // run makes two calls in a row).
    [[nodiscard]] QString Refusal(const QString& caller) const;

private:
    uint32_t m_ownUid;
    UidLookup m_lookup;
    mutable QString m_lastServed;
};

} // namespace varkel
