#pragma once

#include "device/Commands.h"
#include "device/DeviceBackend.h"
#include "device/EventReader.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

namespace varkel {

class ConfigTransfer;
class HotplugMonitor;
class ThreadMailbox;

// Finds the keyboard, opens its command and event interfaces, keeps them open
// while it is present, closes them when it leaves and opens them again when
// it comes back. Owns the start-up read worker and the reader thread.
//
// Lives on the user-interface thread. The pauses of device changes and of
// shutdown are single-shot timers, so the window keeps painting meanwhile;
// device changes are handled one after the other, in the order they came.
// What the threads hand over (key events, the end of the start-up read)
// reaches the signals below on the user-interface thread, posted: the reader
// never waits for that thread, which write-back blocks while it waits for the
// acknowledgements the reader delivers.
class DeviceLink final : public QObject {
    Q_OBJECT
public:
    struct Pauses {
        std::chrono::milliseconds arrival {2000};
        std::chrono::milliseconds removal {500};      // after the reader was told to stop, before closing
        std::chrono::milliseconds afterRemoval {200};
        std::chrono::milliseconds shutdown {1000};    // after the reader was told to stop, before closing

        // The same pauses times `factor` (tests run them at 0).
        [[nodiscard]] Pauses scaled(double factor) const;
    };

    enum class State : uint8_t {
        Absent,    // nothing open
        HalfOpen,  // one interface open, or the reader not running
        Connected, // both open, the reader running
    };

    struct OpenOutcome {
        OpenError command = OpenError::NotFound;
        OpenError event = OpenError::NotFound;
        // Without both interfaces the main window stays hidden.
        bool opened() const { return command == OpenError::None && event == OpenError::None; }
    };

    // `ackFlag` is the flag `transfer` polls during write-back; the reader sets it.
    DeviceLink(DeviceBackend& backend, ConfigTransfer& transfer, std::atomic<bool>& ackFlag, QObject* parent = nullptr);
    // Stops and joins both threads, then closes the interfaces, without pauses.
    ~DeviceLink() override;

    void setPauses(const Pauses& pauses) { m_pauses = pauses; }

    // The reads of the keyboard the link starts: the start-up read (on its
    // worker thread) and the read after a plug-in (on this thread).
    //
    // The start-up read hands its result over by value: `beginStartupRead`
    // runs on this thread as the worker starts and gives the worker its read;
    // that read touches only values of its own and returns the step that
    // hands them over, which runs on this thread before configLoaded.
    //
    // Unset, the transfer's own ReadKeyboard and TakeStartupRead, and ReadAll
    // with the version.
    using Read = std::function<TransferResult(CommandChannel&)>;
    using HandOver = std::function<void()>;
    using WorkerRead = std::function<HandOver(CommandChannel&)>;
    void setReads(std::function<WorkerRead()> beginStartupRead, Read readAfterPlugIn);
    // Where arrival and removal notices come from; without one the link is
    // told through OnDeviceArrival and OnDeviceRemoval only.
    void setHotplugMonitor(HotplugMonitor* monitor);

    // The main window's start-up registers for notifications early on and
    // opens the keyboard last: OpenCommandHandle and the start-up read worker,
    // then OpenEventHandle and StartReader.
    [[nodiscard]] bool RegisterNotifications();
    OpenOutcome OpenKeyboard();

    void UnregisterNotifications();

    // Finds the interface and opens it unless it is open; the cause when that fails.
    OpenError OpenCommandHandle();
    OpenError OpenEventHandle();
    bool IsConnected() const { return m_command != nullptr; }
    // Starts the reader over the open event interface unless one runs.
    void StartReader();

    void OnDeviceArrival();
    void OnDeviceRemoval();

    // While another program has the keyboard (the firmware updater) nothing
    // here reads it: Suspend() stops the reader and holds device changes back
    // (one whose pause is running waits too); Resume() starts the reader
    // again and handles what came meanwhile, in order.
    void Suspend();
    void Resume();
    bool suspended() const { return m_suspended; }

    // Unregisters, tells the reader to stop, pauses, then joins the threads and
    // closes both interfaces; shutdownFinished() follows. Device changes still
    // waiting are dropped.
    void Shutdown();

    State state() const;
    bool readerRunning() const { return m_reader != nullptr && !m_readerStopRequested; }
    bool handlingDeviceChange() const { return m_handling; }
    // Between a removal or arrival and the reader's restart: the keyboard
    // cannot acknowledge anything now, so no command sequence should start.
    bool reconnecting() const { return m_handling || (m_command != nullptr && !readerRunning()); }
    // The command interface for the sequences of the user-interface thread
    // (write-back, factory reset, ...); null while it is closed.
    CommandChannel* commandChannel() const { return m_command.get(); }
    // The path found by the last successful discovery.
    const std::string& devicePath() const { return m_devicePath; }
    // Why the last open failed (None after a success), with the platform's message.
    OpenError lastOpenError() const { return m_lastOpenError; }
    const std::string& lastOpenMessage() const { return m_lastOpenMessage; }

signals:
    // A key event of the keyboard: byte 2 of its event report.
    void deviceEvent(int keyId);
    // The configuration was read: after the start-up read (the shadow image
    // equals the working image), and after a plug-in once the event interface
    // was open again (refreshOnly 0 in both cases).
    void configLoaded(int refreshOnly);
    // After a plug-in the configuration was read into the working image and
    // the version refreshed: the sliders take the new values.
    void configurationRead();
    // An interface of the keyboard could not be opened although it is there.
    void openFailed(varkel::OpenError error, const QString& message);
    void deviceChangeHandled();
    void shutdownFinished();

private:
    enum class Step : uint8_t { ArrivalPause, RemovalPause, AfterRemovalPause, ShutdownPause };

    void Enqueue(DeviceChange change);
    void HandleNext();
    void PauseThen(std::chrono::milliseconds pause, Step next);
    void PauseEnded();
    void FinishArrival();
    void FinishRemoval();
    void FinishShutdown();

    void RequestReaderStop();
    void StopReader();
    void StartStartupRead();
    void JoinStartupRead();
    void CloseInterfaces();
    [[nodiscard]] bool OpenedInterfacesPresent();
    void NoteOpenFailure(OpenError error, const std::string& message);

    DeviceBackend& m_backend;
    ConfigTransfer& m_transfer;
    std::atomic<bool>& m_ackFlag;
    QPointer<HotplugMonitor> m_monitor;
    ThreadMailbox* m_mailbox;
    Pauses m_pauses;
    std::function<WorkerRead()> m_beginStartupRead;
    Read m_readAfterPlugIn;

    std::string m_devicePath;
    std::unique_ptr<CommandChannel> m_command;
    std::unique_ptr<EventChannel> m_event;
    std::optional<HidInterfaceInfo> m_commandInterface;
    std::optional<HidInterfaceInfo> m_eventInterface;
    std::unique_ptr<EventReader> m_reader;
    bool m_readerStopRequested = false;
    std::thread m_startupRead;
    bool m_registered = false;

    std::deque<DeviceChange> m_pending;
    bool m_handling = false;
    bool m_shuttingDown = false;
    bool m_suspended = false;
    QTimer m_pause;
    Step m_afterPause = Step::ArrivalPause;

    OpenError m_lastOpenError = OpenError::None;
    std::string m_lastOpenMessage;
};

} // namespace varkel
