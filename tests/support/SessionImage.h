#pragma once

#include "session/EditSession.h"

namespace varkel::test {

// Puts an image from outside (another program's slots, a profile's bytes)
// into the session's working copy, as a loaded profile comes in: through the
// session, with the records kept.
inline void TakeImage(EditSession& session, const DeviceConfig& image)
{
    ProfileForLoading profile;
    profile.status = ProfileForLoading::Status::Ready;
    profile.config = image;
    *profile.records = session.records();
    session.TakeProfile(profile);
}

} // namespace varkel::test
