/*
 * Maps the errno of a failed open of a present device node to an OpenError, and gives each
 * OpenError a short message for the user.
 */
#include "device/DeviceBackend.h"

#include <cerrno>

namespace varkel {

OpenError ClassifyOpenErrno(int error)
{
    // Any errno not listed here counts as Failed; this mapping never yields Busy or None.
    switch (error) {
    case EACCES:
    case EPERM:
        return OpenError::PermissionDenied;
    case ENOENT:
    case ENODEV:
    case ENXIO:
        // The node went away between listing and opening.
        return OpenError::NotFound;
    default:
        return OpenError::Failed;
    }
}

std::string_view DescribeOpenError(OpenError error)
{
    switch (error) {
    case OpenError::None:
        return "the keyboard is open";
    case OpenError::NotFound:
        return "no QD627 keyboard (04d9:a12b) was found";
    case OpenError::PermissionDenied:
        return "the QD627 keyboard is present but may not be opened: the udev rule 60-varkel.rules is missing; "
               "see README, section 'Keyboard access (udev rule)'";
    case OpenError::Failed:
        return "the QD627 keyboard is present but could not be opened";
    case OpenError::Busy:
        return "another program (the Varkel window or another varkelctl, perhaps of another user) drives the QD627 "
               "keyboard";
    }
    // Reached only for a value outside the enumerators.
    return "unknown error";
}

} // namespace varkel
