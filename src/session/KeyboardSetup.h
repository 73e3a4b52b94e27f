#pragma once

#include "device/DeviceBackend.h"
#include "device/FirmwareVersion.h"
#include "device/SimulatedKeyboard.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace varkel {

class LoggedDeviceBackend;
class SimulatedDeviceBackend;
class WireLog;

// Which keyboard a front end drives and what it logs: the options the window
// and varkelctl both take.
struct DeviceOptions {
    // --simulate[=FILE]: the simulated keyboard instead of the real one; its
    // memory persists in simulateFile when given, else it lives in memory.
    bool simulate = false;
    std::string simulateFile;
    // --sim-firmware M.N: the simulated keyboard's firmware version.
    std::optional<FirmwareVersion> simFirmware;
    // --sim-faults LIST: faults of the simulated keyboard, for tests.
    std::optional<Faults> simFaults;
    // --wire-log FILE, else VARKEL_WIRE_LOG: where every transfer is logged;
    // empty: nowhere.
    std::string wireLog;
};

// Takes the device options out of a command line. A front end hands it each
// argument that looks like an option before its own; options take their value
// as "--name=value" or as the next argument, except --simulate, whose file is
// given with '=' only.
class DeviceOptionParser {
public:
    explicit DeviceOptionParser(DeviceOptions& options) : m_options(options) { }

    enum class Step : uint8_t {
        NotDeviceOption, // arguments[at] is none of the device options
        Taken,           // taken, with its value; `at` is on the last argument used
        Refused,         // wrong: error() says why
    };
    [[nodiscard]] Step Take(std::span<const std::string> arguments, std::size_t& at);

    // After the last argument: the rules between options, and the wire log
    // of the environment (VARKEL_WIRE_LOG, empty when unset) where --wire-log
    // is not given. False when they are broken: error() says why.
    [[nodiscard]] bool Finish(std::string_view wireLogFromEnvironment);

    const std::string& error() const { return m_error; }

private:
    Step Refuse(std::string message);

    DeviceOptions& m_options;
    std::string m_error;
    const char* m_needsSimulate = nullptr; // the first option given that is for the simulated keyboard
};

// The keyboard a front end drives: the real one through the system's backend
// or the simulated one (in memory or kept in its file), with the wire log
// between it and the front end. A front end with a device link hands the
// link backend() and lets it find the interfaces; one that drives the keyboard
// itself opens both interfaces with OpenInterfaces().
class KeyboardSetup {
public:
    struct Surroundings {
        // keymap.bin and MacroDefine.bin: never the simulated keyboard's file
        // nor the wire log.
        std::vector<std::string> stateFiles;
        // More files the wire log must never land on (the program's own, a
        // profile being loaded).
        std::vector<std::string> ownFiles;
        // The real keyboard's backend (hidapi), or a test's. Empty, or none
        // given back: this system offers no keyboard access.
        std::function<std::unique_ptr<DeviceBackend>()> hardware;
    };

    // What a wire log that cannot be opened does: stops the setup, or is
    // left out (wireLogProblem() says why) while the keyboard is used all the same.
    enum class WireLogTrouble : uint8_t { Stops, LeftOut };

    enum class Outcome : uint8_t {
        Ready,
        WireLogRefused,     // the wire log (path) cannot be opened for appending: detail says why
        SimulatedBusy,      // another process drives the simulated keyboard of this file (path)
        SimulatedUnusable,  // the file (path) cannot hold the simulated keyboard: detail says why
        NoAccess,           // this system offers no access to the real keyboard
        NotFound,           // no keyboard is present
        InterfaceRefused,   // an interface (path) is present but did not open: openError, detail
    };
    struct Result {
        Outcome outcome = Outcome::Ready;
        std::string path;
        std::string detail;
        OpenError openError = OpenError::None;

        explicit operator bool() const { return outcome == Outcome::Ready; }
    };

    KeyboardSetup();
    ~KeyboardSetup();
    KeyboardSetup(const KeyboardSetup&) = delete;
    KeyboardSetup& operator=(const KeyboardSetup&) = delete;

    // Opens the wire log, then the keyboard: the simulated one, plugged in,
    // with the options' firmware version and faults, or the real one's
    // backend. Once only.
    [[nodiscard]] Result Open(const DeviceOptions& options, const Surroundings& surroundings, WireLogTrouble trouble);
    // Finds the keyboard and opens its command and event interfaces, logged
    // when a wire log is kept. Both are looked for before either is opened.
    [[nodiscard]] Result OpenInterfaces();

    // After Open: where the keyboard's interfaces come from, through the wire log.
    DeviceBackend& backend();
    // The simulated keyboard and its backend, none for the real one.
    SimulatedKeyboard* simulatedKeyboard() const { return m_keyboard.get(); }
    SimulatedDeviceBackend* simulatedBackend() const { return m_simulatedBackend; }
    // The wire log being written, none without one.
    WireLog* wireLog() const;
    // Why the wire log was left out (WireLogTrouble::LeftOut); empty otherwise.
    const std::string& wireLogProblem() const { return m_wireLogProblem; }

    // After OpenInterfaces.
    CommandChannel& commandChannel() { return *m_command; }
    EventChannel& eventChannel() { return *m_event; }
    const std::string& commandPath() const { return m_commandPath; }

private:
    // In the order of use: each goes before what it uses.
    std::unique_ptr<WireLog> m_wireLog;
    std::string m_wireLogProblem;
    std::unique_ptr<SimulatedKeyboard> m_keyboard;
    SimulatedDeviceBackend* m_simulatedBackend = nullptr; // m_backend, when it is the simulated keyboard's
    std::unique_ptr<DeviceBackend> m_backend;
    std::unique_ptr<LoggedDeviceBackend> m_loggedBackend;
    std::unique_ptr<CommandChannel> m_command;
    std::unique_ptr<EventChannel> m_event;
    std::string m_commandPath;
};

} // namespace varkel
