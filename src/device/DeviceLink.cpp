/*
 * Keeps the keyboard's two channels open across hotplug on the user-interface thread. Arrival and
 * removal notices are queued in m_pending and handled one at a time through a single-shot timer:
 * HandleNext starts a pause, and PauseEnded runs the step stored in m_afterPause and then moves on
 * to the next entry. The reader thread and the start-up read worker both reach this thread only
 * through the mailbox. Every path that closes the channels first stops the reader and joins the
 * worker, because both use the channels through references.
 */
#include "device/DeviceLink.h"

#include "device/ConfigTransfer.h"
#include "device/HotplugMonitor.h"
#include "device/ThreadMailbox.h"

#include <QLoggingCategory>

#include <cmath>
#include <mutex>

Q_LOGGING_CATEGORY(lcLink, "varkel.link", QtWarningMsg)

namespace varkel {

namespace {

std::chrono::milliseconds Scale(std::chrono::milliseconds pause, double factor)
{
    // A negative factor counts as 0. Rounding is to the nearest millisecond: 500 ms at 0.5 gives
    // 250, and at 0.001 gives llround(0.5) = 1.
    return std::chrono::milliseconds(std::llround(static_cast<double>(pause.count()) * std::max(factor, 0.0)));
}

} // namespace

DeviceLink::Pauses DeviceLink::Pauses::scaled(double factor) const
{
    return {Scale(arrival, factor), Scale(removal, factor), Scale(afterRemoval, factor), Scale(shutdown, factor)};
}

DeviceLink::DeviceLink(DeviceBackend& backend, ConfigTransfer& transfer, std::atomic<bool>& ackFlag, QObject* parent)
    : QObject(parent)
    , m_backend(backend)
    , m_transfer(transfer)
    , m_ackFlag(ackFlag)
    , m_mailbox(new ThreadMailbox(this))
{
    // The type must be registered so openFailed can carry it over queued connections.
    qRegisterMetaType<varkel::OpenError>("varkel::OpenError");
    m_pause.setSingleShot(true);
    connect(&m_pause, &QTimer::timeout, this, &DeviceLink::PauseEnded);
}

DeviceLink::~DeviceLink()
{
    // The timer goes first so no pause step runs during teardown. The reader and worker end before
    // CloseInterfaces frees what they use.
    m_pause.stop();
    UnregisterNotifications();
    StopReader();
    JoinStartupRead();
    CloseInterfaces();
}

void DeviceLink::setReads(std::function<WorkerRead()> beginStartupRead, Read readAfterPlugIn)
{
    m_beginStartupRead = std::move(beginStartupRead);
    m_readAfterPlugIn = std::move(readAfterPlugIn);
}

void DeviceLink::setHotplugMonitor(HotplugMonitor* monitor)
{
    // Drops the old monitor's connections before the pointer is replaced.
    UnregisterNotifications();
    m_monitor = monitor;
}

DeviceLink::OpenOutcome DeviceLink::OpenKeyboard()
{
    OpenOutcome outcome;
    outcome.command = OpenCommandHandle();
    if (outcome.command == OpenError::None)
        StartStartupRead();
    outcome.event = OpenEventHandle();
    if (outcome.event == OpenError::None)
        StartReader();
    return outcome;
}

bool DeviceLink::RegisterNotifications()
{
    if (m_registered)
        return true;
    if (!m_monitor)
        return false;
    // Connected before Start so no notice sent while starting is lost. On failure, the disconnect
    // keeps a later attempt from connecting twice.
    connect(m_monitor, &HotplugMonitor::deviceArrived, this, &DeviceLink::OnDeviceArrival);
    connect(m_monitor, &HotplugMonitor::deviceRemoved, this, &DeviceLink::OnDeviceRemoval);
    if (!m_monitor->Start()) {
        disconnect(m_monitor, nullptr, this, nullptr);
        return false;
    }
    m_registered = true;
    return true;
}

void DeviceLink::UnregisterNotifications()
{
    if (!m_registered)
        return;
    m_registered = false;
    if (m_monitor) {
        m_monitor->Stop();
        disconnect(m_monitor, nullptr, this, nullptr);
    }
}

void DeviceLink::NoteOpenFailure(OpenError error, const std::string& message)
{
    m_lastOpenError = error;
    m_lastOpenMessage = message;
    // An absent keyboard is a normal state, so it is recorded but neither logged nor signalled.
    if (error == OpenError::NotFound)
        return;
    qCWarning(lcLink, "%s (%s)", DescribeOpenError(error).data(), message.c_str());
    emit openFailed(error, QString::fromStdString(message));
}

OpenError DeviceLink::OpenCommandHandle()
{
    if (m_command)
        return OpenError::None;
    const auto interfaces = m_backend.Enumerate();
    const auto found = FindDevicePath(interfaces, KeyboardInterface::Command);
    if (!found) {
        NoteOpenFailure(OpenError::NotFound, {});
        return OpenError::NotFound;
    }
    // Set from discovery before the open, so it holds the found path even if opening fails.
    m_devicePath = found->path;
    auto opened = m_backend.OpenCommandChannel(*found);
    if (!opened) {
        NoteOpenFailure(opened.error, opened.message);
        return opened.error;
    }
    m_command = std::move(opened.channel);
    // Kept with its instance so that FinishRemoval can tell whether this very interface left.
    m_commandInterface = *found;
    m_lastOpenError = OpenError::None;
    m_lastOpenMessage.clear();
    return OpenError::None;
}

OpenError DeviceLink::OpenEventHandle()
{
    if (m_event)
        return OpenError::None;
    const auto interfaces = m_backend.Enumerate();
    const auto found = FindDevicePath(interfaces, KeyboardInterface::Event);
    if (!found) {
        NoteOpenFailure(OpenError::NotFound, {});
        return OpenError::NotFound;
    }
    m_devicePath = found->path;
    auto opened = m_backend.OpenEventChannel(*found);
    if (!opened) {
        NoteOpenFailure(opened.error, opened.message);
        return opened.error;
    }
    m_event = std::move(opened.channel);
    m_eventInterface = *found;
    m_lastOpenError = OpenError::None;
    m_lastOpenMessage.clear();
    return OpenError::None;
}

void DeviceLink::StartReader()
{
    if (!m_event || m_suspended)
        return;
    if (m_reader) {
        // A reader that was told to stop is replaced rather than kept.
        if (!m_readerStopRequested)
            return;
        // The one told to stop ends within one wait; a new one takes over.
        StopReader();
    }
    m_reader = std::make_unique<EventReader>(*m_event, m_ackFlag, [this](uint8_t keyId) {
        // Posting keeps the reader thread from ever waiting on the user-interface thread.
        m_mailbox->Post([this, keyId] { emit deviceEvent(keyId); });
    });
    m_reader->start();
    m_readerStopRequested = false;
}

void DeviceLink::RequestReaderStop()
{
    if (!m_reader)
        return;
    m_reader->requestStop();
    m_readerStopRequested = true;
}

void DeviceLink::StopReader()
{
    if (m_reader) {
        m_reader->stop();
        m_reader.reset();
    }
    m_readerStopRequested = false;
}

void DeviceLink::StartStartupRead()
{
    // At most one worker at a time, and only over an open command channel.
    if (m_startupRead.joinable() || !m_command)
        return;
    CommandChannel* channel = m_command.get();
    // The default read runs ReadKeyboard on the worker and packs its result into a closure by
    // value. TakeStartupRead then applies it on this thread.
    WorkerRead read = m_beginStartupRead ? m_beginStartupRead() : [transfer = &m_transfer](CommandChannel& on) -> HandOver {
        return [transfer, result = transfer->ReadKeyboard(on)] { transfer->TakeStartupRead(result); };
    };
    // The raw channel pointer stays valid because every close path joins this worker before
    // CloseInterfaces.
    m_startupRead = std::thread([this, channel, read = std::move(read)] {
        // The worker does not wait for the window: it posts what it read and
        // ends; the window's handler joins it and takes the result.
        HandOver handOver = read(*channel);
        m_mailbox->Post([this, handOver = std::move(handOver)] {
            // The worker has already posted and is ending, so this join returns promptly.
            JoinStartupRead();
            handOver();
            // During shutdown the result is still taken, but no configLoaded follows.
            if (!m_shuttingDown)
                emit configLoaded(0);
        });
    });
}

void DeviceLink::JoinStartupRead()
{
    if (m_startupRead.joinable())
        m_startupRead.join();
}

void DeviceLink::CloseInterfaces()
{
    // Closing a handle under a running read is undefined: the reader goes first.
    StopReader();
    {
        // No command sequence may run on a closed channel.
        std::lock_guard lock(m_transfer.sequenceLock());
        m_command.reset();
    }
    m_event.reset();
    m_commandInterface.reset();
    m_eventInterface.reset();
}

DeviceLink::State DeviceLink::state() const
{
    if (!m_command && !m_event)
        return State::Absent;
    // A reader that was told to stop counts as not running, so a pending removal reports HalfOpen.
    if (m_command && m_event && readerRunning())
        return State::Connected;
    return State::HalfOpen;
}

void DeviceLink::OnDeviceArrival() { Enqueue(DeviceChange::Arrival); }

void DeviceLink::OnDeviceRemoval() { Enqueue(DeviceChange::Removal); }

void DeviceLink::Enqueue(DeviceChange change)
{
    if (m_shuttingDown)
        return;
    m_pending.push_back(change);
    // While a change is being handled, new ones only wait in the queue. The handler pulls them in
    // order.
    if (!m_handling)
        HandleNext();
}

void DeviceLink::Suspend()
{
    if (m_shuttingDown || m_suspended)
        return;
    m_suspended = true;
    StopReader();
}

void DeviceLink::Resume()
{
    if (!m_suspended)
        return;
    m_suspended = false;
    if (m_shuttingDown)
        return;
    StartReader();
    // Changes held back while suspended are handled now, unless one is already under way.
    if (!m_handling)
        HandleNext();
}

void DeviceLink::HandleNext()
{
    if (m_shuttingDown || m_suspended || m_pending.empty()) {
        // Clearing the flag here lets the next Enqueue or Resume start handling again.
        m_handling = false;
        return;
    }
    m_handling = true;
    const DeviceChange change = m_pending.front();
    m_pending.pop_front();
    if (change == DeviceChange::Arrival) {
        PauseThen(m_pauses.arrival, Step::ArrivalPause);
    } else {
        // The reader is told to stop before the pause, so the pause covers its ending before
        // FinishRemoval decides.
        RequestReaderStop();
        PauseThen(m_pauses.removal, Step::RemovalPause);
    }
}

void DeviceLink::PauseThen(std::chrono::milliseconds pause, Step next)
{
    m_afterPause = next;
    // Restarting the single-shot timer replaces any pause that is still running.
    m_pause.start(pause);
}

void DeviceLink::PauseEnded()
{
    switch (m_afterPause) {
    case Step::ArrivalPause:
        if (m_suspended) {
            // Opening and reading wait for Resume().
            m_pending.push_front(DeviceChange::Arrival);
            m_handling = false;
            return;
        }
        FinishArrival();
        // FinishArrival emits signals whose handlers may have called Shutdown, which already
        // cleared the queue.
        if (m_shuttingDown)
            return;
        emit deviceChangeHandled();
        HandleNext();
        break;
    case Step::RemovalPause:
        FinishRemoval();
        // A removal takes two pauses: one before closing, and one after it before the next change.
        PauseThen(m_pauses.afterRemoval, Step::AfterRemovalPause);
        break;
    case Step::AfterRemovalPause:
        qCDebug(lcLink, "DBT_DEVICEREMOVECOMPLETE");
        emit deviceChangeHandled();
        HandleNext();
        break;
    case Step::ShutdownPause:
        // The queue was cleared by Shutdown, so nothing follows this step.
        FinishShutdown();
        break;
    }
}

void DeviceLink::FinishArrival()
{
    // Any arrival reopens whatever is closed; an open interface stays as it is.
    if (!m_command && OpenCommandHandle() == OpenError::None) {
        // The shadow image is not touched: the next write-back compares
        // against what the keyboard held before it was unplugged.
        TransferResult read;
        if (m_readAfterPlugIn) {
            read = m_readAfterPlugIn(*m_command);
        } else {
            read = m_transfer.ReadAll(*m_command);
            read.merge(m_transfer.RefreshVersion(*m_command));
        }
        // An incomplete read is only logged; configurationRead is emitted all the same.
        if (!read)
            qCDebug(lcLink, "read after plug-in incomplete: %s", Describe(read.error).data());
        emit configurationRead();
        // A handler may have run the event loop and shut the link down.
        if (m_shuttingDown)
            return;
    }
    // Opened even if the command interface failed. Each interface is reopened on its own.
    if (!m_event && OpenEventHandle() == OpenError::None) {
        StartReader();
        emit configLoaded(0);
    }
}

bool DeviceLink::OpenedInterfacesPresent()
{
    // With nothing opened there is nothing to keep, so FinishRemoval goes on to close.
    if (!m_commandInterface && !m_eventInterface)
        return false;
    const auto interfaces = m_backend.Enumerate();
    // An interface that was never opened does not count against presence.
    const auto present = [&](const std::optional<HidInterfaceInfo>& opened) { return !opened || IsStillPresent(interfaces, *opened); };
    return present(m_commandInterface) && present(m_eventInterface);
}

void DeviceLink::FinishRemoval()
{
    // Any USB device's removal brings us here. Only the keyboard's own
    // departure closes the link; when another device left, the reader that
    // was told to stop is replaced and everything stays open.
    if (OpenedInterfacesPresent()) {
        // Replaces the reader that HandleNext told to stop, over the same open channels.
        StartReader();
        return;
    }
    JoinStartupRead();
    CloseInterfaces();
}

void DeviceLink::Shutdown()
{
    if (m_shuttingDown)
        return;
    m_shuttingDown = true;
    UnregisterNotifications();
    // Queued changes are dropped, and no further notices are queued once m_shuttingDown is set.
    m_pending.clear();
    m_handling = false;
    RequestReaderStop();
    PauseThen(m_pauses.shutdown, Step::ShutdownPause);
}

void DeviceLink::FinishShutdown()
{
    JoinStartupRead();
    CloseInterfaces();
    emit shutdownFinished();
}

} // namespace varkel
