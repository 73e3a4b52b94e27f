/*
 * Drives DeviceLink end to end in two fixtures: one over a simulated keyboard whose backend lists
 * and opens its interfaces and reports plug and unplug through a hot-plug monitor, one over a fake
 * backend whose listings, refusals and event reports each test scripts. Recorder attaches to the
 * link's signals and keeps what arrived, and each test pumps the Qt event loop with
 * ProcessEventsUntil until the expected count or state shows up. All pauses are scaled to zero
 * unless a test sets its own, so device changes are handled as soon as events are processed.
 */
#include "FakeBackend.h"
#include "QtSupport.h"

#include "device/ConfigTransfer.h"
#include "device/DeviceLink.h"
#include "device/HotplugMonitor.h"
#include "device/SimulatedBackend.h"
#include "device/SimulatedKeyboard.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace varkel {
namespace {

// The window's side: every signal of the link, in the order it came.
struct Recorder {
    // configLoaded is stored with its argument in the text, as "configLoaded 0", so lookups must
    // give that exact string.
    std::vector<std::string> seen;
    std::vector<int> keyEvents;
    std::vector<OpenError> openFailures;
    // Counts deviceChangeHandled signals; WaitHandled compares it with the number of plug or
    // unplug changes the test caused.
    int handled = 0;
    bool shutdownFinished = false;

    void Watch(DeviceLink& link)
    {
        QObject::connect(&link, &DeviceLink::deviceEvent, [this](int keyId) {
            keyEvents.push_back(keyId);
            seen.push_back("deviceEvent");
        });
        QObject::connect(&link, &DeviceLink::configLoaded, [this](int refreshOnly) {
            seen.push_back("configLoaded " + std::to_string(refreshOnly));
        });
        QObject::connect(&link, &DeviceLink::configurationRead, [this] { seen.push_back("configurationRead"); });
        QObject::connect(&link, &DeviceLink::openFailed, [this](OpenError error, const QString&) { openFailures.push_back(error); });
        QObject::connect(&link, &DeviceLink::deviceChangeHandled, [this] { ++handled; });
        QObject::connect(&link, &DeviceLink::shutdownFinished, [this] { shutdownFinished = true; });
    }
    // Matches whole strings only, so count("configLoaded") never matches; callers pass
    // "configLoaded 0".
    int count(const std::string& name) const { return static_cast<int>(std::count(seen.begin(), seen.end(), name)); }
};

// The whole link against the simulated keyboard: its backend lists and opens
// the keyboard's interfaces and reports plug and unplug as hot-plug notices.
class SimulatedLink : public testing::Test {
protected:
    void SetUp() override { test::EnsureApplication(); }

    // The order matters: the monitor and link take the backend by reference, and
    // RegisterNotifications needs the monitor set first, since without one it returns false (see
    // NoNotificationsWithoutAMonitor).
    void Make(KeyboardPresence presence)
    {
        m_backend = std::make_unique<SimulatedDeviceBackend>(m_keyboard, presence);
        m_monitor = std::make_unique<BackendHotplugMonitor>(*m_backend);
        m_link = std::make_unique<DeviceLink>(*m_backend, m_transfer, m_ack);
        // Zero pauses: DefaultsAreTheKeyboardsAndScale shows scaled(0) turns even the 1000 ms
        // shutdown pause into 0.
        m_link->setPauses(DeviceLink::Pauses {}.scaled(0));
        m_link->setHotplugMonitor(m_monitor.get());
        m_recorder.Watch(*m_link);
        EXPECT_TRUE(m_link->RegisterNotifications());
    }

    // Opens the keyboard, waits for the one announcement of the start-up read, then clears the
    // signal log so a test sees only what its own actions cause.
    void StartConnected()
    {
        Make(KeyboardPresence::Plugged);
        ASSERT_TRUE(m_link->OpenKeyboard().opened());
        ASSERT_TRUE(test::ProcessEventsUntil([&] { return m_recorder.count("configLoaded 0") == 1; }));
        m_recorder.seen.clear();
    }

    // Both conditions are needed: the count alone could be reached while a later change is still
    // being handled.
    bool WaitHandled(int count) { return test::ProcessEventsUntil([&] { return m_recorder.handled == count && !m_link->handlingDeviceChange(); }); }

    // A key whose entry makes the keyboard report its PC action with `id`.
    void GivePcAction(int slot, uint8_t id)
    {
        // Edits a copy of the keyboard's memory and writes it back whole with setMemory; PressKey
        // on that slot then yields a key event carrying id, e.g. 0x41 in the tests below.
        DeviceConfig memory = m_keyboard.memory();
        auto entry = memory.keyMapEntry(slot);
        entry[0] = 0x0A;
        entry[1] = 0;
        entry[2] = id;
        entry[3] = 0;
        m_keyboard.setMemory(memory);
    }

    // Declared first so the backend built in Make can refer to it, and destroyed last.
    SimulatedKeyboard m_keyboard;
    std::unique_ptr<SimulatedDeviceBackend> m_backend;
    DeviceConfig m_working;
    DeviceConfig m_shadow;
    std::atomic<bool> m_ack {false};
    // Members are built in declaration order, so the working image, shadow image and
    // acknowledgement flag this binds to are declared above it.
    ConfigTransfer m_transfer {m_working, m_shadow, m_ack};
    std::unique_ptr<BackendHotplugMonitor> m_monitor;
    // Destroyed before the monitor and backend declared above it, so the link never outlives what
    // it uses.
    std::unique_ptr<DeviceLink> m_link;
    Recorder m_recorder;
};

// An absent keyboard gives NotFound on both interfaces and emits nothing, not even openFailed,
// after events are processed.
TEST_F(SimulatedLink, StartUpWithoutTheKeyboardOpensNothing)
{
    Make(KeyboardPresence::Unplugged);
    const auto outcome = m_link->OpenKeyboard();
    EXPECT_EQ(outcome.command, OpenError::NotFound);
    EXPECT_EQ(outcome.event, OpenError::NotFound);
    EXPECT_FALSE(outcome.opened());
    EXPECT_FALSE(m_link->IsConnected());
    EXPECT_EQ(m_link->commandChannel(), nullptr);
    EXPECT_FALSE(m_link->readerRunning());
    EXPECT_EQ(m_link->state(), DeviceLink::State::Absent);
    QCoreApplication::processEvents();
    EXPECT_TRUE(m_recorder.seen.empty());
}

// The keyboard's memory and firmware are set before the plug-in; the shadow image is given a
// brightness of 40 and copied so the test can show the plug-in read fills only the working image
// and the firmware version.
TEST_F(SimulatedLink, PluggingInOpensBothReadsAndAnnounces)
{
    DeviceConfig memory = SimulatedKeyboard::FactorySettings();
    memory.setLightBrightness(17);
    memory.setReportRate(3);
    memory.keyMapEntry(20)[1] = 0x2C;
    m_keyboard.setMemory(memory);
    m_keyboard.setFirmwareVersion({2, 3});
    Make(KeyboardPresence::Unplugged);
    ASSERT_FALSE(m_link->OpenKeyboard().opened());
    m_shadow.setLightBrightness(40);
    const DeviceConfig shadowBefore = m_shadow;

    // The plug-in reaches the link only as a hot-plug notice through the monitor, counted as one
    // handled change.
    m_backend->PlugKeyboard();
    ASSERT_TRUE(WaitHandled(1));

    EXPECT_EQ(m_link->state(), DeviceLink::State::Connected);
    EXPECT_TRUE(m_link->IsConnected());
    EXPECT_EQ(m_working.lightBrightness(), 17);
    EXPECT_EQ(m_working.reportRate(), 3);
    EXPECT_TRUE(std::ranges::equal(m_working.keyMap(), memory.keyMap()));
    EXPECT_EQ(m_transfer.firmwareMajor(), 2);
    EXPECT_EQ(m_transfer.firmwareMinor(), 3);
    // The read after a plug-in leaves the shadow image alone.
    EXPECT_EQ(m_shadow, shadowBefore);
    // Sliders first (the command interface), then the announcement (the event interface).
    EXPECT_EQ(m_recorder.seen, (std::vector<std::string> {"configurationRead", "configLoaded 0"}));
    // The simulated keyboard recorded no violations during open and read.
    EXPECT_TRUE(m_keyboard.violations().empty());
}

// On start-up OpenKeyboard returns with the reader already running and the read still under way;
// unlike the plug-in read, it leaves the working and shadow images equal.
TEST_F(SimulatedLink, StartUpWithTheKeyboardReadsOnTheWorkerAndAnnounces)
{
    m_keyboard.setFirmwareVersion({1, 7});
    Make(KeyboardPresence::Plugged);
    const auto outcome = m_link->OpenKeyboard();
    EXPECT_TRUE(outcome.opened());
    EXPECT_TRUE(m_link->readerRunning());
    ASSERT_TRUE(test::ProcessEventsUntil([&] { return m_recorder.count("configLoaded 0") == 1; }));
    EXPECT_EQ(m_working, m_shadow);
    EXPECT_EQ(m_working.lightBrightness(), SimulatedKeyboard::FactorySettings().lightBrightness());
    EXPECT_EQ(m_transfer.firmwareMinor(), 7);
    EXPECT_EQ(m_link->state(), DeviceLink::State::Connected);
    EXPECT_TRUE(m_keyboard.violations().empty());
}

// After the unplug the reader is stopped and the link is Absent; the next plug-in is change number
// two and emits the same two signals as a first plug-in.
TEST_F(SimulatedLink, RemovingTheKeyboardClosesTheLink)
{
    StartConnected();
    m_backend->UnplugKeyboard();
    ASSERT_TRUE(WaitHandled(1));
    EXPECT_EQ(m_link->state(), DeviceLink::State::Absent);
    EXPECT_FALSE(m_link->IsConnected());
    EXPECT_FALSE(m_link->readerRunning());

    // And it comes back with the next plug-in.
    m_backend->PlugKeyboard();
    ASSERT_TRUE(WaitHandled(2));
    EXPECT_EQ(m_link->state(), DeviceLink::State::Connected);
    EXPECT_EQ(m_recorder.seen, (std::vector<std::string> {"configurationRead", "configLoaded 0"}));
}

// While the firmware updater has the keyboard nothing reads it: the reader
// is stopped and a re-plugged keyboard is neither opened nor read until the
// updater has ended; then the changes are handled in the order they came.
TEST_F(SimulatedLink, SuspendedLinkReadsNothingUntilItResumes)
{
    // Suspend stops the reader at once; the unplug and plug that follow are queued, not handled.
    StartConnected();
    m_link->Suspend();
    EXPECT_FALSE(m_link->readerRunning());

    m_backend->UnplugKeyboard();
    m_backend->PlugKeyboard();
    // Violations are cleared and memory rewritten after the plug so that the read after Resume is
    // checked against the brightness of 7.
    m_keyboard.clearViolations();
    DeviceConfig flashed = SimulatedKeyboard::FactorySettings();
    flashed.setLightBrightness(7);
    m_keyboard.setMemory(flashed);
    // Long enough for both changes to have been handled, were they handled.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(100);
    test::ProcessEventsUntil([&] { return std::chrono::steady_clock::now() > until; });
    EXPECT_EQ(m_recorder.handled, 0);
    EXPECT_TRUE(m_recorder.seen.empty());
    EXPECT_NE(m_working.lightBrightness(), 7);
    EXPECT_FALSE(m_link->readerRunning());

    // On Resume both queued changes are handled, the removal and then the arrival, so the link
    // ends Connected with the rewritten brightness.
    m_link->Resume();
    ASSERT_TRUE(WaitHandled(2));
    EXPECT_EQ(m_link->state(), DeviceLink::State::Connected);
    EXPECT_EQ(m_working.lightBrightness(), 7);
    EXPECT_EQ(m_recorder.seen, (std::vector<std::string> {"configurationRead", "configLoaded 0"}));
    EXPECT_TRUE(m_keyboard.violations().empty());
}

// An arrival whose pause runs out while the link is suspended waits as well.
TEST_F(SimulatedLink, ArrivalPauseEndingWhileSuspendedWaitsForResume)
{
    Make(KeyboardPresence::Unplugged);
    ASSERT_FALSE(m_link->OpenKeyboard().opened());
    // Only the first pause is nonzero, 50 ms; the link is suspended while this arrival is being
    // handled, and 150 ms gives that pause time to run out three times over.
    m_link->setPauses({std::chrono::milliseconds(50), {}, {}, {}});
    m_backend->PlugKeyboard();
    ASSERT_TRUE(test::ProcessEventsUntil([&] { return m_link->handlingDeviceChange(); }));
    m_link->Suspend();
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(150);
    test::ProcessEventsUntil([&] { return std::chrono::steady_clock::now() > until; });
    EXPECT_FALSE(m_link->IsConnected());

    m_link->Resume();
    ASSERT_TRUE(WaitHandled(1));
    EXPECT_EQ(m_link->state(), DeviceLink::State::Connected);
}

// Removing another device still counts as a handled change, but the command channel is the same
// object, so nothing was reopened.
TEST_F(SimulatedLink, RemovingAnotherDeviceKeepsTheLink)
{
    StartConnected();
    GivePcAction(30, 0x41);
    CommandChannel* before = m_link->commandChannel();

    m_backend->UnplugOtherDevice();
    ASSERT_TRUE(WaitHandled(1));
    EXPECT_EQ(m_link->state(), DeviceLink::State::Connected);
    EXPECT_EQ(m_link->commandChannel(), before);

    // The reader told to stop by the removal has been replaced: key events still come.
    ASSERT_TRUE(m_keyboard.PressKey(30));
    ASSERT_TRUE(test::ProcessEventsUntil([&] { return !m_recorder.keyEvents.empty(); }));
    EXPECT_EQ(m_recorder.keyEvents, (std::vector<int> {0x41}));
}

// With both interfaces open, another device's arrival opens and reads nothing and emits no signal,
// only deviceChangeHandled.
TEST_F(SimulatedLink, ArrivalWithBothInterfacesOpenOnlyPauses)
{
    StartConnected();
    CommandChannel* before = m_link->commandChannel();
    m_backend->PlugOtherDevice();
    ASSERT_TRUE(WaitHandled(1));
    EXPECT_EQ(m_link->commandChannel(), before);
    EXPECT_EQ(m_link->state(), DeviceLink::State::Connected);
    EXPECT_TRUE(m_recorder.seen.empty());
}

TEST_F(SimulatedLink, KeyEventOfTheKeyboardReachesTheWindow)
{
    StartConnected();
    GivePcAction(40, 0x41);
    ASSERT_TRUE(m_keyboard.PressKey(40));
    ASSERT_TRUE(test::ProcessEventsUntil([&] { return !m_recorder.keyEvents.empty(); }));
    EXPECT_EQ(m_recorder.keyEvents, (std::vector<int> {0x41}));
}

// The write goes through the link's command channel; the acknowledgement is seen by the link's
// reader, which sets the flag shared with the transfer. Afterwards the shadow equals the working
// image and the keyboard holds the new direction.
TEST_F(SimulatedLink, WriteBackIsAcknowledgedThroughTheLinksReader)
{
    StartConnected();
    m_working.setLightDirection(static_cast<uint8_t>(m_working.lightDirection() + 1));
    const auto result = m_transfer.WriteBack(*m_link->commandChannel());
    EXPECT_TRUE(result.ok()) << Describe(result.error);
    EXPECT_EQ(m_shadow, m_working);
    EXPECT_EQ(m_keyboard.memory().lightDirection(), m_working.lightDirection());
    EXPECT_TRUE(m_keyboard.violations().empty());
}

// Shutdown stops the reader before it returns; shutdownFinished comes later through the event
// loop, and hot-plug changes after it are not handled.
TEST_F(SimulatedLink, ShutdownStopsTheReaderThenClosesAndIgnoresLaterChanges)
{
    StartConnected();
    m_link->Shutdown();
    EXPECT_FALSE(m_link->readerRunning());
    ASSERT_TRUE(test::ProcessEventsUntil([&] { return m_recorder.shutdownFinished; }));
    EXPECT_EQ(m_link->state(), DeviceLink::State::Absent);

    m_backend->UnplugKeyboard();
    m_backend->PlugKeyboard();
    QCoreApplication::processEvents();
    EXPECT_EQ(m_recorder.handled, 0);
    EXPECT_EQ(m_link->state(), DeviceLink::State::Absent);
}

// Defaults are in milliseconds; scaled multiplies each pause, so 0.1 gives 2000 to 200 and 200 to
// 20, and 0 gives zero.
TEST(DeviceLinkPauses, DefaultsAreTheKeyboardsAndScale)
{
    const DeviceLink::Pauses pauses;
    EXPECT_EQ(pauses.arrival.count(), 2000);
    EXPECT_EQ(pauses.removal.count(), 500);
    EXPECT_EQ(pauses.afterRemoval.count(), 200);
    EXPECT_EQ(pauses.shutdown.count(), 1000);
    const auto tenth = pauses.scaled(0.1);
    EXPECT_EQ(tenth.arrival.count(), 200);
    EXPECT_EQ(tenth.afterRemoval.count(), 20);
    EXPECT_EQ(pauses.scaled(0).shutdown.count(), 0);
}

// The link over a backend the test scripts: interfaces listed or not, opens
// refused, event reports handed out one by one.
class ScriptedLink : public testing::Test {
protected:
    void SetUp() override
    {
        m_link.setPauses(DeviceLink::Pauses {}.scaled(0));
        m_recorder.Watch(m_link);
    }

    bool WaitHandled(int count) { return test::ProcessEventsUntil([&] { return m_recorder.handled == count && !m_link.handlingDeviceChange(); }); }
    bool WaitStartupRead() { return test::ProcessEventsUntil([&] { return m_recorder.count("configLoaded 0") == 1; }); }

    // Declared first so it is constructed before the backend and link and destroyed after them.
    test::ApplicationFirst m_application;
    test::FakeBackend m_backend;
    DeviceConfig m_working;
    DeviceConfig m_shadow;
    std::atomic<bool> m_ack {false};
    ConfigTransfer m_transfer {m_working, m_shadow, m_ack};
    // Takes the backend, transfer and flag by reference, so it is declared after all three.
    DeviceLink m_link {m_backend, m_transfer, m_ack};
    Recorder m_recorder;
};

TEST_F(ScriptedLink, AcknowledgementSetsTheFlagAndKeyEventReachesTheWindow)
{
    m_backend.interfaces = test::KeyboardInterfaces("a");
    ASSERT_TRUE(m_link.OpenKeyboard().opened());
    ASSERT_TRUE(WaitStartupRead());

    // The script hands this report to the reader, which sets the acknowledgement flag; the second
    // report yields key event 0x41. The extra processEvents lets any further key event arrive
    // before the exact comparison.
    m_backend.script->Queue({0x04, 0x04, 0x00, 0x00});
    ASSERT_TRUE(test::ProcessEventsUntil([&] { return m_ack.load(); }));
    // Event reports are handed over in order: had the acknowledgement made a
    // key event, it would arrive before this one.
    m_backend.script->Queue({0x04, 0x01, 0x41, 0x00});
    ASSERT_TRUE(test::ProcessEventsUntil([&] { return !m_recorder.keyEvents.empty(); }));
    QCoreApplication::processEvents();
    EXPECT_EQ(m_recorder.keyEvents, (std::vector<int> {0x41}));
}

TEST_F(ScriptedLink, ReaderEndsWithinOneWaitOnceToldToStop)
{
    m_backend.interfaces = test::KeyboardInterfaces("a");
    auto& script = *m_backend.script;
    // While held, each reader wait stays open until ExpireOneWait ends it, so the test controls
    // how many waits the reader makes.
    script.held = true;
    ASSERT_TRUE(m_link.OpenKeyboard().opened());
    ASSERT_TRUE(WaitStartupRead());
    {
        // Let the first wait run out, and see the reader in its second one.
        script.ExpireOneWait();
        std::unique_lock guard(script.lock);
        // Waits on the script's condition variable, up to 20 s, until the reader has started its
        // second read and is inside it.
        ASSERT_TRUE(script.changed.wait_for(guard, std::chrono::seconds(20), [&] { return script.reads == 2 && script.inRead; }));
    }

    // The keyboard leaves: the removal tells the reader to stop at once.
    m_backend.interfaces.clear();
    // The removal clears readerRunning before returning; after the second wait is let go, the read
    // count must stay at 2 and the node must not have been closed during a read.
    m_link.OnDeviceRemoval();
    EXPECT_FALSE(m_link.readerRunning());
    script.ExpireOneWait();
    ASSERT_TRUE(WaitHandled(1));

    std::lock_guard guard(script.lock);
    EXPECT_EQ(script.reads, 2) << "the reader waited again after it was told to stop";
    EXPECT_FALSE(script.closedDuringRead);
    EXPECT_EQ(m_link.state(), DeviceLink::State::Absent);
}

TEST_F(ScriptedLink, KeyboardNodesThatMayNotBeOpenedAreReportedAsSuch)
{
    m_backend.interfaces = test::KeyboardInterfaces("a");
    // Refusals map a node path to the error its open returns; here both keyboard nodes are
    // refused, giving one openFailed per interface and a message naming the permission problem.
    m_backend.refusals = {{"/dev/hidraw3", OpenError::PermissionDenied}, {"/dev/hidraw2", OpenError::PermissionDenied}};
    const auto outcome = m_link.OpenKeyboard();
    EXPECT_EQ(outcome.command, OpenError::PermissionDenied);
    EXPECT_EQ(outcome.event, OpenError::PermissionDenied);
    EXPECT_EQ(m_link.lastOpenError(), OpenError::PermissionDenied);
    EXPECT_NE(m_link.lastOpenMessage().find("Permission denied"), std::string::npos);
    EXPECT_EQ(m_recorder.openFailures, (std::vector {OpenError::PermissionDenied, OpenError::PermissionDenied}));
    EXPECT_EQ(m_link.state(), DeviceLink::State::Absent);

    // Once the rule is installed, the next arrival opens both.
    m_backend.refusals.clear();
    // With the refusals cleared, the next arrival opens both and lastOpenError goes back to None.
    m_link.OnDeviceArrival();
    ASSERT_TRUE(WaitHandled(1));
    EXPECT_EQ(m_link.state(), DeviceLink::State::Connected);
    EXPECT_EQ(m_link.lastOpenError(), OpenError::None);
}

TEST_F(ScriptedLink, AbsentKeyboardIsNotFoundNotDenied)
{
    // Only another maker's interface 3 is listed, so both sides are NotFound and, unlike a
    // refusal, no openFailed is emitted.
    m_backend.interfaces = {{"/dev/hidraw7", "x", 0x046D, 0xC52B, 3, {}}};
    const auto outcome = m_link.OpenKeyboard();
    EXPECT_EQ(outcome.command, OpenError::NotFound);
    EXPECT_EQ(outcome.event, OpenError::NotFound);
    EXPECT_TRUE(m_recorder.openFailures.empty());
}

TEST_F(ScriptedLink, HalfOpenLinkRetriesOnlyTheClosedInterface)
{
    m_backend.interfaces = test::KeyboardInterfaces("a");
    // Only the event node is refused, so the link is HalfOpen with the command side open and its
    // start-up read still runs.
    m_backend.refusals = {{"/dev/hidraw2", OpenError::Failed}};
    const auto outcome = m_link.OpenKeyboard();
    EXPECT_EQ(outcome.command, OpenError::None);
    EXPECT_EQ(outcome.event, OpenError::Failed);
    EXPECT_EQ(m_link.state(), DeviceLink::State::HalfOpen);
    ASSERT_TRUE(WaitStartupRead());

    m_backend.refusals.clear();
    // The arrival opens only the event side: each side has one counted open in all, no new
    // configurationRead follows, and a second announcement comes with the event side.
    m_link.OnDeviceArrival();
    ASSERT_TRUE(WaitHandled(1));
    EXPECT_EQ(m_backend.commandOpens, 1);
    EXPECT_EQ(m_backend.eventOpens, 1);
    EXPECT_EQ(m_link.state(), DeviceLink::State::Connected);
    // No read on the command side (it stayed open); the announcement follows the event side.
    EXPECT_EQ(m_recorder.count("configurationRead"), 0);
    EXPECT_EQ(m_recorder.count("configLoaded 0"), 2);
}

TEST_F(ScriptedLink, KeyboardReplacedDuringTheRemovalPauseIsClosedAndReopened)
{
    m_backend.interfaces = test::KeyboardInterfaces("a");
    ASSERT_TRUE(m_link.OpenKeyboard().opened());
    ASSERT_TRUE(WaitStartupRead());

    // Unplugged and plugged in again: the same node names, another device.
    m_backend.interfaces = test::KeyboardInterfaces("b");
    m_link.OnDeviceRemoval();
    m_link.OnDeviceArrival();
    ASSERT_TRUE(WaitHandled(2));
    EXPECT_EQ(m_backend.commandOpens, 2);
    EXPECT_EQ(m_backend.eventOpens, 2);
    EXPECT_EQ(m_link.state(), DeviceLink::State::Connected);
}

TEST_F(ScriptedLink, ArrivalBeforeTheKeyboardIsOpenedLeavesNothingToReopen)
{
    // A device change handled while the window is still starting up.
    m_backend.interfaces = test::KeyboardInterfaces("a");
    // An arrival handled before OpenKeyboard opens the keyboard itself; the later OpenKeyboard
    // reports success with the same channel and no extra opens, and its start-up read makes the
    // second announcement.
    m_link.OnDeviceArrival();
    ASSERT_TRUE(WaitHandled(1));
    ASSERT_EQ(m_link.state(), DeviceLink::State::Connected);
    CommandChannel* opened = m_link.commandChannel();

    EXPECT_TRUE(m_link.OpenKeyboard().opened());
    EXPECT_EQ(m_link.commandChannel(), opened);
    EXPECT_EQ(m_backend.commandOpens, 1);
    EXPECT_EQ(m_backend.eventOpens, 1);
    // The start-up read still runs and announces.
    EXPECT_TRUE(test::ProcessEventsUntil([&] { return m_recorder.count("configLoaded 0") == 2; }));
}

TEST_F(ScriptedLink, NoNotificationsWithoutAMonitor)
{
    // No hot-plug monitor was set on this link, so registration reports false.
    EXPECT_FALSE(m_link.RegisterNotifications());
}

} // namespace
} // namespace varkel
