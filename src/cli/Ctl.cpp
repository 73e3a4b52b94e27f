#include "cli/Ctl.h"

#include "Version.h"
#include "cli/CtlCommand.h"
#include "cli/CtlProfiles.h"
#include "cli/CtlReport.h"
#include "cli/KeyNames.h"
#include "config/Utf.h"
#include "config/Folders.h"
#include "config/KeyLayout.h"
#include "config/ProfileFolder.h"
#include "config/SettingsFiles.h"
#include "config/Text.h"
#include "device/EventReader.h"
#include "device/HidapiBackend.h"
#include "device/SimulatedKeyboard.h"
#include "device/WireLog.h"
#include "macro/MacroFile.h"
#include "macro/MacroTableEdit.h"
#include "macro/SavedMacroSlots.h"
#include "platform/InstanceLock.h"
#include "session/EditSession.h"
#include "session/ImageCheck.h"
#include "session/KeyboardSetup.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <ostream>
#include <streambuf>

namespace varkel::cli {

namespace {

int Exit(ExitStatus status) { return static_cast<int>(status); }

// Passes whole lines on to `target`, each through Printable: whatever a
// report or a message holds, no control character reaches the terminal.
// Escapes the text holds already (Printable's, JSON's) stay as they are; a
// name or path is still made printable where it is put into its line, so
// that a line break in it cannot pass for the end of the line.
class PrintableLines final : public std::streambuf {
public:
    explicit PrintableLines(std::ostream& target) : m_target(target) { }
    ~PrintableLines() override { (void)sync(); }
    PrintableLines(const PrintableLines&) = delete;
    PrintableLines& operator=(const PrintableLines&) = delete;

protected:
    int_type overflow(int_type ch) override
    {
        if (traits_type::eq_int_type(ch, traits_type::eof()))
            return traits_type::not_eof(ch);
        const char c = traits_type::to_char_type(ch);
        if (c == '\n')
            PassLine(true);
        else
            m_line.push_back(c);
        return ch;
    }
    std::streamsize xsputn(const char* text, std::streamsize count) override
    {
        for (std::streamsize i = 0; i < count; ++i)
            (void)overflow(traits_type::to_int_type(text[i]));
        return count;
    }
    int sync() override
    {
        if (!m_line.empty())
            PassLine(false);
        m_target.flush();
        return m_target ? 0 : -1;
    }

private:
    void PassLine(bool ended)
    {
        m_target << Printable(m_line, Backslash::Keep);
        if (ended)
            m_target << '\n';
        m_line.clear();
    }

    std::ostream& m_target;
    std::string m_line;
};

struct Io {
    std::ostream& out;
    std::ostream& err;

    int Fail(ExitStatus status, const std::string& message) const
    {
        err << "varkelctl: " << message << "\n";
        return Exit(status);
    }
    void Warn(const std::string& message) const { err << "varkelctl: warning: " << message << "\n"; }
};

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

std::string TransferFailure(std::string_view during, const TransferResult& result)
{
    char command[8];
    std::snprintf(command, sizeof command, "0x%02x", result.command);
    return "the keyboard stopped answering during " + std::string(during) + " (" + std::string(Describe(result.error)) +
           ", command " + command + ")";
}

std::string OpenFailure(OpenError error, const std::string& path, const std::string& message)
{
    std::string text(DescribeOpenError(error));
    if (!path.empty() || !message.empty())
        text += " (" + path + (message.empty() ? "" : ": " + message) + ")";
    return text;
}

class Runner {
public:
    Runner(const Invocation& invocation, const Io& io, const CtlServices& services)
        : m_invocation(invocation), m_options(invocation.options), m_io(io), m_services(services)
    {
    }

    int Run();

private:
    std::string StatePath(const char* name) const { return m_stateFolder + name; }
    // The files a save or the wire log must never land on: the simulated
    // keyboard's file, the profile being loaded and, unless the session
    // guards them itself (its own saves replace them), the state files.
    enum class StateFiles : uint8_t { Include, Leave };
    std::vector<std::string> OwnFiles(StateFiles state) const;
    std::optional<int> TakeLock(InstanceLock& lock);
    std::optional<int> CheckBeforeKeyboard();
    std::optional<int> Connect();
    int Execute();
    KeyboardAccess Keyboard() { return {&m_keyboard.commandChannel(), false}; }
    int WriteBackAndSave(const std::string& what);
    int RunKey();
    int RunReset();
    int RunProfileLoad();
    int RunMacro();
    int RunProfileNewOrSave();
    int PutBackUnsentMacroChange();
    ProfileFolder Profiles() const { return ProfileFolder(m_stateFolder + kProfileFolderName, ToolFiles()); }
    // Every file of the tool, none of which is ever a profile.
    std::vector<std::string> ToolFiles() const;
    void ReportKeymap(FileWrite keymap);
    KeyboardFacts Facts() const;
    void ReportSimulation();

    const Invocation& m_invocation;
    const Options& m_options;
    const Io& m_io;
    const CtlServices& m_services;
    std::string m_stateFolder;
    std::string m_profilePath; // profile load: the file, by path or by name

    std::unique_ptr<EditSession> m_session;
    KeyboardSetup m_keyboard;
    std::unique_ptr<EventReader> m_reader;
};

std::vector<std::string> Runner::OwnFiles(StateFiles state) const
{
    std::vector<std::string> files;
    if (state == StateFiles::Include)
        files = {StatePath(kKeymapFileName), StatePath(kMacroFileName)};
    for (const std::string& path : {ProgramFolder() + kVersionFileName, m_options.simulateFile}) {
        if (!path.empty())
            files.push_back(path);
    }
    if (m_invocation.command == CommandKind::ProfileLoad && !m_invocation.file.empty())
        files.push_back(m_invocation.file);
    return files;
}

std::vector<std::string> Runner::ToolFiles() const
{
    std::vector<std::string> files {StatePath(kKeymapFileName), StatePath(kMacroFileName), ProgramFolder() + kVersionFileName};
    for (const std::string& path : {m_options.simulateFile, m_options.wireLog}) {
        if (!path.empty())
            files.push_back(path);
    }
    return files;
}

std::optional<int> Runner::TakeLock(InstanceLock& lock)
{
    const InstanceLock::Result result = lock.acquire();
    if (!lock.fallbackReason().empty())
        m_io.Warn(Printable(lock.fallbackReason()));
    if (result == InstanceLock::Result::HeldByAnother)
        return m_io.Fail(ExitStatus::WindowRunning, "the Varkel window (or another varkelctl) is running and owns the "
                                                    "keyboard; close it and try again");
    if (result == InstanceLock::Result::Unavailable)
        m_io.Warn("no instance lock could be taken; going on without it");
    // Saves that were killed half-way left their temporary files; their
    // writers are gone once nobody else holds the lock.
    RemoveStaleTemporaries(StatePath(kKeymapFileName));
    RemoveStaleTemporaries(StatePath(kMacroFileName));
    RemoveStaleTemporaries(StatePath(kMacroFileName) + ".unsent");
    RemoveStaleTemporariesIn(StatePath(kProfileFolderName));
    return std::nullopt;
}


std::optional<int> Runner::CheckBeforeKeyboard()
{
    const CommandKind command = m_invocation.command;
    if (command == CommandKind::Macro && m_session->macrosUnreadable())
        return m_io.Fail(ExitStatus::Usage, Quoted(StatePath(kMacroFileName)) + " cannot be read; a macro command would lose "
                                                                         "the macros it holds, so none is made");
    if ((command == CommandKind::Key || command == CommandKind::Macros) && m_session->macrosUnreadable())
        m_io.Warn(Quoted(StatePath(kMacroFileName)) + " cannot be read (" +
                  Printable(CauseWords(m_session->macrosCause())) + "); it counts as holding no macros");
    if (command == CommandKind::Key && m_invocation.key.result.category == KeyCategory::Macro) {
        const int number = m_invocation.key.result.macroNumber;
        const int available = SavedMacroSlots(m_session->savedMacros()).NamedMacroCount();
        if (number >= available) {
            const std::string held = available == 0 ? "the macro table is empty"
                                                    : "the macro table holds macros 0.." + std::to_string(available - 1);
            return m_io.Fail(ExitStatus::Usage, "macro " + std::to_string(number) + " does not exist: " + held +
                                                     " (see 'varkelctl macros')");
        }
    }
    if (command == CommandKind::ProfileLoad) {
        // A profile is checked before the keyboard is touched: anything but
        // the two layouts, or values this tool never writes, is refused.
        if (m_invocation.file.empty()) {
            const auto row = Profiles().Find(m_invocation.profileName);
            if (!row)
                return m_io.Fail(ExitStatus::Usage, "profile load: there is no profile " + Quoted(m_invocation.profileName) +
                                                         " (see 'varkelctl profile list')");
            m_profilePath = row->path;
        } else {
            m_profilePath = m_invocation.file;
            // Looked at without opening it: a FIFO or a device is never waited for.
            if (const std::string problem = FileProblem(m_profilePath); !problem.empty())
                return m_io.Fail(ExitStatus::Usage, "profile load: " + Quoted(m_profilePath) + " " + Printable(problem));
        }
        const ProfileForLoading profile = m_session->ReadProfile(m_profilePath);
        if (!profile.ready())
            return m_io.Fail(ExitStatus::Usage, "profile load: " + profile.Describe(Printable(m_profilePath)));
    }
    return std::nullopt;
}

std::optional<int> Runner::Connect()
{
    KeyboardSetup::Surroundings surroundings;
    surroundings.stateFiles = {StatePath(kKeymapFileName), StatePath(kMacroFileName)};
    surroundings.ownFiles = OwnFiles(StateFiles::Leave);
    surroundings.hardware = m_services.hardware;
    KeyboardSetup::Result opened = m_keyboard.Open(m_options, surroundings, KeyboardSetup::WireLogTrouble::Stops);
    if (opened)
        opened = m_keyboard.OpenInterfaces();
    switch (opened.outcome) {
    case KeyboardSetup::Outcome::Ready: return std::nullopt;
    case KeyboardSetup::Outcome::WireLogRefused:
        return m_io.Fail(ExitStatus::Usage, "the wire log " + Quoted(opened.path) + " cannot be opened for appending: it " +
                                                Printable(opened.detail));
    case KeyboardSetup::Outcome::SimulatedBusy:
        return m_io.Fail(ExitStatus::WindowRunning, "another program (the Varkel window or another varkelctl) drives "
                                                    "the simulated keyboard " + Quoted(opened.path) +
                                                    "; close it and try again");
    case KeyboardSetup::Outcome::SimulatedUnusable:
        // A keyboard in memory instead would take the change and lose it.
        return m_io.Fail(ExitStatus::Usage, "--simulate: " + Quoted(opened.path) + " " + Printable(opened.detail) +
                                                "; it is left alone and nothing was sent or saved");
    case KeyboardSetup::Outcome::NoAccess:
        return m_io.Fail(ExitStatus::NoKeyboard, "no keyboard access on this system");
    case KeyboardSetup::Outcome::NotFound:
        return m_io.Fail(ExitStatus::NoKeyboard, std::string(DescribeOpenError(OpenError::NotFound)));
    case KeyboardSetup::Outcome::InterfaceRefused:
        return m_io.Fail(opened.openError == OpenError::Busy ? ExitStatus::WindowRunning : ExitStatus::NoKeyboard,
                         OpenFailure(opened.openError, Printable(opened.path), Printable(opened.detail)));
    }
    return std::nullopt;
}

KeyboardFacts Runner::Facts() const
{
    KeyboardFacts facts;
    facts.firmwareMajor = m_session->transfer().firmwareMajor();
    facts.firmwareMinor = m_session->transfer().firmwareMinor();
    if (m_options.simulate) {
        facts.connection = "simulated";
        facts.device = m_options.simulateFile.empty() ? "in memory" : m_options.simulateFile;
    } else {
        facts.connection = "hidraw";
        facts.device = m_keyboard.commandPath();
    }
    return facts;
}

void Runner::ReportKeymap(FileWrite keymap)
{
    const std::string path = StatePath(kKeymapFileName);
    switch (keymap) {
    case FileWrite::Written:
    case FileWrite::NotDue: break;
    case FileWrite::KeptUnreadable:
        m_io.Warn(Quoted(path) + " could not be used, so it is not replaced; the key records of this change are not kept");
        break;
    case FileWrite::Failed:
        m_io.Warn(Quoted(path) + " is not replaced: it " + Printable(m_session->lastWriteProblem()) +
                  "; the keyboard has the change all the same");
        break;
    }
}

int Runner::WriteBackAndSave(const std::string& what)
{
    const SequenceResult saved = m_session->Save(Keyboard());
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

int Runner::RunKey()
{
    const KeyChange& change = m_invocation.key;
    KeyEditResult result = change.result;
    const int k = result.keyPosition;
    if (change.enable == KeyEnable::Keep)
        result.keyEnabled = m_session->working().keyEnabled(k);

    // keymap.bin follows only once the keyboard took the change (the session's timing).
    if (!m_session->AssignKey(result))
        return m_io.Fail(ExitStatus::Usage, "key " + Printable(change.keyText) + " " + Printable(change.summary) + ": refused");

    const KeyMapEntry entry = EntryOfSlot(m_session->working(), SlotOfKey(k));
    const std::string what = "key " + KeyDisplayName(keyVirtualKey(k)) + " (#" + std::to_string(k) + ") " +
                             change.summary + ", entry " + EntryHex(entry);
    const int exit = WriteBackAndSave(what);
    if (exit == Exit(ExitStatus::Done) && !m_session->working().keyEnabled(k) && change.enable == KeyEnable::Keep)
        m_io.err << "varkelctl: note: the key is disabled; 'varkelctl key #" << k << " enable' enables it\n";
    return exit;
}

int Runner::RunReset()
{
    const SequenceResult reset = m_session->FactoryReset(Keyboard());
    switch (reset.error) {
    case SessionError::None: break;
    case SessionError::ReadBackFailed:
        ReportKeymap(reset.keymap);
        return m_io.Fail(ExitStatus::KeyboardStopped,
                         "the keyboard is back at its factory settings and the key records are cleared, but " +
                             TransferFailure("reading it back", reset.transfer));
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

int Runner::RunProfileLoad()
{
    ProfileForLoading profile = m_session->ReadProfile(m_profilePath);
    if (!profile.ready())
        return m_io.Fail(ExitStatus::Usage, "profile load: " + profile.Describe(Printable(m_profilePath)));
    // PC actions start programs and open files: from a file that was not made
    // in the profile folder they are taken over only when asked for.
    if (!profile.actions.empty() && !Profiles().Holds(m_profilePath)) {
        if (m_options.allowActions) {
            m_io.out << "profile load: keeping the PC actions of " << Printable(m_profilePath) << ":\n" << PcActionLines(profile.actions);
        } else {
            ClearPcActions(profile.config, *profile.records);
            m_io.Warn("cleared the PC actions of " + Quoted(m_profilePath) +
                      ", which lies outside the profile folder (--allow-actions keeps them):\n" +
                      PcActionLines(profile.actions));
        }
    }
    m_session->TakeProfile(profile);
    return WriteBackAndSave(m_invocation.words);
}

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

// A macro command edits the table as the macro manager does and commits it
// the same way: slots, keys that follow their macro, then the keyboard and
// the two files.
int Runner::RunMacro()
{
    const MacroCommand& command = m_invocation.macro;
    WorkingMacroTable table(m_session->savedMacros());
    table.SortByName();
    const std::string name = Utf8FromUtf16(command.name);
    MacroEdit edit = MacroEdit::Done;
    std::string what = "macro " + name;
    std::size_t at = 0;
    switch (command.action) {
    case MacroAction::New: {
        const std::u16string fresh = command.name.empty()
                                       ? NewMacroName([&](std::u16string_view n) { return table.Find(n).has_value(); })
                                       : command.name;
        edit = AddMacro(table, fresh, &at);
        what = "macro new " + Utf8FromUtf16(fresh) + " (number " + std::to_string(at) + ")";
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
        if (edit == MacroEdit::NameTaken || edit == MacroEdit::EmptyName || edit == MacroEdit::NameTooLong)
            return m_io.Fail(ExitStatus::Usage, "macro rename: " + EditRefusal(edit, Utf8FromUtf16(command.newName)));
        what = "macro rename " + name + " " + Utf8FromUtf16(command.newName) + " (number " + std::to_string(at) + ")";
        break;
    case MacroAction::Set:
    case MacroAction::Loop:
    case MacroAction::Delays: {
        const auto found = table.Find(command.name);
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
            record.setFlags(command.recordDelays ? MacroRecord::kFlagRecordDelays : 0);
            what = "macro delays " + name + (command.recordDelays ? " on" : " off");
        }
        break;
    }
    }
    if (edit != MacroEdit::Done)
        return m_io.Fail(ExitStatus::Usage, Printable(m_invocation.words.substr(0, m_invocation.words.find(' ', 6))) + ": " +
                                                 EditRefusal(edit, name));

    // MacroDefine.bin follows keymap.bin once the keyboard took the change;
    // until then a note says what is on its way, so that a run that dies
    // half-way leaves the next run what to put back.
    const MacroCommitResult commit = m_session->CommitMacros(ChangeOf(table));
    if (!m_session->NoteUnsentMacroChange())
        return m_io.Fail(ExitStatus::Usage, Quoted(m_session->unsentNotePath()) + " cannot be written (" +
                                                Printable(m_session->lastWriteProblem()) + "); nothing was sent");
    const SequenceResult saved = m_session->Save(Keyboard());
    if (!saved)
        return m_io.Fail(ExitStatus::KeyboardStopped, TransferFailure("write-back", saved.transfer) + "; " +
                                                          Quoted(StatePath(kKeymapFileName)) + " and " + Quoted(StatePath(kMacroFileName)) +
                                                          " are left as they were, and the next command puts back what "
                                                          "the keyboard took of the change");
    std::string sent;
    for (const Section& section : saved.sent)
        sent += (sent.empty() ? "" : ", ") + SectionName(section);
    ReportKeymap(saved.keymap);
    if (saved.macros == FileWrite::Failed)
        m_io.Warn(Quoted(StatePath(kMacroFileName)) + " could not be written; the next command puts the keyboard's macros "
                                                      "back to what it holds");
    else if (saved.macros == FileWrite::KeptUnreadable)
        m_io.Warn(Quoted(StatePath(kMacroFileName)) + " could not be read, so it is not replaced");
    m_io.out << Printable(what) << ": " << (sent.empty() ? "the keyboard holds this already, nothing sent" : "sent " + sent) << "\n";
    if (commit.keysReset > 0)
        m_io.out << commit.keysReset << (commit.keysReset == 1 ? " key" : " keys")
                 << " played the deleted macro and got the initial function back\n";
    return Exit(ExitStatus::Done);
}

// A macro command that did not finish may have left slots (and keys that
// follow their macro) on the keyboard that MacroDefine.bin does not know:
// they go back to what the files hold before anything else is done.
int Runner::PutBackUnsentMacroChange()
{
    const auto left = m_session->UnsentMacroChangeLeft();
    if (!left)
        return Exit(ExitStatus::Done);
    m_session->PutBackUnsentMacroChange(*left);
    const SequenceResult saved = m_session->Save(Keyboard());
    if (!saved)
        return m_io.Fail(ExitStatus::KeyboardStopped, TransferFailure("write-back", saved.transfer) +
                                                          " while an earlier, unfinished macro command was put back; "
                                                          "the next command tries again");
    std::string sent;
    for (const Section& section : saved.sent)
        sent += (sent.empty() ? "" : ", ") + SectionName(section);
    m_io.Warn("an earlier macro command did not finish; the keyboard " +
              (sent.empty() ? std::string("holds what ") + kMacroFileName + " holds" : "got back " + sent + " as the files hold them"));
    ReportKeymap(saved.keymap);
    return Exit(ExitStatus::Done);
}

int Runner::RunProfileNewOrSave()
{
    const bool toFile = !m_invocation.file.empty();
    if (toFile) {
        if (const ProfileResult stored = m_session->StoreProfile(m_invocation.file); !stored)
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
    const DeviceConfig& working = m_session->working();
    const KeyAssignmentTable& records = m_session->records();
    const ProfileFolderResult result = isNew ? profiles.New(working, records, m_invocation.profileName)
                                             : profiles.Store(m_invocation.profileName, working, records);
    if (!result)
        return m_io.Fail(ExitStatus::Usage, std::string(verb) + ": " + Printable(DescribeProfileFailure(result)));
    m_io.out << verb << " " << Printable(result.name) << ": " << keymapfile::kSize << " bytes written to "
             << Printable(profiles.PathOf(result.name)) << "\n";
    return Exit(ExitStatus::Done);
}

int Runner::Execute()
{
    const DeviceConfig& working = m_session->working();
    switch (m_invocation.command) {
    case CommandKind::Status:
        m_io.out << (m_options.json ? StatusJson(working, Facts()) : StatusText(working, Facts()));
        return Exit(ExitStatus::Done);
    case CommandKind::Dump:
        m_io.out << (m_options.json ? DumpJson(working, m_session->records(), Facts())
                                    : DumpText(working, m_session->records(), Facts()));
        return Exit(ExitStatus::Done);
    case CommandKind::Set:
        if (!m_session->SetPanel(m_invocation.panel.field, m_invocation.panel.value))
            return m_io.Fail(ExitStatus::Usage, Printable(m_invocation.words) + ": the value is out of range");
        return WriteBackAndSave(m_invocation.words);
    case CommandKind::Key:
        return RunKey();
    case CommandKind::Reset:
        return RunReset();
    case CommandKind::ProfileNew:
    case CommandKind::ProfileSave:
        return RunProfileNewOrSave();
    case CommandKind::ProfileLoad:
        return RunProfileLoad();
    case CommandKind::Macro:
        return RunMacro();
    case CommandKind::ProfileList:
    case CommandKind::ProfileCopy:
    case CommandKind::ProfileRename:
    case CommandKind::ProfileDelete:
    case CommandKind::Help:
    case CommandKind::Version:
    case CommandKind::Macros:
        break;
    }
    return Exit(ExitStatus::Done);
}

void Runner::ReportSimulation()
{
    if (const WireLog* log = m_keyboard.wireLog(); log && !log->failure().empty())
        m_io.Warn("the wire log stopped at a line that could not be written (" + Printable(log->failure()) +
                  "); the lines after it are missing");
    const SimulatedKeyboard* keyboard = m_keyboard.simulatedKeyboard();
    if (!keyboard)
        return;
    // One fault spoils every transfer after it with the same kind of
    // complaint: each kind is told once, with the first case and a count.
    struct Told {
        ViolationKind kind;
        std::string first;
        int count;
    };
    std::vector<Told> told;
    for (const Violation& violation : keyboard->violations()) {
        auto same = std::ranges::find(told, violation.kind, &Told::kind);
        if (same == told.end())
            told.push_back({violation.kind, violation.detail, 1});
        else
            ++same->count;
    }
    for (const Told& kind : told)
        m_io.Warn("the simulated keyboard saw a protocol violation: " + std::string(Describe(kind.kind)) + ": " +
                  Printable(kind.first) + (kind.count > 1 ? " (and " + std::to_string(kind.count - 1) + " more of this kind)" : ""));
    if (keyboard->persistence() == Persistence::WriteFailed)
        m_io.Warn("the simulated keyboard's file " + Quoted(m_options.simulateFile) + " could not be written");
}

int Runner::Run()
{
    if (m_services.stateFolder.empty())
        m_stateFolder = StateFolder(OnlyReads(m_invocation.command) ? WhenMissing::Leave : WhenMissing::Create);
    else
        m_stateFolder = m_services.stateFolder;
    if (!m_stateFolder.ends_with('/'))
        m_stateFolder += '/';

    // The lock first: the state files are read only while nobody writes them.
    InstanceLock lock(m_services.lockName.empty() ? std::string(InstanceLock::kName) : m_services.lockName);
    if (auto held = TakeLock(lock))
        return *held;
    // keymap.bin (the records, and the image's bytes the keyboard does not
    // report) and MacroDefine.bin, as the window starts; a command only reads
    // them, so missing files are not created.
    m_session = std::make_unique<EditSession>(
        EditSession::Files {StatePath(kKeymapFileName), StatePath(kMacroFileName)}, KeymapTiming::AfterKeyboardTook);
    (void)m_session->Open(WhenMissing::Leave);
    m_session->SetOwnFiles(OwnFiles(StateFiles::Leave));

    if (auto refused = CheckBeforeKeyboard())
        return *refused;
    if (m_invocation.command == CommandKind::Macros) {
        if (m_session->UnsentMacroChangeLeft())
            m_io.Warn("an earlier macro command did not finish; the keyboard may play other events than listed here "
                      "until the next command that reaches it puts them back");
        m_io.out << (m_options.json ? MacrosJson(m_session->savedMacros()) : MacrosText(m_session->savedMacros()));
        return Exit(ExitStatus::Done);
    }
    if (WorksOnProfileFolder(m_invocation.command)) {
        // Files only: the window may run meanwhile, as for `macros`.
        const ProfileCommandOutcome outcome = RunProfileFolderCommand(m_invocation, Profiles());
        m_io.out << outcome.out;
        return outcome.error.empty() ? Exit(outcome.status) : m_io.Fail(outcome.status, Printable(outcome.error));
    }

    if (auto failed = Connect())
        return *failed;
    // The reader sets the acknowledgement flag that write-back waits for; key
    // events of PC-action keys are the window's business.
    m_reader = std::make_unique<EventReader>(m_keyboard.eventChannel(), m_session->ackFlag(), nullptr);
    m_reader->start();

    if (m_session->keymapUnreadable())
    {
        if (!m_session->keymapProblem().empty())
            m_io.Warn(Quoted(StatePath(kKeymapFileName)) + " cannot be used (it " + Printable(m_session->keymapProblem()) +
                      "); it is left alone");
        else
            m_io.Warn(Quoted(StatePath(kKeymapFileName)) + " cannot be read (" +
                      Printable(CauseWords(m_session->keymapCause())) + "); it is left alone");
    }
    // The keyboard over what keymap.bin gave.
    int exit = Exit(ExitStatus::Done);
    if (const TransferResult read = m_session->StartupRead(m_keyboard.commandChannel()); !read) {
        const std::string rest = ChangesKeyboard(m_invocation.command) ? "; nothing was sent or saved" : "";
        exit = m_io.Fail(ExitStatus::KeyboardStopped, TransferFailure("the read", read) + rest);
    } else {
        (void)m_session->AfterRead(nullptr);
        exit = PutBackUnsentMacroChange();
        if (exit == Exit(ExitStatus::Done))
            exit = Execute();
    }
    m_reader->stop();
    ReportSimulation();
    return exit;
}

} // namespace

CtlServices CtlServices::Real()
{
    CtlServices services;
    services.hardware = [] { return std::make_unique<HidapiBackend>(); };
    services.lockName = InstanceLock::kName;
    if (const char* log = std::getenv("VARKEL_WIRE_LOG"))
        services.environmentWireLog = log;
    return services;
}

int RunCtl(std::span<const std::string> args, std::ostream& rawOut, std::ostream& rawErr, const CtlServices& services)
{
    // Every line of output and every message goes through Printable.
    PrintableLines outLines(rawOut);
    PrintableLines errLines(rawErr);
    std::ostream out(&outLines);
    std::ostream err(&errLines);
    const Io io {out, err};
    const ParseResult parsed = ParseCommandLine(args, services.environmentWireLog);
    if (!parsed)
        return io.Fail(ExitStatus::Usage, parsed.error);
    const Invocation& invocation = parsed.invocation;
    if (invocation.command == CommandKind::Help) {
        out << HelpText();
        return Exit(ExitStatus::Done);
    }
    if (invocation.command == CommandKind::Version) {
        out << "varkelctl " << kVersion << "\n";
        return Exit(ExitStatus::Done);
    }
    return Runner(invocation, io, services).Run();
}

} // namespace varkel::cli
