/*
 * Turns the words after `follow` into a FollowCommand, and turns the running tool's answer into
 * what is printed. ParseFollowWords sets the action first and checks the word count after, so a
 * count error leaves the command with its action set but without its arguments; an empty return
 * means the words were taken. FollowOutput reads only the rules and status parts of the answer.
 * With JSON, status writes the status object and every other action writes the rules object. As
 * text, list and status print their views, and a change prints one line saying what was done.
 */
#include "cli/CtlFollow.h"

#include "cli/Json.h"
#include "config/Text.h"

namespace varkel::cli {

namespace {

// The full usage line, shown when no verb is given or the verb is unknown.
const char* kUsage = "follow list | add APP PROFILE | remove APP | default PROFILE|none | on | off | status | "
                     "lock on|off | notify on|off";

std::string OnOff(bool on) { return on ? "on" : "off"; }

// Each rule is written as one object on a single line (Layout::Line). The stale entries go under
// the key "skipped", and the rules file path is always written as a plain string.
void RulesJson(JsonWriter& json, const FollowRulesView& rules)
{
    json.BeginObject();
    json.Bool("following", rules.following);
    json.Bool("lock", rules.lock);
    json.Bool("notify", rules.notify);
    json.StringOrNull("default", rules.defaultProfile);
    json.Key("rules");
    json.BeginArray();
    for (const auto& [app, profile] : rules.rules) {
        json.BeginObject(JsonWriter::Layout::Line);
        json.String("application", app);
        json.String("profile", profile);
        json.EndObject();
    }
    json.EndArray();
    json.Key("skipped");
    json.BeginArray();
    for (const std::string& stale : rules.stale)
        json.String(stale);
    json.EndArray();
    json.StringOrNull("problem", rules.problem);
    json.String("file", rules.path);
    json.EndObject();
}

// An empty default profile prints as "none". With no rules, "rules: none" takes the place of the
// header and the loop below adds nothing. Stale entries and the problem are already words and are
// appended unquoted; the problem line appears only when there is one.
std::string RulesText(const FollowRulesView& rules)
{
    std::string text = "following: " + OnOff(rules.following) + "\n";
    text += "dark while locked: " + OnOff(rules.lock) + "\n";
    text += "notify on switches: " + OnOff(rules.notify) + "\n";
    text += "default profile: " + (rules.defaultProfile.empty() ? std::string("none") : Quoted(rules.defaultProfile)) + "\n";
    if (rules.rules.empty())
        text += "rules: none\n";
    else
        text += "rules:\n";
    for (const auto& [app, profile] : rules.rules)
        text += "  " + Quoted(app) + " -> " + Quoted(profile) + "\n";
    for (const std::string& stale : rules.stale)
        text += "skipped: " + stale + "\n";
    if (!rules.problem.empty())
        text += "problem: " + rules.problem + "\n";
    text += "rules file: " + rules.path + "\n";
    return text;
}

// writesLastHour is the only number here; every other text field goes through StringOrNull.
void StatusJson(JsonWriter& json, const FollowStatusView& status)
{
    json.BeginObject();
    json.Bool("following", status.following);
    json.StringOrNull("source", status.source);
    json.Bool("sourceWorking", status.sourceWorking);
    json.StringOrNull("sourceHint", status.sourceHint);
    json.StringOrNull("focused", status.focused);
    json.StringOrNull("applied", status.applied);
    json.StringOrNull("appliedFor", status.appliedFor);
    json.StringOrNull("held", status.held);
    json.StringOrNull("problem", status.problem);
    json.Number("writesLastHour", status.writesLastHour);
    json.EndObject();
}

// The text form of the status view: one fact per line, with the focused application and the
// applied profile quoted.
std::string StatusText(const FollowStatusView& status)
{
    std::string text = "following: " + OnOff(status.following) + "\n";
    // The source line has three forms: no source at all, a working source, and one that is not
    // working. In the last form the hint is appended only when it is set: source "x" with hint "y"
    // gives "source: x (not working: y)".
    if (status.source.empty())
        text += "source: none: no way to learn the focused application works on this desktop\n";
    else if (status.sourceWorking)
        text += "source: " + status.source + " (working)\n";
    else
        text += "source: " + status.source + " (not working" + (status.sourceHint.empty() ? "" : ": " + status.sourceHint) + ")\n";
    text += "focused application: " + (status.focused.empty() ? std::string("unknown") : Quoted(status.focused)) + "\n";
    // Prints "none yet" while nothing has been applied. The " for APP" part is added only when
    // appliedFor is set.
    text += "profile applied: " +
            (status.applied.empty() ? std::string("none yet")
                                    : Quoted(status.applied) + (status.appliedFor.empty() ? "" : " for " + Quoted(status.appliedFor))) +
            "\n";
    // An empty held prints as "no"; otherwise the line reads "yes, " followed by the held text as
    // it is.
    text += "held: " + (status.held.empty() ? std::string("no") : "yes, " + status.held) + "\n";
    if (!status.problem.empty())
        text += "problem: " + status.problem + "\n";
    text += "writes in the last hour: " + std::to_string(status.writesLastHour) + "\n";
    return text;
}

// One line confirming a change. List and Status are not changes: they fall through to the empty
// string, and FollowOutput prints them through their own views and never calls this for them.
std::string DoneText(const FollowCommand& command)
{
    switch (command.action) {
    case FollowAction::Add: return "follow: " + Quoted(command.app) + " now gets the profile " + Quoted(command.profile) + "\n";
    case FollowAction::Remove: return "follow: the rule for " + Quoted(command.app) + " is removed\n";
    case FollowAction::Default:
        // An empty profile here comes from the word "none" in ParseFollowWords.
        return command.profile.empty() ? "follow: no default profile\n"
                                       : "follow: other applications get the profile " + Quoted(command.profile) + "\n";
    case FollowAction::On: return "follow: following is on\n";
    case FollowAction::Off: return "follow: following is off\n";
    case FollowAction::Lock: return std::string("follow: the keyboard ") + (command.on ? "goes" : "no longer goes") + " dark while the session is locked\n";
    case FollowAction::Notify: return std::string("follow: switches ") + (command.on ? "show" : "no longer show") + " a notification\n";
    case FollowAction::List:
    case FollowAction::Status: break;
    }
    return {};
}

// Leaves `on` untouched when the word is neither "on" nor "off", so the caller must check the
// return.
bool OnOffWord(std::string_view word, bool& on)
{
    if (word != "on" && word != "off")
        return false;
    on = word == "on";
    return true;
}

} // namespace

std::string ParseFollowWords(std::span<const std::string_view> words, FollowCommand& command)
{
    // Returns empty only for the exact count; otherwise says whether words are missing or extra,
    // then gives the usage. For example, "add app" has 2 words against 3 and gives "missing words;
    // usage: varkelctl follow add APP PROFILE".
    auto expect = [&](std::size_t count, std::string_view usage) -> std::string {
        if (words.size() == count)
            return {};
        return (words.size() < count ? "missing words; usage: varkelctl " : "too many words; usage: varkelctl ") +
               std::string(usage);
    };
    if (words.empty())
        return "a follow command is missing; usage: varkelctl " + std::string(kUsage);
    const std::string_view verb = words[0];
    // These four verbs take no further words. The action is set before the count check.
    if (verb == "list" || verb == "status" || verb == "on" || verb == "off") {
        command.action = verb == "list" ? FollowAction::List : verb == "status" ? FollowAction::Status
                       : verb == "on"   ? FollowAction::On
                                        : FollowAction::Off;
        return expect(1, "follow " + std::string(verb));
    }
    if (verb == "add") {
        command.action = FollowAction::Add;
        if (std::string error = expect(3, "follow add APP PROFILE"); !error.empty())
            return error;
        command.app = std::string(words[1]);
        command.profile = std::string(words[2]);
        return {};
    }
    if (verb == "remove") {
        command.action = FollowAction::Remove;
        if (std::string error = expect(2, "follow remove APP"); !error.empty())
            return error;
        command.app = std::string(words[1]);
        return {};
    }
    if (verb == "default") {
        command.action = FollowAction::Default;
        if (std::string error = expect(2, "follow default PROFILE|none"); !error.empty())
            return error;
        // The word "none" is stored as an empty profile, which DoneText reports as "no default
        // profile".
        command.profile = words[1] == "none" ? std::string() : std::string(words[1]);
        return {};
    }
    if (verb == "lock" || verb == "notify") {
        command.action = verb == "lock" ? FollowAction::Lock : FollowAction::Notify;
        if (std::string error = expect(2, "follow " + std::string(verb) + " on|off"); !error.empty())
            return error;
        // The value is checked after the count, so "lock maybe" gives: takes on or off, not
        // "maybe".
        if (!OnOffWord(words[1], command.on))
            return "follow " + std::string(verb) + " takes on or off, not " + Quoted(words[1]);
        return {};
    }
    return "unknown follow command " + Quoted(verb) + "; usage: varkelctl " + std::string(kUsage);
}

// With JSON, every action other than status writes the answer's rules view, including add, remove,
// default, on, off, lock and notify.
std::string FollowOutput(const FollowCommand& command, const FollowAnswer& answer, bool json)
{
    if (json) {
        JsonWriter writer;
        if (command.action == FollowAction::Status)
            StatusJson(writer, answer.status);
        else
            RulesJson(writer, answer.rules);
        return writer.Finish();
    }
    switch (command.action) {
    case FollowAction::List: return RulesText(answer.rules);
    case FollowAction::Status: return StatusText(answer.status);
    // This covers Add, Remove, Default, On, Off, Lock and Notify, each confirmed by one line.
    default: return DoneText(command);
    }
}

} // namespace varkel::cli
