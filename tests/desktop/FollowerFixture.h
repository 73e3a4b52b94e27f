#pragma once

// An editing session over the simulated keyboard, a profile folder with
// profiles that differ in brightness, a rules file and a follower with short
// timers, as the desktop tests and the benchmark use them.

#include "FakeFocusSource.h"
#include "config/ProfileFolder.h"
#include "config/SettingsFiles.h"
#include "desktop/Follower.h"
#include "device/EventReader.h"
#include "device/SimulatedKeyboard.h"
#include "device/link/QtSupport.h"
#include "support/TempFolder.h"

#include <atomic>
#include <memory>

namespace varkel::test {

// The simulated keyboard, counting the frames and packets sent to it.
class CountingChannel final : public CommandChannel {
public:
    explicit CountingChannel(SimulatedKeyboard& keyboard) : m_keyboard(keyboard) { }
    bool SetFeature(std::span<const uint8_t, kFrameSize> frame) override
    {
        ++m_sent;
        const bool sent = m_keyboard.SetFeature(frame);
        m_lastSent = std::chrono::steady_clock::now();
        return sent;
    }
    bool GetFeature(std::span<uint8_t, kFrameSize> reply) override { return m_keyboard.GetFeature(reply); }
    bool WriteReport(std::span<const uint8_t, kPacketSize> packet) override
    {
        ++m_sent;
        const bool sent = m_keyboard.WriteReport(packet);
        m_lastSent = std::chrono::steady_clock::now();
        return sent;
    }
    ReadStatus ReadReport(std::span<uint8_t, kPacketSize> packet, std::chrono::milliseconds timeout) override
    {
        return m_keyboard.ReadReport(packet, timeout);
    }
    std::size_t DiscardQueuedReports() override { return m_keyboard.DiscardQueuedReports(); }

    int sent() const { return m_sent; }
    // When the keyboard took the last frame or packet sent to it.
    std::chrono::steady_clock::time_point lastSent() const { return m_lastSent; }

private:
    SimulatedKeyboard& m_keyboard;
    std::atomic<int> m_sent {0};
    std::chrono::steady_clock::time_point m_lastSent; // written and read on the thread that sends
};

class FollowerFixture {
public:
    static constexpr uint8_t kDim = 10;
    static constexpr uint8_t kBright = 40;

    explicit FollowerFixture(Follower::Timing timing)
    {
        EnsureApplication();
        session = std::make_unique<EditSession>(
            EditSession::Files {folder.file("keymap.bin"), folder.file("MacroDefine.bin")}, KeymapTiming::AtEachEdit);
        (void)session->Open();
        reader = std::make_unique<EventReader>(keyboard, session->ackFlag(), nullptr);
        reader->start();
        ready = session->StartupRead(keyboard).ok();
        (void)session->AfterRead(nullptr);

        // "Same" holds what the keyboard holds; "Dim" and "Bright" differ in the lighting only.
        const ProfileFolder profiles(profileFolder());
        ready = ready && profiles.EnsureExists() && profiles.New(session->working(), session->records(), "Same");
        for (const auto& [name, brightness] : {std::pair {"Dim", kDim}, std::pair {"Bright", kBright}}) {
            DeviceConfig config = session->working();
            config.setLightBrightness(brightness);
            ready = ready && profiles.New(config, session->records(), name);
        }

        Follower::Owner owner;
        owner.keyboard = [this] { return KeyboardAccess {&channel, false}; };
        owner.holdReason = [this] { return holdReason; };
        owner.changed = [this] { ++shown; };
        owner.profileFolder = profileFolder();
        follower = std::make_unique<Follower>(*session, rules, std::move(owner), timing);
        follower->SetSource(&source);
    }
    ~FollowerFixture()
    {
        follower.reset();
        reader->stop();
    }

    std::string profileFolder() const { return folder.file(kProfileFolderName); }

    TempFolder folder;
    SimulatedKeyboard keyboard;
    CountingChannel channel {keyboard};
    std::unique_ptr<EditSession> session;
    std::unique_ptr<EventReader> reader;
    FollowRules rules {folder.file(kFollowFileName)};
    FakeFocusSource source;
    QString holdReason;
    int shown = 0;
    std::unique_ptr<Follower> follower;
    bool ready = false;
};

} // namespace varkel::test
