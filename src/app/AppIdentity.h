#pragma once

namespace varkel {

// The name of the desktop entry (resources/varkel.desktop) without ".desktop".
inline constexpr char kDesktopEntryName[] = "varkel";

// Names the running program: its name and version, and the desktop entry
// that Wayland compositors take as the windows' app id, so that they show the
// entry's icon and name and their window rules can match the program.
void NameTheApplication();

} // namespace varkel
