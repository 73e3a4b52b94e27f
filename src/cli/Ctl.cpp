#include "cli/Ctl.h"

#include "Version.h"
#include "app/KeyChanged.h"
#include "app/MainWindowRules.h"
#include "cli/CtlCommand.h"
#include "cli/CtlProfiles.h"
#include "cli/CtlReport.h"
#include "cli/KeyNames.h"
#include "config/Folders.h"
#include "config/KeyLayout.h"
#include "config/ProfileFolder.h"
#include "config/SettingsFiles.h"
#include "device/ConfigTransfer.h"
#include "device/DeviceDiscovery.h"
#include "device/EventReader.h"
#include "device/HidapiBackend.h"
#include "device/SimulatedBackend.h"
#include "device/SimulatedKeyboard.h"
#include "device/WireLog.h"
#include "keyassign/ApplyKeyAssignment.h"
#include "keyassign/ProfileCheck.h"
#include "macro/MacroFile.h"
#include "macro/SavedMacroSlots.h"
#include "platform/InstanceLock.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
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

std::string Quoted(std::string_view text) { return "'" + std::string(text) + "'"; }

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

// The apply step saves keymap.bin as soon as a key is assigned; here the file
// follows only once the keyboard has taken the change, so a keyboard that
// stops answering leaves it as it was.
class DeferredKeymapSaver final : public KeymapSaver {
public:
    void SaveKeymap(const DeviceConfig&, const KeyAssignmentTable&) override { }
};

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
    int WriteBackAndSave(const std::string& what);
    int RunKey();
    int RunReset();
    int RunProfileLoad();
    int RunProfileNewOrSave();
    ProfileFolder Profiles() const { return ProfileFolder(m_stateFolder + kProfileFolderName); }
    void SaveKeymap();
    KeyboardFacts Facts() const;
    void ReportSimulation();

    const Invocation& m_invocation;
    const Options& m_options;
    const Io& m_io;
    const CtlServices& m_services;
    std::string m_stateFolder;
    std::string m_profilePath; // profile load: the file, by path or by name

    std::unique_ptr<MacroTable> m_macros = std::make_unique<MacroTable>();
    Connection m_connection;
    DeviceConfig m_working;
    DeviceConfig m_shadow;
    std::unique_ptr<KeyAssignmentTable> m_records = std::make_unique<KeyAssignmentTable>();
    bool m_keymapReadable = true;
    std::atomic<bool> m_ackFlag {false};
    std::unique_ptr<ConfigTransfer> m_transfer;
    std::unique_ptr<EventReader> m_reader;
};

std::optional<int> Runner::CheckBeforeKeyboard()
{
    const CommandKind command = m_invocation.command;
    if (command == CommandKind::Key || command == CommandKind::Macros) {
        if (LoadMacroTable(StatePath(kMacroFileName), *m_macros, WhenMissing::Leave) == LoadStatus::Unreadable)
            m_io.Warn(StatePath(kMacroFileName) + " cannot be read; it counts as holding no macros");
    }
    if (command == CommandKind::Key && m_invocation.key.result.category == KeyCategory::Macro) {
        const int number = m_invocation.key.result.macroNumber;
        const int available = SavedMacroSlots(*m_macros).NamedMacroCount();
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
        auto scratch = std::make_unique<KeyAssignmentTable>();
        const auto profile = ReadProfileForLoading(m_profilePath, DeviceConfig {}, *scratch);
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
    facts.firmwareMajor = m_transfer->firmwareMajor();
    facts.firmwareMinor = m_transfer->firmwareMinor();
    if (m_options.simulate) {
        facts.connection = "simulated";
        facts.device = m_options.simulateFile.empty() ? "in memory" : m_options.simulateFile;
    } else {
        facts.connection = "hidraw";
        facts.device = m_connection.commandPath;
    }
    return facts;
}

void Runner::SaveKeymap()
{
    const std::string path = StatePath(kKeymapFileName);
    if (!m_keymapReadable) {
        m_io.Warn(path + " could not be read, so it is not replaced; the key records of this change are not kept");
        return;
    }
    if (!SaveKeymapFile(path, m_working, *m_records))
        m_io.Warn(path + " could not be written; the keyboard has the change all the same");
}

int Runner::WriteBackAndSave(const std::string& what)
{
    const DeviceConfig before = m_shadow;
    const TransferResult result = m_transfer->WriteBack(m_connection.commandChannel());
    if (!result)
        return m_io.Fail(ExitStatus::KeyboardStopped,
                         TransferFailure("write-back", result) + "; " + StatePath(kKeymapFileName) + " is left as it was");
    std::string sent;
    for (const Section& section : Sections()) {
        if (SectionDiffers(before, m_shadow, section))
            sent += (sent.empty() ? "" : ", ") + SectionName(section);
    }
    SaveKeymap();
    m_io.out << what << ": " << (sent.empty() ? "the keyboard holds this already, nothing sent" : "sent " + sent) << "\n";
    return Exit(ExitStatus::Done);
}

int Runner::RunKey()
{
    const KeyChange& change = m_invocation.key;
    KeyEditResult result = change.result;
    const int k = result.keyPosition;
    if (change.enable == KeyEnable::Keep)
        result.keyEnabled = m_working.keyEnabled(k);

    KeyChangedMarks marks {};
    RecomputeKeyChanged(m_working, *m_records, marks);
    DeferredKeymapSaver saver;
    const SavedMacroSlots macros(*m_macros);
    const ApplyStatus status = CommitKeyAssignment(result, {m_working, *m_records, marks}, macros, saver);
    if (status != ApplyStatus::Applied)
        return m_io.Fail(ExitStatus::Usage, "key " + change.keyText + " " + change.summary + ": refused");

    const KeyMapEntry entry = EntryOfSlot(m_working, SlotOfKey(k));
    const std::string what = "key " + KeyDisplayName(keyVirtualKey(k)) + " (#" + std::to_string(k) + ") " +
                             change.summary + ", entry " + EntryHex(entry);
    const int exit = WriteBackAndSave(what);
    if (exit == Exit(ExitStatus::Done) && !m_working.keyEnabled(k) && change.enable == KeyEnable::Keep)
        m_io.err << "varkelctl: note: the key is disabled; 'varkelctl key #" << k << " enable' enables it\n";
    return exit;
}

int Runner::RunReset()
{
    const TransferResult result = m_transfer->RestoreFactorySettings(m_connection.commandChannel());
    if (!result)
        return m_io.Fail(ExitStatus::KeyboardStopped,
                         TransferFailure("the factory reset", result) + "; " + StatePath(kKeymapFileName) + " is left as it was");
    // The main window's own steps after a reset: every key enabled, the key
    // records cleared; the macro table stays.
    MainWindowRules rules;
    rules.CloseAllSections();
    rules.AfterFactoryReset(m_working, *m_records);
    m_shadow = m_working;
    SaveKeymap();
    m_io.out << "reset: the keyboard is back at its factory settings; the key records are cleared\n";
    return Exit(ExitStatus::Done);
}

int Runner::RunProfileLoad()
{
    auto profile = ReadProfileForLoading(m_profilePath, m_working, *m_records);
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
    m_working = profile.config;
    *m_records = *profile.records;
    return WriteBackAndSave(m_invocation.words);
}

int Runner::RunProfileNewOrSave()
{
    const bool toFile = !m_invocation.file.empty();
    if (toFile) {
        if (!SaveProfileFile(m_invocation.file, m_working, *m_records))
            return m_io.Fail(ExitStatus::Usage, "profile save: " + Quoted(m_invocation.file) + " cannot be written: " +
                                                     std::strerror(errno));
        m_io.out << "profile save " << m_invocation.file << ": " << keymapfile::kSize << " bytes written\n";
        return Exit(ExitStatus::Done);
    }
    const ProfileFolder profiles = Profiles();
    const bool isNew = m_invocation.command == CommandKind::ProfileNew;
    const char* verb = isNew ? "profile new" : "profile save";
    if (const auto folder = profiles.EnsureExists(); !folder)
        return m_io.Fail(ExitStatus::Usage, std::string(verb) + ": " + DescribeProfileFailure(folder));
    const ProfileResult result = isNew ? profiles.New(m_working, *m_records, m_invocation.profileName)
                                       : profiles.Store(m_invocation.profileName, m_working, *m_records);
    if (!result)
        return m_io.Fail(ExitStatus::Usage, std::string(verb) + ": " + DescribeProfileFailure(result));
    m_io.out << verb << " " << result.name << ": " << keymapfile::kSize << " bytes written to "
             << profiles.PathOf(result.name) << "\n";
    return Exit(ExitStatus::Done);
}

int Runner::Execute()
{
    switch (m_invocation.command) {
    case CommandKind::Status:
        m_io.out << (m_options.json ? StatusJson(m_working, Facts()) : StatusText(m_working, Facts()));
        return Exit(ExitStatus::Done);
    case CommandKind::Dump:
        m_io.out << (m_options.json ? DumpJson(m_working, *m_records, Facts()) : DumpText(m_working, *m_records, Facts()));
        return Exit(ExitStatus::Done);
    case CommandKind::Set:
        ApplyPanelChange(m_invocation.panel, m_working);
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

    if (auto refused = CheckBeforeKeyboard())
        return *refused;
    if (m_invocation.command == CommandKind::Macros) {
        m_io.out << (m_options.json ? MacrosJson(*m_macros) : MacrosText(*m_macros));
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
    m_transfer = std::make_unique<ConfigTransfer>(m_working, m_shadow, m_ackFlag);
    // The reader sets the acknowledgement flag that write-back waits for; key
    // events of PC-action keys are the window's business.
    m_reader = std::make_unique<EventReader>(m_connection.eventChannel(), m_ackFlag, nullptr);
    m_reader->start();

    // As the window starts: keymap.bin first (the records, and the image's
    // bytes the keyboard does not report), then the keyboard over it.
    const LoadStatus keymap =
        LoadKeymapFile(StatePath(kKeymapFileName), KeymapLoadMode::Full, m_working, *m_records, WhenMissing::Leave);
    m_keymapReadable = keymap != LoadStatus::Unreadable;
    int exit = Exit(ExitStatus::Done);
    if (const TransferResult read = m_transfer->StartupRead(m_connection.commandChannel(), {}); !read) {
        const std::string rest = ChangesKeyboard(m_invocation.command) ? "; nothing was sent or saved" : "";
        exit = m_io.Fail(ExitStatus::KeyboardStopped, TransferFailure("the read", read) + rest);
    } else {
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
