// The main window's start-up, painting, finished reads, key events and the
// notification area, against the simulated keyboard.

#include "WindowTestSupport.h"

#include "app/VarkelApp.h"
#include "config/SettingsFiles.h"
#include "device/Commands.h"
#include "device/SimulatedKeyboard.h"
#include "macro/MacroRecord.h"
#include "platform/InstanceLock.h"

#include <QMenu>
#include <QTemporaryDir>

#include <random>

#include <sys/stat.h>
#include <unistd.h>

using namespace varkel;
using namespace varkel::test;

namespace {

// Point in window coordinates that the overlap test clicks to open the help panel.
constexpr QPoint kHelpButton {944, 12};

// A keyboard whose memory differs from the factory settings in every section.
DeviceConfig UnusualKeyboard()
{
    // Builds on the factory image so that only the setters below differ from it: the four lighting
    // values, report rate, response time, key 20's map entry, key 30's enable bit and bytes 1 to 3
    // of macro slot 5. Brightness 17, speed 3 and report rate 3 come back later as the slider
    // positions that the start-up read test checks.
    DeviceConfig memory = SimulatedKeyboard::FactorySettings();
    memory.setLightEffect(4);
    memory.setLightSpeed(3);
    memory.setLightBrightness(17);
    memory.setLightDirection(2);
    memory.setReportRate(3);
    memory.setResponseTime(6);
    // Only byte 2 of key 20's map entry changes. The lit-key test makes the same change so that
    // key 20 counts as changed.
    memory.keyMapEntry(SlotOfKey(20))[2] = 0x2C;
    memory.setKeyEnabled(30, false);
    // Bytes 1 to 3 of slot 5 are written and byte 0 keeps its factory value, so this slot alone
    // tells a read macro section from the factory one.
    memory.macroSlot(5)[1] = 2;
    memory.macroSlot(5)[2] = 0x01;
    memory.macroSlot(5)[3] = 0x04;
    return memory;
}

// Compares the sections one by one rather than the whole image, so bytes outside these sections
// cannot fail a start-up test. The macro loop walks slots 0 to 31 and names the first slot that
// differs.
void ExpectKeyboardSections(const DeviceConfig& image, const DeviceConfig& keyboard)
{
    EXPECT_EQ(image.lightEffect(), keyboard.lightEffect());
    EXPECT_EQ(image.lightSpeed(), keyboard.lightSpeed());
    EXPECT_EQ(image.lightBrightness(), keyboard.lightBrightness());
    EXPECT_EQ(image.lightDirection(), keyboard.lightDirection());
    EXPECT_EQ(image.reportRate(), keyboard.reportRate());
    EXPECT_EQ(image.responseTime(), keyboard.responseTime());
    EXPECT_EQ(image.gameMode(), keyboard.gameMode());
    EXPECT_TRUE(std::ranges::equal(image.keyMap(), keyboard.keyMap()));
    EXPECT_TRUE(std::ranges::equal(image.keyEnableBits(), keyboard.keyEnableBits()));
    // A failing slot is reported with its index, so one mismatch in a 32-slot loop can be found
    // without stepping through.
    for (int m = 0; m < 32; ++m)
        EXPECT_TRUE(std::ranges::equal(image.macroSlot(m), keyboard.macroSlot(m))) << "macro slot " << m;
}

// Builds the expected contents of keymap.bin: the image's bytes, then each record's bytes in table
// order. Tests compare this with the file to show that the file follows the working image and the
// records after a read or a refresh.
std::vector<uint8_t> KeymapBytes(const DeviceConfig& config, const KeyAssignmentTable& records)
{
    std::vector<uint8_t> bytes(config.bytes().begin(), config.bytes().end());
    for (const KeyAssignment& record : records)
        bytes.insert(bytes.end(), record.bytes().begin(), record.bytes().end());
    return bytes;
}

// A key that starts a program and one that opens a file, both known to the
// keyboard as PC-action keys.
struct PcActionKey {
    // Key position, as passed to SlotOfKey and used as the index into the record table.
    int key;
    // Record category stored with the key; the key-event test expects category 5 to be started and
    // category 6 to be opened.
    uint8_t category;
    // Path the record carries; the program's folder is taken from it when it is started.
    std::u16string path;
};
// Key 30 holds a program path and key 45 a file path, so one key press can be checked against
// started and the other against opened.
const PcActionKey kPcActionKeys[] = {
    {30, 5, u"/opt/games/launcher"},
    {45, 6, u"/home/user/notes.txt"},
};

void WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes)
{
    // Truncates any earlier file, so a shorter write leaves no tail of older bytes behind.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Deterministic noise: a fixed seed gives the same bytes on every run, so a failure repeats.
// Noise(100, 9) and Noise(DeviceConfig::kSize, 9) begin with the same 100 bytes, because both draw
// from one seed in the same way.
std::vector<uint8_t> Noise(std::size_t count, uint32_t seed)
{
    std::mt19937 generator(seed);
    std::uniform_int_distribution<int> byte(0, 255);
    std::vector<uint8_t> bytes(count);
    for (auto& b : bytes)
        b = static_cast<uint8_t>(byte(generator));
    return bytes;
}

} // namespace

// First start with no state files: both files are created at fixed sizes, the macro file holds
// only zero bytes, and no message is shown.
TEST_F(MainWindowTest, FirstStartCreatesKeymapAndMacroFiles)
{
    CVarkelDlg& dialog = Start();
    // The sizes are checked as literal byte counts, so any change to either file's layout must
    // change these numbers too.
    EXPECT_EQ(std::filesystem::file_size(m_stateFolder + "keymap.bin"), 204340u);
    EXPECT_EQ(std::filesystem::file_size(m_stateFolder + "MacroDefine.bin"), 169860u);
    const auto macros = ReadBytes(m_stateFolder + "MacroDefine.bin");
    EXPECT_TRUE(std::ranges::all_of(macros, [](uint8_t b) { return b == 0; }));
    // After the read keymap.bin follows the working image.
    EXPECT_EQ(ReadBytes(m_stateFolder + "keymap.bin"), KeymapBytes(dialog.working(), dialog.records()));
    EXPECT_TRUE(m_services.messages.empty());
}

// A keymap.bin from an earlier run differs from the keyboard in brightness (40 against 17) and
// carries a record for key 12. This separates what start-up takes from the keyboard from what it
// takes from the file.
TEST_F(MainWindowTest, StartUpReadFillsWorkingAndShadowFromTheKeyboard)
{
    m_keyboard.setMemory(UnusualKeyboard());
    // keymap.bin from an earlier run: other values, and a record of its own.
    DeviceConfig earlier = SimulatedKeyboard::FactorySettings();
    earlier.setLightBrightness(40);
    KeyAssignmentTable records {};
    records[12].setCategory(7);
    ASSERT_TRUE(records[12].setActionPath(u"/home/user/Music"));
    ASSERT_TRUE(SaveKeymapFile(m_stateFolder + "keymap.bin", earlier, records));

    // After the read the shadow equals the working copy, images and records alike, so nothing
    // shows as unsaved right after start.
    CVarkelDlg& dialog = Start();
    EXPECT_EQ(dialog.shadow(), dialog.working());
    EXPECT_EQ(dialog.shadowRecords(), dialog.records());
    // The sections hold the keyboard's values, not the file's brightness 40, while record 12 still
    // holds the file's category and path.
    ExpectKeyboardSections(dialog.working(), m_keyboard.memory());
    // The records are the file's: the keyboard knows nothing of them.
    EXPECT_EQ(dialog.records()[12].category(), 7);
    EXPECT_EQ(dialog.records()[12].actionPath(), u"/home/user/Music");
    // The sliders show the values read.
    EXPECT_EQ(dialog.slider(SliderControl::Brightness)->model().position(), 17);
    EXPECT_EQ(dialog.slider(SliderControl::Speed)->model().position(), 3);
    EXPECT_EQ(dialog.slider(SliderControl::ReportRate)->model().position(), 3);
    // The simulated keyboard logged no violation during the start-up exchange.
    EXPECT_TRUE(m_keyboard.violations().empty());
}

// Two simulated keyboards on one file under different instance names: the instance lock cannot
// help, so the refusal must come from the keyboard file's own lock. The start reports
// AlreadyRunning, shows one message and writes no keymap.bin. Once the other holder is gone, a
// start with the same options runs.
TEST_F(MainWindowTest, ASimulatedKeyboardAnotherProcessDrivesIsNotShared)
{
    // Another instance name (another user or runtime folder): only the
    // keyboard's own lock on its file stands between the two.
    const std::string keyboardFile = m_stateFolder + "k.bin";
    auto other = std::make_unique<SimulatedKeyboard>(keyboardFile);
    // Created means the file did not exist before, so this object made it and holds it.
    ASSERT_EQ(other->persistence(), Persistence::Created);

    CVarkelApp::Environment environment;
    environment.programFolder = m_programFolder;
    environment.stateFolder = m_stateFolder;
    // The process id keeps the lock name apart from other test processes running at the same time.
    environment.instanceName = "varkel-test-keyboard-" + std::to_string(::getpid());
    // Every start built in this file scales the link's pauses by 0.
    environment.pauses = DeviceLink::Pauses {}.scaled(0);
    // No notification area for this start.
    environment.trayAvailable = [] { return false; };
    StartOptions options;
    options.simulate = true;
    options.simulateFile = keyboardFile;
    {
        // The refused app lives only in this block, so it is destroyed before the checks and
        // before the next start.
        CVarkelApp second(options, m_services, environment);
        EXPECT_EQ(second.InitInstance(), CVarkelApp::Start::AlreadyRunning);
        EXPECT_EQ(second.dialog(), nullptr);
    }
    ASSERT_EQ(m_services.messages.size(), 1u);
    EXPECT_FALSE(std::filesystem::exists(m_stateFolder + "keymap.bin"));

    // Destroying the other keyboard releases the file, which is what lets the next start reach
    // Running.
    other.reset();
    CVarkelApp next(options, m_services, environment);
    EXPECT_EQ(next.InitInstance(), CVarkelApp::Start::Running);
}

// A keymap.bin that this tool did not write (random bytes here) is named
// on screen, not taken (no key shows as changed that the keyboard does not
// hold) and not rewritten by the start.
TEST_F(MainWindowTest, AKeymapOfRandomBytesIsToldNotTakenAndNotRewritten)
{
    // The noise has exactly the size of a real keymap file, so only its contents can mark it as
    // foreign.
    const std::string keymap = m_stateFolder + "keymap.bin";
    const std::vector<uint8_t> random = Noise(keymapfile::kSize, 17);
    WriteFileBytes(keymap, random);

    CVarkelDlg& dialog = Start();

    ASSERT_EQ(m_services.messages.size(), 1u);
    // The message names the file by its full path.
    EXPECT_TRUE(m_services.messages[0].text.contains(QString::fromStdString(keymap)))
        << m_services.messages[0].text.toStdString();
    // Every key-changed mark is 0: no byte of the noise was read as a key assignment.
    const KeyChangedMarks& marks = dialog.session().keyChanged();
    EXPECT_TRUE(std::ranges::all_of(marks, [](uint8_t mark) { return mark == 0; }));
    EXPECT_EQ(dialog.records()[12].category(), 0);
    ExpectKeyboardSections(dialog.working(), m_keyboard.memory());
    // The file keeps its noise byte for byte, so the start did not rewrite it.
    EXPECT_EQ(ReadBytes(keymap), random);
}

// A simulated keyboard's file that cannot hold the keyboard is named on
// screen, and the program ends before it writes anything: the file, keymap.bin
// and MacroDefine.bin keep their bytes.
TEST_F(MainWindowTest, ASimulatedKeyboardFileThatIsNoImageIsToldAndNothingIsWritten)
{
    const std::string keymap = m_stateFolder + "keymap.bin";
    // A valid keymap.bin with one non-empty record, so any rewrite by the refused start would
    // change its bytes.
    KeyAssignmentTable records {};
    records[12].setCategory(1);
    records[12].values()[0] = 0xA2;
    records[12].setValueCount(1);
    ASSERT_TRUE(SaveKeymapFile(keymap, SimulatedKeyboard::FactorySettings(), records));
    const auto keymapBefore = ReadBytes(keymap);

    CVarkelApp::Environment environment;
    environment.programFolder = m_programFolder;
    environment.stateFolder = m_stateFolder;
    environment.instanceName = "varkel-test-image-" + std::to_string(::getpid());
    environment.pauses = DeviceLink::Pauses {}.scaled(0);
    environment.trayAvailable = [] { return false; };
    StartOptions options;
    options.simulate = true;
    // Three unusable keyboard files: noise of exactly DeviceConfig::kSize (right size, wrong
    // contents), 100 bytes (too short), and keymap.bin itself (empty bytes, so the state file is
    // used as it stands).
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
    } files[] = {
        {"random.bin", Noise(DeviceConfig::kSize, 9)},
        {"short.bin", Noise(100, 9)},
        {"keymap.bin", {}}, // the state file itself
    };
    for (const auto& file : files) {
        SCOPED_TRACE(file.name);
        // Messages are cleared each round, so the count of one belongs to this case alone.
        m_services.Clear();
        options.simulateFile = m_stateFolder + file.name;
        // Empty bytes mean the existing file is kept as the keyboard file; this is the keymap.bin
        // case.
        if (!file.bytes.empty())
            WriteFileBytes(options.simulateFile, file.bytes);
        // Taken after any write, so the check below shows that the start itself changed nothing.
        const auto before = ReadBytes(options.simulateFile);
        {
            CVarkelApp app(options, m_services, environment);
            EXPECT_EQ(app.InitInstance(), CVarkelApp::Start::FileUnusable);
            EXPECT_EQ(app.dialog(), nullptr);
        }
        ASSERT_EQ(m_services.messages.size(), 1u);
        EXPECT_TRUE(m_services.messages[0].text.contains(QString::fromStdString(options.simulateFile)))
            << m_services.messages[0].text.toStdString();
        EXPECT_EQ(ReadBytes(options.simulateFile), before);
        EXPECT_EQ(ReadBytes(keymap), keymapBefore);
        // MacroDefine.bin never appears in any case, so the program ended before it wrote any
        // state file.
        EXPECT_FALSE(std::filesystem::exists(m_stateFolder + "MacroDefine.bin"));
    }
}

// The test holds the instance lock itself, as a running first copy would. The second start is
// refused with the fixed text, leaves the lock held and writes no state. After the lock is
// released, a new start runs, finishes its read and shows the window.
TEST_F(MainWindowTest, SecondInstanceIsRefusedAndTheFirstIsLeftAlone)
{
    const std::string name = "varkel-test-" + std::to_string(::getpid());
    auto first = std::make_unique<InstanceLock>(name);
    ASSERT_EQ(first->acquire(), InstanceLock::Result::Acquired);

    CVarkelApp::Environment environment;
    environment.programFolder = m_programFolder;
    environment.stateFolder = m_stateFolder;
    environment.instanceName = name;
    environment.pauses = DeviceLink::Pauses {}.scaled(0);
    environment.trayAvailable = [] { return false; };
    StartOptions options;
    options.simulate = true;
    {
        CVarkelApp second(options, m_services, environment);
        EXPECT_EQ(second.InitInstance(), CVarkelApp::Start::AlreadyRunning);
        EXPECT_EQ(second.dialog(), nullptr);
    }
    ASSERT_EQ(m_services.messages.size(), 1u);
    EXPECT_EQ(m_services.messages[0].text, QStringLiteral("The Profile is running."));
    EXPECT_TRUE(first->held());
    EXPECT_FALSE(std::filesystem::exists(m_stateFolder + "keymap.bin"));

    // Once the first has ended, the next start runs.
    first.reset();
    CVarkelApp next(options, m_services, environment);
    EXPECT_EQ(next.InitInstance(), CVarkelApp::Start::Running);
    ASSERT_NE(next.dialog(), nullptr);
    // Visibility is checked only after the start-up read has finished.
    EXPECT_TRUE(ProcessEventsUntil([&] { return !next.dialog()->startupReadPending(); }));
    EXPECT_TRUE(next.dialog()->isVisible());
}

// The window is exactly main.png's size: minimum equals maximum, so it cannot be resized, it has
// no frame, and a screenshot has the same size.
TEST_F(MainWindowTest, WindowHasTheSizeOfItsBackgroundPicture)
{
    CVarkelDlg& dialog = Start();
    const QSize picture = Picture("main.png").size();
    ASSERT_FALSE(picture.isEmpty());
    EXPECT_EQ(dialog.size(), picture);
    EXPECT_EQ(dialog.minimumSize(), picture);
    EXPECT_EQ(dialog.maximumSize(), picture);
    EXPECT_TRUE(dialog.windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_EQ(Shot(dialog).size(), picture);
}

// Screen points are mapped into the keyboard pictures by subtracting the picture's origin. The
// assertion rejects a pixel where both pictures agree, which would let the test pass without
// telling lit from unlit.
TEST_F(MainWindowTest, HoveredKeyIsDrawnFromTheLitPicture)
{
    CVarkelDlg& dialog = Start();
    const QImage unlit = Picture("kb_BK.png");
    const QImage lit = Picture("kb_hl.png");
    const int k = 44;
    const QPoint centre = KeyCentre(k);
    const QPoint inPicture = centre - QPoint(kKeyboardPictureX, kKeyboardPictureY);
    ASSERT_NE(unlit.pixel(inPicture), lit.pixel(inPicture)) << "the pictures must tell the states apart here";

    EXPECT_EQ(Shot(dialog).pixel(centre), unlit.pixel(inPicture));
    Hover(dialog, centre);
    EXPECT_EQ(dialog.rules().hoveredKey(), k);
    const QImage shot = Shot(dialog);
    EXPECT_EQ(shot.pixel(centre), lit.pixel(inPicture));
    // Only that key: its neighbour stays unlit.
    const QPoint neighbour = KeyCentre(k + 1) - QPoint(kKeyboardPictureX, kKeyboardPictureY);
    EXPECT_EQ(shot.pixel(KeyCentre(k + 1)), unlit.pixel(neighbour));
}

// Key 20 is remapped and key 96 disabled, so both differ from factory. Both are marked changed,
// yet only key 20 is painted lit, and the untouched key 21 stays unlit too.
TEST_F(MainWindowTest, ChangedKeyIsLitAndPosition96NeverIs)
{
    DeviceConfig memory = SimulatedKeyboard::FactorySettings();
    memory.keyMapEntry(SlotOfKey(20))[2] = 0x2C;
    memory.setKeyEnabled(96, false); // what Win lock does to the left Windows key
    m_keyboard.setMemory(memory);
    CVarkelDlg& dialog = Start();
    const QImage unlit = Picture("kb_BK.png");
    const QImage lit = Picture("kb_hl.png");
    const QPoint offset(kKeyboardPictureX, kKeyboardPictureY);
    for (const int k : {20, 96})
        ASSERT_NE(unlit.pixel(KeyCentre(k) - offset), lit.pixel(KeyCentre(k) - offset)) << k;

    // Both marks are 1, so the different drawing of 96 comes from the painting, not from the
    // marks.
    dialog.session().RecomputeKeyChanged();
    EXPECT_EQ(dialog.rules().keyChanged()[20], 1);
    EXPECT_EQ(dialog.rules().keyChanged()[96], 1);
    const QImage shot = Shot(dialog);
    EXPECT_EQ(shot.pixel(KeyCentre(20)), lit.pixel(KeyCentre(20) - offset));
    EXPECT_EQ(shot.pixel(KeyCentre(96)), unlit.pixel(KeyCentre(96) - offset));
    EXPECT_EQ(shot.pixel(KeyCentre(21)), unlit.pixel(KeyCentre(21) - offset));
}

TEST_F(MainWindowTest, KeyboardPictureCoversTheHelpPanelWhereTheyOverlap)
{
    // A help panel tall enough to reach under the keyboard picture.
    QImage panel(160, 100, QImage::Format_RGB32);
    // One flat magenta colour makes any pixel of the panel easy to recognise in a screenshot.
    panel.fill(qRgb(255, 0, 255));
    ReplacePicture(QStringLiteral("HelpWindow.png"), panel);
    CVarkelDlg& dialog = Start();
    const QImage keyboard = Picture("kb_BK.png");

    // Left of the panel's labels: the panel above the keyboard, the keyboard below.
    EXPECT_NE(Shot(dialog).pixel(840, 60), qRgb(255, 0, 255));
    // (840, 60) is not magenta before the click, so the magenta after it comes from opening the
    // panel.
    Click(dialog, kHelpButton);
    ASSERT_TRUE(dialog.rules().helpPanelOpen());
    const QImage shot = Shot(dialog);
    EXPECT_EQ(shot.pixel(840, 60), qRgb(255, 0, 255));
    EXPECT_EQ(shot.pixel(986, 100), qRgb(255, 0, 255)); // right of the keyboard picture
    // Inside the keyboard picture's area the keyboard's own pixels win over the panel; outside it,
    // at (986, 100), the panel shows.
    for (const QPoint at : {QPoint(840, 95), QPoint(840, 119), QPoint(984, 100)})
        EXPECT_EQ(shot.pixel(at), keyboard.pixel(at - QPoint(kKeyboardPictureX, kKeyboardPictureY))) << at.x() << "," << at.y();
}

// A tool version 1.3 against firmware 1.2 makes the start-up check ask once. WM_CONFIG_LOADED is
// then sent with lParam 1 and with lParam 0, to show which of the two reads the lighting again and
// runs the check again.
TEST_F(MainWindowTest, ConfigLoadedAfterAReadReadsTheLightingAgainAndChecksTheFirmware)
{
    WriteVersionFile('1', '3');
    m_keyboard.setFirmwareVersion({1, 2});
    // Turned on so that the frames sent can be counted with FrameCount and FramesSince.
    m_wireLogOn = true;
    CVarkelDlg& dialog = Start();
    ASSERT_EQ(m_services.questions.size(), 1u); // the start-up read's own check

    // The keyboard's lighting changes behind the tool's back.
    DeviceConfig memory = m_keyboard.memory();
    memory.setLightBrightness(7);
    m_keyboard.setMemory(memory);
    // An unsaved response time of 9, so the refresh has something new to write into keymap.bin.
    ASSERT_TRUE(dialog.session().SetPanel(PanelField::ResponseTime, 9));

    // lParam 1: a refresh only: no read, no check, but keymap.bin follows.
    std::size_t mark = FrameCount();
    SendWindowMessage(&dialog, WM_CONFIG_LOADED, 0, 1);
    EXPECT_TRUE(FramesSince(mark).empty());
    // With lParam 1 brightness stays at the value from the start-up read (50), not the keyboard's
    // new 7, and no frame is sent.
    EXPECT_EQ(dialog.working().lightBrightness(), 50);
    EXPECT_EQ(m_services.questions.size(), 1u);
    // keymap.bin follows the working image: the byte at the response time offset is the unsaved 9.
    EXPECT_EQ(ReadBytes(m_stateFolder + "keymap.bin").at(layout::responseTime.offset), 9);

    // lParam 0: the lighting is read once more and the check runs again.
    mark = FrameCount();
    SendWindowMessage(&dialog, WM_CONFIG_LOADED, 0, 0);
    const auto frames = FramesSince(mark);
    ASSERT_EQ(frames.size(), 1u);
    // Exactly one frame is sent, and its byte 1 holds the ReadLighting command code, so only the
    // lighting is read again.
    EXPECT_EQ(frames[0].at(1), ToByte(CommandCode::ReadLighting));
    EXPECT_EQ(dialog.working().lightBrightness(), 7);
    EXPECT_EQ(dialog.slider(SliderControl::Brightness)->model().position(), 7);
    ASSERT_EQ(m_services.questions.size(), 2u);
    EXPECT_TRUE(m_services.launched.empty()); // declined both times
}

TEST_F(MainWindowTest, FirmwareCheckOffersTheUpdaterOnlyForANewerToolVersion)
{
    struct Case {
        char fileMajor, fileMinor;
        FirmwareVersion keyboard;
        bool offered;
    };
    const Case cases[] = {
        {'1', '3', {1, 2}, true},
        {'1', '3', {1, 3}, false},
        {'1', '3', {1, 4}, false},
        {'2', '0', {1, 9}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.fileMajor << "." << c.fileMinor << " against " << int(c.keyboard.major)
                                          << "." << int(c.keyboard.minor));
        // Each case starts from a fresh dialog and empty service records. With the answer Ok, an
        // offer leads to exactly one launch of the updater in the program folder.
        m_dialog.reset();
        m_services.Clear();
        m_services.answer = Answer::Ok;
        WriteVersionFile(c.fileMajor, c.fileMinor);
        m_keyboard.setFirmwareVersion(c.keyboard);
        Start();
        if (c.offered) {
            ASSERT_EQ(m_services.questions.size(), 1u);
            EXPECT_EQ(m_services.questions[0].caption, QStringLiteral("固件更新"));
            EXPECT_EQ(m_services.questions[0].text, QStringLiteral("检测到键盘版本与Driver的版本不匹配，是否进行更新？"));
            ASSERT_EQ(m_services.launched.size(), 1u);
            EXPECT_EQ(m_services.launched[0], QString::fromStdString(m_programFolder + "QD627_Update"));
        } else {
            EXPECT_TRUE(m_services.questions.empty());
            EXPECT_TRUE(m_services.launched.empty());
        }
    }
}

// 2.0 is offered against the keyboard's version here; answering Cancel still asks once but
// launches nothing.
TEST_F(MainWindowTest, DecliningTheUpdateStartsNothing)
{
    WriteVersionFile('2', '0');
    m_services.answer = Answer::Cancel;
    Start();
    EXPECT_EQ(m_services.questions.size(), 1u);
    EXPECT_TRUE(m_services.launched.empty());
}

// Exit with unsaved panel edits: the window hides, ended is emitted, keymap.bin keeps both its
// bytes and its modification time, and the link ends Absent.
TEST_F(MainWindowTest, ExitItemEndsWithoutWritingKeymap)
{
    CVarkelDlg& dialog = Start();
    const auto before = ReadBytes(m_stateFolder + "keymap.bin");
    // Comparing the time as well catches a rewrite with identical bytes.
    const auto written = std::filesystem::last_write_time(m_stateFolder + "keymap.bin");
    ASSERT_TRUE(dialog.session().SetPanel(PanelField::Direction, 4));
    ASSERT_TRUE(dialog.session().SetPanel(PanelField::GameMode, 1));
    bool ended = false;
    // Connected before ExitCommand, so the signal is caught even if it is emitted during the call.
    QObject::connect(&dialog, &CVarkelDlg::ended, [&] { ended = true; });
    dialog.ExitCommand();
    EXPECT_FALSE(dialog.isVisible());
    ASSERT_TRUE(ProcessEventsUntil([&] { return ended; }));
    EXPECT_EQ(ReadBytes(m_stateFolder + "keymap.bin"), before);
    EXPECT_EQ(std::filesystem::last_write_time(m_stateFolder + "keymap.bin"), written);
    EXPECT_EQ(dialog.link().state(), DeviceLink::State::Absent);
}

// Keys 30 and 45 get a map entry with byte 0 set to 0x0A and their own virtual key, plus a
// PC-action record. The same data goes to the keyboard and to keymap.bin, so the start finds both
// in agreement.
TEST_F(MainWindowTest, KeyEventRunsThePcActionOfItsRecord)
{
    DeviceConfig memory = SimulatedKeyboard::FactorySettings();
    KeyAssignmentTable records {};
    for (const PcActionKey& action : kPcActionKeys) {
        const auto entry = memory.keyMapEntry(SlotOfKey(action.key));
        entry[0] = 0x0A;
        entry[1] = 0;
        entry[2] = keyVirtualKey(action.key);
        entry[3] = 0;
        records[static_cast<std::size_t>(action.key)].setCategory(action.category);
        ASSERT_TRUE(records[static_cast<std::size_t>(action.key)].setActionPath(action.path));
    }
    m_keyboard.setMemory(memory);
    ASSERT_TRUE(SaveKeymapFile(m_stateFolder + "keymap.bin", memory, records));
    Start();
    RecordingShell& shell = m_services.recordingShell;

    ASSERT_TRUE(m_keyboard.PressKey(SlotOfKey(30)));
    // Key 30's program is started with its folder as the working folder ("/opt/games/launcher"
    // gives "/opt/games"), and nothing is opened.
    ASSERT_TRUE(ProcessEventsUntil([&] { return !shell.started.empty(); }));
    EXPECT_EQ(shell.started, std::vector<std::u16string> {u"/opt/games/launcher"});
    EXPECT_EQ(shell.startedIn, std::vector<std::u16string> {u"/opt/games"});
    EXPECT_TRUE(shell.opened.empty());

    // Key 45's file is opened and the start count stays at 1, so each press ran only its own
    // record.
    ASSERT_TRUE(m_keyboard.PressKey(SlotOfKey(45)));
    ASSERT_TRUE(ProcessEventsUntil([&] { return !shell.opened.empty(); }));
    EXPECT_EQ(shell.opened, std::vector<std::u16string> {u"/home/user/notes.txt"});
    EXPECT_EQ(shell.started.size(), 1u);
    // A plain key reports nothing.
    EXPECT_FALSE(m_keyboard.PressKey(SlotOfKey(50)));
}

// Unplugged with a notification area: the window stays hidden behind an icon and no read waits. A
// later plug-in connects and reads without showing the window; the icon's double-click shows it,
// and no message appears.
TEST_F(MainWindowTest, WithoutTheKeyboardTheWindowLivesInTheNotificationArea)
{
    m_presence = KeyboardPresence::Unplugged;
    m_trayHost = true;
    CVarkelDlg& dialog = Start();
    EXPECT_FALSE(m_shown);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_TRUE(dialog.trayIconShown());
    EXPECT_FALSE(dialog.startupReadPending());

    // Plugged in later: opened and read; the window stays where it is until
    // the icon is double-clicked.
    m_backend->PlugKeyboard();
    ASSERT_TRUE(ProcessEventsUntil([&] { return dialog.link().state() == DeviceLink::State::Connected; }));
    // Both waits are needed: connecting comes before the device-change handling, which includes
    // the read, is finished.
    ASSERT_TRUE(ProcessEventsUntil([&] { return !dialog.link().handlingDeviceChange(); }));
    EXPECT_FALSE(dialog.isVisible());
    SendWindowMessage(&dialog, WM_TRAY_NOTIFY, 0, kTrayLeftDoubleClick);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_TRUE(m_services.messages.empty());
}

// Unplugged without a notification area, the window is shown so it can still be reached. A
// double-click on the icon without the keyboard gives the warning instead, and a notification area
// that appears later gets the icon within 15 seconds.
TEST_F(MainWindowTest, WithoutANotificationAreaTheWindowStaysReachable)
{
    m_presence = KeyboardPresence::Unplugged;
    CVarkelDlg& dialog = Start();
    EXPECT_TRUE(m_shown);
    EXPECT_FALSE(dialog.trayIconShown());
    // Double-clicking the icon without the keyboard warns instead of showing.
    SendWindowMessage(&dialog, WM_TRAY_NOTIFY, 0, kTrayLeftDoubleClick);
    ASSERT_EQ(m_services.messages.size(), 1u);
    EXPECT_EQ(m_services.messages[0].caption, QStringLiteral("Warning"));
    EXPECT_EQ(m_services.messages[0].text, QStringLiteral("系统没有检测到游戏键盘！"));
    // A panel that appears later gets the icon.
    m_trayHost = true;
    ASSERT_TRUE(ProcessEventsUntil([&] { return dialog.trayIconShown(); }, std::chrono::seconds(15)));
}

namespace {

// The keyboard is there, but this user may not open it.
class RefusingBackend final : public DeviceBackend {
public:
    // Enumerate is passed to the wrapped backend, so the keyboard is found, but both opens fail
    // with PermissionDenied and count each attempt.
    explicit RefusingBackend(DeviceBackend& inner) : m_inner(inner) { }
    std::vector<HidInterfaceInfo> Enumerate() override { return m_inner.Enumerate(); }
    OpenResult<CommandChannel> OpenCommandChannel(const HidInterfaceInfo& info) override
    {
        ++opens;
        return OpenResult<CommandChannel>::Failure(OpenError::PermissionDenied, "open " + info.path + ": Permission denied");
    }
    OpenResult<EventChannel> OpenEventChannel(const HidInterfaceInfo& info) override
    {
        ++opens;
        return OpenResult<EventChannel>::Failure(OpenError::PermissionDenied, "open " + info.path + ": Permission denied");
    }
    // Open attempts on either channel, read by the test to know that a later plug-in reached the
    // open.
    int opens = 0;

private:
    DeviceBackend& m_inner;
};

} // namespace

// The dialog is built by hand so that it opens devices through the refusing backend, while the
// monitor watches the real one for plug events. The start shows one message that contains both the
// udev rule text and the readme section title. A later failing plug-in adds no message.
TEST_F(MainWindowTest, MissingPermissionIsToldOnceWithTheReadmeSection)
{
    m_backend = std::make_unique<SimulatedDeviceBackend>(m_keyboard, KeyboardPresence::Plugged);
    RefusingBackend refusing(*m_backend);
    // The monitor is on the wrapped backend, so PlugOtherDevice there reaches the dialog as a
    // device change.
    m_monitor = std::make_unique<BackendHotplugMonitor>(*m_backend);
    CVarkelDlg::Setup setup;
    setup.programFolder = m_programFolder;
    setup.stateFolder = m_stateFolder;
    setup.backend = &refusing;
    setup.monitor = m_monitor.get();
    setup.services = &m_services;
    setup.pauses = DeviceLink::Pauses {}.scaled(0);
    setup.trayAvailable = [] { return false; };
    m_dialog = std::make_unique<CVarkelDlg>(std::move(setup));
    // Returns true, so the window is shown, because there is no notification area to hide it in.
    EXPECT_TRUE(m_dialog->OnInitDialog()); // no notification area: shown all the same
    EXPECT_FALSE(m_dialog->startupReadPending());
    ASSERT_EQ(m_services.messages.size(), 1u);
    EXPECT_TRUE(m_services.messages[0].text.contains(QStringLiteral("udev 规则")));
    EXPECT_TRUE(m_services.messages[0].text.contains(QStringLiteral("Keyboard access (udev rule)")));

    // The next plug-in fails the same way and says nothing more.
    const int opens = refusing.opens;
    m_backend->PlugOtherDevice();
    // Waits until an open was tried again and the device-change handling has finished, so the
    // message count is checked after the whole retry.
    ASSERT_TRUE(ProcessEventsUntil([&] { return refusing.opens > opens && !m_dialog->link().handlingDeviceChange(); }));
    EXPECT_EQ(m_services.messages.size(), 1u);
}

TEST_F(MainWindowTest, TrayMenuHoldsShowWindowAndAboutAboveTheProfilesAndExit)
{
    m_trayHost = true;
    CVarkelDlg& dialog = Start();
    // Exactly one menu exists, the notification area's.
    const auto menus = dialog.findChildren<QMenu*>();
    ASSERT_EQ(menus.size(), 1);
    const auto actions = menus[0]->actions();
    // No profiles yet, and no following to switch: their places are empty.
    ASSERT_EQ(actions.size(), 10);
    EXPECT_EQ(actions[0]->text(), QStringLiteral("显示窗口"));
    EXPECT_EQ(actions[1]->text(), QStringLiteral("关于 Varkel(&A)..."));
    EXPECT_EQ(actions[2]->text(), QStringLiteral("开机启动"));
    EXPECT_TRUE(actions[2]->isCheckable());
    EXPECT_TRUE(actions[3]->isSeparator());
    EXPECT_TRUE(actions[4]->isSeparator());
    for (int followItem : {5, 6, 7})
        EXPECT_FALSE(actions[followItem]->isVisible());
    EXPECT_TRUE(actions[8]->isSeparator());
    EXPECT_EQ(actions[9]->text(), QStringLiteral("退出"));
    // About goes through the services (abouts counts to 1), and the last item ends the program
    // through the ended signal.
    actions[1]->trigger();
    EXPECT_EQ(m_services.abouts, 1);
    bool ended = false;
    QObject::connect(&dialog, &CVarkelDlg::ended, [&] { ended = true; });
    actions[9]->trigger();
    EXPECT_TRUE(ProcessEventsUntil([&] { return ended; }));
}

// XDG_CONFIG_HOME pointed at a folder of the test's own while it lives.
class ConfigHome {
public:
    // m_dir is declared first, so the folder exists before the variable is pointed at it. Whether
    // the variable was set is stored apart from its value, so an empty value can be told from no
    // value.
    ConfigHome()
        : m_old(qgetenv("XDG_CONFIG_HOME"))
        , m_hadOld(qEnvironmentVariableIsSet("XDG_CONFIG_HOME"))
    {
        qputenv("XDG_CONFIG_HOME", m_dir.path().toUtf8());
    }
    // Restores the old value, or unsets the variable, before the member folder is deleted.
    ~ConfigHome()
    {
        if (m_hadOld)
            qputenv("XDG_CONFIG_HOME", m_old);
        else
            qunsetenv("XDG_CONFIG_HOME");
    }
    // Path of the autostart entry under the temporary config home.
    QString entry() const { return m_dir.path() + QStringLiteral("/autostart/varkel.desktop"); }
    QString path() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
    QByteArray m_old;
    bool m_hadOld;
};

// Triggering the checkable item writes an entry whose Exec line quotes this program's path;
// triggering it again removes the file. Neither step adds a message.
TEST_F(MainWindowTest, StartAtLoginTogglesTheAutostartEntry)
{
    ConfigHome home;
    m_trayHost = true;
    CVarkelDlg& dialog = Start();
    QAction* autostart = dialog.findChildren<QMenu*>().value(0)->actions().value(2);
    ASSERT_NE(autostart, nullptr);
    EXPECT_FALSE(autostart->isChecked());
    const std::size_t messages = m_services.messages.size();
    autostart->trigger();
    EXPECT_TRUE(autostart->isChecked());
    QFile entry(home.entry());
    ASSERT_TRUE(entry.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(entry.readAll());
    EXPECT_TRUE(text.contains(QStringLiteral("Exec=\"") + QCoreApplication::applicationFilePath() + QStringLiteral("\"\n")))
        << text.toStdString();
    autostart->trigger();
    EXPECT_FALSE(autostart->isChecked());
    EXPECT_FALSE(QFile::exists(home.entry()));
    EXPECT_EQ(m_services.messages.size(), messages);
}

// An entry that already exists marks the item checked at start, even though its Exec line is not
// this program's path.
TEST_F(MainWindowTest, StartAtLoginShowsAnEntryThatIsThere)
{
    ConfigHome home;
    ASSERT_TRUE(QDir().mkpath(home.path() + QStringLiteral("/autostart")));
    QFile entry(home.entry());
    ASSERT_TRUE(entry.open(QIODevice::WriteOnly));
    entry.write("[Desktop Entry]\nType=Application\nExec=varkel\n");
    entry.close();
    m_trayHost = true;
    CVarkelDlg& dialog = Start();
    EXPECT_TRUE(dialog.findChildren<QMenu*>().value(0)->actions().value(2)->isChecked());
}

// A plain file takes the autostart folder's name, so the folder cannot be made. The item stays
// unchecked and one new message names the entry's path.
TEST_F(MainWindowTest, StartAtLoginThatCannotBeWrittenStaysOffAndSaysSo)
{
    ConfigHome home;
    // A file where the autostart folder would go.
    QFile blocker(home.path() + QStringLiteral("/autostart"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    m_trayHost = true;
    CVarkelDlg& dialog = Start();
    QAction* autostart = dialog.findChildren<QMenu*>().value(0)->actions().value(2);
    ASSERT_NE(autostart, nullptr);
    const std::size_t messages = m_services.messages.size();
    autostart->trigger();
    EXPECT_FALSE(autostart->isChecked());
    ASSERT_EQ(m_services.messages.size(), messages + 1);
    EXPECT_TRUE(m_services.messages.back().text.contains(home.entry())) << m_services.messages.back().text.toStdString();
}

// --- failures that must not be reported as something else --------------------

// A start-up read that fails: the shadow claims nothing that was not read, no
// updater is offered for a version that was never read, the user is told, and
// the next plug-in reads again as a start-up read.
TEST_F(MainWindowTest, FailedStartUpReadIsToldAndTheNextPlugInReadsAgain)
{
    // 9.9 is newer than any version the keyboard could report, so an offer would appear if any
    // version had been read.
    WriteVersionFile('9', '9');
    const DeviceConfig onFile = SimulatedKeyboard::FactorySettings();
    ASSERT_TRUE(SaveKeymapFile(m_stateFolder + "keymap.bin", onFile, KeyAssignmentTable {}));
    m_keyboard.setMemory(UnusualKeyboard());
    Faults faults;
    // The keyboard drops every reply, so the start-up read fails.
    faults.dropReplies = Faults::kAlways;
    m_keyboard.setFaults(faults);

    CVarkelDlg& dialog = Start();
    EXPECT_TRUE(m_services.questions.empty()); // 0.0 was never read: no updater offered
    ASSERT_EQ(m_services.messages.size(), 1u);
    EXPECT_TRUE(m_services.messages[0].text.contains(QStringLiteral("无法读取键盘的设置")));
    EXPECT_EQ(dialog.transfer().version().firmwareMajor(), 0);
    // The shadow keeps the file's factory values rather than UnusualKeyboard's, because nothing
    // was read.
    EXPECT_EQ(dialog.shadow().lightEffect(), onFile.lightEffect());
    EXPECT_EQ(dialog.shadow().reportRate(), onFile.reportRate());

    // Plugged in again, the keyboard answers: read as at start, shadow included.
    m_keyboard.setFaults({});
    m_backend->UnplugKeyboard();
    // Waits for the unplug to be fully handled before plugging in again, so the next plug-in is a
    // fresh connection.
    ASSERT_TRUE(ProcessEventsUntil([&] { return !dialog.link().handlingDeviceChange() && !dialog.link().IsConnected(); }));
    m_backend->PlugKeyboard();
    ASSERT_TRUE(ProcessEventsUntil([&] { return dialog.link().state() == DeviceLink::State::Connected && !dialog.link().handlingDeviceChange(); }));
    // The question appears only after the second read, once a real version was read and compared
    // with 9.9.
    ASSERT_TRUE(ProcessEventsUntil([&] { return m_services.questions.size() == 1u; }));
    ExpectKeyboardSections(dialog.working(), UnusualKeyboard());
    ExpectKeyboardSections(dialog.shadow(), UnusualKeyboard());
    // Still one message: the successful read adds none.
    EXPECT_EQ(m_services.messages.size(), 1u);
}

// The read after a plug-in never leaves image and records disagreeing: the
// unsaved edits of both are dropped (and the user is told), and a saved PC
// action whose key the keyboard no longer reports is cleared.
TEST_F(MainWindowTest, ReadAfterPlugInKeepsImageAndRecordsInAgreement)
{
    DeviceConfig memory = SimulatedKeyboard::FactorySettings();
    KeyAssignmentTable records {};
    const PcActionKey& saved = kPcActionKeys[0];
    memory.keyMapEntry(SlotOfKey(saved.key))[0] = 0x0A;
    memory.keyMapEntry(SlotOfKey(saved.key))[2] = keyVirtualKey(saved.key);
    records[static_cast<std::size_t>(saved.key)].setCategory(saved.category);
    ASSERT_TRUE(records[static_cast<std::size_t>(saved.key)].setActionPath(saved.path));
    m_keyboard.setMemory(memory);
    ASSERT_TRUE(SaveKeymapFile(m_stateFolder + "keymap.bin", memory, records));
    CVarkelDlg& dialog = Start();

    // An unsaved PC action on another key: entry and record both edited.
    const PcActionKey& edited = kPcActionKeys[1];
    KeyEditResult result;
    result.keyPosition = static_cast<uint8_t>(edited.key);
    result.category = static_cast<KeyCategory>(edited.category);
    result.actionPath = edited.path;
    // AssignKey edits both the map entry and the record; the assertion shows that the entry now
    // reports.
    ASSERT_TRUE(dialog.session().AssignKey(result));
    ASSERT_EQ(dialog.working().keyMapEntry(SlotOfKey(edited.key))[0], 0x0A);

    // Away, the keyboard loses the saved PC action too (set up elsewhere).
    m_backend->UnplugKeyboard();
    ASSERT_TRUE(ProcessEventsUntil([&] { return !dialog.link().handlingDeviceChange() && !dialog.link().IsConnected(); }));
    // Only byte 0 is cleared; byte 2 still holds the virtual key.
    memory.keyMapEntry(SlotOfKey(saved.key))[0] = 0x00;
    m_keyboard.setMemory(memory);
    m_backend->PlugKeyboard();
    ASSERT_TRUE(ProcessEventsUntil([&] { return dialog.link().state() == DeviceLink::State::Connected && !dialog.link().handlingDeviceChange(); }));

    // Over every key position, a PC-action category must match an entry whose byte 0 is 0x0A, and
    // nothing else.
    for (int k = 0; k < kKeyPositions; ++k) {
        const bool reports = dialog.working().keyMapEntry(SlotOfKey(k))[0] == 0x0A;
        EXPECT_EQ(IsPcAction(dialog.records()[static_cast<std::size_t>(k)].category()), reports) << "key " << k;
    }
    EXPECT_EQ(dialog.records()[static_cast<std::size_t>(edited.key)].category(), 0);
    EXPECT_EQ(dialog.records()[static_cast<std::size_t>(saved.key)].category(), 0);
    EXPECT_EQ(dialog.records()[static_cast<std::size_t>(saved.key)].defaultKey(), keyVirtualKey(saved.key));
    EXPECT_EQ(dialog.shadowRecords(), dialog.records());
    EXPECT_EQ(dialog.shadow(), dialog.working());
    ASSERT_EQ(m_services.messages.size(), 1u);
    EXPECT_TRUE(m_services.messages[0].text.contains(QStringLiteral("未保存的修改已放弃")));
    EXPECT_EQ(ReadBytes(m_stateFolder + "keymap.bin"), KeymapBytes(dialog.working(), dialog.records()));
}

// keymap.bin and MacroDefine.bin exist but cannot be read when the window
// starts (root's files, mode 0600, read by an unprivileged user): the user is
// told once which files, and neither is ever replaced afterwards.
TEST_F(MainWindowTest, StateFilesThatCannotBeReadAreToldOnceAndNeverReplaced)
{
    // Needs root to make root-owned files and then switch the effective user to nobody.
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to read the files as an unprivileged user";
    const std::string keymap = m_stateFolder + "keymap.bin";
    const std::string macros = m_stateFolder + "MacroDefine.bin";
    KeyAssignmentTable records {};
    records[12].setCategory(7);
    ASSERT_TRUE(SaveKeymapFile(keymap, SimulatedKeyboard::FactorySettings(), records));
    // 5000 'M' bytes, which is not the size of a new macro file, so any replacement would show.
    std::ofstream(macros, std::ios::binary) << std::string(5000, 'M');
    const auto keymapBytes = ReadBytes(keymap);
    const auto macroBytes = ReadBytes(macros);
    // Mode 0600 on root's files leaves nobody unable to read them.
    for (const std::string& file : {keymap, macros})
        ASSERT_EQ(::chmod(file.c_str(), 0600), 0);
    // The folders are opened to everyone, so only the files' own modes block the reads.
    for (const QTemporaryDir* dir : {&m_stateDir, &m_programDir})
        ASSERT_EQ(::chmod(dir->path().toLocal8Bit().constData(), 0777), 0);

    // Only the start runs as the unprivileged user.
    constexpr uid_t kNobody = 65534;
    // Only building the dialog and its start run as nobody; root is restored right after, so later
    // writes would succeed if the program tried them.
    ASSERT_EQ(::seteuid(kNobody), 0);
    m_dialog = MakeDialog();
    m_shown = m_dialog->OnInitDialog();
    ASSERT_EQ(::seteuid(0), 0);
    CVarkelDlg& dialog = *m_dialog;
    // The read finishes as root, but the files were already found unreadable during the start.
    ASSERT_TRUE(ProcessEventsUntil([&] { return !dialog.startupReadPending(); }));

    ASSERT_EQ(m_services.messages.size(), 1u);
    const QString text = m_services.messages[0].text;
    EXPECT_TRUE(text.contains(QString::fromStdString(keymap))) << text.toStdString();
    EXPECT_TRUE(text.contains(QString::fromStdString(macros))) << text.toStdString();
    // The message names both files, says that unreadable files are kept as they are, and gives
    // each cause as a full sentence in the window's language.
    EXPECT_TRUE(text.contains(QStringLiteral("无法读取的文件保持原样")));
    // Each file with its cause, a whole sentence in the window's language,
    // found as the unprivileged user met it.
    EXPECT_TRUE(text.contains(QStringLiteral("无法读取 %1。系统拒绝访问：没有所需的权限。").arg(QString::fromStdString(keymap))))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("无法读取 %1。系统拒绝访问：没有所需的权限。").arg(QString::fromStdString(macros))))
        << text.toStdString();
    // The system's English error text does not leak into the message.
    EXPECT_FALSE(text.contains(QStringLiteral("Permission denied"))) << text.toStdString();

    // Edits, a save, a cancel, a plug-in and the close leave both files alone
    // and tell nothing more about them.
    ASSERT_TRUE(dialog.session().SetPanel(PanelField::ResponseTime, 9));
    // Save, cancel, a WM_CONFIG_LOADED with lParam 0 and close all run as root, who could write
    // the files. Their unchanged bytes therefore come from the program's own choice, not from the
    // permissions.
    Click(dialog, {950, 620}); // save
    Click(dialog, {890, 620}); // cancel
    SendWindowMessage(&dialog, WM_CONFIG_LOADED, 0, 0);
    Click(dialog, {986, 12}); // close
    EXPECT_EQ(ReadBytes(keymap), keymapBytes);
    EXPECT_EQ(ReadBytes(macros), macroBytes);
    EXPECT_EQ(m_services.messages.size(), 1u);
    // The save still reached the keyboard, so only the file writes were held back.
    EXPECT_EQ(m_keyboard.memory().responseTime(), 9); // the save itself reached the keyboard
}
