/*
 * Reads, writes, checks and applies the follow rules file. FollowFileText and ParseFollowFile are
 * the two directions of one line format: comment and blank lines are skipped, a version line comes
 * first, then one setting or tab-separated rule per line. FollowRules keeps the settings that last
 * loaded. Each change goes through Modify, which reloads, edits a copy, writes the whole text with
 * ReplaceFile and only then adopts the copy. DecideProfile and StaleRules judge the settings
 * against the profile names the folder lists now.
 */
#include "desktop/FollowRules.h"

#include "config/FileIo.h"
#include "config/ProfileNames.h"
#include "config/Text.h"
#include "config/Utf.h"

#include <algorithm>

namespace varkel {

namespace {

// The first word of the version line; a file whose first non-comment line starts with anything
// else is refused.
constexpr std::string_view kVersionWord = "varkel-follow";
// Longer application names than this are no window class or app id.
constexpr std::size_t kLongestAppName = 255;

std::string OnOff(bool on) { return on ? "on" : "off"; }

// Only the exact lowercase words are taken. "On", "on " or an empty rest give nullopt, which the
// parser reports with its line.
std::optional<bool> ParseOnOff(std::string_view word)
{
    if (word == "on")
        return true;
    if (word == "off")
        return false;
    return std::nullopt;
}

// An exact, case-sensitive match against the names the folder lists.
bool Listed(const std::vector<std::string>& listed, std::string_view profile)
{
    return std::ranges::find(listed, profile) != listed.end();
}

// Empty when CheckProfileName finds nothing, so callers test it the same way as AppNameProblem.
std::string ProfileProblem(std::string_view profile)
{
    const NameProblem problem = CheckProfileName(profile);
    return problem == NameProblem::None ? std::string() : DescribeNameProblem(problem);
}

// Orders by plain string comparison of the application names. The parser and Add sort; Remove
// keeps the order by erasing, so rules reach the file in this order.
void SortRules(std::vector<FollowRule>& rules)
{
    std::ranges::sort(rules, [](const FollowRule& a, const FollowRule& b) { return a.app < b.app; });
}

} // namespace

// The header comments are written anew on every save, so comments added by hand are lost. An empty
// default writes no line, which reads back as empty. Example: following on and one rule
// firefox→games gives "varkel-follow 1", "following on", "lock off", "notify off", "app
// firefox<tab>games".
std::string FollowFileText(const FollowSettings& settings)
{
    std::string text = "# Varkel: the profiles that follow the focused application. 'varkelctl follow'\n"
                       "# changes this file; by hand, keep one setting per line:\n"
                       "#   following on|off, lock on|off, notify on|off, default PROFILE,\n"
                       "#   app APPLICATION<tab>PROFILE\n";
    text += std::string(kVersionWord) + " " + std::to_string(kFollowFileVersion) + "\n";
    text += "following " + OnOff(settings.following) + "\n";
    text += "lock " + OnOff(settings.darkWhenLocked) + "\n";
    text += "notify " + OnOff(settings.notifySwitches) + "\n";
    if (!settings.defaultProfile.empty())
        text += "default " + settings.defaultProfile + "\n";
    for (const FollowRule& rule : settings.rules)
        text += "app " + rule.app + "\t" + rule.profile + "\n";
    return text;
}

// Checks run in order, so "" is reported empty before anything else and a 300-byte name is refused
// before it is decoded.
std::string AppNameProblem(std::string_view app)
{
    if (app.empty())
        return "is empty";
    if (app.size() > kLongestAppName)
        return "is longer than " + std::to_string(kLongestAppName) + " bytes";
    if (!Utf16FromUtf8(app))
        return "is not UTF-8";
    // A tab or newline is a control character. Refusing them keeps an application from splitting
    // its own app line.
    for (const char c : app) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F)
            return "holds a control character";
    }
    // Inner blanks are allowed, since an app line splits at the tab and not at a blank.
    if (app.front() == ' ' || app.back() == ' ')
        return "starts or ends with a blank";
    return {};
}

FollowFileParse ParseFollowFile(std::string_view text)
{
    FollowFileParse parse;
    auto fail = [&parse](std::size_t line, std::string what) {
        parse.settings = {};
        parse.problem = line == 0 ? std::move(what) : "line " + std::to_string(line) + ": " + what;
        return parse;
    };
    if (text.empty())
        return fail(0, "is empty");
    // Every line this tool writes ends in a newline: a last line without one
    // was cut off.
    if (text.back() != '\n')
        return fail(0, "is cut short (its last line has no end)");

    bool versionSeen = false;
    std::size_t lineNumber = 0;
    std::size_t start = 0;
    // The text ends in a newline, so find always finds one here. `end` is never npos, and the last
    // line is handled like the others.
    while (start < text.size()) {
        const std::size_t end = text.find('\n', start);
        const std::string_view line = text.substr(start, end - start);
        start = end + 1;
        ++lineNumber;
        // Blank and comment lines still count, so reported numbers match the file's own lines.
        if (line.empty() || line.front() == '#')
            continue;
        // A line with no blank gives an empty rest; "following" alone then fails ParseOnOff.
        const std::size_t blank = line.find(' ');
        const std::string_view word = line.substr(0, blank);
        const std::string_view rest = blank == std::string_view::npos ? std::string_view() : line.substr(blank + 1);
        // The first line that is neither blank nor a comment must be the version line, so a
        // setting before it refuses the file.
        if (!versionSeen) {
            if (word != kVersionWord)
                return fail(0, "is not a Varkel rules file (it does not start with '" + std::string(kVersionWord) + " " +
                                   std::to_string(kFollowFileVersion) + "')");
            const std::optional<int> version = ParseNumber(rest);
            if (!version || *version < 1)
                return fail(lineNumber, "the version " + Quoted(rest) + " is no number");
            // A file of an equal or older format is read. A later one is refused whole, and Load's
            // failure keeps Modify from overwriting it.
            if (*version > kFollowFileVersion)
                return fail(0, "was written by a later Varkel (format " + std::to_string(*version) +
                                   "; this one reads format " + std::to_string(kFollowFileVersion) + ")");
            versionSeen = true;
            continue;
        }
        FollowSettings& settings = parse.settings;
        // A repeated following, lock, notify or default line is taken, and the last one wins.
        if (word == "following" || word == "lock" || word == "notify") {
            const std::optional<bool> on = ParseOnOff(rest);
            if (!on)
                return fail(lineNumber, std::string(word) + " is followed by " + Quoted(rest) + ", not on or off");
            (word == "following" ? settings.following : word == "lock" ? settings.darkWhenLocked : settings.notifySwitches) = *on;
        } else if (word == "default") {
            if (const std::string problem = ProfileProblem(rest); !problem.empty())
                return fail(lineNumber, "the default profile " + Quoted(rest) + " " + problem);
            settings.defaultProfile = std::string(rest);
        } else if (word == "app") {
            // Splits at the first tab, and the application can hold none. "app firefox<tab>games"
            // gives app "firefox" and profile "games".
            const std::size_t tab = rest.find('\t');
            if (tab == std::string_view::npos)
                return fail(lineNumber, "an app line needs the application, a tab and the profile");
            const std::string_view app = rest.substr(0, tab);
            const std::string_view profile = rest.substr(tab + 1);
            if (const std::string problem = AppNameProblem(app); !problem.empty())
                return fail(lineNumber, "the application " + Quoted(app) + " " + problem);
            if (const std::string problem = ProfileProblem(profile); !problem.empty())
                return fail(lineNumber, "the profile " + Quoted(profile) + " " + problem);
            // A second rule for the same application refuses the whole file instead of picking
            // one.
            if (std::ranges::find(settings.rules, app, &FollowRule::app) != settings.rules.end())
                return fail(lineNumber, "the application " + Quoted(app) + " has a rule already");
            settings.rules.push_back({std::string(app), std::string(profile)});
        } else {
            return fail(lineNumber, "unknown setting " + Quoted(word));
        }
    }
    if (!versionSeen)
        return fail(0, "is not a Varkel rules file (it holds no '" + std::string(kVersionWord) + "' line)");
    // A hand-edited file may list rules in any order; sorting here restores the order
    // FollowSettings keeps.
    SortRules(parse.settings.rules);
    return parse;
}

FollowDecision DecideProfile(const FollowSettings& settings, std::string_view app, const std::vector<std::string>& listed)
{
    FollowDecision decision;
    const auto rule = std::ranges::find(settings.rules, app, &FollowRule::app);
    // A found rule decides alone; a stale rule is skipped without falling back to the default.
    // With rule firefox→games, default "work" and only "work" listed, focusing firefox loads
    // nothing and reports the rule. The empty-app test sends an unknown focus to the default.
    if (!app.empty() && rule != settings.rules.end()) {
        if (Listed(listed, rule->profile))
            decision.profile = rule->profile;
        else
            decision.skipped = "the rule for " + Quoted(app) + " names the profile " + Quoted(rule->profile) +
                               ", which the profile folder no longer holds; it is skipped";
        return decision;
    }
    // With no rule and no default, the decision is empty: nothing is loaded and nothing is
    // reported.
    if (settings.defaultProfile.empty())
        return decision;
    if (Listed(listed, settings.defaultProfile)) {
        decision.profile = settings.defaultProfile;
        decision.byDefault = true;
    } else {
        decision.skipped = "the default profile " + Quoted(settings.defaultProfile) +
                           " is no longer in the profile folder; it is skipped";
    }
    return decision;
}

// Gives the same messages DecideProfile would give, for every rule and the default at once.
std::vector<std::string> StaleRules(const FollowSettings& settings, const std::vector<std::string>& listed)
{
    std::vector<std::string> stale;
    for (const FollowRule& rule : settings.rules) {
        if (!Listed(listed, rule.profile))
            stale.push_back("the rule for " + Quoted(rule.app) + " names the profile " + Quoted(rule.profile) +
                            ", which the profile folder no longer holds; it is skipped");
    }
    if (!settings.defaultProfile.empty() && !Listed(listed, settings.defaultProfile))
        stale.push_back("the default profile " + Quoted(settings.defaultProfile) +
                        " is no longer in the profile folder; it is skipped");
    return stale;
}

bool FollowRules::Load()
{
    // Cleared first, so after a failed Load the object holds the defaults and problem() holds the
    // reason.
    m_settings = {};
    m_problem.clear();
    // Reading one byte past the limit tells a file of exactly 256 KiB, which is taken, from a
    // larger one, which is refused.
    const FileContents contents = ReadFileUpTo(m_path, kLargestFollowFile + 1);
    switch (contents.status) {
    // Every status except Unreadable and Read gives the defaults and succeeds.
    case LoadStatus::Missing:
    case LoadStatus::Created:
    case LoadStatus::NotCreated: return true;
    case LoadStatus::Unreadable:
        m_problem = "the rules file " + Quoted(m_path) + " cannot be read: it " + FileProblem(m_path);
        return false;
    case LoadStatus::Read: break;
    }
    if (contents.bytes.size() > kLargestFollowFile) {
        m_problem = "the rules file " + Quoted(m_path) + " is larger than any rules file (over " +
                    std::to_string(kLargestFollowFile / 1024) + " KiB)";
        return false;
    }
    const std::string_view text(reinterpret_cast<const char*>(contents.bytes.data()), contents.bytes.size());
    FollowFileParse parse = ParseFollowFile(text);
    if (!parse) {
        m_problem = "the rules file " + Quoted(m_path) + " " + parse.problem;
        return false;
    }
    m_settings = std::move(parse.settings);
    return true;
}

template <typename Edit>
FollowRules::Change FollowRules::Modify(Edit&& edit)
{
    // Reading afresh picks up hand edits made since the last load. A file that cannot be used
    // refuses every change instead of being overwritten with defaults.
    if (!Load())
        return {m_problem + "; it is left as it is and nothing was changed (mend or remove it)"};
    // The edit works on a copy, so a refusal or a failed write leaves m_settings as the file holds
    // it.
    FollowSettings changed = m_settings;
    if (std::string refused = edit(changed); !refused.empty())
        return {std::move(refused)};
    // An edit that changes nothing, such as turning following on while it is on, succeeds without
    // touching the file.
    if (changed == m_settings)
        return {};
    const std::string text = FollowFileText(changed);
    const SaveResult saved =
        ReplaceFile(m_path, std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
    if (!saved)
        return {"the rules file " + Quoted(m_path) + " could not be written: it " + saved.problem + "; nothing was changed"};
    m_settings = std::move(changed);
    return {};
}

FollowRules::Change FollowRules::Add(std::string_view app, std::string_view profile, const std::vector<std::string>& listed)
{
    return Modify([&](FollowSettings& settings) -> std::string {
        if (const std::string problem = AppNameProblem(app); !problem.empty())
            return "the application " + Quoted(app) + " " + problem;
        // Here the profile must be listed, while the parser only checks that its name is well
        // formed. A file can therefore keep rules whose profile has gone.
        if (!Listed(listed, profile))
            return "there is no profile " + Quoted(profile) + " (see 'varkelctl profile list')";
        // An existing rule for the application gets the new profile; the parser would refuse such
        // a duplicate.
        const auto rule = std::ranges::find(settings.rules, app, &FollowRule::app);
        if (rule != settings.rules.end())
            rule->profile = std::string(profile);
        else
            settings.rules.push_back({std::string(app), std::string(profile)});
        SortRules(settings.rules);
        return {};
    });
}

FollowRules::Change FollowRules::Remove(std::string_view app)
{
    return Modify([&](FollowSettings& settings) -> std::string {
        const auto rule = std::ranges::find(settings.rules, app, &FollowRule::app);
        if (rule == settings.rules.end())
            return "there is no rule for " + Quoted(app) + " (see 'varkelctl follow list')";
        settings.rules.erase(rule);
        return {};
    });
}

FollowRules::Change FollowRules::SetDefault(std::string_view profile, const std::vector<std::string>& listed)
{
    return Modify([&](FollowSettings& settings) -> std::string {
        // An empty profile clears the default and needs no listing.
        if (!profile.empty() && !Listed(listed, profile))
            return "there is no profile " + Quoted(profile) + " (see 'varkelctl profile list')";
        settings.defaultProfile = std::string(profile);
        return {};
    });
}

FollowRules::Change FollowRules::SetFollowing(bool on)
{
    // These switches never refuse; Modify still skips the write when the value is unchanged.
    return Modify([on](FollowSettings& settings) {
        settings.following = on;
        return std::string();
    });
}

FollowRules::Change FollowRules::SetDarkWhenLocked(bool on)
{
    return Modify([on](FollowSettings& settings) {
        settings.darkWhenLocked = on;
        return std::string();
    });
}

FollowRules::Change FollowRules::SetNotifySwitches(bool on)
{
    return Modify([on](FollowSettings& settings) {
        settings.notifySwitches = on;
        return std::string();
    });
}

} // namespace varkel
