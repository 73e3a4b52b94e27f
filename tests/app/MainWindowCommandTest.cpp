// The main window's commands, panel and sliders, clicked as a person would,
// against the simulated keyboard.

#include "WindowTestSupport.h"
#include "app/keymap/KeyMap.h"

#include "config/SettingsFiles.h"
#include "device/Commands.h"

#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>
#include <QWindow>

#include <sys/stat.h>

using namespace varkel;
using namespace varkel::test;

namespace {

// Where things are in the window (every section closed unless said).
constexpr QPoint kLightingHeader {60, 118};
constexpr QPoint kDirectionTop {45, 204};   // lighting open, wave effect
constexpr QPoint kGameModeHeader {60, 195}; // lighting closed
constexpr QPoint kGameModeOn {32, 225};     // lighting closed, game mode open
constexpr QPoint kReportRateHeader {60, 283};
constexpr QPoint kHelpButton {944, 12};
constexpr QPoint kMinimiseButton {965, 12};
constexpr QPoint kCloseButton {986, 12};
constexpr QPoint kRestoreButton {828, 620};
constexpr QPoint kCancelButton {890, 620};
constexpr QPoint kSaveButton {950, 620};

// Copies a command frame into a byte vector so it can be compared with the byte vectors the wire
// log and FramesSince yield.
std::vector<uint8_t> ToVector(const CommandFrame& frame) { return {frame.begin(), frame.end()}; }

// Builds the bytes keymap.bin is expected to hold: the config's bytes, then each record's bytes in
// table order. The tests compare it with ReadBytes of the file, so a change to the file's layout
// must be made here too.
std::vector<uint8_t> KeymapBytes(const DeviceConfig& config, const KeyAssignmentTable& records)
{
    std::vector<uint8_t> bytes(config.bytes().begin(), config.bytes().end());
    for (const KeyAssignment& record : records)
        bytes.insert(bytes.end(), record.bytes().begin(), record.bytes().end());
    return bytes;
}

// Factory settings with light effect 3. That is the effect under which kDirectionTop lands on the
// direction control once lighting is open.
DeviceConfig WaveKeyboard()
{
    DeviceConfig memory = SimulatedKeyboard::FactorySettings();
    memory.setLightEffect(3);
    return memory;
}

// Lets the window and its sliders paint what is pending.
void Settle()
{
    // Five rounds of up to 5 ms each, so that events posted while handling earlier ones are also
    // handled. A slider's repaint, which then stores its position into the working image, is one
    // of these; a single round could leave it pending.
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// Counts the Paint events reaching the object it is installed on. Returning false passes each
// event on, so counting does not change what gets painted.
class PaintCounter final : public QObject {
public:
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

} // namespace

// With the wave effect loaded, the direction is the one unsaved change. Saving it must send
// exactly the opening and closing lighting frames, built from the working image, and then leave
// shadow, keyboard memory and keymap.bin in step.
TEST_F(MainWindowTest, SaveAfterOnlyTheDirectionSendsTheLightingFramesAndNothingElse)
{
    m_keyboard.setMemory(WaveKeyboard());
    m_wireLogOn = true;
    CVarkelDlg& dialog = Start();
    Click(dialog, kLightingHeader);
    Settle();
    Click(dialog, kDirectionTop);
    ASSERT_EQ(dialog.working().lightDirection(), 3);
    Settle();

    // The log is read before the save so that the same number of lines can be cut from the later
    // read. What remains is the save's own traffic, which relies on the log only being appended
    // to.
    const auto lines = ReadWireLog(wireLogPath());
    Click(dialog, kSaveButton);
    auto after = ReadWireLog(wireLogPath());
    after.erase(after.begin(), after.begin() + static_cast<std::ptrdiff_t>(lines.size()));
    std::vector<std::vector<uint8_t>> frames;
    for (const WireLine& line : after) {
        if (line.kind == "feature-out")
            frames.push_back(line.bytes);
        else
            EXPECT_EQ(line.kind, "event-in"); // the acknowledgement, and nothing else
    }
    // The opening frame must precede the closing one; comparing whole vectors checks both the
    // order and that no third frame went out.
    const std::vector<std::vector<uint8_t>> expected {
        ToVector(LightingFrame(dialog.working(), LightingPhase::Opening)),
        ToVector(LightingFrame(dialog.working(), LightingPhase::Closing)),
    };
    EXPECT_EQ(frames, expected);
    EXPECT_EQ(m_keyboard.memory().lightDirection(), 3);
    // The keyboard must have left its write session and recorded no protocol violation. The shadow
    // then matches the working image, which is what makes the second save below send nothing.
    EXPECT_FALSE(m_keyboard.inWriteSession());
    EXPECT_TRUE(m_keyboard.violations().empty());
    EXPECT_EQ(dialog.shadow(), dialog.working());
    EXPECT_EQ(ReadBytes(m_stateFolder + "keymap.bin"), KeymapBytes(dialog.working(), dialog.records()));
    EXPECT_TRUE(m_services.messages.empty());

    // Saved again without a change: nothing at all goes out.
    const std::size_t mark = FrameCount();
    Click(dialog, kSaveButton);
    EXPECT_TRUE(FramesSince(mark).empty());
}

// Cancel must discard both the config edit (game mode) and the slider edit (brightness), whether
// the window hides into a notification area or is minimised.
TEST_F(MainWindowTest, CancelHidesTheWindowAndRestoresTheShadow)
{
    for (const bool trayHost : {true, false}) {
        SCOPED_TRACE(trayHost ? "with a notification area" : "without a notification area");
        // Destroys the previous pass's dialog so that Start builds a new one that sees the current
        // m_trayHost.
        m_dialog.reset();
        m_trayHost = trayHost;
        CVarkelDlg& dialog = Start();
        const DeviceConfig shadow = dialog.shadow();
        Click(dialog, kGameModeHeader);
        Click(dialog, kGameModeOn);
        ASSERT_EQ(dialog.working().gameMode(), 1);
        // Game mode is closed again so the panel is back to the all-closed layout that
        // kLightingHeader assumes.
        Click(dialog, kGameModeHeader);
        Click(dialog, kLightingHeader);
        Settle();
        CBitSlider* brightness = dialog.slider(SliderControl::Brightness);
        ASSERT_TRUE(brightness->isVisible());
        // A click at x 20 of the brightness slider moves it to a position other than the shadow's.
        // The working image takes it once the slider draws, hence the wait that follows.
        Click(*brightness, {20, 8});
        ASSERT_TRUE(ProcessEventsUntil([&] { return dialog.working().lightBrightness() != shadow.lightBrightness(); }));

        Click(dialog, kCancelButton);
        if (trayHost)
            EXPECT_FALSE(dialog.isVisible());
        else
            EXPECT_TRUE(dialog.isMinimized());
        EXPECT_EQ(dialog.working(), shadow);
        EXPECT_EQ(dialog.records(), dialog.shadowRecords());
        // The slider's own model must also be reset. Otherwise its next drawing would store the
        // discarded position back into the working image, which is what the showNormal check below
        // guards.
        EXPECT_EQ(brightness->model().position(), shadow.lightBrightness());
        EXPECT_EQ(ReadBytes(m_stateFolder + "keymap.bin"), KeymapBytes(shadow, dialog.shadowRecords()));
        // Shown again, the window shows the saved state: the sliders do not
        // bring the discarded value back.
        dialog.showNormal();
        Settle();
        EXPECT_EQ(dialog.working(), shadow);
    }
}

// Two obstacles are placed before start-up: a folder at keymap.bin and a FIFO at MacroDefine.bin.
// Neither may be replaced or hang the window, and each is reported a single time.
TEST_F(MainWindowTest, AKeymapThatCannotBeReplacedIsLeftAloneAndToldOnce)
{
    // A folder where keymap.bin belongs: no save may replace it, and the
    // window says so once, not at every save.
    std::filesystem::create_directory(m_stateFolder + "keymap.bin");
    // Opening a FIFO without O_NONBLOCK blocks until its other end is opened, so a window that
    // opened it normally would hang the test here.
    ASSERT_EQ(::mkfifo((m_stateFolder + "MacroDefine.bin").c_str(), 0600), 0); // never waited for
    CVarkelDlg& dialog = Start();
    // Each Cancel writes keymap.bin again (see the cancel test), so two rounds plus start-up give
    // several failed writes. The counts below check that the failure is reported once in all.
    for (int i = 0; i < 2; ++i) {
        Click(dialog, kCancelButton);
        dialog.showNormal();
        Settle();
    }
    const auto told = std::ranges::count_if(m_services.messages, [](const auto& message) {
        return message.text.contains(QStringLiteral("keymap.bin"));
    });
    EXPECT_EQ(told, 1);
    EXPECT_TRUE(std::filesystem::is_directory(m_stateFolder + "keymap.bin"));
    const auto toldMacros = std::ranges::count_if(m_services.messages, [](const auto& message) {
        // The whole sentence is matched, so the message must name the file and give the exact
        // wording used for a pipe.
        return message.text.contains(QStringLiteral("MacroDefine.bin。这是一个管道（FIFO），不是普通文件。"));
    });
    EXPECT_EQ(toldMacros, 1);
    EXPECT_TRUE(std::filesystem::is_fifo(m_stateFolder + "MacroDefine.bin"));
}

// The keyboard starts with a changed brightness, a changed key-map byte for key 20 and key 30
// disabled. keymap.bin holds a record for key 20 as well. A confirmed reset must undo all of these
// on the keyboard, in the window and in the file.
TEST_F(MainWindowTest, FactoryResetResetsTheKeyboardTheRecordsAndTheEnableBits)
{
    DeviceConfig memory = SimulatedKeyboard::FactorySettings();
    memory.setLightBrightness(17);
    memory.keyMapEntry(SlotOfKey(20))[2] = 0x2C;
    memory.setKeyEnabled(30, false);
    m_keyboard.setMemory(memory);
    KeyAssignmentTable records {};
    records[20].setCategory(1);
    // Category 1 with one value makes record 20 differ from a default record, so the reset's
    // effect on records is visible.
    records[20].values()[0] = 0x11;
    records[20].setValueCount(1);
    // Written before Start so that the start-up load picks up the edited record for key 20.
    ASSERT_TRUE(SaveKeymapFile(m_stateFolder + "keymap.bin", memory, records));
    m_services.answer = Answer::Ok;
    CVarkelDlg& dialog = Start();
    Click(dialog, kLightingHeader);
    // Recomputed by hand so that both edited keys are flagged before the reset. The checks below
    // can then show the reset clearing the flags rather than finding them already clear.
    dialog.session().RecomputeKeyChanged();
    ASSERT_EQ(dialog.rules().keyChanged()[20], 1);
    ASSERT_EQ(dialog.rules().keyChanged()[30], 1);

    Click(dialog, kRestoreButton);
    ASSERT_EQ(m_services.questions.size(), 1u);
    EXPECT_EQ(m_services.questions[0].caption, QStringLiteral("出厂设置"));
    EXPECT_EQ(m_services.questions[0].text, QStringLiteral("确认恢复至出厂设置吗？"));

    const DeviceConfig factory = SimulatedKeyboard::FactorySettings();
    EXPECT_EQ(m_keyboard.memory(), factory);
    EXPECT_EQ(dialog.working().lightBrightness(), factory.lightBrightness());
    EXPECT_TRUE(std::ranges::equal(dialog.working().keyMap(), factory.keyMap()));
    // 0xFF in each enable byte means no key stays disabled, so key 30's cleared bit is set again.
    EXPECT_TRUE(std::ranges::all_of(dialog.working().keyEnableBits(), [](uint8_t b) { return b == 0xFF; }));
    // Each record must equal a fresh record holding just that key's default virtual key, and no
    // key may remain flagged as changed.
    for (int k = 0; k < kKeyPositions; ++k) {
        KeyAssignment expected;
        expected.setDefaultKey(keyVirtualKey(k));
        EXPECT_EQ(dialog.records()[static_cast<std::size_t>(k)], expected) << "record " << k;
        EXPECT_EQ(dialog.rules().keyChanged()[static_cast<std::size_t>(k)], 0) << "key " << k;
    }
    // The sections return to their value-initialised state, undoing the lighting section opened
    // above; the cancelled-reset test checks the opposite.
    EXPECT_EQ(dialog.rules().sections(), PanelSections {});
    EXPECT_EQ(dialog.slider(SliderControl::Brightness)->model().position(), factory.lightBrightness());
    EXPECT_EQ(dialog.shadow(), dialog.working());
    EXPECT_EQ(dialog.shadowRecords(), dialog.records());
    EXPECT_EQ(ReadBytes(m_stateFolder + "keymap.bin"), KeymapBytes(dialog.working(), dialog.records()));
    EXPECT_TRUE(m_services.messages.empty());
    EXPECT_TRUE(m_keyboard.violations().empty());
}

// Answer::Cancel declines the confirmation, so one question is asked but no frame goes out. The
// working image, the open lighting section and the keyboard's brightness of 17 are all kept.
TEST_F(MainWindowTest, CancelledFactoryResetConfirmationChangesNothing)
{
    DeviceConfig memory = SimulatedKeyboard::FactorySettings();
    memory.setLightBrightness(17);
    m_keyboard.setMemory(memory);
    m_wireLogOn = true;
    m_services.answer = Answer::Cancel;
    CVarkelDlg& dialog = Start();
    Click(dialog, kLightingHeader);
    const DeviceConfig working = dialog.working();
    const std::size_t mark = FrameCount();
    Click(dialog, kRestoreButton);
    EXPECT_EQ(m_services.questions.size(), 1u);
    EXPECT_TRUE(FramesSince(mark).empty());
    EXPECT_EQ(dialog.working(), working);
    EXPECT_FALSE(dialog.rules().sections().lightingCollapsed);
    EXPECT_EQ(m_keyboard.memory().lightBrightness(), 17);
}

// With the keyboard gone, the reset frame cannot be sent. The window reports this once under the
// reset caption and changes neither shadows, records nor keymap.bin.
TEST_F(MainWindowTest, FactoryResetThatTheKeyboardDoesNotAnswerIsReportedAndKeepsTheShadows)
{
    KeyAssignmentTable records {};
    records[20].setCategory(1);
    ASSERT_TRUE(SaveKeymapFile(m_stateFolder + "keymap.bin", SimulatedKeyboard::FactorySettings(), records));
    m_services.answer = Answer::Ok;
    CVarkelDlg& dialog = Start();
    const DeviceConfig shadow = dialog.shadow();
    const KeyAssignmentTable shadowRecords = dialog.shadowRecords();
    // The file's bytes are taken before the failure so that any rewrite at all, even of equal
    // content, would show as a difference only if the bytes change.
    const auto file = ReadBytes(m_stateFolder + "keymap.bin");
    // The reset frame itself cannot go out.
    m_keyboard.Disconnect();

    Click(dialog, kRestoreButton);
    ASSERT_EQ(m_services.messages.size(), 1u);
    EXPECT_EQ(m_services.messages[0].caption, QStringLiteral("出厂设置"));
    EXPECT_EQ(m_services.messages[0].text, QStringLiteral("键盘没有应答，出厂设置没有恢复。"));
    EXPECT_EQ(dialog.shadow(), shadow);
    EXPECT_EQ(dialog.shadowRecords(), shadowRecords);
    EXPECT_EQ(dialog.records()[20].category(), 1);
    EXPECT_EQ(ReadBytes(m_stateFolder + "keymap.bin"), file);
}

// The reset frame went out but reading the keyboard back failed: the keyboard
// did reset, so the records, the enable bits and the shadows follow the
// factory state, and the user learns that reading back failed.
TEST_F(MainWindowTest, FactoryResetWhoseReadBackFailsStillFollowsTheResetKeyboard)
{
    KeyAssignmentTable records {};
    records[20].setCategory(1);
    DeviceConfig edited = SimulatedKeyboard::FactorySettings();
    edited.setKeyEnabled(20, false);
    m_keyboard.setMemory(edited);
    ASSERT_TRUE(SaveKeymapFile(m_stateFolder + "keymap.bin", edited, records));
    m_services.answer = Answer::Ok;
    CVarkelDlg& dialog = Start();
    ASSERT_FALSE(dialog.working().keyEnabled(20));
    // Dropping every reply lets the reset frame reach the simulated keyboard, whose memory does
    // reset, while the read that follows goes unanswered.
    Faults faults;
    faults.dropReplies = Faults::kAlways;
    m_keyboard.setFaults(faults);

    Click(dialog, kRestoreButton);
    EXPECT_TRUE(m_keyboard.memory().keyEnabled(20)); // the keyboard did reset
    ASSERT_EQ(m_services.messages.size(), 1u);
    EXPECT_EQ(m_services.messages[0].caption, QStringLiteral("出厂设置"));
    EXPECT_TRUE(m_services.messages[0].text.contains(QStringLiteral("读回设置失败")));
    EXPECT_TRUE(dialog.working().keyEnabled(20));
    EXPECT_EQ(dialog.records()[20].category(), 0);
    EXPECT_EQ(dialog.records()[20].defaultKey(), keyVirtualKey(20));
    EXPECT_EQ(dialog.shadow(), dialog.working());
    EXPECT_EQ(dialog.shadowRecords(), dialog.records());
    // The session's change flags are checked too: after following the reset keyboard, key 20 no
    // longer counts as changed.
    EXPECT_EQ(dialog.session().keyChanged()[20], 0);
    EXPECT_EQ(ReadBytes(m_stateFolder + "keymap.bin"), KeymapBytes(dialog.working(), dialog.records()));
}

// Closing with an unsaved game-mode edit must write the shadow, not the working image, to
// keymap.bin.
TEST_F(MainWindowTest, CloseAfterUnsavedEditsLeavesKeymapHoldingTheShadow)
{
    CVarkelDlg& dialog = Start();
    Click(dialog, kGameModeHeader);
    Click(dialog, kGameModeOn);
    ASSERT_EQ(dialog.working().gameMode(), 1);
    ASSERT_EQ(dialog.shadow().gameMode(), 0);
    bool ended = false;
    // Closing ends the window asynchronously, so the test waits for the ended signal before
    // reading the file.
    QObject::connect(&dialog, &CVarkelDlg::ended, [&] { ended = true; });

    Click(dialog, kCloseButton);
    EXPECT_FALSE(dialog.isVisible());
    ASSERT_TRUE(ProcessEventsUntil([&] { return ended; }));
    EXPECT_EQ(ReadBytes(m_stateFolder + "keymap.bin"), KeymapBytes(dialog.shadow(), dialog.shadowRecords()));
    // The game-mode byte is checked at its layout offset as well, so the edit (1) is shown not to
    // have reached the file (0).
    EXPECT_EQ(ReadBytes(m_stateFolder + "keymap.bin").at(layout::gameMode.offset), 0);
}

// The save's frames go unacknowledged. The edit must stay in the working image, the shadow and
// file must stay unchanged, and one message under the save caption must say the keyboard did not
// answer.
TEST_F(MainWindowTest, KeyboardThatStopsAcknowledgingDuringSaveKeepsTheEditsAndSaysSo)
{
    m_keyboard.setMemory(WaveKeyboard());
    m_wireLogOn = true;
    CVarkelDlg& dialog = Start();
    Click(dialog, kLightingHeader);
    Click(dialog, kDirectionTop);
    const DeviceConfig shadow = dialog.shadow();
    const auto file = ReadBytes(m_stateFolder + "keymap.bin");
    Faults faults;
    faults.dropAcknowledgements = Faults::kAlways;
    m_keyboard.setFaults(faults);

    Click(dialog, kSaveButton);
    ASSERT_EQ(m_services.messages.size(), 1u);
    EXPECT_EQ(m_services.messages[0].caption, QStringLiteral("保存"));
    EXPECT_TRUE(m_services.messages[0].text.contains(QStringLiteral("键盘没有应答")));
    EXPECT_EQ(dialog.working().lightDirection(), 3);
    EXPECT_EQ(dialog.shadow(), shadow);
    EXPECT_EQ(ReadBytes(m_stateFolder + "keymap.bin"), file);

    // Answering again, the next save sends the same section.
    m_keyboard.setFaults({});
    const std::size_t mark = FrameCount();
    Click(dialog, kSaveButton);
    const auto frames = FramesSince(mark);
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[1], ToVector(LightingFrame(dialog.working(), LightingPhase::Closing)));
    EXPECT_EQ(m_keyboard.memory().lightDirection(), 3);
    EXPECT_EQ(dialog.shadow(), dialog.working());
    EXPECT_EQ(m_services.messages.size(), 1u);
}

// Each case opens the help panel and clicks once. The first line opens one address, the second
// launches the update program from the program folder, and the rest only close the panel; none
// closes the window.
TEST_F(MainWindowTest, HelpPanelLines)
{
    CVarkelDlg& dialog = Start();
    struct Case {
        QPoint at;
        int addresses;
        int launches;
    };
    const Case cases[] = {
        {{900, 30}, 1, 0},  // the web address
        {{900, 55}, 0, 1},  // the driver update
        {{900, 80}, 0, 0},  // the version line
        {{900, 99}, 0, 0},  // the fourth line
        {{500, 400}, 0, 0}, // outside: only closes
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.at.x() << "," << c.at.y());
        // Cleared per case so the address and launch counts belong to this click alone.
        m_services.Clear();
        Click(dialog, kHelpButton);
        ASSERT_TRUE(dialog.rules().helpPanelOpen());
        Click(dialog, c.at);
        EXPECT_FALSE(dialog.rules().helpPanelOpen());
        EXPECT_EQ(static_cast<int>(m_services.addresses.size()), c.addresses);
        EXPECT_EQ(static_cast<int>(m_services.launched.size()), c.launches);
        if (c.addresses) {
            EXPECT_EQ(m_services.addresses[0], QStringLiteral("file:///usr/share/doc/varkel/README.md"));
        }
        if (c.launches) {
            EXPECT_EQ(m_services.launched[0], QString::fromStdString(m_programFolder + "QD627_Update"));
        }
        EXPECT_TRUE(dialog.isVisible());
    }
}

// Minimise hides the window when a notification area exists and iconifies it otherwise. Neither
// path starts the window's ending, unlike Close.
TEST_F(MainWindowTest, MinimiseHidesOrIconifies)
{
    for (const bool trayHost : {true, false}) {
        SCOPED_TRACE(trayHost ? "with a notification area" : "without a notification area");
        m_dialog.reset();
        m_trayHost = trayHost;
        CVarkelDlg& dialog = Start();
        Click(dialog, kMinimiseButton);
        if (trayHost) {
            EXPECT_FALSE(dialog.isVisible());
        } else {
            EXPECT_TRUE(dialog.isVisible());
            EXPECT_TRUE(dialog.isMinimized());
        }
        EXPECT_FALSE(dialog.ending());
    }
}

TEST_F(MainWindowTest, WindowMovesWhenDraggedFromAnEmptyPlaceOnly)
{
    CVarkelDlg& dialog = Start();
    // (600, 40) holds no button, so a press there starts a drag.
    ASSERT_EQ(dialog.rules().ButtonAtPoint(600, 40), MainButton::None);
    const QPoint start = dialog.pos();

    // The offscreen platform refuses the system move: the window follows the pointer itself.
    Press(dialog, {600, 40});
    // Moving to (640, 70) is 40 right and 30 down from the press point (600, 40), so the window
    // moves by (40, 30).
    Send(dialog, QEvent::MouseMove, {640, 70}, Qt::NoButton, Qt::LeftButton);
    EXPECT_EQ(dialog.pos(), start + QPoint(40, 30));
    // (610, 50) is given in the moved window's coordinates. It is (10, 10) past the press point,
    // so the total becomes (40+10, 30+10) = (50, 40).
    Send(dialog, QEvent::MouseMove, {610, 50}, Qt::NoButton, Qt::LeftButton); // relative to the moved window
    EXPECT_EQ(dialog.pos(), start + QPoint(50, 40));
    Release(dialog, {610, 50});
    // After the release, plain hovering must not move the window further.
    Hover(dialog, {620, 60});
    EXPECT_EQ(dialog.pos(), start + QPoint(50, 40));

    // Pressed on a key or a button and moved on it, the window stays. (The
    // key's release opens the key assignment window, closed again at once.)
    for (const QPoint at : {KeyCentre(44), kSaveButton}) {
        const QPoint before = dialog.pos();
        Press(dialog, at);
        Send(dialog, QEvent::MouseMove, at + QPoint(2, 1), Qt::NoButton, Qt::LeftButton);
        Send(dialog, QEvent::MouseMove, at + QPoint(3, 2), Qt::NoButton, Qt::LeftButton);
        EXPECT_EQ(dialog.pos(), before);
        // Queued before the release because releasing on a key opens a modal key-assignment
        // window. The timer runs inside its event loop and rejects it so Release returns; if no
        // key window is open, the timer does nothing.
        QTimer::singleShot(0, &dialog, [&dialog] {
            if (CKeyMap* keyWindow = dialog.keyMapWindow())
                keyWindow->reject();
        });
        Release(dialog, at + QPoint(3, 2));
    }
}

TEST_F(MainWindowTest, SliderClickGoesStraightToTheClickedValue)
{
    m_keyboard.setMemory(WaveKeyboard());
    CVarkelDlg& dialog = Start();
    Click(dialog, kLightingHeader);
    Settle();
    CBitSlider* speed = dialog.slider(SliderControl::Speed);
    ASSERT_TRUE(speed->isVisible());
    // The size is pinned because the cases below use x up to 219 and y 8, which must fall inside
    // the widget.
    ASSERT_EQ(speed->size(), QSize(220, 17));
    const PixelBox channel = speed->model().channelRect();
    struct Case {
        int x;
        int position;
    };
    // One step of the speed slider is 205 / 9 = 22.8 pixels of the channel.
    const Case cases[] = {
        {0, 0},                      // left of the channel
        {channel.left, 0},           // its left end
        {channel.left + 11, 0},      // just under half a step
        {channel.left + 12, 1},      // just over half a step: rounded up
        {channel.left + 34, 1},      // 1.49 steps
        {channel.left + 35, 2},      // 1.54 steps
        {channel.right, 9},          // its right end
        {219, 9},                    // right of the channel
    };
    // Positions round to the nearest step and clamp at both ends. For example, channel.left + 12
    // is 12 / 22.8 = 0.53 steps, so it rounds to 1; 0 and 219 lie outside the channel and give 0
    // and 9.
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "x " << c.x);
        Click(*speed, {c.x, 8});
        EXPECT_EQ(speed->model().position(), c.position);
        // The drawing stores the position into the working image.
        EXPECT_TRUE(ProcessEventsUntil([&] { return dialog.working().lightSpeed() == c.position; }));
    }
}

TEST_F(MainWindowTest, WheelOverASliderChangesNothing)
{
    CVarkelDlg& dialog = Start();
    Click(dialog, kLightingHeader);
    Settle();
    CBitSlider* brightness = dialog.slider(SliderControl::Brightness);
    const int position = brightness->model().position();
    // Each wheel event must be accepted, so Qt does not pass it on to a parent. Neither the
    // slider's position nor the working brightness may change, whatever the direction or size of
    // the delta.
    for (const int delta : {120, -120, 480}) {
        QWheelEvent wheel(QPointF(100, 8), QPointF(brightness->mapToGlobal(QPoint(100, 8))), QPoint(), QPoint(0, delta),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(brightness, &wheel);
        EXPECT_TRUE(wheel.isAccepted());
        Settle();
        EXPECT_EQ(brightness->model().position(), position);
        EXPECT_EQ(dialog.working().lightBrightness(), position);
    }
}

TEST_F(MainWindowTest, ReportRateThumbIsDrawnTwoPixelsFurtherRightAtPositionZero)
{
    DeviceConfig memory = SimulatedKeyboard::FactorySettings();
    memory.setReportRate(0);
    m_keyboard.setMemory(memory);
    CVarkelDlg& dialog = Start();
    Click(dialog, kReportRateHeader);
    Settle();
    CBitSlider* report = dialog.slider(SliderControl::ReportRate);
    ASSERT_TRUE(report->isVisible());
    ASSERT_EQ(report->model().position(), 0);
    const PixelBox r = dialog.rules().sliderRect(SliderControl::ReportRate);
    // The slider must sit exactly on the rectangle the rules give, so coordinates built from r
    // address the slider's pixels in the window shot.
    EXPECT_EQ(report->geometry(), QRect(r.left, r.top, r.width(), r.height()));

    const QImage shot = Shot(dialog);
    const QImage thumb = Picture("Thumb.png");
    // The thumb's top row in the window's shot is one pixel below the model's thumbY.
    const int top = r.top + report->model().thumbY() + 1;
    // Compares a 15 by 14 block of the shot, starting at left, with Thumb.png pixel for pixel.
    const auto thumbAt = [&](int left) {
        for (int y = 0; y < 14; ++y) {
            for (int x = 0; x < 15; ++x) {
                if (shot.pixel(left + x, top + y) != thumb.pixel(x, y))
                    return false;
            }
        }
        return true;
    };
    const int thumbX = report->model().thumbX();
    // At position 0 the picture matches two pixels right of thumbX and not at thumbX itself.
    EXPECT_TRUE(thumbAt(r.left + thumbX + 2));
    EXPECT_FALSE(thumbAt(r.left + thumbX));
    EXPECT_EQ(dialog.working().reportRate(), 0);

    // From position 1 on, the thumb stands where the slider says.
    Click(*report, {report->model().channelRect().right, 8});
    ASSERT_TRUE(ProcessEventsUntil([&] { return dialog.working().reportRate() == 3; }));
    const QImage moved = Shot(dialog);
    const int left = r.left + report->model().thumbX();
    EXPECT_EQ(moved.pixel(left + 7, top + 7), thumb.pixel(7, 7));
}

TEST_F(MainWindowTest, SliderMovedWithAnUnchangedPositionRedrawsNothing)
{
    CVarkelDlg& dialog = Start();
    Settle();
    PaintCounter counter;
    dialog.installEventFilter(&counter);
    // The slider's index goes in the message's first parameter, as the window's handler reads it.
    const auto report = static_cast<uintptr_t>(SliderControl::ReportRate);
    // The report-rate slider has not been drawn since it took the keyboard's value.
    ASSERT_NE(dialog.rules().lastDrawnPosition(SliderControl::ReportRate),
              dialog.slider(SliderControl::ReportRate)->model().position());
    SendWindowMessage(&dialog, WM_SLIDER_MOVED, report, 0);
    Settle();
    EXPECT_GE(counter.paints, 1);

    counter.paints = 0;
    // Three more messages with the position already drawn must cause no paint at all.
    for (int i = 0; i < 3; ++i)
        SendWindowMessage(&dialog, WM_SLIDER_MOVED, report, 0);
    Settle();
    EXPECT_EQ(counter.paints, 0);
    dialog.removeEventFilter(&counter);
}

TEST_F(MainWindowTest, EditsWaitForTheStartUpRead)
{
    // Built and initialised by hand rather than through Start, so the test can act before the
    // start-up read's end is handled.
    m_dialog = MakeDialog();
    ASSERT_TRUE(m_dialog->OnInitDialog());
    m_dialog->show();
    // The start-up read's end has not been handled yet: no click takes effect.
    ASSERT_TRUE(m_dialog->startupReadPending());
    // While the read is pending, the header click is ignored and game mode stays collapsed; the
    // same click after the read opens it.
    Click(*m_dialog, kGameModeHeader);
    EXPECT_TRUE(m_dialog->rules().sections().gameModeCollapsed);
    ASSERT_TRUE(ProcessEventsUntil([&] { return !m_dialog->startupReadPending(); }));
    Click(*m_dialog, kGameModeHeader);
    EXPECT_FALSE(m_dialog->rules().sections().gameModeCollapsed);
}

// --- failures that must not be reported as something else --------------------

// Between a removal or an arrival and the reader's restart no acknowledgement
// can come: save and factory reset are refused at once, edits kept.
TEST_F(MainWindowTest, SaveAndResetWhileReconnectingAreRefusedAndKeepTheEdits)
{
    struct Case {
        const char* name;
        bool plugBackIn; // the arrival half instead of the removal half
        QPoint button;
    };
    const Case cases[] = {
        {"save during removal", false, kSaveButton},
        {"reset during removal", false, kRestoreButton},
        {"save during arrival", true, kSaveButton},
        {"reset during arrival", true, kRestoreButton},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a reconnected keyboard, an Ok answer, no messages and the wire log
        // on, since the previous case unplugged the keyboard.
        m_keyboard.Reconnect();
        m_services.answer = Answer::Ok;
        m_services.messages.clear();
        m_wireLogOn = true;
        CVarkelDlg& dialog = Start();
        // An unsaved response-time edit of 9. The refusal must keep it in the working image and
        // not let it reach the shadow.
        ASSERT_TRUE(dialog.session().SetPanel(PanelField::ResponseTime, 9));
        // The real pauses, so that the click falls inside one.
        dialog.link().setPauses(DeviceLink::Pauses {});
        m_backend->UnplugKeyboard();
        // Waits until the window has begun handling the removal, so the click lands inside the
        // reconnect pause.
        ASSERT_TRUE(ProcessEventsUntil([&] { return dialog.link().handlingDeviceChange(); }));
        if (c.plugBackIn) {
            // The removal is handled; the arrival's pause is still running.
            ASSERT_TRUE(ProcessEventsUntil([&] { return !dialog.link().handlingDeviceChange(); }));
            m_backend->PlugKeyboard();
            ASSERT_TRUE(ProcessEventsUntil([&] { return dialog.link().handlingDeviceChange(); }));
        }
        ASSERT_TRUE(dialog.link().reconnecting());
        const std::size_t mark = FrameCount();

        Click(dialog, c.button);
        // A refused command sends no frame and gives one message about reconnecting rather than a
        // missing acknowledgement.
        EXPECT_TRUE(FramesSince(mark).empty());
        ASSERT_EQ(m_services.messages.size(), 1u);
        EXPECT_TRUE(m_services.messages[0].text.contains(QStringLiteral("重新连接"))) << m_services.messages[0].text.toStdString();
        EXPECT_EQ(dialog.working().responseTime(), 9);
        EXPECT_NE(dialog.shadow().responseTime(), 9);
        // Destroyed so the next case's Start builds a new window on the reconnected keyboard.
        m_dialog.reset();
    }
}

// The macro manager and the profile manager take their pictures where the
// main window takes its own: from the picture root of the window's language
// (an installed copy keeps them under share/, away from the program), not
// from the program's folder. Here the root is a copy of the build's pictures
// whose two backgrounds are plain colours of their own.
TEST_F(MainWindowTest, TheMacroAndProfileManagersPaintFromThePictureRoot)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QDir built(QString::fromStdString(ProgramFolder()) + QStringLiteral("png"));
    const QString copy = root.path() + QStringLiteral("/png/");
    ASSERT_TRUE(QDir().mkpath(copy));
    // Mirrors the build's png folder one level deep with symbolic links. Files are linked
    // directly, and each subfolder is recreated with its files linked; deeper folders are not
    // copied.
    for (const QFileInfo& entry : built.entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot)) {
        if (entry.isFile()) {
            ASSERT_TRUE(QFile::link(entry.filePath(), copy + entry.fileName()));
            continue;
        }
        ASSERT_TRUE(QDir().mkpath(copy + entry.fileName()));
        for (const QFileInfo& file : QDir(entry.filePath()).entryInfoList(QDir::Files))
            ASSERT_TRUE(QFile::link(file.filePath(), copy + entry.fileName() + QLatin1Char('/') + file.fileName()));
    }
    // Replaces one picture with a plain image of the same size and format RGB32. The link is
    // removed first, since saving through it would overwrite the build's own picture.
    const auto paintOver = [&](const QString& subPath, QColor colour) {
        const QString path = copy + subPath;
        QImage plain(QImage(path).size(), QImage::Format_RGB32);
        ASSERT_FALSE(plain.isNull()) << subPath.toStdString();
        plain.fill(colour);
        QFile::remove(path);
        ASSERT_TRUE(plain.save(path));
    };
    // Two distinct colours, so the pixel read from each opened window shows which background it
    // painted.
    const QColor profileColour(0x12, 0x34, 0x56);
    const QColor macroColour(0x65, 0x43, 0x21);
    paintOver(QStringLiteral("Config/Config.png"), profileColour);
    paintOver(QStringLiteral("MacroManagement/MacroManagement.png"), macroColour);
    // Set before Start so that the new window takes its pictures from the temporary root.
    m_pictureRoot = root.path().toStdString() + "/";

    CVarkelDlg& dialog = Start();
    ASSERT_TRUE(dialog.isVisible());
    // Clicks the main window and returns what the modal window it opened shows.
    const auto shownOnOpening = [&](QPoint at) {
        QImage shown;
        QTimer::singleShot(50, [&] {
            if (auto* opened = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
                shown = opened->grab().toImage();
                opened->reject();
            }
        });
        Click(dialog, at);
        return shown;
    };

    const QImage profiles = shownOnOpening({50, 618}); // the profile button
    ASSERT_FALSE(profiles.isNull()) << "the profile manager did not open";
    // Both the size and the corner pixel must match, so the manager painted the replaced
    // background from the root rather than a picture found elsewhere.
    EXPECT_EQ(profiles.size(), QSize(264, 630));
    EXPECT_EQ(QColor(profiles.pixel(3, 3)), profileColour);

    const QImage macros = shownOnOpening({100, 155}); // the macro bar
    ASSERT_FALSE(macros.isNull()) << "the macro manager did not open";
    EXPECT_EQ(macros.size(), QSize(416, 436));
    EXPECT_EQ(QColor(macros.pixel(3, 3)), macroColour);
}
