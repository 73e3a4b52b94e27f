/*
 * Tests the two HotplugMonitor kinds through the Qt event loop. UdevHotplugMonitor, given no
 * uevent source and a snapshot callback, rescans and signals what changed between snapshots.
 * BackendHotplugMonitor takes changes from a DeviceChangeSource on any thread and signals them on
 * the thread that runs the event loop. Watch records each signal in m_seen in the order it
 * arrives.
 */
#include "QtSupport.h"

#include "device/HotplugMonitor.h"

#include <QThread>

#include <gtest/gtest.h>

#include <mutex>
#include <thread>

namespace varkel {
namespace {

class HotplugMonitorTest : public testing::Test {
protected:
    // The application object must exist before any event processing.
    void SetUp() override { test::EnsureApplication(); }

    void Watch(HotplugMonitor& monitor)
    {
        QObject::connect(&monitor, &HotplugMonitor::deviceArrived, [this] { m_seen.push_back(DeviceChange::Arrival); });
        QObject::connect(&monitor, &HotplugMonitor::deviceRemoved, [this] { m_seen.push_back(DeviceChange::Removal); });
    }

    std::vector<DeviceChange> m_seen;
};

TEST_F(HotplugMonitorTest, RescanReportsWhatChangedBetweenScans)
{
    UsbSnapshot present = {"usb1@1", "1-1@2"};
    UdevHotplugMonitor::Options options;
    options.source = UeventSource::None;
    options.rescanInterval = std::chrono::milliseconds(0);
    // The callback reads `present` by reference on every scan, so editing the vector is what the
    // next scan sees.
    options.snapshot = [&present] { return present; };
    UdevHotplugMonitor monitor(options);
    Watch(monitor);
    ASSERT_TRUE(monitor.Start());
    // With no uevent source, rescanning is the only way changes are found.
    EXPECT_TRUE(monitor.rescanning());

    present.push_back("1-2@5");
    ASSERT_TRUE(test::ProcessEventsUntil([&] { return m_seen.size() == 1; }));
    EXPECT_EQ(m_seen, (std::vector {DeviceChange::Arrival}));

    // The keyboard re-plugged into the same port between two scans.
    present.back() = "1-2@6";
    ASSERT_TRUE(test::ProcessEventsUntil([&] { return m_seen.size() == 3; }));
    // Replacing the entry yields a removal and then an arrival, giving three signals in all.
    EXPECT_EQ(m_seen, (std::vector {DeviceChange::Arrival, DeviceChange::Removal, DeviceChange::Arrival}));

    monitor.Stop();
    EXPECT_FALSE(monitor.rescanning());
    // Were scanning still going, clearing the list would signal removals; the count staying at 3
    // shows Stop ended it.
    present.clear();
    QCoreApplication::processEvents();
    EXPECT_EQ(m_seen.size(), 3u);
}

// A backend reporting its own changes from another thread.
class ThreadedSource final : public DeviceChangeSource {
public:
    void SetChangeHandler(Handler handler) override
    {
        std::lock_guard lock(m_mutex);
        m_handler = std::move(handler);
    }
    void Report(DeviceChange change)
    {
        // The handler is called under the mutex, so SetChangeHandler cannot replace it during a
        // call.
        std::lock_guard lock(m_mutex);
        if (m_handler)
            m_handler(change);
    }

private:
    std::mutex m_mutex;
    Handler m_handler;
};

TEST_F(HotplugMonitorTest, BackendChangesArriveOnTheUserInterfaceThread)
{
    ThreadedSource source;
    BackendHotplugMonitor monitor(source);
    QThread* uiThread = QThread::currentThread();
    bool allOnUiThread = true;
    // Connected ahead of Watch; this records whether every arrival signal ran on the test's own
    // thread.
    QObject::connect(&monitor, &HotplugMonitor::deviceArrived, [&] { allOnUiThread &= QThread::currentThread() == uiThread; });
    Watch(monitor);
    ASSERT_TRUE(monitor.Start());

    std::thread other([&] {
        source.Report(DeviceChange::Removal);
        source.Report(DeviceChange::Arrival);
    });
    other.join();
    // Reports made on the other thread are only queued, so nothing shows until the loop runs.
    EXPECT_TRUE(m_seen.empty()) << "delivered without the event loop";
    ASSERT_TRUE(test::ProcessEventsUntil([&] { return m_seen.size() == 2; }));
    EXPECT_EQ(m_seen, (std::vector {DeviceChange::Removal, DeviceChange::Arrival}));
    EXPECT_TRUE(allOnUiThread);

    // Changes queued before Stop, and any after it, are not reported.
    source.Report(DeviceChange::Arrival);
    // Stop drops the arrival already queued as well as the one reported after it.
    monitor.Stop();
    source.Report(DeviceChange::Arrival);
    QCoreApplication::processEvents();
    EXPECT_EQ(m_seen.size(), 2u);
}

} // namespace
} // namespace varkel
