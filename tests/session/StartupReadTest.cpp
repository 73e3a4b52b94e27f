// The start-up read on a worker thread: the worker reads into values of its
// own, and the session takes them on its thread in one step.

#include "session/EditSession.h"

#include "config/KeyLayout.h"
#include "device/SimulatedKeyboard.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <thread>

using namespace varkel;
using namespace varkel::test;

namespace {

class StartupReadTest : public ::testing::Test {
protected:
    std::unique_ptr<EditSession> Opened()
    {
        auto session = std::make_unique<EditSession>(
            EditSession::Files {m_folder.file("keymap.bin"), m_folder.file("MacroDefine.bin")}, KeymapTiming::AtEachEdit);
        (void)session->Open();
        return session;
    }
    // What the keyboard holds: not what a fresh keymap.bin holds.
    static DeviceConfig Memory(uint8_t brightness)
    {
        DeviceConfig memory = SimulatedKeyboard::FactorySettings();
        memory.setLightEffect(3);
        memory.setLightBrightness(brightness);
        memory.keyMapEntry(SlotOfKey(20))[2] = 0x2C;
        memory.setKeyEnabled(96, false); // Win lock on
        return memory;
    }
    // The worker's half, on a thread of its own.
    static KeyboardRead ReadOnWorker(EditSession& session, SimulatedKeyboard& keyboard)
    {
        KeyboardRead read;
        std::thread worker([&] { read = session.ReadKeyboard(keyboard); });
        worker.join();
        return read;
    }

    TempFolder m_folder;
    SimulatedKeyboard m_keyboard;
};

} // namespace

TEST_F(StartupReadTest, TheWorkerReadsIntoItsOwnValuesAndTheSessionTakesThemInOneStep)
{
    const DeviceConfig memory = Memory(7);
    m_keyboard.setMemory(memory);
    m_keyboard.setFirmwareVersion({2, 5});
    auto session = Opened();
    const DeviceConfig working = session->working();
    const DeviceConfig shadow = session->shadow();
    ASSERT_NE(working.lightBrightness(), 7);

    const uint64_t number = session->BeginStartupRead();
    const KeyboardRead read = ReadOnWorker(*session, m_keyboard);
    ASSERT_TRUE(read.result);
    EXPECT_EQ(read.image.lightBrightness(), 7);
    EXPECT_TRUE(read.versionRead);
    // Until it is taken, the session holds what it held.
    EXPECT_EQ(session->working(), working);
    EXPECT_EQ(session->shadow(), shadow);
    EXPECT_FALSE(session->transfer().versionRead());

    EXPECT_TRUE(session->TakeStartupRead(number, read));
    for (const Section& section : Sections())
        EXPECT_FALSE(SectionDiffers(session->working(), memory, section)) << static_cast<int>(section.kind) << " " << section.index;
    EXPECT_EQ(session->working().winLock(), 1);
    EXPECT_EQ(session->shadow(), session->working());
    EXPECT_EQ(session->transfer().firmwareMajor(), 2);
    EXPECT_EQ(session->transfer().firmwareMinor(), 5);
    const ReadOutcome outcome = session->AfterRead(nullptr);
    EXPECT_TRUE(outcome.ok());
    EXPECT_TRUE(outcome.versionRead);
    EXPECT_EQ(session->keyChanged()[20], 1) << "the marks follow the image taken";
}

// The keyboard left and came back before the worker's result was taken: the
// read after the plug-in is newer, and the older result is not taken over it.
TEST_F(StartupReadTest, AResultThatANewerReadOvertookIsNotTaken)
{
    m_keyboard.setMemory(Memory(7));
    auto session = Opened();
    const uint64_t number = session->BeginStartupRead();
    const KeyboardRead older = ReadOnWorker(*session, m_keyboard);
    ASSERT_TRUE(older.result);

    m_keyboard.setMemory(Memory(20));
    ASSERT_TRUE(session->ReadAfterPlugIn(m_keyboard));
    ASSERT_EQ(session->working().lightBrightness(), 20);

    EXPECT_FALSE(session->TakeStartupRead(number, older));
    EXPECT_EQ(session->working().lightBrightness(), 20);
    EXPECT_EQ(session->shadow().lightBrightness(), 20);
    EXPECT_TRUE(session->AfterRead(nullptr).ok()) << "the outcome is the newer read's";

    // A read that began after it is taken as usual.
    const uint64_t next = session->BeginStartupRead();
    m_keyboard.setMemory(Memory(30));
    EXPECT_TRUE(session->TakeStartupRead(next, ReadOnWorker(*session, m_keyboard)));
    EXPECT_EQ(session->working().lightBrightness(), 30);
}
