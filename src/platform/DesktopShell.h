#pragma once

#include "keyassign/PcAction.h"

namespace varkel {

// The desktop's shell: files, folders and sounds go to their default
// application through the desktop services; programs are started directly.
class DesktopShell final : public Shell {
public:
    void Open(std::u16string_view path) override;
    void Start(std::u16string_view program, std::u16string_view workingFolder) override;
};

} // namespace varkel
