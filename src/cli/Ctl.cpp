#include "cli/Ctl.h"

#include "Version.h"
#include "cli/CtlCommand.h"
#include "cli/CtlProfiles.h"
#include "cli/CtlReport.h"
#include "cli/KeyNames.h"
#include "config/Folders.h"
#include "config/KeyLayout.h"
#include "config/ProfileFolder.h"
#include "config/SettingsFiles.h"
#include "config/Text.h"
#include "device/DeviceDiscovery.h"
#include "device/EventReader.h"
#include "device/HidapiBackend.h"
#include "device/SimulatedBackend.h"
#include "device/SimulatedKeyboard.h"
#include "device/WireLog.h"
#include "macro/MacroFile.h"
#include "macro/SavedMacroSlots.h"
#include "platform/InstanceLock.h"
#include "session/EditSession.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

namespace varkel::cli {

namespace {

int Exit(ExitStatus status) { return static_cast<int>(status); }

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

// The keyboard's two interfaces as this run uses them, with the wire log
// between them and the transfers when one is kept.
class Connection {
public:
    std::unique_ptr<SimulatedKeyboard> simulated;
    std::unique_ptr<DeviceBackend> backend;
    std::unique_ptr<WireLog> log;
    std::unique_ptr<CommandChannel> command;
    std::unique_ptr<EventChannel> event;
    std::unique_ptr<LoggedCommandChannel> loggedCommand;
    std::unique_ptr<LoggedEventChannel> loggedEvent;
    std::string commandPath;

    CommandChannel& commandChannel() { return loggedCommand ? static_cast<CommandChannel&>(*loggedCommand) : *command; }
    EventChannel& eventChannel() { return loggedEvent ? static_cast<EventChannel&>(*loggedEvent) : *event; }
};

std::string OpenFailure(OpenError error, const std::string& path, const std::string& message)
{
    std::string text(DescribeOpenError(error));
    if (!path.empty() || !message.empty())
        text += " (" + path + (message.empty() ? "" : ": " + message) + ")";
    return text;
}

// Finds and opens both interfaces. Returns an exit status when that fails.
std::optional<int> Open(Connection& c, const Io& io)
{
    const auto interfaces = c.backend->Enumerate();
    const auto commandInfo = FindDevicePath(interfaces, KeyboardInterface::Command);
    const auto eventInfo = FindDevicePath(interfaces, KeyboardInterface::Event);
    if (!commandInfo || !eventInfo)
        return io.Fail(ExitStatus::NoKeyboard, std::string(DescribeOpenError(OpenError::NotFound)));
    auto command = c.backend->OpenCommandChannel(*commandInfo);
    if (!command)
        return io.Fail(ExitStatus::NoKeyboard, OpenFailure(command.error, commandInfo->path, command.message));
    auto event = c.backend->OpenEventChannel(*eventInfo);
    if (!event)
        return io.Fail(ExitStatus::NoKeyboard, OpenFailure(event.error, eventInfo->path, event.message));
    c.command = std::move(command.channel);
    c.event = std::move(event.channel);
    c.commandPath = commandInfo->path;
    if (c.log) {
        c.log->markLinkOpened();
        c.loggedCommand = std::make_unique<LoggedCommandChannel>(*c.command, *c.log);
        c.loggedEvent = std::make_unique<LoggedEventChannel>(*c.event, *c.log);
    }
    return std::nullopt;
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
    std::optional<int> CheckBeforeKeyboard();
    std::optional<int> Connect();
    int Execute();
    KeyboardAccess Keyboard() { return {&m_connection.commandChannel(), false}; }
    int WriteBackAndSave(const std::string& what);
    int RunKey();
    int RunReset();
    int RunProfileLoad();
    int RunProfileNewOrSave();
    ProfileFolder Profiles() const { return ProfileFolder(m_stateFolder + kProfileFolderName); }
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
    Connection m_connection;
    std::unique_ptr<EventReader> m_reader;
};

std::optional<int> Runner::CheckBeforeKeyboard()
{
    const CommandKind command = m_invocation.command;
    if ((command == CommandKind::Key || command == CommandKind::Macros) && m_session->macrosUnreadable())
        m_io.Warn(StatePath(kMacroFileName) + " cannot be read; it counts as holding no macros");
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
        }
        const ProfileForLoading profile = m_session->ReadProfile(m_profilePath);
        if (!profile.ready())
            return m_io.Fail(ExitStatus::Usage, "profile load: " + profile.Describe(m_profilePath));
    }
    return std::nullopt;
}

std::optional<int> Runner::Connect()
{
    const std::string& logPath = m_options.wireLog.empty() ? m_services.environmentWireLog : m_options.wireLog;
    if (!logPath.empty()) {
        m_connection.log = std::make_unique<WireLog>(logPath);
        if (!m_connection.log->isOpen())
            return m_io.Fail(ExitStatus::Usage, "the wire log " + Quoted(logPath) + " cannot be opened for appending");
    }
    if (m_options.simulate) {
        auto& keyboard = m_connection.simulated;
        keyboard = m_options.simulateFile.empty() ? std::make_unique<SimulatedKeyboard>()
                                                  : std::make_unique<SimulatedKeyboard>(m_options.simulateFile);
        if (keyboard->persistence() == Persistence::Refused)
            m_io.Warn(Quoted(m_options.simulateFile) + " is not a 7480-byte keyboard image; it is left alone and the "
                      "simulated keyboard starts with the factory settings in memory");
        if (m_options.simFirmware)
            keyboard->setFirmwareVersion(*m_options.simFirmware);
        if (m_options.simFaults)
            keyboard->setFaults(*m_options.simFaults);
        m_connection.backend = std::make_unique<SimulatedDeviceBackend>(*keyboard);
    } else {
        m_connection.backend = m_services.hardware ? m_services.hardware() : nullptr;
        if (!m_connection.backend)
            return m_io.Fail(ExitStatus::NoKeyboard, "no keyboard access on this system");
    }
    return Open(m_connection, m_io);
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
        facts.device = m_connection.commandPath;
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
        m_io.Warn(path + " could not be read, so it is not replaced; the key records of this change are not kept");
        break;
    case FileWrite::Failed: m_io.Warn(path + " could not be written; the keyboard has the change all the same"); break;
    }
}

int Runner::WriteBackAndSave(const std::string& what)
{
    const SequenceResult saved = m_session->Save(Keyboard());
    if (!saved)
        return m_io.Fail(ExitStatus::KeyboardStopped, TransferFailure("write-back", saved.transfer) + "; " +
                                                          StatePath(kKeymapFileName) + " is left as it was");
    std::string sent;
    for (const Section& section : saved.sent)
        sent += (sent.empty() ? "" : ", ") + SectionName(section);
    ReportKeymap(saved.keymap);
    m_io.out << what << ": " << (sent.empty() ? "the keyboard holds this already, nothing sent" : "sent " + sent) << "\n";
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
        return m_io.Fail(ExitStatus::Usage, "key " + change.keyText + " " + change.summary + ": refused");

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
                                                          StatePath(kKeymapFileName) + " is left as it was");
    }
    ReportKeymap(reset.keymap);
    m_io.out << "reset: the keyboard is back at its factory settings; the key records are cleared\n";
    return Exit(ExitStatus::Done);
}

int Runner::RunProfileLoad()
{
    ProfileForLoading profile = m_session->ReadProfile(m_profilePath);
    if (!profile.ready())
        return m_io.Fail(ExitStatus::Usage, "profile load: " + profile.Describe(m_profilePath));
    // PC actions start programs and open files: from a file that was not made
    // in the profile folder they are taken over only when asked for.
    if (!profile.actions.empty() && !Profiles().Holds(m_profilePath)) {
        if (m_options.allowActions) {
            m_io.out << "profile load: keeping the PC actions of " << m_profilePath << ":\n" << PcActionLines(profile.actions);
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

int Runner::RunProfileNewOrSave()
{
    const bool toFile = !m_invocation.file.empty();
    if (toFile) {
        if (const ProfileResult stored = m_session->StoreProfile(m_invocation.file); !stored)
            return m_io.Fail(ExitStatus::Usage, "profile save: " + Quoted(m_invocation.file) + " cannot be written: " +
                                                     stored.detail);
        m_io.out << "profile save " << m_invocation.file << ": " << keymapfile::kSize << " bytes written\n";
        return Exit(ExitStatus::Done);
    }
    const ProfileFolder profiles = Profiles();
    const bool isNew = m_invocation.command == CommandKind::ProfileNew;
    const char* verb = isNew ? "profile new" : "profile save";
    if (const auto folder = profiles.EnsureExists(); !folder)
        return m_io.Fail(ExitStatus::Usage, std::string(verb) + ": " + DescribeProfileFailure(folder));
    const DeviceConfig& working = m_session->working();
    const KeyAssignmentTable& records = m_session->records();
    const ProfileFolderResult result = isNew ? profiles.New(working, records, m_invocation.profileName)
                                             : profiles.Store(m_invocation.profileName, working, records);
    if (!result)
        return m_io.Fail(ExitStatus::Usage, std::string(verb) + ": " + DescribeProfileFailure(result));
    m_io.out << verb << " " << result.name << ": " << keymapfile::kSize << " bytes written to "
             << profiles.PathOf(result.name) << "\n";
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
            return m_io.Fail(ExitStatus::Usage, m_invocation.words + ": the value is out of range");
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
    const SimulatedKeyboard* keyboard = m_connection.simulated.get();
    if (!keyboard)
        return;
    for (const Violation& violation : keyboard->violations())
        m_io.Warn("the simulated keyboard saw a protocol violation: " + std::string(Describe(violation.kind)) + ": " +
                  violation.detail);
    if (keyboard->persistence() == Persistence::WriteFailed)
        m_io.Warn("the simulated keyboard's file " + Quoted(m_options.simulateFile) + " could not be written");
}

int Runner::Run()
{
    m_stateFolder = m_services.stateFolder.empty() ? StateFolder() : m_services.stateFolder;
    if (!m_stateFolder.ends_with('/'))
        m_stateFolder += '/';

    // keymap.bin (the records, and the image's bytes the keyboard does not
    // report) and MacroDefine.bin, as the window starts; a command only reads
    // them, so missing files are not created.
    m_session = std::make_unique<EditSession>(
        EditSession::Files {StatePath(kKeymapFileName), StatePath(kMacroFileName)}, KeymapTiming::AfterKeyboardTook);
    (void)m_session->Open(WhenMissing::Leave);

    if (auto refused = CheckBeforeKeyboard())
        return *refused;
    if (m_invocation.command == CommandKind::Macros) {
        m_io.out << (m_options.json ? MacrosJson(m_session->savedMacros()) : MacrosText(m_session->savedMacros()));
        return Exit(ExitStatus::Done);
    }
    if (WorksOnProfileFolder(m_invocation.command)) {
        // Files only: the window may run meanwhile, as for `macros`.
        const ProfileCommandOutcome outcome = RunProfileFolderCommand(m_invocation, Profiles());
        m_io.out << outcome.out;
        return outcome.error.empty() ? Exit(outcome.status) : m_io.Fail(outcome.status, outcome.error);
    }

    InstanceLock lock(m_services.lockName.empty() ? std::string(InstanceLock::kName) : m_services.lockName);
    if (lock.acquire() == InstanceLock::Result::HeldByAnother)
        return m_io.Fail(ExitStatus::WindowRunning, "the Varkel window (or another varkelctl) is running and owns the "
                                                    "keyboard; close it and try again");

    if (auto failed = Connect())
        return *failed;
    // The reader sets the acknowledgement flag that write-back waits for; key
    // events of PC-action keys are the window's business.
    m_reader = std::make_unique<EventReader>(m_connection.eventChannel(), m_session->ackFlag(), nullptr);
    m_reader->start();

    // The keyboard over what keymap.bin gave.
    int exit = Exit(ExitStatus::Done);
    if (const TransferResult read = m_session->StartupRead(m_connection.commandChannel()); !read) {
        const std::string rest = ChangesKeyboard(m_invocation.command) ? "; nothing was sent or saved" : "";
        exit = m_io.Fail(ExitStatus::KeyboardStopped, TransferFailure("the read", read) + rest);
    } else {
        (void)m_session->AfterRead(nullptr);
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

int RunCtl(std::span<const std::string> args, std::ostream& out, std::ostream& err, const CtlServices& services)
{
    const Io io {out, err};
    const ParseResult parsed = ParseCommandLine(args);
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
