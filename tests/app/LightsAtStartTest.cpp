// The program's start puts back a brightness that a run which ended while
// the keyboard was dark left recorded (no screen lock is known here: no bus).

#include "WindowTestSupport.h"

#include "app/VarkelApp.h"
#include "desktop/DarkRecord.h"
#include "desktop/LightsWhileLocked.h"

#include <filesystem>
#include <fstream>

using namespace varkel;
using namespace varkel::test;

namespace {

TEST_F(MainWindowTest, ABrightnessLeftRecordedWhileDarkIsPutBackAtTheStart)
{
    const std::string keyboardFile = m_stateFolder + "k.bin";
    {
        // The block ends before the app is built, so this simulated keyboard is done with the
        // shared file first, and it leaves the memory there at brightness 0, the dark state.
        SimulatedKeyboard dark(keyboardFile);
        DeviceConfig memory = dark.memory();
        memory.setLightBrightness(0);
        dark.setMemory(memory);
    }
    const std::string record = m_stateFolder + kDarkRecordFileName;
    // The record left by the earlier run asks for brightness 24; the app deletes the file once it
    // has put that value back, and the wait below relies on that.
    std::ofstream(record) << DarkRecordText(24);

    CVarkelApp::Environment environment;
    environment.programFolder = m_programFolder;
    environment.stateFolder = m_stateFolder;
    environment.instanceName = "varkel-test-lights-" + std::to_string(::getpid());
    // Every pause between device exchanges is scaled to zero.
    environment.pauses = DeviceLink::Pauses {}.scaled(0);
    environment.trayAvailable = [] { return false; };
    StartOptions options;
    options.simulate = true;
    options.simulateFile = keyboardFile;
    CVarkelApp app(options, m_services, environment);
    ASSERT_EQ(app.InitInstance(), CVarkelApp::Start::Running);
    ASSERT_NE(app.lightsWhileLocked(), nullptr);
    ASSERT_TRUE(ProcessEventsUntil([&] { return !std::filesystem::exists(record); }));
    // Both the keyboard's memory and the window's shadow copy must hold 24, not the 0 the keyboard
    // was left at.
    EXPECT_EQ(app.simulatedKeyboard()->memory().lightBrightness(), 24);
    EXPECT_EQ(app.dialog()->shadow().lightBrightness(), 24);
}

} // namespace
