#pragma once

#include <string>

namespace varkel {

// The address the help panel shows and opens: the maker's web address when
// the build sets one (VARKEL_WEB_ADDRESS); otherwise the README as a file
// URL, so that the line opens something real offline: the installed copy
// beside the program (share/doc/varkel/README.md), else the source tree's
// when the program runs from its build folder. Empty when neither exists.
std::string HelpWebAddress(const std::string& programFolder);

// The choice itself, for tests.
std::string ChooseHelpWebAddress(const std::string& configured, const std::string& installedReadme,
                                 const std::string& sourceReadme);

} // namespace varkel
