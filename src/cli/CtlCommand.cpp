/*
 * Turns varkelctl's arguments (after the program name) into a ParseResult: either a filled
 * Invocation (command kind, options, key change, panel setting, profile, macro or follow data) or
 * an error message. Parser::Run first splits options from words in ParseOptions, handing keyboard
 * options to a DeviceOptionParser that writes straight into the invocation's options. It then
 * picks a per-command parser from the first word and finally refuses option and command pairings
 * that do not belong together. Every refusal goes through Fail, which keeps only the first
 * message, so later checks never replace the earliest reason. HelpText assembles the usage text
 * from the key-name table and the function catalogue.
 */
#include "cli/CtlCommand.h"

#include "config/Utf.h"
#include "config/DeviceConfig.h"
#include "config/ProfileNames.h"
#include "config/KeyLayout.h"
#include "config/Text.h"
#include "keyassign/ApplyKeyAssignment.h"
#include "keyassign/FunctionCatalogue.h"
#include "keyassign/PcAction.h"
#include "macro/MacroRecord.h"
#include "session/KeyNames.h"
#include "session/MacroWords.h"

#include <algorithm>
#include <array>
#include <filesystem>

namespace varkel::cli {

namespace {

// Pairs a word accepted after 'key KEY action' with the key category stored for it.
struct ActionKind {
    std::string_view word;
    KeyCategory category;
};

// Searched by ParseKey's action branch with an exact, case-sensitive comparison, so 'Sound' is
// refused.
constexpr std::array<ActionKind, 4> kActionKinds {{
    {"sound", KeyCategory::PlaySound},
    {"program", KeyCategory::StartProgram},
    {"file", KeyCategory::OpenFile},
    {"folder", KeyCategory::OpenFolder},
}};

// Upper bound of 'key KEY macro N', used both in the range check and in the usage and error texts.
constexpr int kHighestMacroNumber = 31;
// A combination takes 1 to 3 keys, so 'key KEY combo' accepts 4 to 3 + 3 = 6 words in all.
constexpr int kMostComboKeys = 3;


// Builds the comma-separated list shown when a function name is refused; group headings are left
// out, so items A, group G and child B give "A, B".
std::string CatalogueItems()
{
    std::string text;
    for (const auto& line : FunctionCatalogue()) {
        // The separator is added only once text is non-empty, so the list never starts with a
        // comma.
        if (line.level != CatalogueLevel::Group)
            text += (text.empty() ? "" : ", ") + Utf8FromUtf16(line.name);
    }
    return text;
}

// Fixed list quoted by the no-command and unknown-command errors.
std::string AllowedCommands() { return "status, dump, macros, macro, set, key, reset, profile, follow (see varkelctl --help)"; }

// A one-shot parser. Run fills m_result step by step and returns it, so each command line needs a
// fresh instance, as ParseCommandLine creates.
class Parser {
public:
    Parser(std::span<const std::string> args, std::string_view wireLogFromEnvironment, std::string baseFolder)
        : m_args(args), m_environmentWireLog(wireLogFromEnvironment), m_baseFolder(std::move(baseFolder))
    {
    }

    ParseResult Run();

private:
    // Returns false so callers can write 'return Fail(...)'. Only the first message is kept; a
    // later call still returns false but leaves that message unchanged.
    bool Fail(std::string message)
    {
        if (m_result.error.empty())
            m_result.error = std::move(message);
        return false;
    }
    bool ParseOptions();
    bool ExpectWords(std::size_t count, std::string_view usage);
    bool ParseSet();
    bool ParseKey();
    bool ParseProfile();
    bool ParseMacro();
    bool ParseActionPath(std::string_view kind, std::string_view path, KeyEditResult& result);
    bool CheckChosenKey(KeyCategory category, uint8_t virtualKey, std::string_view word, const std::string& usagePrefix);

    // The parser holds only views: m_args and every entry of m_words point into the caller's
    // strings, which must outlive the parser.
    std::span<const std::string> m_args;
    std::string_view m_environmentWireLog;
    std::string m_baseFolder; // relative paths start here; empty: the current folder
    // The non-option arguments in order: m_words[0] is the command and the rest are its words.
    std::vector<std::string_view> m_words;
    bool m_help = false;
    bool m_version = false;
    bool m_yes = false;
    ParseResult m_result;
    // Bound to m_result.invocation.options, so it has to be declared after m_result, which is
    // constructed first.
    DeviceOptionParser m_device {m_result.invocation.options};
};

// Walks every argument once. Each one becomes a word, a keyboard option, a flag, or an error that
// stops the walk.
bool Parser::ParseOptions()
{
    Options& options = m_result.invocation.options;
    // Set by "--"; from then on every argument is a word, so 'macro set M -- --json' keeps
    // "--json" as an event word.
    bool wordsOnly = false;
    for (std::size_t i = 0; i < m_args.size(); ++i) {
        const std::string_view arg = m_args[i];
        // A lone '-' is a word (the minus key) and '-1' a value to be judged
        // as one; '-x' is an option we do not know.
        const bool optionLike = arg.size() > 1 && arg[0] == '-' && !(arg[1] >= '0' && arg[1] <= '9');
        // A word is pushed before "--" is checked, so once wordsOnly is set a second "--" is also
        // kept as a word.
        if (wordsOnly || !optionLike) {
            m_words.push_back(arg);
            continue;
        }
        if (arg == "--") {
            wordsOnly = true;
            continue;
        }
        // Keyboard options are tried first. Take gets the index as well as the arguments, which
        // lets forms like '--wire-log FILE' use the next argument. A refused value ends parsing
        // with DeviceOptionParser's message.
        switch (m_device.Take(m_args, i)) {
        case DeviceOptionParser::Step::Taken: continue;
        case DeviceOptionParser::Step::Refused: return Fail(m_device.error());
        case DeviceOptionParser::Step::NotDeviceOption: break;
        }
        // Splits '--name=value': "--json=1" gives name "--json" and attached "1"; without '='
        // nothing is attached and the whole argument is the name.
        const auto equals = arg.find('=');
        const std::string_view name = arg.substr(0, equals);
        const std::optional<std::string_view> attached =
            equals == std::string_view::npos ? std::nullopt : std::optional(arg.substr(equals + 1));
        // True when no value is attached; otherwise it records "<name> takes no value" and yields
        // false, so '--yes=1' is refused.
        auto noValue = [&] { return attached ? Fail(std::string(name) + " takes no value") : true; };
        if (name == "--help" || name == "-h") {
            m_help = true;
            if (!noValue())
                return false;
        } else if (name == "--version") {
            m_version = true;
            if (!noValue())
                return false;
        } else if (name == "--json") {
            options.json = true;
            if (!noValue())
                return false;
        } else if (name == "--allow-actions") {
            options.allowActions = true;
            if (!noValue())
                return false;
        } else if (name == "--yes") {
            m_yes = true;
            if (!noValue())
                return false;
        } else {
            // The message shows the whole argument as given, value included, followed by every
            // accepted option.
            return Fail("unknown option " + Quoted(arg) +
                        "; options: --simulate[=FILE], --sim-firmware M.N, --wire-log FILE, --json, --allow-actions, --help, "
                        "--version");
        }
    }
    return true;
}

// Counts all words, the command included. For count 3, "set speed" fails as missing arguments,
// while "set speed 3 4" fails naming the first extra word, "4".
bool Parser::ExpectWords(std::size_t count, std::string_view usage)
{
    if (m_words.size() == count)
        return true;
    if (m_words.size() > count)
        return Fail("unexpected " + Quoted(m_words[count]) + "; usage: varkelctl " + std::string(usage));
    return Fail("missing arguments; usage: varkelctl " + std::string(usage));
}

// Expects 'set FIELD VALUE'. The field name is checked before the word count, so an unknown field
// is reported even when its value is missing.
bool Parser::ParseSet()
{
    if (m_words.size() < 2)
        return Fail("set what? fields: " + FieldWords());
    const std::string_view word = m_words[1];
    // For an unknown field, CheckPanelSetting run with an empty value supplies the message, so
    // that wording comes from one place.
    if (!FieldNamed(word))
        return Fail(CheckPanelSetting(word, {}).error);
    if (!ExpectWords(3, "set " + std::string(word) + " VALUE"))
        return false;
    const PanelSettingCheck check = CheckPanelSetting(word, m_words[2]);
    if (!check)
        return Fail(check.error);
    // Only the checked field and value are kept; Run has already set the command kind.
    m_result.invocation.panel = {check.setting.field, check.setting.value};
    return true;
}

// Checks and stores the path of a key action as an absolute, normalised UTF-16 path in
// result.actionPath.
bool Parser::ParseActionPath(std::string_view kind, std::string_view path, KeyEditResult& result)
{
    if (path.empty())
        return Fail("key action " + std::string(kind) + ": the path is empty");
    // The key's action opens the path from wherever the window runs, so it
    // is stored absolute, as the file choosers give it.
    std::error_code error;
    // With a base folder the path is joined to it; with filesystem path joining, an absolute
    // argument replaces the base. Without a base, std::filesystem::absolute resolves it against
    // the current folder, and only this branch can set error.
    std::filesystem::path absolute = m_baseFolder.empty() ? std::filesystem::absolute(std::filesystem::path(path), error)
                                                          : std::filesystem::path(m_baseFolder) / path;
    if (error)
        return Fail("key action " + std::string(kind) + ": " + Quoted(path) + ": " + error.message());
    // Removes "." and ".." parts: "/a/b/../c/." becomes "/a/c/". Its empty filename then makes the
    // next step drop the trailing separator, giving "/a/c". A bare root "/" has no relative path
    // and stays as it is.
    absolute = absolute.lexically_normal();
    if (!absolute.has_filename() && absolute.has_relative_path())
        absolute = absolute.parent_path();
    // The key record stores the path as UTF-16, so the length limit is checked on the converted
    // text, not on the UTF-8 bytes.
    const auto text = Utf16FromUtf8(absolute.string());
    if (!text)
        return Fail("key action " + std::string(kind) + ": the path is not valid UTF-8");
    if (!ActionPathFits(*text))
        return Fail("key action " + std::string(kind) + ": the path " + Quoted(absolute.string()) + " is longer than " +
                    std::to_string(KeyAssignment::kPathCharacters) + " characters");
    result.actionPath = *text;
    return true;
}

// The key assignment window's rule for a captured key, with its reason in words.
bool Parser::CheckChosenKey(KeyCategory category, uint8_t virtualKey, std::string_view word, const std::string& usagePrefix)
{
    // Applies the shared rule for a chosen key and turns each refusal into a message that starts
    // with the usage prefix and quotes the word as typed.
    switch (varkel::CheckChosenKey(category, virtualKey)) {
    case ChosenKeyProblem::None: return true;
    case ChosenKeyProblem::NoKeyCode:
        return Fail(usagePrefix + ": " + Quoted(word) + " has no key code the keyboard could send");
    case ChosenKeyProblem::MouseCode: return Fail(usagePrefix + ": " + Quoted(word) + " is a mouse code; a key can only send keys");
    case ChosenKeyProblem::MediaKeyInCombination:
        return Fail(usagePrefix + ": " + Quoted(word) +
                    " is a media key, which cannot be part of a combination; give it alone (single) or pick it with "
                    "'function' from 多媒体");
    }
    return false;
}

// Expects 'key KEY KIND ...'. m_words[1] names the key position being changed, and m_words[2]
// picks which branch reads the rest.
bool Parser::ParseKey()
{
    if (m_words.size() < 3)
        return Fail("missing arguments; usage: varkelctl key KEY single|combo|function|macro|action|disable|enable|restore ...");
    KeyChange& change = m_result.invocation.key;
    change.keyText = std::string(m_words[1]);
    // ResolveKeyPosition maps the key being configured to its position; the keys it is to send are
    // resolved separately with ResolveTargetKey.
    const KeyLookup position = ResolveKeyPosition(m_words[1]);
    if (!position)
        return Fail(position.error);
    KeyEditResult& result = change.result;
    result.keyPosition = static_cast<uint8_t>(position.position);
    // Every kind leaves the key enabled except 'disable', which clears this below.
    result.keyEnabled = true;

    const std::string_view kind = m_words[2];
    // The prefix, such as "key F1 combo", starts every message of the branch so the user sees
    // which part was refused.
    const std::string usagePrefix = "key " + std::string(m_words[1]) + " " + std::string(kind);
    if (kind == "single") {
        if (!ExpectWords(4, usagePrefix + " KEY"))
            return false;
        const KeyLookup target = ResolveTargetKey(m_words[3]);
        if (!target)
            return Fail(target.error);
        if (!CheckChosenKey(KeyCategory::SingleKey, target.virtualKey, m_words[3], usagePrefix))
            return false;
        result.category = KeyCategory::SingleKey;
        result.keyList[0] = target.virtualKey;
        result.keyCount = 1;
        change.summary = "single " + KeyDisplayName(target.virtualKey);
        return true;
    }
    if (kind == "combo") {
        // Checks the word count before resolving any key, so 'key F1 combo' with no keys or with
        // four keys fails before any lookup.
        if (m_words.size() < 4 || m_words.size() > 3 + kMostComboKeys)
            return Fail(usagePrefix + ": a combination has 1 to " + std::to_string(kMostComboKeys) + " keys; usage: varkelctl " +
                        usagePrefix + " KEY [KEY [KEY]]");
        std::string names;
        for (std::size_t i = 3; i < m_words.size(); ++i) {
            const KeyLookup target = ResolveTargetKey(m_words[i]);
            if (!target)
                return Fail(target.error);
            if (!CheckChosenKey(KeyCategory::Combination, target.virtualKey, m_words[i], usagePrefix))
                return false;
            // The keys stored so far, the first keyCount entries of keyList; each new key is
            // compared with them, so 'combo Ctrl Ctrl' is refused.
            const auto used = std::span(result.keyList).first(static_cast<std::size_t>(result.keyCount));
            if (std::ranges::find(used, target.virtualKey) != used.end())
                return Fail(usagePrefix + ": " + Quoted(m_words[i]) + " occurs twice in the combination");
            // Appends the key and advances keyCount, then adds its display name to the summary
            // joined by '+', giving a summary like "combo X+Y+Z".
            result.keyList[static_cast<std::size_t>(result.keyCount++)] = target.virtualKey;
            names += (names.empty() ? "" : "+") + KeyDisplayName(target.virtualKey);
        }
        result.category = KeyCategory::Combination;
        change.summary = "combo " + names;
        return true;
    }
    if (kind == "function") {
        if (!ExpectWords(4, usagePrefix + " NAME"))
            return false;
        // The name is converted to UTF-16 for the catalogue lookup. Text that is not valid UTF-8
        // fails the same way as an unknown name.
        const auto name = Utf16FromUtf8(m_words[3]);
        if (!name || !CatalogueEntryOf(*name)) {
            // A group heading is reported as a group rather than as unknown, because groups are in
            // the catalogue but cannot be assigned.
            const std::string what = name && IsCatalogueGroup(*name) ? " is a group, not a function"
                                                                     : " is not in the function catalogue";
            return Fail(usagePrefix + ": " + Quoted(m_words[3]) + what + "; functions: " + CatalogueItems());
        }
        result.category = KeyCategory::Function;
        result.functionName = *name;
        change.summary = "function " + std::string(m_words[3]);
        return true;
    }
    if (kind == "macro") {
        if (!ExpectWords(4, usagePrefix + " 0.." + std::to_string(kHighestMacroNumber)))
            return false;
        // ParseNumber returns no value for text it cannot read, and that case is reported as out
        // of range together with the allowed span 0..31.
        const auto number = ParseNumber(m_words[3]);
        if (!number || *number < 0 || *number > kHighestMacroNumber)
            return Fail(usagePrefix + ": " + Quoted(m_words[3]) + " is out of range; allowed: 0.." +
                        std::to_string(kHighestMacroNumber));
        result.category = KeyCategory::Macro;
        result.macroNumber = *number;
        change.summary = "macro " + std::to_string(*number);
        return true;
    }
    if (kind == "action") {
        if (!ExpectWords(5, usagePrefix + " sound|program|file|folder PATH"))
            return false;
        // Needs exactly five words: key, KEY, action, the action word and the path.
        const auto found = std::ranges::find_if(kActionKinds, [&](const ActionKind& a) { return a.word == m_words[3]; });
        if (found == kActionKinds.end())
            return Fail(usagePrefix + ": " + Quoted(m_words[3]) + " is not an action; allowed: sound | program | file | folder");
        result.category = found->category;
        // The category is stored before the path is checked; when the path is refused the error in
        // m_result is what counts.
        if (!ParseActionPath(found->word, m_words[4], result))
            return false;
        change.summary = "action " + std::string(found->word) + " " + Utf8FromUtf16(result.actionPath);
        return true;
    }
    // Neither kind picks a function: NoneChosen keeps the key's current function, and only the
    // enable bit follows the word.
    if (kind == "disable" || kind == "enable") {
        if (!ExpectWords(3, usagePrefix))
            return false;
        // No choice of function: only the enable bit changes.
        result.category = KeyCategory::NoneChosen;
        change.enable = kind == "disable" ? KeyEnable::Disable : KeyEnable::Enable;
        result.keyEnabled = change.enable == KeyEnable::Enable;
        change.summary = std::string(kind);
        return true;
    }
    if (kind == "restore") {
        if (!ExpectWords(3, usagePrefix))
            return false;
        // Restore is marked by the special count kRestoreCount in keyCount; together with
        // KeyEnable::Enable it asks for the key's initial function, enabled.
        result.keyCount = KeyEditResult::kRestoreCount;
        change.enable = KeyEnable::Enable;
        change.summary = "restore";
        return true;
    }
    return Fail("unknown kind " + Quoted(kind) + "; allowed: single, combo, function, macro, action, disable, enable, restore");
}

// Sets invocation.command from the verb before counting words, so Run's later option checks see
// the profile command even when the words fail.
bool Parser::ParseProfile()
{
    constexpr std::string_view usage =
        "profile list | new [NAME] | save NAME|FILE | load NAME|FILE | copy NAME | rename OLD NEW | delete NAME";
    if (m_words.size() < 2)
        return Fail("missing arguments; usage: varkelctl " + std::string(usage));
    Invocation& invocation = m_result.invocation;
    const std::string_view verb = m_words[1];
    // A name becomes part of a path in the profile folder: it is checked here.
    auto name = [&](std::string_view word, std::string& into) {
        if (const NameProblem problem = CheckProfileName(word); problem != NameProblem::None)
            return Fail("profile " + std::string(verb) + ": " + Quoted(word) + ": " + DescribeNameProblem(problem));
        into = std::string(word);
        return true;
    };
    // A word that IsProfileFileWord accepts is kept as a file path exactly as typed; any other
    // word must pass the profile-name check.
    auto nameOrFile = [&](std::string_view word) {
        if (word.empty())
            return Fail("profile " + std::string(verb) + ": the name is empty");
        if (IsProfileFileWord(word)) {
            invocation.file = std::string(word);
            return true;
        }
        return name(word, invocation.profileName);
    };
    if (verb == "list") {
        invocation.command = CommandKind::ProfileList;
        return ExpectWords(2, "profile list [--json]");
    }
    if (verb == "new") {
        invocation.command = CommandKind::ProfileNew;
        // 'new' takes zero or one name: more than three words reaches ExpectWords, which names the
        // first extra word, while two words means no name.
        if (m_words.size() > 3)
            return ExpectWords(3, "profile new [NAME]");
        return m_words.size() == 2 || name(m_words[2], invocation.profileName);
    }
    if (verb == "save" || verb == "load") {
        invocation.command = verb == "save" ? CommandKind::ProfileSave : CommandKind::ProfileLoad;
        return ExpectWords(3, "profile " + std::string(verb) + " NAME|FILE") && nameOrFile(m_words[2]);
    }
    if (verb == "copy" || verb == "delete") {
        invocation.command = verb == "copy" ? CommandKind::ProfileCopy : CommandKind::ProfileDelete;
        return ExpectWords(3, "profile " + std::string(verb) + " NAME") && name(m_words[2], invocation.profileName);
    }
    if (verb == "rename") {
        invocation.command = CommandKind::ProfileRename;
        return ExpectWords(4, "profile rename OLD NEW") && name(m_words[2], invocation.profileName) &&
               name(m_words[3], invocation.newName);
    }
    return Fail("unknown word " + Quoted(verb) + "; usage: varkelctl " + std::string(usage));
}

// Every macro verb shares CommandKind::Macro, and the verb is stored in macro.action. Each branch
// sets the action before checking its words.
bool Parser::ParseMacro()
{
    static const std::string kUsage = "usage: varkelctl macro new [NAME] | delete NAME | rename OLD NEW | set NAME EVENT... "
                                      "| loop NAME 1..999 | delays NAME on|off";
    Invocation& invocation = m_result.invocation;
    invocation.command = CommandKind::Macro;
    MacroCommand& macro = invocation.macro;
    if (m_words.size() < 2)
        return Fail("missing arguments; " + kUsage);
    const std::string_view verb = m_words[1];
    // Macro names are stored as UTF-16 and limited to kNameCharacters counted in UTF-16 code
    // units, so a character outside the basic plane takes two of them.
    auto name = [&](std::size_t i, std::u16string& into) {
        const auto text = Utf16FromUtf8(m_words[i]);
        if (!text)
            return Fail("macro " + std::string(verb) + ": the name " + Quoted(m_words[i]) + " is not valid UTF-8");
        if (text->empty())
            return Fail("macro " + std::string(verb) + ": the name is empty");
        if (text->size() > MacroRecord::kNameCharacters)
            return Fail("macro " + std::string(verb) + ": the name is longer than " +
                        std::to_string(MacroRecord::kNameCharacters) + " characters");
        into = *text;
        return true;
    };
    if (verb == "new") {
        macro.action = MacroAction::New;
        if (m_words.size() > 3)
            return Fail("macro new takes at most one NAME; " + kUsage);
        // Without a name the macro is left unnamed here; the help text says it then gets the name
        // the macro manager gives.
        return m_words.size() < 3 || name(2, macro.name);
    }
    if (verb == "delete") {
        macro.action = MacroAction::Delete;
        return ExpectWords(3, "macro delete NAME") && name(2, macro.name);
    }
    if (verb == "rename") {
        macro.action = MacroAction::Rename;
        return ExpectWords(4, "macro rename OLD NEW") && name(2, macro.name) && name(3, macro.newName);
    }
    if (verb == "set") {
        macro.action = MacroAction::Set;
        if (m_words.size() < 3)
            return Fail("macro set needs NAME and its events; " + kUsage);
        if (!name(2, macro.name))
            return false;
        // All words after the name are events. 'macro set NAME' with no events passes an empty
        // list, and ParseMacroEvents decides whether that is accepted.
        const std::vector<std::string_view> events(m_words.begin() + 3, m_words.end());
        const MacroEventsParse parsed = ParseMacroEvents(events);
        if (!parsed)
            return Fail("macro set: " + parsed.error);
        macro.events = parsed.arrays;
        return true;
    }
    if (verb == "loop") {
        macro.action = MacroAction::Loop;
        if (!ExpectWords(4, "macro loop NAME 1..999") || !name(2, macro.name))
            return false;
        const std::string_view count = m_words[3];
        const std::optional<int> value = ParseNumber(count);
        // The range 1..999 is checked before narrowing, so the uint16_t cast cannot wrap.
        if (!value || *value < 1 || *value > 999)
            return Fail("macro loop: " + Quoted(count) + " is not a loop count; allowed: 1..999");
        macro.loopCount = static_cast<uint16_t>(*value);
        return true;
    }
    if (verb == "delays") {
        macro.action = MacroAction::Delays;
        if (!ExpectWords(4, "macro delays NAME on|off") || !name(2, macro.name))
            return false;
        if (m_words[3] != "on" && m_words[3] != "off")
            return Fail("macro delays: " + Quoted(m_words[3]) + " is neither 'on' nor 'off'");
        macro.recordDelays = m_words[3] == "on";
        return true;
    }
    return Fail("unknown word " + Quoted(verb) + " after 'macro'; " + kUsage);
}

// Options are read first, so an unknown option fails even with --help. Help and version are
// answered before the device options are finished and before any word is checked, so 'varkelctl
// --help junk' prints help.
ParseResult Parser::Run()
{
    if (!ParseOptions())
        return m_result;
    Invocation& invocation = m_result.invocation;
    if (m_help) {
        invocation.command = CommandKind::Help;
        return m_result;
    }
    if (m_version) {
        invocation.command = CommandKind::Version;
        return m_result;
    }
    // Only here is the environment's wire log offered to the device options, after the command
    // line has had its chance to name one.
    if (!m_device.Finish(m_environmentWireLog)) {
        Fail(m_device.error());
        return m_result;
    }
    if (m_words.empty()) {
        Fail("no command; commands: " + AllowedCommands());
        return m_result;
    }
    // Keeps the command words joined by single spaces, e.g. "key A single B".
    for (const auto word : m_words)
        invocation.words += (invocation.words.empty() ? "" : " ") + std::string(word);
    const std::string_view command = m_words[0];
    // --yes is refused for any command other than reset, before that command's own words are
    // checked.
    if (m_yes && command != "reset") {
        Fail("--yes belongs to 'reset'");
        return m_result;
    }
    if (command == "status" || command == "dump" || command == "macros") {
        invocation.command = command == "status" ? CommandKind::Status
                           : command == "dump"   ? CommandKind::Dump
                                                 : CommandKind::Macros;
        // The sub-parsers' results are not needed here: a failure is already in m_result.error,
        // and the checks below can only add a first error when none exists.
        ExpectWords(1, std::string(command));
    } else if (command == "set") {
        invocation.command = CommandKind::Set;
        ParseSet();
    } else if (command == "key") {
        invocation.command = CommandKind::Key;
        ParseKey();
    } else if (command == "reset") {
        invocation.command = CommandKind::Reset;
        // Reset needs the single word 'reset' plus --yes. With the wrong word count the count
        // error is reported instead of the confirmation message.
        if (ExpectWords(1, "reset --yes") && !m_yes)
            Fail("reset returns the keyboard to its factory settings; confirm with: varkelctl reset --yes");
    } else if (command == "profile") {
        ParseProfile();
    } else if (command == "macro") {
        ParseMacro();
    } else if (command == "follow") {
        invocation.command = CommandKind::Follow;
        if (std::string error = ParseFollowWords(std::span(m_words).subspan(1), invocation.follow); !error.empty())
            Fail(std::move(error));
    } else {
        Fail("unknown command " + Quoted(command) + "; commands: " + AllowedCommands());
    }
    const CommandKind kind = invocation.command;
    // Lists every command kind whose output has a JSON form; profile commands other than 'list'
    // are refused with --json.
    if (invocation.options.json && kind != CommandKind::Status && kind != CommandKind::Dump && kind != CommandKind::Macros &&
        kind != CommandKind::ProfileList && kind != CommandKind::Follow)
        Fail("--json applies to status, dump, macros, profile list and follow only");
    // Follow is answered by the running Varkel, so any simulated-keyboard option given with it is
    // refused.
    if (kind == CommandKind::Follow && (invocation.options.simulate || invocation.options.simFirmware || invocation.options.simFaults))
        Fail("follow works through the running Varkel and takes no keyboard option");
    if (invocation.options.allowActions && kind != CommandKind::ProfileLoad)
        Fail("--allow-actions belongs to 'profile load'");
    return m_result;
}

} // namespace

// Creates a fresh Parser for every call, since a Parser keeps its state.
ParseResult ParseCommandLine(std::span<const std::string> args, std::string_view wireLogFromEnvironment,
                             const std::string& baseFolder)
{
    return Parser(args, wireLogFromEnvironment, baseFolder).Run();
}

// The key names are written after a leading space and wrapped so that no line passes 92 columns,
// e.g. at length 88 a 4-character name needs 88 + 4 + 1 = 93 and starts a new line. Names that
// contain a space are quoted so they can be copied as one argument.
std::string HelpText()
{
    std::string keys = " ";
    std::size_t lineLength = 1;
    for (const auto& name : TypableKeyNames()) {
        const std::string shown = name.find(' ') != std::string::npos ? "\"" + name + "\"" : name;
        if (lineLength + shown.size() + 1 > 92) {
            keys += "\n ";
            lineLength = 2;
        }
        keys += " " + shown;
        lineLength += shown.size() + 1;
    }

    // Items each get a line of their own, a group gets a line ending in ':', and its children
    // follow on that line separated by spaces.
    std::string functions;
    for (const auto& line : FunctionCatalogue()) {
        const std::string name = Utf8FromUtf16(line.name);
        switch (line.level) {
        case CatalogueLevel::Item: functions += "\n  " + name; break;
        case CatalogueLevel::Group: functions += "\n  " + name + ":"; break;
        case CatalogueLevel::Child: functions += " " + name; break;
        }
    }

    // The ranges and choice words of the set commands come from the panel field tables through
    // CodeRange, ChoiceWords and FieldInfo, so the help text changes with those tables.
    return "Usage: varkelctl [OPTION]... COMMAND [ARGUMENT]...\n"
           "\n"
           "Configures the QD627 gaming keyboard (04d9:a12b) from a terminal. A change is\n"
           "sent to the keyboard at once and then kept in keymap.bin, as the Varkel window's\n"
           "save does.\n"
           "\n"
           "Commands:\n"
           "  status                  firmware version, connection, lighting, game mode,\n"
           "                          Win lock, response time, report rate\n"
           "  dump                    the whole configuration: every key position with its name,\n"
           "                          entry bytes, enable bit and function; macro slots in use\n"
           "  macros                  the macro table: names, loop counts, events\n"
           "  set effect VALUE        " + CodeRange(PanelField::Effect) + " | " + ChoiceWords(PanelField::Effect, true) + "\n"
           "                          | " + ChoiceWords(PanelField::Effect) + "\n"
           "  set speed 0.." + std::to_string(FieldInfo(PanelField::Speed).highest) + "\n"
           "  set brightness 0.." + std::to_string(FieldInfo(PanelField::Brightness).highest) + "\n"
           "  set direction " + ChoiceWords(PanelField::Direction) + "   (the wave effect's direction)\n"
           "  set gamemode on | off\n"
           "  set winlock on | off    Win lock disables the left Windows key\n"
           "  set response MS         key response time: " + ChoiceWords(PanelField::ResponseTime) + "\n"
           "  set rate 0.." + std::to_string(FieldInfo(PanelField::ReportRate).highest) + "           USB report-rate level\n"
           "  key KEY single KEY      KEY sends another key\n"
           "  key KEY combo KEY [KEY [KEY]]\n"
           "                          KEY sends up to three keys together\n"
           "  key KEY function NAME   an item of the function catalogue (below)\n"
           "  key KEY macro 0..31     a macro of the macro table (see 'macros')\n"
           "  key KEY action sound|program|file|folder PATH\n"
           "                          the Varkel window plays, starts or opens PATH when KEY is\n"
           "                          pressed; a relative PATH is taken from the current folder\n"
           "  key KEY disable | enable\n"
           "                          clear or set the key's enable bit; its function stays\n"
           "  key KEY restore         the key's initial function, enabled\n"
           "  reset --yes             factory reset of the keyboard; the key records are cleared,\n"
           "                          the macro table stays\n"
           "  macro new [NAME]        a new empty macro (without NAME: the name the macro\n"
           "                          manager's 新建 gives)\n"
           "  macro delete NAME       keys that played it get their initial function back\n"
           "  macro rename OLD NEW    keys follow the macro to its new number\n"
           "  macro set NAME EVENT... the macro's events, written as 'varkelctl macros' lists\n"
           "                          them: \"A dn\" \"120 ms\" \"A up\" \"MsLB dn\" (a delay belongs to\n"
           "                          the event after it; keys may also be written vk:N)\n"
           "  macro loop NAME 1..999  how many times the keyboard plays it\n"
           "  macro delays NAME on|off\n"
           "                          the macro manager's record-delays option for it\n"
           "  profile list            the profiles of the profile folder (at most six)\n"
           "  profile new [NAME]      a new profile holding the keyboard's configuration, named\n"
           "                          NAME or the next free Profile_N\n"
           "  profile save NAME|FILE  write the configuration and key records to the profile\n"
           "                          NAME (made when missing) or to FILE\n"
           "  profile load NAME|FILE  load the profile or FILE as the profile manager does (a\n"
           "                          7480-byte file replaces the configuration only) and send\n"
           "                          it; a file with values this tool never writes is refused\n"
           "  profile copy NAME       a copy named \"复制 NAME\"\n"
           "  profile rename OLD NEW  give a profile another name\n"
           "  profile delete NAME     delete a profile (the last one is kept)\n"
           "                          A word that contains '/' or ends in \".bin\" is a file; any\n"
           "                          other word is a profile name.\n"
           "  follow list             the rules: which application gets which profile\n"
           "  follow add APP PROFILE  APP (its window class on X11, its app id on Wayland)\n"
           "                          gets PROFILE when it has the focus\n"
           "  follow remove APP       drop APP's rule\n"
           "  follow default PROFILE|none\n"
           "                          the profile of every other application\n"
           "  follow on | off         load the focused application's profile, or stop\n"
           "  follow status           the focus source, the focused application, the profile\n"
           "                          applied, why a switch waits, writes in the last hour\n"
           "  follow lock on | off    the keyboard goes dark while the session is locked\n"
           "  follow notify on | off  a switch by following shows a notification\n"
           "                          The follow commands are answered by the running Varkel.\n"
           "\n"
           "KEY is a name of the key-name table (not case-sensitive):\n" +
           keys +
           "\n"
           "  #k    the key position k, 0..107, as 'varkelctl dump' lists them\n"
           "  vk:N  the Windows virtual-key code N, decimal or 0x..\n"
           "  Enter, -, . and / name two keys each: write those as #k or vk:N.\n"
           "  #96 (LWin) follows Win lock and #100 shares its slot with #101: neither can be\n"
           "  given a function.\n"
           "\n"
           "Function catalogue:" +
           functions +
           "\n"
           "\n"
           "Options:\n"
           "      --simulate[=FILE]   use the simulated keyboard; with FILE its memory persists\n"
           "                          there (created with the factory settings when missing;\n"
           "                          a file that cannot hold it is refused and left alone)\n"
           "      --sim-firmware=M.N  the simulated keyboard's firmware version\n"
           "      --wire-log=FILE     append every transfer with the keyboard to FILE\n"
           "                          (also taken from VARKEL_WIRE_LOG)\n"
           "      --json              print status, dump, macros, profile list and follow as JSON\n"
           "      --allow-actions     profile load: keep the PC actions (programs, files,\n"
           "                          folders, sounds) of a file from outside the profile\n"
           "                          folder; without it they are cleared\n"
           "  -h, --help              display this help and exit\n"
           "      --version           output version information and exit\n"
           "\n"
           "Files: keymap.bin, MacroDefine.bin and the profile folder Configure in the state\n"
           "folder (VARKEL_STATE_DIR, else the program's folder when it is a writable portable\n"
           "copy, else\n"
           "$XDG_DATA_HOME/varkel).\n"
           "\n"
           "While Varkel (window or notification icon) runs, it owns the keyboard: a command\n"
           "goes through it, on the session bus, and answers as it would here; with\n"
           "--simulate=FILE only when Varkel serves that same FILE.\n"
           "\n"
           "Exit status:\n"
           "  0  done,\n"
           "  1  keyboard not found or not accessible,\n"
           "  2  usage error, or a file named on the command line that cannot be used,\n"
           "  3  the keyboard stopped answering during a transfer, or the running Varkel\n"
           "     went away before it answered,\n"
           "  4  another varkelctl is running, or the Varkel window where no session bus\n"
           "     reaches it,\n"
           "  5  follow: no Varkel is running on the session bus.\n"
           "\n"
           "Full documentation: man varkelctl, and varkel(1) for the window.\n";
}

} // namespace varkel::cli
