#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace varkel {

// The rules file in the state folder.
inline constexpr const char* kFollowFileName = "follow.conf";
// The format this tool writes; a file of a later version is left alone.
inline constexpr int kFollowFileVersion = 1;
// A rules file is a few lines per application; anything larger is not one.
inline constexpr std::size_t kLargestFollowFile = 256 * 1024;

// One application and the profile (by its name in the profile folder) that
// follows it. The application is the window class on X11 and the app id on
// Wayland, as the focus source reports it.
struct FollowRule {
    std::string app;
    std::string profile;
    bool operator==(const FollowRule&) const = default;
};

// Everything the rules file holds.
struct FollowSettings {
    bool following = false;      // follow on|off
    bool darkWhenLocked = false; // follow lock on|off: the keyboard goes dark while the session is locked
    bool notifySwitches = false; // follow notify on|off: a switch by following shows a notification
    std::string defaultProfile;  // the profile of every other application; empty: none
    std::vector<FollowRule> rules; // sorted by application, one rule per application
    bool operator==(const FollowSettings&) const = default;
};

// The file as text: a version line, then one setting or rule per line.
std::string FollowFileText(const FollowSettings& settings);

struct FollowFileParse {
    FollowSettings settings;
    std::string problem; // empty when the text was taken; else what is wrong, naming the line
    explicit operator bool() const { return problem.empty(); }
};
// The text of a rules file; never throws, whatever the bytes.
FollowFileParse ParseFollowFile(std::string_view text);

// Why an application's name cannot be a rule's (empty, a control character,
// not UTF-8, too long); empty when it can.
std::string AppNameProblem(std::string_view app);

// What following does for an application.
struct FollowDecision {
    std::string profile;  // the profile to load; empty: none
    bool byDefault = false; // the default profile, not an application's own rule
    // A rule (or the default) that names a profile the folder no longer
    // lists: it is skipped and nothing is loaded. The message says which.
    std::string skipped;
};

// The profile that follows `app`, given the profiles the folder lists now.
FollowDecision DecideProfile(const FollowSettings& settings, std::string_view app, const std::vector<std::string>& listed);

// Rules and defaults whose profile the folder no longer lists, in words.
std::vector<std::string> StaleRules(const FollowSettings& settings, const std::vector<std::string>& listed);

// The rules file in the state folder. Every change reads the file afresh and
// writes it whole, through a temporary file renamed over it. A file that
// cannot be read or taken is reported and never replaced: following goes on
// with nothing, and every change is refused until the file is mended or
// removed.
class FollowRules {
public:
    explicit FollowRules(std::string path) : m_path(std::move(path)) { }

    const std::string& path() const { return m_path; }

    // Reads the file; a missing file gives the defaults (following off, no
    // rules). False when the file exists but cannot be used (problem() says why).
    bool Load();
    const FollowSettings& settings() const { return m_settings; }
    // Why the file could not be used at the last Load; empty when it could.
    const std::string& problem() const { return m_problem; }

    // The lock helper's question: should the keyboard go dark while locked?
    bool darkWhenLocked() const { return m_settings.darkWhenLocked; }

    struct Change {
        std::string error; // empty when the file now holds the change
        explicit operator bool() const { return error.empty(); }
    };
    // A rule for `app` (replacing one it had); `profile` must be listed.
    [[nodiscard]] Change Add(std::string_view app, std::string_view profile, const std::vector<std::string>& listed);
    [[nodiscard]] Change Remove(std::string_view app);
    // `profile` empty: no default.
    [[nodiscard]] Change SetDefault(std::string_view profile, const std::vector<std::string>& listed);
    [[nodiscard]] Change SetFollowing(bool on);
    [[nodiscard]] Change SetDarkWhenLocked(bool on);
    [[nodiscard]] Change SetNotifySwitches(bool on);

private:
    // Reads the file afresh, lets `edit` change the settings and writes them;
    // `edit` returns an error to refuse.
    template <typename Edit>
    Change Modify(Edit&& edit);

    std::string m_path;
    FollowSettings m_settings;
    std::string m_problem;
};

} // namespace varkel
