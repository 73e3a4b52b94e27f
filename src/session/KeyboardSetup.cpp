/*
 * Reads the device options out of a command line and opens the keyboard they name, with an
 * optional wire log. A front end hands each option-like argument to DeviceOptionParser::Take,
 * which may move `at` past a value it used, and calls Finish once at the end to check the rules
 * between options and fill the wire log from the environment. KeyboardSetup::Open then builds, in
 * order, the wire log, the simulated or real backend and a logged wrapper around it. backend()
 * hands out the wrapper when there is one, so OpenInterfaces and any device link see logged
 * traffic.
 */
#include "session/KeyboardSetup.h"

#include "config/Text.h"
#include "device/DeviceDiscovery.h"
#include "device/SimulatedBackend.h"
#include "device/WireLog.h"
#include "session/ImageCheck.h"

namespace varkel {

// Keeps the message for error() and gives back Refused, so each check in Take can refuse in one
// return.
DeviceOptionParser::Step DeviceOptionParser::Refuse(std::string message)
{
    m_error = std::move(message);
    return Step::Refused;
}

// The name is everything before the first '=': "--sim-firmware=1.3" gives name "--sim-firmware"
// with "1.3" attached, and "--wire-log" gives the whole argument as the name with nothing
// attached.
DeviceOptionParser::Step DeviceOptionParser::Take(std::span<const std::string> arguments, std::size_t& at)
{
    const std::string_view argument = arguments[at];
    const auto equals = argument.find('=');
    const std::string_view name = argument.substr(0, equals);
    std::optional<std::string_view> attached;
    if (equals != std::string_view::npos)
        attached = argument.substr(equals + 1);

    // The value after '=' or in the next argument; none when missing or empty.
    const auto value = [&]() -> std::optional<std::string> {
        // Only without '=' is the next argument taken, whatever it holds, and `at` moves onto it
        // so the front end skips it; "--wire-log=" stays empty and takes nothing more.
        if (!attached && at + 1 < arguments.size())
            attached = arguments[++at];
        if (!attached || attached->empty())
            return std::nullopt;
        return std::string(*attached);
    };

    // value() is never called here, so a bare --simulate leaves the next argument alone and keeps
    // the keyboard in memory (empty simulateFile).
    if (name == "--simulate") {
        if (m_options.simulate)
            return Refuse("--simulate is given twice; give it once, with or without =FILE");
        if (attached && attached->empty())
            return Refuse("--simulate= needs a file name");
        m_options.simulate = true;
        m_options.simulateFile = std::string(attached.value_or(""));
        return Step::Taken;
    }
    if (name == "--sim-firmware") {
        const auto text = value();
        if (!text)
            return Refuse("--sim-firmware needs a version, e.g. 1.3");
        // A later --sim-firmware replaces an earlier one; on a bad version the field is left empty
        // and the parse refused.
        m_options.simFirmware = ParseFirmwareVersion(*text);
        if (!m_options.simFirmware)
            return Refuse("--sim-firmware: " + Quoted(*text) +
                          " is not a version; write MAJOR.MINOR with numbers 0..255, e.g. 1.3");
        // Only the first simulation option is remembered, for Finish's message; the check waits
        // for Finish because --simulate may come after it.
        if (!m_needsSimulate)
            m_needsSimulate = "--sim-firmware";
        return Step::Taken;
    }
    if (name == "--sim-faults") {
        const auto text = value();
        if (!text)
            return Refuse("--sim-faults needs a fault list");
        m_options.simFaults = ParseFaults(*text);
        if (!m_options.simFaults)
            return Refuse("--sim-faults: " + Quoted(*text) +
                          " is not a fault list; faults: drop-acks, drop-replies, garble-replies, drop-packets, "
                          "garble-packets, late-packets (each with an optional =N), vanish-after=N");
        if (!m_needsSimulate)
            m_needsSimulate = "--sim-faults";
        return Step::Taken;
    }
    if (name == "--wire-log") {
        const auto file = value();
        if (!file)
            return Refuse("--wire-log needs a file name");
        // A repeated --wire-log keeps the last file.
        m_options.wireLog = *file;
        return Step::Taken;
    }
    return Step::NotDeviceOption;
}

bool DeviceOptionParser::Finish(std::string_view wireLogFromEnvironment)
{
    // Checked here rather than in Take because --simulate may follow "--sim-faults=..." on the
    // command line.
    if (m_needsSimulate && !m_options.simulate) {
        m_error = std::string(m_needsSimulate) + " is for the simulated keyboard: give --simulate as well";
        return false;
    }
    // --wire-log never takes an empty name, so an empty one was not given.
    if (m_options.wireLog.empty())
        m_options.wireLog = std::string(wireLogFromEnvironment);
    return true;
}

KeyboardSetup::KeyboardSetup() = default;

KeyboardSetup::~KeyboardSetup() = default;

KeyboardSetup::Result KeyboardSetup::Open(const DeviceOptions& options, const Surroundings& surroundings,
                                          WireLogTrouble trouble)
{
    // The wire log is opened first and may not land on any state file, any of the program's own
    // files or the simulated keyboard's file.
    if (!options.wireLog.empty()) {
        std::vector<std::string> guarded = surroundings.stateFiles;
        guarded.insert(guarded.end(), surroundings.ownFiles.begin(), surroundings.ownFiles.end());
        if (!options.simulateFile.empty())
            guarded.push_back(options.simulateFile);
        m_wireLog = std::make_unique<WireLog>(options.wireLog, guarded);
        if (!m_wireLog->isOpen()) {
            // With Stops the setup ends here and nothing else is opened; with LeftOut the problem
            // is kept for wireLogProblem() and the keyboard is opened without a log.
            if (trouble == WireLogTrouble::Stops)
                return {Outcome::WireLogRefused, options.wireLog, m_wireLog->problem()};
            m_wireLogProblem = m_wireLog->problem();
            m_wireLog.reset();
        }
    }
    if (options.simulate) {
        SimulatedKeyboardFile opened = OpenSimulatedKeyboard(options.simulateFile, surroundings.stateFiles);
        switch (opened.status) {
        case SimulatedKeyboardFile::Status::Ready: break;
        // Busy carries the file but no detail.
        case SimulatedKeyboardFile::Status::Busy: return {Outcome::SimulatedBusy, options.simulateFile, {}};
        case SimulatedKeyboardFile::Status::Unusable:
            return {Outcome::SimulatedUnusable, options.simulateFile, opened.problem};
        }
        // The firmware version and faults are set on the keyboard before a backend is built on it.
        m_keyboard = std::move(opened.keyboard);
        if (options.simFirmware)
            m_keyboard->setFirmwareVersion(*options.simFirmware);
        if (options.simFaults)
            m_keyboard->setFaults(*options.simFaults);
        // The backend holds the keyboard by reference; m_keyboard is declared before m_backend, so
        // it is destroyed after it.
        auto simulated = std::make_unique<SimulatedDeviceBackend>(*m_keyboard, KeyboardPresence::Plugged);
        // The typed pointer is taken before the move, since m_backend only knows the base type.
        m_simulatedBackend = simulated.get();
        m_backend = std::move(simulated);
    } else {
        // An empty hardware function and one that gives back no backend both end in NoAccess.
        if (surroundings.hardware)
            m_backend = surroundings.hardware();
        if (!m_backend)
            return {Outcome::NoAccess, {}, {}};
    }
    if (m_wireLog)
        m_loggedBackend = std::make_unique<LoggedDeviceBackend>(*m_backend, *m_wireLog);
    // A default Result is Ready.
    return {};
}

DeviceBackend& KeyboardSetup::backend()
{
    // Whenever a wire log is open, every transfer goes through the logged wrapper.
    return m_loggedBackend ? static_cast<DeviceBackend&>(*m_loggedBackend) : *m_backend;
}

WireLog* KeyboardSetup::wireLog() const { return m_wireLog.get(); }

KeyboardSetup::Result KeyboardSetup::OpenInterfaces()
{
    DeviceBackend& source = backend();
    const auto interfaces = source.Enumerate();
    // Both interfaces are looked up before either is opened, so a missing one leaves nothing open.
    const auto commandInfo = FindDevicePath(interfaces, KeyboardInterface::Command);
    const auto eventInfo = FindDevicePath(interfaces, KeyboardInterface::Event);
    if (!commandInfo || !eventInfo)
        return {Outcome::NotFound, {}, {}, OpenError::NotFound};
    auto command = source.OpenCommandChannel(*commandInfo);
    if (!command)
        return {Outcome::InterfaceRefused, commandInfo->path, command.message, command.error};
    auto event = source.OpenEventChannel(*eventInfo);
    // If the event channel fails, the command channel opened above is still local and goes with
    // it; the members change only once both are open.
    if (!event)
        return {Outcome::InterfaceRefused, eventInfo->path, event.message, event.error};
    m_command = std::move(command.channel);
    m_event = std::move(event.channel);
    m_commandPath = commandInfo->path;
    return {};
}

} // namespace varkel
