// The program as a person uses it, under a real X server of the test's own
// (with-own-x-server.sh): varkel with the simulated keyboard and the wire log, driven with
// xdotool through the window's own pixels. Every step waits for what it
// caused to show on the screen, or in the log, before the next one.

#include "EndToEndFiles.h"
#include "NonDefaultState.h"
#include "config/DeviceConfig.h"
#include "config/KeyLayout.h"
#include "device/CommandFrame.h"
#include "device/Commands.h"
#include "support/ProcessRuns.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QPoint>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <numeric>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

using namespace varkel;
using namespace std::chrono_literals;

namespace {

using test::EnsureApplication;
using test::FramesIn;
using test::ImageFrom;
using test::PollUntil;
using test::ReadBytes;

struct Outcome {
    int exitCode = -1;
    QString output;
};

// A tool run to its end, with its output as text.
Outcome Run(const QString& program, const QStringList& arguments)
{
    const test::ProcessOutcome run = test::RunToEnd(program, arguments);
    return {run.exitCode, QString::fromLocal8Bit(run.output)};
}

void XDo(const QStringList& arguments)
{
    const Outcome outcome = Run(QStringLiteral("xdotool"), arguments);
    EXPECT_EQ(outcome.exitCode, 0) << "xdotool " << arguments.join(QLatin1Char(' ')).toStdString();
}

// The first visible window of the process whose name matches.
std::optional<QString> FindWindow(qint64 pid, const QString& name)
{
    const Outcome found = Run(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--all"),
                                                          QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
                                                          QString::number(pid), QStringLiteral("--name"), name});
    const QStringList ids = found.output.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    if (found.exitCode != 0 || ids.isEmpty())
        return std::nullopt;
    return ids.front();
}

// Every visible window of the process.
QStringList WindowsOf(qint64 pid)
{
    const Outcome found = Run(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--all"),
                                                          QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
                                                          QString::number(pid), QStringLiteral("--name"), QStringLiteral("")});
    return found.output.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

struct Geometry {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

Geometry WindowGeometry(const QString& window)
{
    const Outcome shell = Run(QStringLiteral("xdotool"), {QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), window});
    Geometry g;
    for (const QString& line : shell.output.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const auto parts = line.split(QLatin1Char('='));
        if (parts.size() != 2)
            continue;
        const int value = parts[1].toInt();
        if (parts[0] == QLatin1String("X"))
            g.x = value;
        else if (parts[0] == QLatin1String("Y"))
            g.y = value;
        else if (parts[0] == QLatin1String("WIDTH"))
            g.width = value;
        else if (parts[0] == QLatin1String("HEIGHT"))
            g.height = value;
    }
    return g;
}

// The window that has the keyboard focus.
QString FocusedWindow() { return Run(QStringLiteral("xdotool"), {QStringLiteral("getwindowfocus")}).output.trimmed(); }

QString ScreenPixel(int x, int y)
{
    return Run(QStringLiteral(VARKEL_SCREEN_PROBE), {QStringLiteral("pixel"), QString::number(x), QString::number(y)})
        .output.trimmed();
}

// How the keyboard picture draws key position k, unlit (kb_BK.png) or lit
// (kb_hl.png), at the point the test looks at: as ScreenPixel gives it.
enum class KeyDrawn { Unlit, Lit };
QString KeyColour(int k, KeyDrawn drawn)
{
    const QString pictures = QFileInfo(QStringLiteral(VARKEL_PROGRAM)).absolutePath() + QStringLiteral("/png/");
    const QImage picture(pictures + (drawn == KeyDrawn::Lit ? QStringLiteral("kb_hl.png") : QStringLiteral("kb_BK.png")));
    const KeyRect& r = keyRect(k);
    if (picture.isNull())
        return QStringLiteral("no picture");
    const QRgb colour = picture.pixel(r.left + 4, r.top + 4);
    return QStringLiteral("%1%2%3")
        .arg(qRed(colour), 2, 16, QLatin1Char('0'))
        .arg(qGreen(colour), 2, 16, QLatin1Char('0'))
        .arg(qBlue(colour), 2, 16, QLatin1Char('0'));
}

void Screenshot(const QString& file)
{
    EXPECT_EQ(Run(QStringLiteral(VARKEL_SCREEN_PROBE), {QStringLiteral("shot"), file}).exitCode, 0) << file.toStdString();
}

bool IsLightingFrame(const std::vector<uint8_t>& frame, LightingPhase phase)
{
    return frame.size() == kFrameSize && frame[1] == ToByte(CommandCode::WriteLighting) && frame[2] == static_cast<uint8_t>(phase);
}

class EndToEnd : public testing::Test {
protected:
    void SetUp() override
    {
        EnsureApplication();
        ASSERT_TRUE(m_dir.isValid());
        ASSERT_FALSE(qEnvironmentVariableIsEmpty("DISPLAY")) << "run under tests/app/with-own-x-server.sh";
        const QString dir = m_dir.path();
        ASSERT_TRUE(QDir().mkpath(dir + QStringLiteral("/state")));
        ASSERT_TRUE(QDir().mkpath(dir + QStringLiteral("/runtime")));
        QFile::setPermissions(dir + QStringLiteral("/runtime"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // Under LeakSanitizer: fontconfig keeps its caches and libdbus (the
        // desktop's session bus, reached by Qt's platform plugin) a buffer
        // until the process ends. Neither is ours to report.
        std::ofstream(dir.toStdString() + "/lsan.supp") << "leak:libfontconfig.so\nleak:libdbus-1.so\n";
        m_keyboardFile = dir.toStdString() + "/keyboard.bin";
        m_wireLog = dir.toStdString() + "/wire.log";
        m_stateFolder = dir.toStdString() + "/state/";
        QDir().mkpath(QStringLiteral(VARKEL_SHOT_DIR));
    }

    void TearDown() override
    {
        for (QProcess* process : {&m_second, &m_varkel}) {
            if (process->state() != QProcess::NotRunning) {
                process->kill();
                process->waitForFinished();
            }
        }
    }

    void StartVarkel(QProcess& process)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        environment.insert(QStringLiteral("VARKEL_STATE_DIR"), QString::fromStdString(m_stateFolder));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_dir.path() + QStringLiteral("/runtime"));
        environment.insert(QStringLiteral("LSAN_OPTIONS"), QStringLiteral("suppressions=") + m_dir.path() + QStringLiteral("/lsan.supp"));
        environment.remove(QStringLiteral("VARKEL_WIRE_LOG"));
        process.setProcessEnvironment(environment);
        process.setProcessChannelMode(QProcess::ForwardedChannels);
        // The pixels looked at are those of the Chinese pictures, whatever the locale.
        process.start(QStringLiteral(VARKEL_PROGRAM),
                      {QStringLiteral("--lang=zh"), QStringLiteral("--simulate=") + QString::fromStdString(m_keyboardFile), QStringLiteral("--wire-log"),
                       QString::fromStdString(m_wireLog)});
        ASSERT_TRUE(process.waitForStarted());
    }

    // Window coordinates to the screen.
    QString X(int x) const { return QString::number(m_window.x + x); }
    QString Y(int y) const { return QString::number(m_window.y + y); }
    QString PixelAt(int x, int y) const { return ScreenPixel(m_window.x + x, m_window.y + y); }
    void ClickAt(int x, int y)
    {
        XDo({QStringLiteral("mousemove"), QStringLiteral("--sync"), X(x), Y(y)});
        XDo({QStringLiteral("click"), QStringLiteral("1")});
    }
    // Clicks and waits until the window's pixel at (px, py) has changed.
    void ClickAndWatch(int x, int y, int px, int py, const char* what)
    {
        const QString before = PixelAt(px, py);
        ClickAt(x, y);
        EXPECT_TRUE(PollUntil([&] { return PixelAt(px, py) != before; })) << what;
    }

    // Starts the program and waits until its start-up read was handled.
    void StartAndWaitForTheWindow()
    {
        StartVarkel(m_varkel);
        std::optional<QString> window;
        const qint64 pid = m_varkel.processId();
        // Stops early when the program has ended, so its own message is the last word.
        const bool appeared = PollUntil([&] {
            return (window = FindWindow(pid, QStringLiteral("^Varkel$"))).has_value() || m_varkel.waitForFinished(0);
        });
        ASSERT_TRUE(appeared && window) << "the main window never appeared; "
                                        << (m_varkel.state() == QProcess::NotRunning
                                                ? "varkel ended with exit code " + std::to_string(m_varkel.exitCode())
                                                : std::string("varkel is still running"));
        m_window = WindowGeometry(*window);
        ASSERT_NO_FATAL_FAILURE(WaitForTheStartUpRead());
    }

    // The start-up read is handled once its second lighting read has gone out
    // and keymap.bin is written; its repaint has reached the screen once an
    // unchanged key (A) is drawn unlit. Until then the window may still show
    // what it drew before the read.
    void WaitForTheStartUpRead()
    {
        ASSERT_TRUE(PollUntil([&] {
            int lightingReads = 0;
            for (const auto& frame : FramesIn(m_wireLog))
                lightingReads += frame.at(1) == ToByte(CommandCode::ReadLighting);
            return lightingReads >= 2;
        })) << "the start-up read was not handled";
        ASSERT_TRUE(PollUntil([&] { return std::ifstream(m_stateFolder + "keymap.bin").good(); }));
        constexpr int kKeyA = 63;
        const QPoint a = KeyPoint(kKeyA);
        const QString unlit = KeyColour(kKeyA, KeyDrawn::Unlit);
        ASSERT_TRUE(PollUntil([&] { return PixelAt(a.x(), a.y()) == unlit; }))
            << "key A is not drawn unlit after the start-up read: " << PixelAt(a.x(), a.y()).toStdString();
    }

    // A point inside key position k of the main window, away from its label.
    QPoint KeyPoint(int k) const
    {
        const KeyRect& r = keyRect(k);
        return {kKeyboardPictureX + r.left + 4, kKeyboardPictureY + r.top + 4};
    }

    // Clicks key k and waits until the key assignment window is ready for
    // the user: mapped, painted (its "保存" button is drawn) and holding the
    // keyboard focus. Keys pressed before that would go to the window that
    // had the focus. Its geometry.
    Geometry OpenKeyWindow(int k)
    {
        const QPoint p = KeyPoint(k);
        ClickAt(p.x(), p.y());
        std::optional<QString> keyWindow;
        EXPECT_TRUE(PollUntil([&] { return (keyWindow = FindWindow(m_varkel.processId(), QStringLiteral("按键设置"))).has_value(); }))
            << "the key assignment window never appeared";
        if (!keyWindow)
            return {};
        const Geometry g = WindowGeometry(*keyWindow);
        EXPECT_TRUE(PollUntil([&] { return ScreenPixel(g.x + 284, g.y + 257) != QStringLiteral("000000"); }))
            << "the key assignment window was not painted";
        EXPECT_TRUE(PollUntil([&] { return FocusedWindow() == *keyWindow; })) << "the key assignment window has no focus";
        return g;
    }

    void ClickInKeyWindow(const Geometry& keyWindow, int x, int y)
    {
        XDo({QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(keyWindow.x + x), QString::number(keyWindow.y + y)});
        XDo({QStringLiteral("click"), QStringLiteral("1")});
    }

    bool KeyWindowGone() { return !FindWindow(m_varkel.processId(), QStringLiteral("按键设置")).has_value(); }

    // The main window's "保存"; the frames it sent, up to the closing lighting frame.
    std::vector<std::vector<uint8_t>> SaveOnTheMainWindow()
    {
        const std::size_t before = FramesIn(m_wireLog).size();
        ClickAt(950, 620);
        std::vector<std::vector<uint8_t>> sent;
        EXPECT_TRUE(PollUntil([&] {
            auto frames = FramesIn(m_wireLog);
            sent.assign(frames.begin() + static_cast<std::ptrdiff_t>(std::min(before, frames.size())), frames.end());
            return !sent.empty() && IsLightingFrame(sent.back(), LightingPhase::Closing);
        })) << "no closing lighting frame in the wire log";
        return sent;
    }

    QTemporaryDir m_dir;
    std::string m_keyboardFile;
    std::string m_wireLog;
    std::string m_stateFolder;
    QProcess m_varkel;
    QProcess m_second;
    Geometry m_window;
};

} // namespace

TEST_F(EndToEnd, SplashThenWindowThenTheLightingIsChangedAndSaved)
{
    StartVarkel(m_varkel);
    const qint64 pid = m_varkel.processId();
    const QString mainName = QStringLiteral("^Varkel$");
    const QString splashName = QStringLiteral("^Varkel splash$");

    // The splash first, alone.
    bool splashAlone = false;
    ASSERT_TRUE(PollUntil([&] {
        if (FindWindow(pid, mainName))
            return true;
        if (!splashAlone && FindWindow(pid, splashName)) {
            splashAlone = true;
            Screenshot(QStringLiteral(VARKEL_SHOT_DIR "/splash.png"));
        }
        return false;
    })) << "the main window never appeared";
    EXPECT_TRUE(splashAlone) << "no splash was seen before the main window";

    const QString window = *FindWindow(pid, mainName);
    m_window = WindowGeometry(window);
    EXPECT_EQ(m_window.width, 1000);
    EXPECT_EQ(m_window.height, 640);
    ASSERT_NO_FATAL_FAILURE(WaitForTheStartUpRead());
    Screenshot(QStringLiteral(VARKEL_SHOT_DIR "/main.png"));

    // A second start is refused with its message and ends; the first goes on.
    StartVarkel(m_second);
    std::optional<QString> refusal;
    ASSERT_TRUE(PollUntil([&] { return (refusal = FindWindow(m_second.processId(), QStringLiteral("^Varkel$"))).has_value(); }))
        << "no message from the second start";
    Screenshot(QStringLiteral(VARKEL_SHOT_DIR "/second-start.png"));
    XDo({QStringLiteral("windowfocus"), QStringLiteral("--sync"), *refusal});
    XDo({QStringLiteral("key"), QStringLiteral("Return")});
    ASSERT_TRUE(m_second.waitForFinished(20000));
    EXPECT_EQ(m_second.exitCode(), 0);
    EXPECT_EQ(m_varkel.state(), QProcess::Running);

    // The lighting section opens; the effect list; "波浪" (row 2).
    ClickAndWatch(60, 118, 100, 165, "the lighting section did not open");
    ClickAndWatch(100, 165, 240, 210, "the effect list did not open");
    EXPECT_EQ(PixelAt(240, 210), QStringLiteral("3b3b3b")); // a row of the list
    ClickAndWatch(100, 223, 33, 200, "the direction arrows did not appear");
    // The top arrow.
    ClickAndWatch(45, 204, 45, 204, "the direction did not change");

    // The brightness slider (at 28, 230; 220 x 17) stands at 50, its thumb
    // at the right end: dragged to the channel's x 89 it says 20.
    const QString thumbBefore = PixelAt(28 + 212, 238);
    XDo({QStringLiteral("mousemove"), QStringLiteral("--sync"), X(28 + 212), Y(238)});
    XDo({QStringLiteral("mousedown"), QStringLiteral("1")});
    for (const int x : {190, 150, 120, 100, 89})
        XDo({QStringLiteral("mousemove"), QStringLiteral("--sync"), X(28 + x), Y(238)});
    XDo({QStringLiteral("mouseup"), QStringLiteral("1")});
    EXPECT_TRUE(PollUntil([&] { return PixelAt(28 + 212, 238) != thumbBefore; })) << "the thumb did not move";

    // "保存".
    const std::vector<std::vector<uint8_t>> sent = SaveOnTheMainWindow();
    ASSERT_FALSE(sent.empty());
    Screenshot(QStringLiteral(VARKEL_SHOT_DIR "/saved.png"));

    // Only the lighting changed: the opening and the closing frame.
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_TRUE(IsLightingFrame(sent[0], LightingPhase::Opening));
    const DeviceConfig keyboard = ImageFrom(ReadBytes(m_keyboardFile));
    EXPECT_EQ(keyboard.lightEffect(), 3);
    EXPECT_EQ(keyboard.lightDirection(), 3);
    EXPECT_EQ(keyboard.lightBrightness(), 20);
    const CommandFrame opening = LightingFrame(keyboard, LightingPhase::Opening);
    const CommandFrame closing = LightingFrame(keyboard, LightingPhase::Closing);
    EXPECT_EQ(sent[0], std::vector<uint8_t>(opening.begin(), opening.end()));
    EXPECT_EQ(sent[1], std::vector<uint8_t>(closing.begin(), closing.end()));
    EXPECT_EQ(sent[1][5], 20); // byte 5: the closing frame carries the brightness
    EXPECT_EQ(sent[0][5], 0);  // the opening frame carries 0
    // keymap.bin took the saved state.
    const DeviceConfig saved = ImageFrom(ReadBytes(m_stateFolder + "keymap.bin"));
    EXPECT_EQ(saved.lightEffect(), 3);
    EXPECT_EQ(saved.lightDirection(), 3);
    EXPECT_EQ(saved.lightBrightness(), 20);

    // Dragged from an empty place the window follows the pointer, moved by
    // the window manager or, without one (as here), by itself.
    const Geometry start = m_window;
    XDo({QStringLiteral("mousemove"), QStringLiteral("--sync"), X(600), Y(40)});
    XDo({QStringLiteral("mousedown"), QStringLiteral("1")});
    XDo({QStringLiteral("mousemove"), QStringLiteral("--sync"), X(620), Y(55)});
    XDo({QStringLiteral("mousemove"), QStringLiteral("--sync"), X(640), Y(70)});
    XDo({QStringLiteral("mouseup"), QStringLiteral("1")});
    EXPECT_TRUE(PollUntil([&] {
        m_window = WindowGeometry(window);
        return m_window.x == start.x + 40 && m_window.y == start.y + 30;
    })) << "at " << m_window.x << "," << m_window.y << " from " << start.x << "," << start.y;

    // The close button ends the program.
    ClickAt(986, 12);
    ASSERT_TRUE(m_varkel.waitForFinished(20000));
    EXPECT_EQ(m_varkel.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(m_varkel.exitCode(), 0);
}

// Key A (position 63, key-map slot 8) becomes left Ctrl + C: clicked on the
// picture, captured from the keyboard through the key window's hook (which
// holds the keyboard even when another window has the focus), saved there
// and then on the main window.
TEST_F(EndToEnd, AKeyBecomesACombinationCapturedFromTheKeyboard)
{
    ASSERT_NO_FATAL_FAILURE(StartAndWaitForTheWindow());
    constexpr int kKeyA = 63;
    constexpr int kSlotOfA = 8;
    ASSERT_EQ(SlotOfKey(kKeyA), kSlotOfA);
    const QPoint key = KeyPoint(kKeyA);

    const Geometry keyWindow = OpenKeyWindow(kKeyA);
    ASSERT_GT(keyWindow.width, 0);
    Screenshot(QStringLiteral(VARKEL_SHOT_DIR "/key-window.png"));
    ClickInKeyWindow(keyWindow, 160, 146); // into the combination edit
    // The window holds the keyboard while it captures: the keys reach it
    // even when the window system gives the focus to another window.
    const std::optional<QString> main = FindWindow(m_varkel.processId(), QStringLiteral("^Varkel$"));
    ASSERT_TRUE(main.has_value());
    XDo({QStringLiteral("windowfocus"), QStringLiteral("--sync"), *main});
    XDo({QStringLiteral("key"), QStringLiteral("37")}); // left Ctrl
    XDo({QStringLiteral("key"), QStringLiteral("54")}); // C
    Screenshot(QStringLiteral(VARKEL_SHOT_DIR "/key-captured.png"));
    ClickInKeyWindow(keyWindow, 284, 257); // "保存"
    if (!PollUntil([&] { return KeyWindowGone(); }))
        Screenshot(QStringLiteral(VARKEL_SHOT_DIR "/key-window-stayed.png"));
    ASSERT_TRUE(KeyWindowGone()) << "the key window stayed open";
    const QString lit = KeyColour(kKeyA, KeyDrawn::Lit);
    EXPECT_TRUE(PollUntil([&] { return PixelAt(key.x(), key.y()) == lit; })) << "the key is not drawn lit";
    Screenshot(QStringLiteral(VARKEL_SHOT_DIR "/key-lit.png"));

    const auto sent = SaveOnTheMainWindow();
    EXPECT_TRUE(std::ranges::any_of(sent, [](const auto& f) { return f.at(1) == ToByte(CommandCode::WriteKeyMap); }));
    const DeviceConfig keyboard = ImageFrom(ReadBytes(m_keyboardFile));
    const auto entry = keyboard.keyMapEntry(kSlotOfA);
    EXPECT_EQ(std::vector<uint8_t>(entry.begin(), entry.end()), (std::vector<uint8_t> {0x00, 0xE0, 0x06, 0x00}));
    EXPECT_TRUE(keyboard.slotEnabled(kSlotOfA));
    // Nothing of the keys reached the desktop or the main window: it is still there.
    EXPECT_EQ(m_varkel.state(), QProcess::Running);

    // Opened again only to look: a click beside the controls, into the other
    // edit and back, then "保存". The key keeps its combination.
    const std::string keymapPath = m_stateFolder + "keymap.bin";
    const auto keymapBefore = ReadBytes(keymapPath);
    // A file renamed over the old one has another inode or, where the old
    // inode number is reused by a later write, a later change time.
    auto fileStamp = [](const std::string& path) {
        struct stat info {};
        if (::stat(path.c_str(), &info) != 0)
            return std::tuple<ino_t, time_t, long> {};
        return std::tuple<ino_t, time_t, long> {info.st_ino, info.st_ctim.tv_sec, info.st_ctim.tv_nsec};
    };
    const auto fileBefore = fileStamp(keymapPath);
    const Geometry again = OpenKeyWindow(kKeyA);
    ASSERT_GT(again.width, 0);
    ClickInKeyWindow(again, 150, 200); // no control there
    ClickInKeyWindow(again, 160, 96);  // the single-key edit
    ClickInKeyWindow(again, 160, 146); // the combination edit
    ClickInKeyWindow(again, 284, 257); // "保存"
    ASSERT_TRUE(PollUntil([&] { return KeyWindowGone(); })) << "the key window stayed open";
    // The window's result is committed as the window goes, and keymap.bin is
    // written then only if its bytes change (the same bytes are not written
    // again): any edit of the key would show there within moments.
    (void)PollUntil([&] { return fileStamp(keymapPath) != fileBefore; }, std::chrono::seconds(3));
    EXPECT_EQ(ReadBytes(keymapPath), keymapBefore);
}

// "禁用按键" on key B: its enable bit goes out cleared and the key is lit.
TEST_F(EndToEnd, AKeyIsDisabledThroughTheCheckBox)
{
    ASSERT_NO_FATAL_FAILURE(StartAndWaitForTheWindow());
    int keyB = -1;
    for (int k = 0; k < kKeyPositions; ++k)
        if (keyVirtualKey(k) == 'B')
            keyB = k;
    ASSERT_GE(keyB, 0);
    const int slot = SlotOfKey(keyB);
    const QPoint key = KeyPoint(keyB);
    ASSERT_EQ(PixelAt(key.x(), key.y()), KeyColour(keyB, KeyDrawn::Unlit));

    const Geometry keyWindow = OpenKeyWindow(keyB);
    ASSERT_GT(keyWindow.width, 0);
    ClickInKeyWindow(keyWindow, 24, 255); // the check box
    ClickInKeyWindow(keyWindow, 284, 257); // "保存"
    if (!PollUntil([&] { return KeyWindowGone(); }))
        Screenshot(QStringLiteral(VARKEL_SHOT_DIR "/key-window-stayed.png"));
    ASSERT_TRUE(KeyWindowGone()) << "the key window stayed open";
    const QString lit = KeyColour(keyB, KeyDrawn::Lit);
    EXPECT_TRUE(PollUntil([&] { return PixelAt(key.x(), key.y()) == lit; })) << "the key is not drawn lit";

    (void)SaveOnTheMainWindow();
    const DeviceConfig keyboard = ImageFrom(ReadBytes(m_keyboardFile));
    EXPECT_FALSE(keyboard.slotEnabled(slot));
    // The key keeps its own function; only its enable bit changed.
    const auto entry = keyboard.keyMapEntry(slot);
    EXPECT_EQ(std::vector<uint8_t>(entry.begin(), entry.end()), (std::vector<uint8_t> {0x00, 0x00, 0x05, 0x00}));
}

namespace {

// The macro manager's buttons, in its own pixels.
constexpr int kMacroNewX = 48, kMacroNewY = 380;
constexpr int kMacroRecordX = 330, kMacroRecordY = 112;
constexpr int kMacroDelaysX = 375, kMacroDelaysY = 175;
constexpr int kMacroOkX = 308, kMacroOkY = 412;
constexpr int kMacroDialogWidth = 416;
constexpr int kMacroDialogHeight = 436;
// X key codes (evdev + 8) of A and B.
const QString kKeyA = QStringLiteral("38");
const QString kKeyB = QStringLiteral("56");

} // namespace

TEST_F(EndToEnd, MacrosAreRecordedWithAndWithoutDelaysAndReachTheKeyboardOnSave)
{
    ASSERT_NO_FATAL_FAILURE(StartAndWaitForTheWindow());
    const qint64 pid = m_varkel.processId();
    const Geometry mainGeometry = m_window;

    // Opens the macro manager from its button under the closed lighting
    // section and makes its window the one clicked in.
    auto openManager = [&] {
        m_window = mainGeometry;
        ClickAt(100, 159);
        std::optional<QString> dialog;
        ASSERT_TRUE(PollUntil([&] {
            for (const QString& id : WindowsOf(pid)) {
                const Geometry g = WindowGeometry(id);
                if (g.width == kMacroDialogWidth && g.height == kMacroDialogHeight) {
                    dialog = id;
                    m_window = g;
                    return true;
                }
            }
            return false;
        })) << "the macro manager did not open";
        // Painted: the record button's picture stands where the background was.
        ASSERT_TRUE(PollUntil([&] { return PixelAt(kMacroRecordX, kMacroRecordY) != QStringLiteral("000000"); }));
    };
    // The main window's "保存", then the closing frame of its write-back.
    auto saveAndWait = [&] {
        m_window = mainGeometry;
        ASSERT_FALSE(SaveOnTheMainWindow().empty());
    };
    auto slot = [&](int m) {
        const DeviceConfig keyboard = ImageFrom(ReadBytes(m_keyboardFile));
        const auto bytes = keyboard.macroSlot(m);
        return std::vector<uint8_t>(bytes.begin(), bytes.end());
    };

    // 新建, start recording, A and B pressed and released, stop, 确定, 保存.
    openManager();
    ClickAndWatch(kMacroNewX, kMacroNewY, 25, 83, "新建 made no macro");
    Screenshot(QStringLiteral(VARKEL_SHOT_DIR "/macro-new.png"));
    ClickAt(kMacroRecordX, kMacroRecordY);
    XDo({QStringLiteral("keydown"), kKeyA, QStringLiteral("keyup"), kKeyA, QStringLiteral("keydown"), kKeyB,
         QStringLiteral("keyup"), kKeyB});
    // The pointer is still on the record button (a --sync move to where it
    // is would wait for a motion that never comes).
    XDo({QStringLiteral("click"), QStringLiteral("1")});
    Screenshot(QStringLiteral(VARKEL_SHOT_DIR "/macro-recorded.png"));
    ClickAt(kMacroOkX, kMacroOkY);
    ASSERT_TRUE(PollUntil([&] { return WindowsOf(pid).size() == 1; })) << "the macro manager did not close";
    saveAndWait();
    {
        const std::vector<uint8_t> first = slot(0);
        const std::vector<uint8_t> expected {0x00, 0x01, 0x01, 0x04, 0x81, 0x04, 0x01, 0x05, 0x81, 0x05};
        EXPECT_EQ(std::vector<uint8_t>(first.begin(), first.begin() + 10), expected);
        EXPECT_TRUE(std::all_of(first.begin() + 10, first.end(), [](uint8_t b) { return b == 0; }));
    }

    // A second macro, with delays: A held for 250 ms.
    openManager();
    ClickAndWatch(kMacroNewX, kMacroNewY, 25, 83 + 18, "新建 made no second macro");
    ClickAt(kMacroDelaysX, kMacroDelaysY);
    ClickAt(kMacroRecordX, kMacroRecordY);
    // One xdotool, without its default pause after each stroke, so that the
    // key is down for the sleep alone: at least 250 ms, and at most as long as
    // the whole xdotool run took (a loaded machine may oversleep).
    const auto holdStart = std::chrono::steady_clock::now();
    XDo({QStringLiteral("keydown"), QStringLiteral("--delay"), QStringLiteral("0"), kKeyA, QStringLiteral("sleep"),
         QStringLiteral("0.25"), QStringLiteral("keyup"), QStringLiteral("--delay"), QStringLiteral("0"), kKeyA});
    const auto holdBound = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - holdStart);
    XDo({QStringLiteral("click"), QStringLiteral("1")});
    Screenshot(QStringLiteral(VARKEL_SHOT_DIR "/macro-delays.png"));
    ClickAt(kMacroOkX, kMacroOkY);
    ASSERT_TRUE(PollUntil([&] { return WindowsOf(pid).size() == 1; })) << "the macro manager did not close";
    saveAndWait();
    {
        const std::vector<uint8_t> second = slot(1);
        ASSERT_EQ(std::vector<uint8_t>(second.begin(), second.begin() + 6), (std::vector<uint8_t> {0x00, 0x01, 0x01, 0x04, 0xFF, 0x04}));
        // The delay of the release is the time the key was held, in the
        // window system's own time stamps.
        const int held = second[6] << 8 | second[7];
        EXPECT_GE(held, 250 - 2);
        EXPECT_LE(held, static_cast<int>(holdBound.count()) + 2) << "xdotool ran for " << holdBound.count() << " ms";
        EXPECT_TRUE(std::all_of(second.begin() + 8, second.end(), [](uint8_t b) { return b == 0; }));
        // The first macro is still in slot 0.
        EXPECT_EQ(slot(0)[3], 0x04);
    }

    // MacroDefine.bin holds both, by name.
    const std::vector<uint8_t> file = ReadBytes(m_stateFolder + "MacroDefine.bin");
    ASSERT_EQ(file.size(), 169860u);
    EXPECT_EQ(file[0], 0x8F); // "宏" is U+5B8F, little-endian
    EXPECT_EQ(file[1], 0x5B);
    EXPECT_EQ(file[894 + 513 + 1], 0x04); // the second record's device events: A's usage
    EXPECT_EQ(file[894 + 513 + 2], 0xFF);

    ClickAt(986, 12);
    ASSERT_TRUE(m_varkel.waitForFinished(20000));
}

TEST_F(EndToEnd, AProfileStoredInTheProfileManagerIsLoadedBackAndSaved)
{
    ASSERT_NO_FATAL_FAILURE(StartAndWaitForTheWindow());
    const qint64 pid = m_varkel.processId();
    auto waitForWindow = [&](const QString& name) {
        std::optional<QString> found;
        EXPECT_TRUE(PollUntil([&] { return (found = FindWindow(pid, name)).has_value(); })) << name.toStdString();
        return found.value_or(QString());
    };
    auto waitUntilGone = [&](const QString& name) {
        EXPECT_TRUE(PollUntil([&] { return !FindWindow(pid, name).has_value(); })) << name.toStdString() << " stayed";
    };
    // X key codes of the evdev keymap: Down, Return. Escape's code, 9, would
    // be read as the digit's name, so it goes by its name (it has no sides).
    auto key = [](int code) { XDo({QStringLiteral("key"), QString::number(code)}); };
    constexpr int kDown = 116;
    constexpr int kReturn = 36;

    auto saveToKeyboard = [&] { ASSERT_FALSE(SaveOnTheMainWindow().empty()); };
    auto chooseEffect = [&](int row, int watchX, int watchY) {
        ClickAndWatch(100, 165, 240, 210, "the effect list did not open");
        ClickAndWatch(100, 173 + 20 * row + 10, watchX, watchY, "the effect did not change");
    };

    // The lighting becomes "波浪" (code 3) in the working data.
    ClickAndWatch(60, 118, 100, 165, "the lighting section did not open");
    chooseEffect(2, 33, 200);

    // The profile manager opens over the window, one pixel up and left.
    ClickAt(50, 618);
    const QString manager = waitForWindow(QStringLiteral("^配置$"));
    ASSERT_FALSE(manager.isEmpty());
    const Geometry dialog = WindowGeometry(manager);
    EXPECT_EQ(dialog.x, m_window.x - 1);
    EXPECT_EQ(dialog.y, m_window.y - 1);
    Screenshot(QStringLiteral(VARKEL_SHOT_DIR "/profiles-open.png"));
    auto clickDialog = [&](int x, int y) {
        XDo({QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(dialog.x + x), QString::number(dialog.y + y)});
        XDo({QStringLiteral("click"), QStringLiteral("1")});
    };
    // The first row selected, its context menu (it opens below and right of
    // the pointer, over the list), then the menu's item at position 1..5.
    // The pointer stays where the row was clicked: a --sync move onto the
    // place it already is would wait for motion that never comes.
    auto menuItem = [&](int position) {
        clickDialog(40, 42);
        const auto menuPixel = [&] { return ScreenPixel(dialog.x + 80, dialog.y + 60); };
        const QString before = menuPixel();
        XDo({QStringLiteral("click"), QStringLiteral("3")});
        ASSERT_TRUE(PollUntil([&] { return menuPixel() != before; })) << "the context menu did not open";
        for (int i = 0; i < position; ++i)
            key(kDown);
        key(kReturn);
    };

    // New, then the row selected and "保存"; Save As is cancelled, which
    // still stores the working data into the selected profile.
    const std::string profile = m_stateFolder + "Configure/Profile_1.bin";
    clickDialog(40, 600);
    ASSERT_TRUE(PollUntil([&] { return ReadBytes(profile).size() == 204340; })) << "New made no profile";
    std::filesystem::remove(profile);
    menuItem(3);
    const QString saveAs = waitForWindow(QStringLiteral("^另存为$"));
    Screenshot(QStringLiteral(VARKEL_SHOT_DIR "/profiles-save-as.png"));
    XDo({QStringLiteral("windowfocus"), QStringLiteral("--sync"), saveAs});
    XDo({QStringLiteral("key"), QStringLiteral("Escape")});
    const bool stored = PollUntil([&] { return ReadBytes(profile).size() == 204340; });
    Screenshot(QStringLiteral(VARKEL_SHOT_DIR "/profiles-saved.png"));
    ASSERT_TRUE(stored) << "Save stored nothing";
    EXPECT_EQ(ImageFrom(ReadBytes(profile)).lightEffect(), 3);

    // Closed; the lighting becomes "跑马" (code 5) and goes to the keyboard.
    clickDialog(255, 15);
    waitUntilGone(QStringLiteral("^配置$"));
    chooseEffect(4, 33, 200); // the wave's direction arrows go
    saveToKeyboard();
    ASSERT_EQ(ImageFrom(ReadBytes(m_keyboardFile)).lightEffect(), 5);

    // The profile is loaded back through "加载" and its Open dialog.
    ClickAt(50, 618);
    waitForWindow(QStringLiteral("^配置$"));
    menuItem(4);
    const QString open = waitForWindow(QStringLiteral("^打开$"));
    XDo({QStringLiteral("windowfocus"), QStringLiteral("--sync"), open});
    // It starts in the home folder: the profile is typed with its folder.
    XDo({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("30"), QString::fromStdString(profile)});
    key(kReturn);
    waitUntilGone(QStringLiteral("^打开$"));
    Screenshot(QStringLiteral(VARKEL_SHOT_DIR "/profiles-loaded.png"));
    clickDialog(255, 15);
    waitUntilGone(QStringLiteral("^配置$"));
    // Nothing reached the keyboard yet.
    EXPECT_EQ(ImageFrom(ReadBytes(m_keyboardFile)).lightEffect(), 5);

    // The main window's "保存": the keyboard holds the profile's lighting.
    saveToKeyboard();
    EXPECT_EQ(ImageFrom(ReadBytes(m_keyboardFile)).lightEffect(), 3);
    EXPECT_EQ(ImageFrom(ReadBytes(m_stateFolder + "keymap.bin")).lightEffect(), 3);

    ClickAt(986, 12);
    ASSERT_TRUE(m_varkel.waitForFinished(20000));
    EXPECT_EQ(m_varkel.exitCode(), 0);
}

namespace {

// The writes among the wire log's lines from `first` on: every packet sent
// and every command frame whose code is a write (reads have bit 7 set).
std::vector<std::string> WritesIn(const std::string& wireLog, std::size_t first)
{
    std::vector<std::string> writes;
    std::ifstream in(wireLog);
    std::string line;
    for (std::size_t i = 0; std::getline(in, line); ++i) {
        if (i < first)
            continue;
        std::istringstream words(line);
        long ms = 0;
        std::string kind;
        std::string byte0;
        std::string code;
        words >> ms >> kind >> byte0 >> code;
        if (kind == "report-out" || (kind == "feature-out" && std::stoul(code, nullptr, 16) < 0x80))
            writes.push_back(line.substr(line.find(' ') + 1));
    }
    return writes;
}

std::size_t LinesIn(const std::string& path)
{
    std::ifstream in(path);
    return static_cast<std::size_t>(std::count(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>(), '\n'));
}

// Empty when equal; otherwise how many bytes differ and the first offset.
std::string Differences(const std::vector<uint8_t>& expected, const std::vector<uint8_t>& found)
{
    if (expected.size() != found.size())
        return std::to_string(found.size()) + " bytes instead of " + std::to_string(expected.size());
    const auto first = std::ranges::mismatch(expected, found).in1;
    if (first == expected.end())
        return {};
    const auto count = std::inner_product(expected.begin(), expected.end(), found.begin(), std::size_t {0}, std::plus<>(),
                                          std::not_equal_to<>());
    return std::to_string(count) + " bytes differ, the first at offset " + std::to_string(first - expected.begin());
}

// The key window's "保存" and a place on its page 0 that is neither a button
// nor an edit; the single-key and combination edits.
constexpr QPoint kKeyWindowSave {284, 257};
constexpr QPoint kKeyWindowBackground {160, 190};
constexpr QPoint kSingleKeyEdit {160, 96};
constexpr QPoint kCombinationEdit {160, 146};
// The macro manager's loop edit and the first rows of its two lists.
constexpr QPoint kLoopEdit {338, 340};
constexpr QPoint kFirstName {60, 88};
constexpr QPoint kSecondEvent {200, 107};
// The X key codes of Tab and Return.
const QString kTab = QStringLiteral("23");
const QString kReturn = QStringLiteral("36");

class ConfirmedAtOnce : public EndToEnd {
protected:
    // Writes the keyboard and the state folder of a user who has set
    // everything, starts the program on them and waits until its start-up
    // read is handled: keymap.bin is dated back, and the program writes it
    // again once it has handled the read.
    void StartOnTheFilledState()
    {
        m_state = test::MakeNonDefaultState();
        test::WriteFile(m_keyboardFile, m_state.keyboard);
        test::WriteStateFolder(m_state, m_stateFolder);
        const auto dated = std::filesystem::file_time_type::clock::now() - std::chrono::hours(1);
        std::filesystem::last_write_time(m_stateFolder + "keymap.bin", dated);
        StartVarkel(m_varkel);
        std::optional<QString> window;
        ASSERT_TRUE(PollUntil([&] {
            return (window = FindWindow(m_varkel.processId(), QStringLiteral("^Varkel$"))).has_value() || m_varkel.waitForFinished(0);
        }) && window) << "the main window never appeared";
        m_window = WindowGeometry(*window);
        m_main = m_window;
        ASSERT_TRUE(PollUntil([&] { return std::filesystem::last_write_time(m_stateFolder + "keymap.bin") != dated; }))
            << "the start-up read was not handled";
        ExpectSame({m_state.keyboard, m_state.keymap, m_state.macros}, Now());
    }

    // The close button: the program ends.
    void Close()
    {
        m_window = m_main;
        ClickAt(986, 12);
        ASSERT_TRUE(m_varkel.waitForFinished(20000)) << "the program did not end";
    }

    struct Files {
        std::vector<uint8_t> keyboard, keymap, macros;
    };
    Files Now() const
    {
        return {ReadBytes(m_keyboardFile), ReadBytes(m_stateFolder + "keymap.bin"), ReadBytes(m_stateFolder + "MacroDefine.bin")};
    }
    void ExpectSame(const Files& before, const Files& now)
    {
        EXPECT_EQ(Differences(before.keyboard, now.keyboard), "") << "the keyboard's file";
        EXPECT_EQ(Differences(before.keymap, now.keymap), "") << "keymap.bin";
        EXPECT_EQ(Differences(before.macros, now.macros), "") << "MacroDefine.bin";
    }

    // The main window's "保存", and the wait until it is handled.
    void SaveOnTheMainWindowAndWait()
    {
        m_window = m_main;
        ClickAt(950, 620);
        WaitUntilHandled();
    }

    // The main window's help panel opened and closed: once the panel has come
    // and gone, every click before it was handled.
    void WaitUntilHandled()
    {
        m_window = m_main;
        ClickAndWatch(944, 12, 900, 60, "the help panel did not open");
        const QString open = PixelAt(900, 60);
        XDo({QStringLiteral("click"), QStringLiteral("1")}); // the pointer is on the help button still
        EXPECT_TRUE(PollUntil([&] { return PixelAt(900, 60) != open; })) << "the help panel did not close";
    }

    void DoubleClickHere() { XDo({QStringLiteral("click"), QStringLiteral("--repeat"), QStringLiteral("2"), QStringLiteral("--delay"), QStringLiteral("0"), QStringLiteral("1")}); }

    test::NonDefaultState m_state;
    Geometry m_main;
};

} // namespace

// Each key of the filled keyboard: its window opened by a click on the key,
// "保存" there at once, then the main window's "保存". On page 0 once more
// with the focus taken from the edit by a click on the window and given back
// by a click into the edit.
TEST_F(ConfirmedAtOnce, TheKeyWindowChangesNothing)
{
    // A row is judged once the next key window is open: the main window has
    // handled the row's "保存" before the click that opened it. The last row
    // is judged after the help panel has come and gone.
    struct Row {
        std::string name;
        Files before;
        std::size_t mark = 0;
    };
    const auto judge = [&](const Row& row) {
        SCOPED_TRACE(row.name);
        ExpectSame(row.before, Now());
        EXPECT_EQ(WritesIn(m_wireLog, row.mark), std::vector<std::string> {}) << "written to the keyboard";
    };
    for (const bool focusMoves : {false, true}) {
        SCOPED_TRACE(focusMoves ? "focus away and back" : "as opened");
        ASSERT_NO_FATAL_FAILURE(StartOnTheFilledState());
        std::optional<Row> previous;
        for (const test::KeyCase& key : test::kKeyCases) {
            // Only page 0 has edits.
            const bool hasEdit = key.category <= 1;
            if (focusMoves && !hasEdit)
                continue;
            m_window = m_main;
            const Geometry keyWindow = OpenKeyWindow(key.keyPosition);
            if (previous)
                judge(*previous);
            previous = Row {key.name, Now(), LinesIn(m_wireLog)};
            SCOPED_TRACE(key.name);
            ASSERT_GT(keyWindow.width, 0);
            if (focusMoves) {
                ClickInKeyWindow(keyWindow, kKeyWindowBackground.x(), kKeyWindowBackground.y());
                const QPoint edit = key.category == 0 ? kSingleKeyEdit : kCombinationEdit;
                ClickInKeyWindow(keyWindow, edit.x(), edit.y());
            }
            ClickInKeyWindow(keyWindow, kKeyWindowSave.x(), kKeyWindowSave.y());
            ASSERT_TRUE(PollUntil([&] { return KeyWindowGone(); })) << "the key window stayed open";
            m_window = m_main;
            ClickAt(950, 620); // the main window's "保存"
        }
        WaitUntilHandled();
        judge(*previous);
        ASSERT_NO_FATAL_FAILURE(Close());
    }
}

// The macro manager of the filled keyboard, "确定" at once; once more after
// the loop edit was left with Tab and clicked into again, and the in-place
// edits of a name and of a delay were opened, left with Tab, opened again
// and ended with Return.
TEST_F(ConfirmedAtOnce, TheMacroManagerChangesNothing)
{
    for (const bool focusMoves : {false, true}) {
        SCOPED_TRACE(focusMoves ? "focus away and back" : "as opened");
        ASSERT_NO_FATAL_FAILURE(StartOnTheFilledState());
        const qint64 pid = m_varkel.processId();
        const Files before = Now();
        const std::size_t mark = LinesIn(m_wireLog);
        ClickAt(100, 159);
        ASSERT_TRUE(PollUntil([&] {
            for (const QString& id : WindowsOf(pid)) {
                const Geometry g = WindowGeometry(id);
                if (g.width == kMacroDialogWidth && g.height == kMacroDialogHeight) {
                    m_window = g;
                    return true;
                }
            }
            return false;
        })) << "the macro manager did not open";
        ASSERT_TRUE(PollUntil([&] { return PixelAt(kMacroRecordX, kMacroRecordY) != QStringLiteral("000000"); }));
        if (focusMoves) {
            ClickAt(kLoopEdit.x(), kLoopEdit.y());
            XDo({QStringLiteral("key"), kTab});
            XDo({QStringLiteral("click"), QStringLiteral("1")}); // back into the loop edit, the pointer still on it
            for (const QPoint row : {kFirstName, kSecondEvent}) {
                ClickAt(row.x(), row.y());
                DoubleClickHere();
                XDo({QStringLiteral("key"), kTab});
                DoubleClickHere();
                XDo({QStringLiteral("key"), kReturn});
            }
        }
        ClickAt(kMacroOkX, kMacroOkY);
        ASSERT_TRUE(PollUntil([&] { return WindowsOf(pid).size() == 1; })) << "the macro manager did not close";
        SaveOnTheMainWindowAndWait();
        ExpectSame(before, Now());
        EXPECT_EQ(WritesIn(m_wireLog, mark), std::vector<std::string> {}) << "written to the keyboard";
        ASSERT_NO_FATAL_FAILURE(Close());
    }
}
