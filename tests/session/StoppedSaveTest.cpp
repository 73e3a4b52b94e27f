#include "session/EditSession.h"

#include "device/DeviceTestSupport.h"
#include "device/EventReader.h"
#include "device/SimulatedKeyboard.h"
#include "support/SessionImage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

using namespace varkel;
using namespace varkel::test;

namespace {

// Arms a fault on the keyboard just before the frame of one command goes out.
class ArmingChannel final : public CommandChannel {
public:
    ArmingChannel(SimulatedKeyboard& keyboard, uint8_t command, Faults faults)
        : m_keyboard(keyboard), m_command(command), m_faults(faults) { }

    bool SetFeature(std::span<const uint8_t, kFrameSize> frame) override
    {
        if (frame[1] == m_command && !m_armed) {
            m_armed = true;
            m_keyboard.setFaults(m_faults);
        }
        return m_keyboard.SetFeature(frame);
    }
    bool GetFeature(std::span<uint8_t, kFrameSize> reply) override { return m_keyboard.GetFeature(reply); }
    bool WriteReport(std::span<const uint8_t, kPacketSize> packet) override { return m_keyboard.WriteReport(packet); }
    ReadStatus ReadReport(std::span<uint8_t, kPacketSize> packet, std::chrono::milliseconds timeout) override
    {
        return m_keyboard.ReadReport(packet, timeout);
    }
    std::size_t DiscardQueuedReports() override { return m_keyboard.DiscardQueuedReports(); }

private:
    SimulatedKeyboard& m_keyboard;
    uint8_t m_command;
    Faults m_faults;
    bool m_armed = false;
};

} // namespace

// A save that stops after the keyboard took the key map (a macro slot went
// unacknowledged): the shadow holds the key map and the records that go with
// it, so that cancelling leaves image and records in step with the keyboard,
// and the next save sends only the rest.
TEST(StoppedSave, ShadowTakesTheAcknowledgedKeyMapWithItsRecords)
{
    TempDir dir;
    SimulatedKeyboard keyboard;
    EditSession session({(dir / "keymap.bin").string(), (dir / "MacroDefine.bin").string()}, KeymapTiming::AtEachEdit);
    (void)session.Open();
    EventReader reader(keyboard, session.ackFlag(), {});
    reader.start();
    ASSERT_TRUE(session.StartupRead(keyboard));
    (void)session.AfterRead(nullptr);

    KeyEditResult program;
    program.keyPosition = 10;
    program.category = KeyCategory::StartProgram;
    program.actionPath = u"/usr/bin/true";
    ASSERT_TRUE(session.AssignKey(program));
    DeviceConfig edited = session.working();
    edited.macroSlot(3)[0] ^= 0x01;
    TakeImage(session, edited);
    const DeviceConfig shadowBefore = session.shadow();

    ArmingChannel channel(keyboard, 0x11, Fault(&Faults::dropAcknowledgements, 1));
    const SequenceResult stopped = session.Save({&channel, false});
    EXPECT_EQ(stopped.error, SessionError::KeyboardStopped);
    EXPECT_TRUE(std::ranges::equal(session.shadow().keyMap(), session.working().keyMap()));
    EXPECT_TRUE(std::ranges::equal(session.shadow().macroSlot(3), shadowBefore.macroSlot(3)));
    EXPECT_EQ(session.shadowRecords(), session.records());

    session.Cancel();
    EXPECT_TRUE(std::ranges::equal(session.working().keyMap(), keyboard.memory().keyMap()));
    EXPECT_EQ(session.records()[10].category(), static_cast<uint8_t>(KeyCategory::StartProgram));
    EXPECT_FALSE(keyboard.inWriteSession());
    EXPECT_NO_VIOLATIONS(keyboard);
}
