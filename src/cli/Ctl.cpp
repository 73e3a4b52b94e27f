/*
 * Runs one varkelctl command line and returns its exit code. The line is parsed, then requests
 * needing no command, follow requests and commands taken by the running tool are answered without
 * Runner. Runner fixes the state folder, takes the instance lock, opens an EditSession on the
 * keymap and macro state files without creating them, and lets the command finish without the
 * keyboard when it can. Otherwise it connects, starts the event reader, reads the keyboard and
 * executes the command, stopping the reader and reporting the simulation on every path after
 * connecting. Every failure ends as the exit code Io::Fail returns.
 */
#include "cli/Ctl.h"

#include "cli/CtlCommand.h"
#include "cli/CtlExecute.h"
#include "cli/CtlProfiles.h"
#include "cli/CtlReport.h"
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
#include <filesystem>
#include <optional>
#include <ostream>
#include <streambuf>

namespace varkel::cli {

namespace {

int Exit(ExitStatus status) { return static_cast<int>(status); }

// The description, then path and message in parentheses when either is set; e.g. path
// "/dev/hidraw3" with message "Permission denied" gives "<description> (/dev/hidraw3: Permission
// denied)", and path alone gives " (path)".
std::string OpenFailure(OpenError error, const std::string& path, const std::string& message)
{
    std::string text(DescribeOpenError(error));
    if (!path.empty() || !message.empty())
        text += " (" + path + (message.empty() ? "" : ": " + message) + ")";
    return text;
}

// Holds references to the invocation, its options, the Io and the services, which must outlive the
// Runner; RunCtl's locals do.
class Runner {
public:
    Runner(const Invocation& invocation, const Io& io, const CtlServices& services)
        : m_invocation(invocation), m_options(invocation.options), m_io(io), m_services(services)
    {
    }

    int Run();

private:
    // Run gives m_stateFolder a trailing '/', so names are appended directly; before Run it is
    // empty.
    std::string StatePath(const char* name) const { return m_stateFolder + name; }
    // The files a save or the wire log must never land on: the simulated
    // keyboard's file, the profile being loaded and, unless the session
    // guards them itself (its own saves replace them), the state files.
    enum class StateFiles : uint8_t { Include, Leave };
    std::vector<std::string> OwnFiles(StateFiles state) const;
    std::optional<int> TakeLock(InstanceLock& lock);
    std::optional<int> Connect();
    KeyboardAccess Keyboard() { return {&m_keyboard.commandChannel(), false}; }
    // Every file of the tool, none of which is ever a profile.
    std::vector<std::string> ToolFiles() const;
    KeyboardFacts Facts() const;
    void ReportSimulation();

    const Invocation& m_invocation;
    const Options& m_options;
    const Io& m_io;
    const CtlServices& m_services;
    std::string m_stateFolder;

    std::unique_ptr<EditSession> m_session;
    KeyboardSetup m_keyboard;
    std::unique_ptr<EventReader> m_reader;
};

// E.g. a profile load of "a.bin" with Leave gives the version file, the simulated keyboard's file
// if set, and "a.bin".
std::vector<std::string> Runner::OwnFiles(StateFiles state) const
{
    std::vector<std::string> files;
    if (state == StateFiles::Include)
        files = {StatePath(kKeymapFileName), StatePath(kMacroFileName)};
    // Empty paths, such as no --simulate file, are skipped.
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
    // Unlike OwnFiles, always lists the state files and adds the wire log; the profile steps treat
    // none of these as profiles.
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
    // A fallback reason is warned even when the lock was taken.
    if (!lock.fallbackReason().empty())
        m_io.Warn(Printable(lock.fallbackReason()));
    if (result == InstanceLock::Result::HeldByAnother)
        return m_io.Fail(ExitStatus::WindowRunning, "the Varkel window (or another varkelctl) is running and owns the "
                                                    "keyboard; close it and try again");
    // No lock at all is only a warning; the run goes on unlocked.
    if (result == InstanceLock::Result::Unavailable)
        m_io.Warn("no instance lock could be taken; going on without it");
    // Saves that were killed half-way left their temporary files; their
    // writers are gone once nobody else holds the lock.
    RemoveStaleTemporaries(StatePath(kKeymapFileName));
    RemoveStaleTemporaries(StatePath(kMacroFileName));
    RemoveStaleTemporaries(StatePath(kMacroFileName) + ".unsent");
    // Also clears leftovers in the profile folder, not just beside the state files.
    RemoveStaleTemporariesIn(StatePath(kProfileFolderName));
    return std::nullopt;
}



std::optional<int> Runner::Connect()
{
    KeyboardSetup::Surroundings surroundings;
    surroundings.stateFiles = {StatePath(kKeymapFileName), StatePath(kMacroFileName)};
    surroundings.ownFiles = OwnFiles(StateFiles::Leave);
    surroundings.hardware = m_services.hardware;
    // Trouble with the wire log stops the run rather than going on without it.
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
        // A busy interface means another program holds the keyboard, so WindowRunning; any other
        // open error is NoKeyboard.
        return m_io.Fail(opened.openError == OpenError::Busy ? ExitStatus::WindowRunning : ExitStatus::NoKeyboard,
                         OpenFailure(opened.openError, Printable(opened.path), Printable(opened.detail)));
    }
    // Reached only for an outcome outside the enum.
    return std::nullopt;
}

KeyboardFacts Runner::Facts() const
{
    KeyboardFacts facts;
    // Taken from the session's transfer, so Facts is called only after StartupRead.
    facts.firmwareMajor = m_session->transfer().firmwareMajor();
    facts.firmwareMinor = m_session->transfer().firmwareMinor();
    if (m_options.simulate) {
        facts.connection = "simulated";
        // A simulation without a file keeps the keyboard in memory.
        facts.device = m_options.simulateFile.empty() ? "in memory" : m_options.simulateFile;
    } else {
        facts.connection = "hidraw";
        facts.device = m_keyboard.commandPath();
    }
    return facts;
}


void Runner::ReportSimulation()
{
    // The wire log warning comes even without a simulated keyboard.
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
        // Violations are grouped by kind in the order first seen; the first detail is kept.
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
    // Commands that only read leave a missing state folder missing; the rest create it. A folder
    // from the services replaces both.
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
    // Set before the command runs, so its saves avoid these files.
    m_session->SetOwnFiles(OwnFiles(StateFiles::Leave));

    CommandOnSession command(m_invocation, *m_session, {m_stateFolder, ToolFiles(), {}}, m_io);
    // Refusals and commands needing no keyboard return here, before Connect touches any device.
    if (auto refused = command.CheckBeforeKeyboard())
        return *refused;
    if (auto done = command.RunWithoutKeyboard())
        return *done;

    if (auto failed = Connect())
        return *failed;
    // The reader sets the acknowledgement flag that write-back waits for; key
    // events of PC-action keys are the window's business.
    m_reader = std::make_unique<EventReader>(m_keyboard.eventChannel(), m_session->ackFlag(), nullptr);
    m_reader->start();

    command.WarnOfUnusableKeymap();
    // The keyboard over what keymap.bin gave.
    int exit = Exit(ExitStatus::Done);
    if (const TransferResult read = m_session->StartupRead(m_keyboard.commandChannel()); !read) {
        // Only commands that change the keyboard add that nothing was sent or saved.
        const std::string rest = ChangesKeyboard(m_invocation.command) ? "; nothing was sent or saved" : "";
        exit = m_io.Fail(ExitStatus::KeyboardStopped, TransferFailure("the read", read) + rest);
    } else {
        (void)m_session->AfterRead(nullptr);
        // An unsent macro change is put back first; the command runs only if that ended Done.
        exit = command.PutBackUnsentMacroChange(Keyboard());
        if (exit == Exit(ExitStatus::Done))
            exit = command.Execute(Keyboard(), Facts());
    }
    // Runs after both a failed read and an executed command, so warnings come last.
    m_reader->stop();
    ReportSimulation();
    return exit;
}

// Following lives in the running tool: its rules, its focus source and the
// switches it made. Without one there is nothing to ask.
int RunFollow(const Invocation& invocation, const Io& io, const CtlServices& services)
{
    // Without a follow service the answer counts as not running.
    const FollowAnswer answer = services.follow ? services.follow(invocation.follow) : FollowAnswer {{}, true, {}, {}, {}};
    if (answer.notRunning)
        return io.Fail(ExitStatus::NotRunning, "follow: no Varkel is running on this session bus; following works in the "
                                               "running Varkel (start it, then try again)" +
                                                   (answer.failure.empty() ? std::string() : " (" + answer.failure + ")"));
    if (!answer.failure.empty())
        return io.Fail(ExitStatus::KeyboardStopped, "follow: " + answer.failure);
    if (!answer.refused.empty())
        return io.Fail(ExitStatus::Usage, "follow " + std::string(invocation.words.substr(invocation.words.find(' ') + 1)) +
                                              ": " + answer.refused);
    io.out << FollowOutput(invocation.follow, answer, invocation.options.json);
    // Printed after the output, for every action except Status.
    if (!answer.rules.problem.empty() && invocation.follow.action != FollowAction::Status)
        io.Warn(answer.rules.problem + "; following applies no rule until it is mended or removed");
    return Exit(ExitStatus::Done);
}

} // namespace

CtlServices CtlServices::Real()
{
    CtlServices services;
    // The backend is built only when the factory is called.
    services.hardware = [] { return std::make_unique<HidapiBackend>(); };
    services.lockName = InstanceLock::kName;
    // The environment's wire log goes to the parser below.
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
    // A parse failure is a usage error with the parser's text.
    const ParseResult parsed = ParseCommandLine(args, services.environmentWireLog);
    if (!parsed)
        return io.Fail(ExitStatus::Usage, parsed.error);
    const Invocation& invocation = parsed.invocation;
    // Answered requests return before any lock or state file is touched.
    if (const auto answered = AnswerWithoutCommand(invocation, out))
        return *answered;
    if (invocation.command == CommandKind::Follow)
        return RunFollow(invocation, io, services);
    // A command the running tool took ends here with its code; otherwise Runner runs it in this
    // process.
    if (const auto ran = RunAtRunningTool(invocation, args, io, services.runningTool))
        return *ran;
    return Runner(invocation, io, services).Run();
}

} // namespace varkel::cli
