/*
 * Tests SimulatedDeviceBackend, which puts a SimulatedKeyboard behind the device backend calls.
 * Plugging and unplugging decide what Enumerate lists. Channels and paths from an earlier plug-in
 * stop working once the keyboard is plugged in again. A change handler hears arrivals and removals
 * of the keyboard and of other devices.
 */
#include "device/CommandFrame.h"
#include "device/SimulatedBackend.h"
#include "device/SimulatedKeyboard.h"

#include <gtest/gtest.h>

#include <vector>

namespace varkel {
namespace {

TEST(SimulatedBackend, ListsTheKeyboardsInterfacesWhilePluggedIn)
{
    SimulatedKeyboard keyboard;
    // Starting Unplugged makes the first Enumerate empty; the default, used below, starts with the
    // keyboard plugged in.
    SimulatedDeviceBackend backend(keyboard, KeyboardPresence::Unplugged);
    EXPECT_TRUE(backend.Enumerate().empty());

    backend.PlugKeyboard();
    const auto interfaces = backend.Enumerate();
    const auto command = FindDevicePath(interfaces, KeyboardInterface::Command);
    const auto event = FindDevicePath(interfaces, KeyboardInterface::Event);
    ASSERT_TRUE(command && event);
    EXPECT_NE(command->path, event->path);
    EXPECT_TRUE(backend.OpenCommandChannel(*command));
    // The command interface is not the event interface and cannot be opened as one.
    EXPECT_EQ(backend.OpenEventChannel(*command).error, OpenError::NotFound);
}

TEST(SimulatedBackend, ChannelsOfAnEarlierPlugInStayDead)
{
    SimulatedKeyboard keyboard;
    SimulatedDeviceBackend backend(keyboard);
    const auto before = backend.Enumerate();
    auto stale = backend.OpenCommandChannel(*FindDevicePath(before, KeyboardInterface::Command));
    ASSERT_TRUE(stale);

    backend.UnplugKeyboard();
    backend.PlugKeyboard();
    const auto frame = BuildFrame(CommandCode::ReadVersion);
    // The keyboard is back, yet the channel opened before the unplug still fails, so a reconnect
    // must reopen.
    EXPECT_FALSE(stale.channel->SetFeature(frame));
    // Nor can what was listed before the plug-in be opened.
    EXPECT_EQ(backend.OpenCommandChannel(*FindDevicePath(before, KeyboardInterface::Command)).error, OpenError::NotFound);

    auto fresh = backend.OpenCommandChannel(*FindDevicePath(backend.Enumerate(), KeyboardInterface::Command));
    ASSERT_TRUE(fresh);
    EXPECT_TRUE(fresh.channel->SetFeature(frame));
}

TEST(SimulatedBackend, ReportsPlugAndUnplugOfAnyDevice)
{
    SimulatedKeyboard keyboard;
    SimulatedDeviceBackend backend(keyboard);
    std::vector<DeviceChange> seen;
    backend.SetChangeHandler([&](DeviceChange change) { seen.push_back(change); });
    backend.UnplugKeyboard();
    // A device other than the keyboard also reports Arrival and Removal.
    backend.PlugOtherDevice();
    backend.UnplugOtherDevice();
    backend.PlugKeyboard();
    // Clearing the handler stops reporting, so the last unplug adds nothing and four changes
    // remain.
    backend.SetChangeHandler({});
    backend.UnplugKeyboard();
    EXPECT_EQ(seen, (std::vector {DeviceChange::Removal, DeviceChange::Arrival, DeviceChange::Removal, DeviceChange::Arrival}));
}

} // namespace
} // namespace varkel
