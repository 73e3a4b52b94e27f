// The program as a person uses it, under a real X server (the test runs in
// xvfb-run): varkel with the simulated keyboard and the wire log, driven with
// xdotool through the window's own pixels. Every step waits for what it
// caused to show on the screen, or in the log, before the next one.

#include "config/DeviceConfig.h"
#include "device/CommandFrame.h"
#include "device/Commands.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using namespace varkel;
using namespace std::chrono_literals;

namespace {

void EnsureApplication()
{
    static int argc = 1;
    static char name[] = "app_e2e_tests";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance())
        new QCoreApplication(argc, argv);
}

bool PollUntil(const std::function<bool()>& done, std::chrono::milliseconds bound = 20s)
{
    const auto deadline = std::chrono::steady_clock::now() + bound;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(40ms);
    }
    return true;
}

struct Outcome {
    int exitCode = -1;
    QString output;
};

Outcome Run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(30000)) {
        process.kill();
        process.waitForFinished();
        return {};
    }
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromLocal8Bit(process.readAllStandardOutput())};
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

QString ScreenPixel(int x, int y)
{
    return Run(QStringLiteral(VARKEL_SCREEN_PROBE), {QStringLiteral("pixel"), QString::number(x), QString::number(y)})
        .output.trimmed();
}

void Screenshot(const QString& file)
{
    EXPECT_EQ(Run(QStringLiteral(VARKEL_SCREEN_PROBE), {QStringLiteral("shot"), file}).exitCode, 0) << file.toStdString();
}

std::vector<std::vector<uint8_t>> FramesIn(const std::string& wireLog)
{
    std::vector<std::vector<uint8_t>> frames;
    std::ifstream in(wireLog);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        long ms = 0;
        std::string kind;
        words >> ms >> kind;
        if (kind != "feature-out")
            continue;
        std::vector<uint8_t> bytes;
        std::string byte;
        while (words >> byte)
            bytes.push_back(static_cast<uint8_t>(std::stoul(byte, nullptr, 16)));
        frames.push_back(std::move(bytes));
    }
    return frames;
}

std::vector<uint8_t> ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

DeviceConfig ImageFrom(const std::vector<uint8_t>& bytes)
{
    DeviceConfig config;
    if (bytes.size() >= DeviceConfig::kSize)
        std::copy_n(bytes.begin(), DeviceConfig::kSize, config.bytes().begin());
    return config;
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
        ASSERT_FALSE(qEnvironmentVariableIsEmpty("DISPLAY")) << "run under xvfb-run";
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
        process.start(QStringLiteral(VARKEL_PROGRAM),
                      {QStringLiteral("--simulate=") + QString::fromStdString(m_keyboardFile), QStringLiteral("--wire-log"),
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
    // The start-up read is handled once its second lighting read has gone out.
    ASSERT_TRUE(PollUntil([&] {
        int lightingReads = 0;
        for (const auto& frame : FramesIn(m_wireLog))
            lightingReads += frame.at(1) == ToByte(CommandCode::ReadLighting);
        return lightingReads >= 2;
    }));
    ASSERT_TRUE(PollUntil([&] { return std::ifstream(m_stateFolder + "keymap.bin").good(); }));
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
    const std::size_t before = FramesIn(m_wireLog).size();
    ClickAt(950, 620);
    std::vector<std::vector<uint8_t>> sent;
    ASSERT_TRUE(PollUntil([&] {
        auto frames = FramesIn(m_wireLog);
        sent.assign(frames.begin() + static_cast<std::ptrdiff_t>(std::min(before, frames.size())), frames.end());
        return !sent.empty() && IsLightingFrame(sent.back(), LightingPhase::Closing);
    })) << "no closing lighting frame in the wire log";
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

TEST_F(EndToEnd, AProfileStoredInTheProfileManagerIsLoadedBackAndSaved)
{
    StartVarkel(m_varkel);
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

    const QString window = waitForWindow(QStringLiteral("^Varkel$"));
    ASSERT_FALSE(window.isEmpty());
    m_window = WindowGeometry(window);
    ASSERT_TRUE(PollUntil([&] {
        int lightingReads = 0;
        for (const auto& frame : FramesIn(m_wireLog))
            lightingReads += frame.at(1) == ToByte(CommandCode::ReadLighting);
        return lightingReads >= 2;
    }));
    ASSERT_TRUE(PollUntil([&] { return std::ifstream(m_stateFolder + "keymap.bin").good(); }));
    auto saveToKeyboard = [&] {
        const std::size_t before = FramesIn(m_wireLog).size();
        ClickAt(950, 620);
        ASSERT_TRUE(PollUntil([&] {
            const auto frames = FramesIn(m_wireLog);
            return frames.size() > before && IsLightingFrame(frames.back(), LightingPhase::Closing);
        })) << "no closing lighting frame after 保存";
    };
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
    XDo({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("30"), QStringLiteral("Profile_1.bin")});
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
