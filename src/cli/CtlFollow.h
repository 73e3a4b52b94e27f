#pragma once

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace varkel::cli {

// `varkelctl follow ...`: always answered by the running tool, which keeps the
// rules and does the following.
enum class FollowAction : uint8_t { List, Add, Remove, Default, On, Off, Status, Lock, Notify };

struct FollowCommand {
    FollowAction action = FollowAction::Status;
    std::string app;     // add, remove
    std::string profile; // add, default (empty: none)
    bool on = false;     // lock, notify
};

// The words after "follow"; an error in words, empty when they were taken.
std::string ParseFollowWords(std::span<const std::string_view> words, FollowCommand& command);

// The rules as the running tool reports them.
struct FollowRulesView {
    bool following = false;
    bool lock = false;
    bool notify = false;
    std::string defaultProfile;
    std::vector<std::pair<std::string, std::string>> rules; // application, profile
    std::vector<std::string> stale; // rules skipped because their profile went away, in words
    std::string problem;            // the rules file cannot be used: why
    std::string path;               // the rules file
};

// What following does now, as the running tool reports it.
struct FollowStatusView {
    bool following = false;
    std::string source; // empty: none
    bool sourceWorking = false;
    std::string sourceHint;
    std::string focused;
    std::string applied;
    std::string appliedFor;
    std::string held;
    std::string problem;
    int writesLastHour = 0;
};

// What the running tool answered.
struct FollowAnswer {
    // The call did not come back, or none runs: why, in words.
    std::string failure;
    bool notRunning = false;
    // The tool refused the change: its message (the rules are unchanged).
    std::string refused;
    FollowRulesView rules;
    FollowStatusView status;
};

// Carries out a follow command at the running tool; the command line's client fills this in.
using FollowAtRunningTool = std::function<FollowAnswer(const FollowCommand&)>;

// The output of a command that was carried out: text, or JSON with --json.
std::string FollowOutput(const FollowCommand& command, const FollowAnswer& answer, bool json);

} // namespace varkel::cli
