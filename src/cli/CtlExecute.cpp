/*
 * Carries out one parsed varkelctl command against the served EditSession, writing messages to an
 * Io pair of streams and returning an ExitStatus as an int. RunCommandOnSession parses the words,
 * answers help and version at once, then runs a CommandOnSession inside the session's
 * RunApartFromEdits in a fixed order: CheckBeforeKeyboard refuses bad input, RunWithoutKeyboard
 * answers the file-only commands, the keyboard's channel and reconnect state are checked, and
 * Execute dispatches the rest. Commands that change the keyboard go through the session's Save,
 * which returns the sections sent and how keymap.bin (and, for macros, the macro file) fared.
 * m_profilePath is set by CheckBeforeKeyboard and read by RunProfileLoad, so that order is
 * required.
 */
#include "cli/CtlExecute.h"

#include "Version.h"
#include "cli/CtlProfiles.h"
#include "session/KeyNames.h"
#include "config/FileIo.h"
#include "config/KeyLayout.h"
#include "config/SettingsFiles.h"
#include "config/Text.h"
#include "config/Utf.h"
#include "device/DeviceBackend.h"
#include "macro/MacroFile.h"
#include "macro/MacroTableEdit.h"
#include "macro/SavedMacroSlots.h"

#include <cstdio>
#include <filesystem>

namespace varkel::cli {

namespace {

// The int is the process exit code taken from the enum, e.g. KeyboardStopped gives 3.
int Exit(ExitStatus status) { return static_cast<int>(status); }

// Names a section that Save sent, for the "sent ..." line; macro slots carry their index, e.g.
// "macro slot 2". The "?" after the switch covers a kind value outside the enumerators.
std::string SectionName(const Section& section)
{
    switch (section.kind) {
    case SectionKind::Lighting: return "lighting";
    case SectionKind::GameMode: return "game mode";
    case SectionKind::ReportRate: return "report rate";
    case SectionKind::ResponseTime: return "response time";
    case SectionKind::KeyMap: return "key map";
    case SectionKind::KeyEnableBits: return "key enable bits";
    case SectionKind::MacroRecord: return "macro slot " + std::to_string(section.index);
    }
    return "?";
}

// Words for a refused macro table edit, quoting the name involved; Done yields an empty string
// because nothing was refused. Callers pass the new name for rename refusals and the typed name
// otherwise.
std::string EditRefusal(MacroEdit edit, const std::string& name)
{
    switch (edit) {
    case MacroEdit::TableFull: return "the macro table holds " + std::to_string(kMaxMacros) + " macros already";
    case MacroEdit::EmptyName: return "a macro needs a name";
    case MacroEdit::NameTooLong: return "the name " + Quoted(name) + " is too long";
    case MacroEdit::NameTaken: return "a macro named " + Quoted(name) + " exists already";
    case MacroEdit::NoSuchMacro: return "no macro is named " + Quoted(name) + " (see 'varkelctl macros')";
    case MacroEdit::Done: break;
    }
    return {};
}

} // namespace

// Returns the status as an int so a caller can report and leave in one `return m_io.Fail(...)`.
int Io::Fail(ExitStatus status, const std::string& message) const
{
    err << "varkelctl: " << message << "\n";
    return Exit(status);
}

void Io::Warn(const std::string& message) const { err << "varkelctl: warning: " << message << "\n"; }

// Help and Version need neither session nor keyboard; nullopt tells the caller to go on.
std::optional<int> AnswerWithoutCommand(const Invocation& invocation, std::ostream& out)
{
    if (invocation.command == CommandKind::Help) {
        out << HelpText();
        return Exit(ExitStatus::Done);
    }
    if (invocation.command == CommandKind::Version) {
        out << "varkelctl " << kVersion << "\n";
        return Exit(ExitStatus::Done);
    }
    return std::nullopt;
}

std::string TransferFailure(std::string_view during, const TransferResult& result)
{
    char command[8];
    // The command byte is shown as two hex digits, e.g. 10 prints as 0x0a.
    std::snprintf(command, sizeof command, "0x%02x", result.command);
    return "the keyboard stopped answering during " + std::string(during) + " (" + std::string(Describe(result.error)) +
           ", command " + command + ")";
}

CommandOnSession::CommandOnSession(const Invocation& invocation, EditSession& session, Place place, const Io& io)
    : m_invocation(invocation), m_session(session), m_place(std::move(place)), m_io(io)
{
}

// A relative path is joined to the caller's folder, so a client's path means what it meant where
// it was typed: callerFolder "/home/u" and "p.bin" give "/home/u/p.bin". Absolute or empty paths,
// or no caller folder, are returned as typed.
std::string CommandOnSession::FileAt(const std::string& typed) const
{
    if (m_place.callerFolder.empty() || typed.empty() || typed.front() == '/')
        return typed;
    return (std::filesystem::path(m_place.callerFolder) / typed).string();
}

// Every refusal that needs only the typed words and the files; a returned code ends the run before
// anything is sent, nullopt lets it go on. It must run before RunProfileLoad, which uses the
// m_profilePath set here.
std::optional<int> CommandOnSession::CheckBeforeKeyboard()
{
    const CommandKind command = m_invocation.command;
    if (command == CommandKind::Macro && m_session.macrosUnreadable())
        return m_io.Fail(ExitStatus::Usage, Quoted(StatePath(kMacroFileName)) + " cannot be read; a macro command would lose "
                                                                         "the macros it holds, so none is made");
    // Key and macros only read the table, so an unreadable macro file is a warning for them and
    // counts as empty.
    if ((command == CommandKind::Key || command == CommandKind::Macros) && m_session.macrosUnreadable())
        m_io.Warn(Quoted(StatePath(kMacroFileName)) + " cannot be read (" +
                  Printable(CauseWords(m_session.macrosCause())) + "); it counts as holding no macros");
    // A macro number must lie below the count of named macros: with 3 available, 0..2 pass and 3
    // is refused with "the macro table holds macros 0..2"; with none, every number is refused.
    if (command == CommandKind::Key && m_invocation.key.result.category == KeyCategory::Macro) {
        const int number = m_invocation.key.result.macroNumber;
        const int available = SavedMacroSlots(m_session.savedMacros()).NamedMacroCount();
        if (number >= available) {
            const std::string held = available == 0 ? "the macro table is empty"
                                                    : "the macro table holds macros 0.." + std::to_string(available - 1);
            return m_io.Fail(ExitStatus::Usage, "macro " + std::to_string(number) + " does not exist: " + held +
                                                     " (see 'varkelctl macros')");
        }
    }
    if (command == CommandKind::Key && IsPcAction(m_invocation.key.result.category)) {
        // The key window offers only what exists; a path that names nothing
        // would fail at the key's first press, long after the command.
        const std::string path = Utf8FromUtf16(m_invocation.key.result.actionPath);
        // The error_code overload makes an unreadable path count as missing instead of throwing.
        std::error_code error;
        if (!std::filesystem::exists(path, error))
            return m_io.Fail(ExitStatus::Usage, "key: " + Quoted(path) + " does not exist; the key is left as it is");
    }
    if (command == CommandKind::ProfileLoad) {
        // A profile is checked before the keyboard is touched: anything but
        // the two layouts, or values this tool never writes, is refused.
        if (m_invocation.file.empty()) {
            // A name is looked up in the profile folder; the found row's path is kept for
            // RunProfileLoad.
            const auto row = Profiles().Find(m_invocation.profileName);
            if (!row)
                return m_io.Fail(ExitStatus::Usage, "profile load: there is no profile " + Quoted(m_invocation.profileName) +
                                                         " (see 'varkelctl profile list')");
            m_profilePath = row->path;
        } else {
            // The path is kept as typed and passed through FileAt at each use, so messages show
            // the typed form.
            m_profilePath = m_invocation.file;
            // Looked at without opening it: a FIFO or a device is never waited for.
            if (const std::string problem = FileProblem(FileAt(m_profilePath)); !problem.empty())
                return m_io.Fail(ExitStatus::Usage, "profile load: " + Quoted(m_profilePath) + " " + Printable(problem));
        }
        // The profile is read here only to check it; RunProfileLoad reads it again once the
        // keyboard is available.
        const ProfileForLoading profile = m_session.ReadProfile(FileAt(m_profilePath));
        if (!profile.ready())
            return m_io.Fail(ExitStatus::Usage, "profile load: " + profile.Describe(Printable(m_profilePath)));
    }
    return std::nullopt;
}

// Written and NotDue say nothing; the other outcomes warn but never change the exit status, since
// the keyboard already has the change.
void CommandOnSession::ReportKeymap(FileWrite keymap)
{
    const std::string path = StatePath(kKeymapFileName);
    switch (keymap) {
    case FileWrite::Written:
    case FileWrite::NotDue: break;
    case FileWrite::KeptUnreadable:
        m_io.Warn(Quoted(path) + " could not be used, so it is not replaced; the key records of this change are not kept");
        break;
    case FileWrite::Failed:
        m_io.Warn(Quoted(path) + " is not replaced: it " + Printable(m_session.lastWriteProblem()) +
                  "; the keyboard has the change all the same");
        break;
    }
}

// Save sends what differs and then writes keymap.bin; on failure keymap.bin is untouched and the
// exit is KeyboardStopped. The sent sections are joined with ", ", e.g. "sent lighting, key map";
// an empty list means the keyboard already held this state.
int CommandOnSession::WriteBackAndSave(KeyboardAccess keyboard, const std::string& what)
{
    const SequenceResult saved = m_session.Save(keyboard);
    if (!saved)
        return m_io.Fail(ExitStatus::KeyboardStopped, TransferFailure("write-back", saved.transfer) + "; " +
                                                          Quoted(StatePath(kKeymapFileName)) + " is left as it was");
    std::string sent;
    for (const Section& section : saved.sent)
        sent += (sent.empty() ? "" : ", ") + SectionName(section);
    ReportKeymap(saved.keymap);
    m_io.out << Printable(what) << ": " << (sent.empty() ? "the keyboard holds this already, nothing sent" : "sent " + sent)
             << "\n";
    return Exit(ExitStatus::Done);
}

int CommandOnSession::RunKey(KeyboardAccess keyboard)
{
    const KeyChange& change = m_invocation.key;
    // A copy, so the enable bit can be filled in without touching the parsed invocation.
    KeyEditResult result = change.result;
    const int k = result.keyPosition;
    // With Keep the key's current enable bit is copied in, so AssignKey leaves it as it was.
    if (change.enable == KeyEnable::Keep)
        result.keyEnabled = m_session.working().keyEnabled(k);

    // keymap.bin follows only once the keyboard took the change (the session's timing).
    if (!m_session.AssignKey(result))
        return m_io.Fail(ExitStatus::Usage, "key " + Printable(change.keyText) + " " + Printable(change.summary) + ": refused");

    // Read after AssignKey, so the message shows the entry the working state now holds.
    const KeyMapEntry entry = EntryOfSlot(m_session.working(), SlotOfKey(k));
    const std::string what = "key " + KeyDisplayName(keyVirtualKey(k)) + " (#" + std::to_string(k) + ") " +
                             change.summary + ", entry " + EntryHex(entry);
    const int exit = WriteBackAndSave(keyboard, what);
    // The hint is given only when the command neither enabled nor disabled the key and the key
    // stays disabled after a successful send.
    if (exit == Exit(ExitStatus::Done) && !m_session.working().keyEnabled(k) && change.enable == KeyEnable::Keep)
        m_io.err << "varkelctl: note: the key is disabled; 'varkelctl key #" << k << " enable' enables it\n";
    return exit;
}

int CommandOnSession::RunReset(KeyboardAccess keyboard)
{
    // A factory reset goes to the keyboard first; the error says how far it got.
    const SequenceResult reset = m_session.FactoryReset(keyboard);
    switch (reset.error) {
    case SessionError::None: break;
    // The reset itself took effect and the records were cleared, so keymap.bin's outcome is still
    // reported before failing.
    case SessionError::ReadBackFailed:
        ReportKeymap(reset.keymap);
        return m_io.Fail(ExitStatus::KeyboardStopped,
                         "the keyboard is back at its factory settings and the key records are cleared, but " +
                             TransferFailure("reading it back", reset.transfer));
    // In these cases keymap.bin is left as it was.
    case SessionError::NoKeyboard:
    case SessionError::Reconnecting:
    case SessionError::KeyboardStopped:
        return m_io.Fail(ExitStatus::KeyboardStopped, TransferFailure("the factory reset", reset.transfer) + "; " +
                                                          Quoted(StatePath(kKeymapFileName)) + " is left as it was");
    }
    ReportKeymap(reset.keymap);
    m_io.out << "reset: the keyboard is back at its factory settings; the key records are cleared\n";
    return Exit(ExitStatus::Done);
}

int CommandOnSession::RunProfileLoad(KeyboardAccess keyboard)
{
    // Read again here rather than kept from CheckBeforeKeyboard; a file changed in between is
    // checked once more.
    ProfileForLoading profile = m_session.ReadProfile(FileAt(m_profilePath));
    if (!profile.ready())
        return m_io.Fail(ExitStatus::Usage, "profile load: " + profile.Describe(Printable(m_profilePath)));
    // PC actions start programs and open files: from a file that was not made
    // in the profile folder they are taken over only when asked for.
    if (!profile.actions.empty() && !Profiles().Holds(FileAt(m_profilePath))) {
        // Kept actions are listed on the output so the user sees what the keys will start.
        if (m_invocation.options.allowActions) {
            m_io.out << "profile load: keeping the PC actions of " << Printable(m_profilePath) << ":\n" << PcActionLines(profile.actions);
        } else {
            // Actions are cleared from both the config and the key records, so neither the
            // keyboard nor keymap.bin keeps them.
            ClearPcActions(profile.config, *profile.records);
            m_io.Warn("cleared the PC actions of " + Quoted(m_profilePath) +
                      ", which lies outside the profile folder (--allow-actions keeps them):\n" +
                      PcActionLines(profile.actions));
        }
    }
    // The (possibly cleared) profile becomes the working state that Save then sends.
    m_session.TakeProfile(profile);
    return WriteBackAndSave(keyboard, m_invocation.words);
}


// A macro command edits the table as the macro manager does and commits it
// the same way: slots, keys that follow their macro, then the keyboard and
// the two files.
int CommandOnSession::RunMacro(KeyboardAccess keyboard)
{
    const MacroCommand& command = m_invocation.macro;
    // The working copy is sorted by name before any edit; the numbers AddMacro and RenameMacro
    // report through `at` come from this table.
    WorkingMacroTable table(m_session.savedMacros());
    table.SortByName();
    const std::string name = Utf8FromUtf16(command.name);
    MacroEdit edit = MacroEdit::Done;
    std::string what = "macro " + name;
    std::size_t at = 0;
    switch (command.action) {
    case MacroAction::New: {
        // Without a name, NewMacroName picks one, using the callback to skip names the table holds
        // already.
        const std::u16string fresh = command.name.empty()
                                       ? NewMacroName([&](std::u16string_view n) { return table.Find(n).has_value(); })
                                       : command.name;
        edit = AddMacro(table, fresh, &at);
        what = "macro new " + Utf8FromUtf16(fresh) + " (number " + std::to_string(at) + ")";
        // Refused here with the chosen name, as the typed name may be empty.
        if (edit != MacroEdit::Done)
            return m_io.Fail(ExitStatus::Usage, "macro new: " + EditRefusal(edit, Utf8FromUtf16(fresh)));
        break;
    }
    case MacroAction::Delete:
        edit = DeleteMacro(table, command.name);
        what = "macro delete " + name;
        break;
    case MacroAction::Rename:
        edit = RenameMacro(table, command.name, command.newName, &at);
        // Only refusals about the new name are reported here; NoSuchMacro for the old name falls
        // through to the shared check below.
        if (edit == MacroEdit::NameTaken || edit == MacroEdit::EmptyName || edit == MacroEdit::NameTooLong)
            return m_io.Fail(ExitStatus::Usage, "macro rename: " + EditRefusal(edit, Utf8FromUtf16(command.newName)));
        what = "macro rename " + name + " " + Utf8FromUtf16(command.newName) + " (number " + std::to_string(at) + ")";
        break;
    case MacroAction::Set:
    case MacroAction::Loop:
    case MacroAction::Delays: {
        const auto found = table.Find(command.name);
        // A missing macro becomes NoSuchMacro and is reported by the shared check below.
        if (!found) {
            edit = MacroEdit::NoSuchMacro;
            break;
        }
        MacroRecord& record = table.record(*found);
        if (command.action == MacroAction::Set) {
            StoreEventArrays(command.events, record);
            what = "macro set " + name + ": " + std::to_string(DecodeEvents(command.events).size()) + " events";
        } else if (command.action == MacroAction::Loop) {
            record.setLoopCount(command.loopCount);
            what = "macro loop " + name + " " + std::to_string(command.loopCount);
        } else {
            // The flags are set to the delay flag alone or to 0.
            record.setFlags(command.recordDelays ? MacroRecord::kFlagRecordDelays : 0);
            what = "macro delays " + name + (command.recordDelays ? " on" : " off");
        }
        break;
    }
    }
    // The prefix is the command words up to the first space at index 6 or later: "macro delete
    // foo" finds the space at 12 and gives "macro delete"; with no such space the whole string is
    // kept.
    if (edit != MacroEdit::Done)
        return m_io.Fail(ExitStatus::Usage, Printable(m_invocation.words.substr(0, m_invocation.words.find(' ', 6))) + ": " +
                                                 EditRefusal(edit, name));

    // MacroDefine.bin follows keymap.bin once the keyboard took the change;
    // until then a note says what is on its way, so that a run that dies
    // half-way leaves the next run what to put back.
    const MacroCommitResult commit = m_session.CommitMacros(ChangeOf(table));
    // The note must exist before anything is sent; if it cannot be written, the run stops with
    // nothing sent.
    if (!m_session.NoteUnsentMacroChange())
        return m_io.Fail(ExitStatus::Usage, Quoted(m_session.unsentNotePath()) + " cannot be written (" +
                                                Printable(m_session.lastWriteProblem()) + "); nothing was sent");
    const SequenceResult saved = m_session.Save(keyboard);
    // On failure both files stay as they were while the note remains for PutBackUnsentMacroChange
    // on the next run.
    if (!saved)
        return m_io.Fail(ExitStatus::KeyboardStopped, TransferFailure("write-back", saved.transfer) + "; " +
                                                          Quoted(StatePath(kKeymapFileName)) + " and " + Quoted(StatePath(kMacroFileName)) +
                                                          " are left as they were, and the next command puts back what "
                                                          "the keyboard took of the change");
    std::string sent;
    for (const Section& section : saved.sent)
        sent += (sent.empty() ? "" : ", ") + SectionName(section);
    ReportKeymap(saved.keymap);
    // Macro file problems only warn; the keyboard has the change and the exit stays Done.
    if (saved.macros == FileWrite::Failed)
        m_io.Warn(Quoted(StatePath(kMacroFileName)) + " could not be written; the next command puts the keyboard's macros "
                                                      "back to what it holds");
    else if (saved.macros == FileWrite::KeptUnreadable)
        m_io.Warn(Quoted(StatePath(kMacroFileName)) + " could not be read, so it is not replaced");
    m_io.out << Printable(what) << ": " << (sent.empty() ? "the keyboard holds this already, nothing sent" : "sent " + sent) << "\n";
    // Singular or plural by count, e.g. "1 key" or "3 keys".
    if (commit.keysReset > 0)
        m_io.out << commit.keysReset << (commit.keysReset == 1 ? " key" : " keys")
                 << " played the deleted macro and got the initial function back\n";
    return Exit(ExitStatus::Done);
}

// A macro command that did not finish may have left slots (and keys that
// follow their macro) on the keyboard that MacroDefine.bin does not know:
// they go back to what the files hold before anything else is done.
int CommandOnSession::PutBackUnsentMacroChange(KeyboardAccess keyboard)
{
    // With no note left by an earlier run there is nothing to put back and the result is Done.
    const auto left = m_session.UnsentMacroChangeLeft();
    if (!left)
        return Exit(ExitStatus::Done);
    // The working state goes back to what the files hold, and Save then sends the difference.
    m_session.PutBackUnsentMacroChange(*left);
    const SequenceResult saved = m_session.Save(keyboard);
    if (!saved)
        return m_io.Fail(ExitStatus::KeyboardStopped, TransferFailure("write-back", saved.transfer) +
                                                          " while an earlier, unfinished macro command was put back; "
                                                          "the next command tries again");
    std::string sent;
    for (const Section& section : saved.sent)
        sent += (sent.empty() ? "" : ", ") + SectionName(section);
    // An empty sent list means the keyboard already matched the files.
    m_io.Warn("an earlier macro command did not finish; the keyboard " +
              (sent.empty() ? std::string("holds what ") + kMacroFileName + " holds" : "got back " + sent + " as the files hold them"));
    ReportKeymap(saved.keymap);
    return Exit(ExitStatus::Done);
}

// Writes the working state without touching the keyboard. A named file is written directly;
// otherwise the profile folder is created if needed and New or Store is used, and result.name is
// the name actually stored, e.g. the one picked for `profile new` without a name.
int CommandOnSession::RunProfileNewOrSave()
{
    const bool toFile = !m_invocation.file.empty();
    if (toFile) {
        if (const ProfileResult stored = m_session.StoreProfile(FileAt(m_invocation.file)); !stored)
            return m_io.Fail(ExitStatus::Usage, "profile save: " + Quoted(m_invocation.file) + " is not written: it " +
                                                    Printable(stored.detail));
        m_io.out << "profile save " << Printable(m_invocation.file) << ": " << keymapfile::kSize << " bytes written\n";
        return Exit(ExitStatus::Done);
    }
    const ProfileFolder profiles = Profiles();
    const bool isNew = m_invocation.command == CommandKind::ProfileNew;
    const char* verb = isNew ? "profile new" : "profile save";
    if (const auto folder = profiles.EnsureExists(); !folder)
        return m_io.Fail(ExitStatus::Usage, std::string(verb) + ": " + Printable(DescribeProfileFailure(folder)));
    const DeviceConfig& working = m_session.working();
    const KeyAssignmentTable& records = m_session.records();
    const ProfileFolderResult result = isNew ? profiles.New(working, records, m_invocation.profileName)
                                             : profiles.Store(m_invocation.profileName, working, records);
    if (!result)
        return m_io.Fail(ExitStatus::Usage, std::string(verb) + ": " + Printable(DescribeProfileFailure(result)));
    m_io.out << verb << " " << Printable(result.name) << ": " << keymapfile::kSize << " bytes written to "
             << Printable(profiles.PathOf(result.name)) << "\n";
    return Exit(ExitStatus::Done);
}

// Status and dump only read the working state; the other commands that need the keyboard have
// their own Run methods.
int CommandOnSession::Execute(KeyboardAccess keyboard, const KeyboardFacts& facts)
{
    const DeviceConfig& working = m_session.working();
    switch (m_invocation.command) {
    case CommandKind::Status:
        m_io.out << (m_invocation.options.json ? StatusJson(working, facts) : StatusText(working, facts));
        return Exit(ExitStatus::Done);
    case CommandKind::Dump:
        m_io.out << (m_invocation.options.json ? DumpJson(working, m_session.records(), facts)
                                    : DumpText(working, m_session.records(), facts));
        return Exit(ExitStatus::Done);
    case CommandKind::Set:
        // An out-of-range value is refused before anything is sent.
        if (!m_session.SetPanel(m_invocation.panel.field, m_invocation.panel.value))
            return m_io.Fail(ExitStatus::Usage, Printable(m_invocation.words) + ": the value is out of range");
        return WriteBackAndSave(keyboard, m_invocation.words);
    case CommandKind::Key:
        return RunKey(keyboard);
    case CommandKind::Reset:
        return RunReset(keyboard);
    case CommandKind::ProfileNew:
    case CommandKind::ProfileSave:
        return RunProfileNewOrSave();
    case CommandKind::ProfileLoad:
        return RunProfileLoad(keyboard);
    case CommandKind::Macro:
        return RunMacro(keyboard);
    case CommandKind::ProfileList:
    case CommandKind::ProfileCopy:
    case CommandKind::ProfileRename:
    case CommandKind::ProfileDelete:
    // These were answered earlier, by AnswerWithoutCommand or RunWithoutKeyboard, so reaching here
    // returns Done.
    case CommandKind::Help:
    case CommandKind::Version:
    case CommandKind::Macros:
    case CommandKind::Follow:
        break;
    }
    return Exit(ExitStatus::Done);
}

std::optional<int> CommandOnSession::RunWithoutKeyboard()
{
    // Following has an interface of its own, which varkelctl calls.
    if (m_invocation.command == CommandKind::Follow)
        return m_io.Fail(ExitStatus::Usage, "follow is answered by io.github.varkel.Follow1 of the running Varkel");
    // Lists the saved table, warning when an unsent macro change may make the keyboard play other
    // events.
    if (m_invocation.command == CommandKind::Macros) {
        if (m_session.UnsentMacroChangeLeft())
            m_io.Warn("an earlier macro command did not finish; the keyboard may play other events than listed here "
                      "until the next command that reaches it puts them back");
        m_io.out << (m_invocation.options.json ? MacrosJson(m_session.savedMacros()) : MacrosText(m_session.savedMacros()));
        return Exit(ExitStatus::Done);
    }
    if (WorksOnProfileFolder(m_invocation.command)) {
        // Files only: the window may run meanwhile, as for `macros`.
        const ProfileCommandOutcome outcome = RunProfileFolderCommand(m_invocation, Profiles());
        m_io.out << outcome.out;
        // The folder command's own status is used; when it has an error, Fail prints it under that
        // status.
        return outcome.error.empty() ? Exit(outcome.status) : m_io.Fail(outcome.status, Printable(outcome.error));
    }
    return std::nullopt;
}

// Two wordings: a problem text when the file was read but cannot be used, otherwise the cause of
// the read failure. Called only once the keyboard is known to be present.
void CommandOnSession::WarnOfUnusableKeymap()
{
    if (!m_session.keymapUnreadable())
        return;
    if (!m_session.keymapProblem().empty())
        m_io.Warn(Quoted(StatePath(kKeymapFileName)) + " cannot be used (it " + Printable(m_session.keymapProblem()) +
                  "); it is left alone");
    else
        m_io.Warn(Quoted(StatePath(kKeymapFileName)) + " cannot be read (" + Printable(CauseWords(m_session.keymapCause())) +
                  "); it is left alone");
}

// Entry point for one client command on the served session. The wire log is not taken from the
// environment here, and relative paths are resolved against the caller's folder.
int RunCommandOnSession(std::span<const std::string> args, const ServedSession& served, std::ostream& rawOut,
                        std::ostream& rawErr)
{
    // Output and errors go through PrintableLines buffers wrapped around the raw streams.
    PrintableLines outLines(rawOut);
    PrintableLines errLines(rawErr);
    std::ostream out(&outLines);
    std::ostream err(&errLines);
    const Io io {out, err};
    const ParseResult parsed = ParseCommandLine(args, {}, served.place.callerFolder);
    if (!parsed)
        return io.Fail(ExitStatus::Usage, parsed.error);
    const Invocation& invocation = parsed.invocation;
    if (const auto answered = AnswerWithoutCommand(invocation, out))
        return *answered;
    EditSession& session = served.session;
    KeyboardFacts facts;
    facts.firmwareMajor = session.transfer().firmwareMajor();
    facts.firmwareMinor = session.transfer().firmwareMinor();
    // With --simulate the facts name the simulation file instead of the served connection and
    // device.
    facts.connection = invocation.options.simulate ? "simulated" : served.connection;
    facts.device = invocation.options.simulate ? invocation.options.simulateFile : served.device;

    int exit = Exit(ExitStatus::Done);
    // The lambda runs through the session's RunApartFromEdits; its result reaches the caller
    // through the captured exit.
    session.RunApartFromEdits([&] {
        CommandOnSession command(invocation, session, served.place, io);
        if (auto refused = command.CheckBeforeKeyboard()) {
            exit = *refused;
            return;
        }
        if (auto done = command.RunWithoutKeyboard()) {
            exit = *done;
            return;
        }
        // These checks follow RunWithoutKeyboard, so the file-only commands work with no keyboard
        // attached.
        if (!served.keyboard.channel) {
            exit = io.Fail(ExitStatus::NoKeyboard, std::string(DescribeOpenError(OpenError::NotFound)));
            return;
        }
        // A reconnecting keyboard is refused as absent, with nothing sent or saved.
        if (served.keyboard.reconnecting) {
            exit = io.Fail(ExitStatus::NoKeyboard, "the keyboard is reconnecting; nothing was sent or saved; try again "
                                                   "in a moment");
            return;
        }
        command.WarnOfUnusableKeymap();
        exit = command.Execute(served.keyboard, facts);
    });
    return exit;
}

} // namespace varkel::cli
