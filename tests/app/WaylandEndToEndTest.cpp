// The program as a person uses it on a Wayland desktop: varkel as a native
// Wayland client of a headless sway of the test's own (with-own-sway.sh),
// with the simulated keyboard and the wire log. The pointer is sway's own
// (`swaymsg seat seat0 cursor ...`), keys come from wtype, the windows are
// read from sway's tree and the pixels from grim. Every step waits for what
// it caused before the next one.

#include "EndToEndFiles.h"
#include "config/DeviceConfig.h"
#include "config/KeyLayout.h"
#include "device/Commands.h"
#include "support/ProcessRuns.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRect>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <chrono>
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

using test::EnsureApplication;
using test::PollUntil;
using Outcome = test::ProcessOutcome;

Outcome Run(const QString& program, const QStringList& arguments) { return test::RunToEnd(program, arguments, 20s); }

void Sway(const QStringList& arguments)
{
    const Outcome outcome = Run(QStringLiteral("swaymsg"), arguments);
    EXPECT_EQ(outcome.exitCode, 0) << "swaymsg " << arguments.join(QLatin1Char(' ')).toStdString();
}

// Keys as wtype types them: through a virtual keyboard of the compositor's seat.
void Type(const QStringList& arguments)
{
    const Outcome outcome = Run(QStringLiteral("wtype"), arguments);
    EXPECT_EQ(outcome.exitCode, 0) << "wtype " << arguments.join(QLatin1Char(' ')).toStdString();
}

void ClickOnScreen(QPoint at)
{
    Sway({QStringLiteral("seat"), QStringLiteral("seat0"), QStringLiteral("cursor"), QStringLiteral("set"),
          QString::number(at.x()), QString::number(at.y())});
    Sway({QStringLiteral("seat"), QStringLiteral("seat0"), QStringLiteral("cursor"), QStringLiteral("press"), QStringLiteral("button1")});
    Sway({QStringLiteral("seat"), QStringLiteral("seat0"), QStringLiteral("cursor"), QStringLiteral("release"), QStringLiteral("button1")});
}

// A window as sway's tree shows it; `stacking` counts up the tree's order,
// in which a later floating window lies over an earlier one.
struct SwayWindow {
    QString shell;
    QString appId;
    QString name;
    QRect rect;
    bool focused = false;
    int stacking = 0;
    bool floating = false;
    bool visible = false;
};

void CollectWindows(const QJsonObject& node, qint64 pid, std::vector<SwayWindow>& found)
{
    if (node.contains(QStringLiteral("pid")) && node.value(QStringLiteral("pid")).toInteger() == pid) {
        const QJsonObject r = node.value(QStringLiteral("rect")).toObject();
        found.push_back({node.value(QStringLiteral("shell")).toString(), node.value(QStringLiteral("app_id")).toString(),
                         node.value(QStringLiteral("name")).toString(),
                         QRect(r.value(QStringLiteral("x")).toInt(), r.value(QStringLiteral("y")).toInt(),
                               r.value(QStringLiteral("width")).toInt(), r.value(QStringLiteral("height")).toInt()),
                         node.value(QStringLiteral("focused")).toBool(), static_cast<int>(found.size()),
                         node.value(QStringLiteral("type")).toString() == QStringLiteral("floating_con"),
                         node.value(QStringLiteral("visible")).toBool()});
    }
    for (const char* children : {"nodes", "floating_nodes"})
        for (const QJsonValue child : node.value(QLatin1String(children)).toArray())
            CollectWindows(child.toObject(), pid, found);
}

std::vector<SwayWindow> WindowsOf(qint64 pid)
{
    const Outcome tree = Run(QStringLiteral("swaymsg"), {QStringLiteral("-r"), QStringLiteral("-t"), QStringLiteral("get_tree")});
    std::vector<SwayWindow> found;
    CollectWindows(QJsonDocument::fromJson(tree.output).object(), pid, found);
    return found;
}

QImage Grab(const QRect& area)
{
    const QString file = QDir::temp().filePath(QStringLiteral("varkel-grab-%1.png").arg(QCoreApplication::applicationPid()));
    const Outcome grim = Run(QStringLiteral("grim"), {QStringLiteral("-g"),
                                                      QStringLiteral("%1,%2 %3x%4").arg(area.x()).arg(area.y()).arg(area.width()).arg(area.height()),
                                                      file});
    QImage image = grim.exitCode == 0 ? QImage(file) : QImage();
    QFile::remove(file);
    return image.convertToFormat(QImage::Format_RGB32);
}

QRgb ScreenPixel(QPoint at)
{
    const QImage pixel = Grab(QRect(at, QSize(1, 1)));
    return pixel.isNull() ? 0 : pixel.pixel(0, 0) & 0xFFFFFF;
}

// A generator's picture file as stored, its pixels unscaled.
QImage Picture(const QString& name)
{
    QImage image = QImage(QStringLiteral(VARKEL_PICTURES) + name).convertToFormat(QImage::Format_RGB32);
    image.setDevicePixelRatio(1);
    return image;
}

// How the keyboard picture draws key position k unlit, at the point the test
// looks at; on an output at scale 2 from the 2x picture.
QRgb UnlitKeyColour(int k, int scale)
{
    const QImage picture = Picture(scale == 2 ? QStringLiteral("kb_BK@2x.png") : QStringLiteral("kb_BK.png"));
    const KeyRect& r = keyRect(k);
    return picture.isNull() ? 1 : picture.pixel((r.left + 4) * scale, (r.top + 4) * scale) & 0xFFFFFF;
}

// Mean difference per colour channel (0..255) of two images of one size.
double MeanDifference(const QImage& a, const QImage& b)
{
    if (a.size() != b.size() || a.isNull())
        return 255;
    double sum = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q));
        }
    return sum / (3.0 * a.width() * a.height());
}

// A grim shot of a window's part (window pixels, on an output at scale 2)
// compared with the same part of the generator's 2x picture placed at
// `pictureAt` in the window; the 1x picture with its pixels doubled, as a
// window without 2x pictures would show it, must stay out of tolerance, so
// that a pass cannot come from a tolerance too wide to tell them apart.
void ExpectDrawnFromThe2xPicture(const QRect& window, const QString& picture, QPoint pictureAt, const QRect& part)
{
    constexpr double kTolerance = 2.0;
    const QImage shot = Grab(part.translated(window.topLeft()));
    const QRect inPicture = part.translated(-pictureAt);
    const QImage fine = Picture(QString(picture).replace(QStringLiteral(".png"), QStringLiteral("@2x.png")));
    const QImage coarse = Picture(picture);
    ASSERT_FALSE(fine.isNull()) << picture.toStdString();
    const QImage reference = fine.copy(QRect(inPicture.topLeft() * 2, inPicture.size() * 2));
    const QImage doubled = coarse.copy(inPicture).scaled(inPicture.size() * 2, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    EXPECT_EQ(shot.size(), reference.size()) << "the shot is not at the output's scale";
    const double drawn = MeanDifference(shot, reference);
    const double old = MeanDifference(doubled, reference);
    EXPECT_LT(drawn, kTolerance) << picture.toStdString();
    EXPECT_GT(old, kTolerance) << picture.toStdString() << ": the crop must tell the 2x picture from the doubled 1x one";
    std::printf("%s at scale 2: drawn %.3f, doubled 1x %.3f\n", qPrintable(picture), drawn, old);
}

// The pixels of an edit that stand out from its background (its top-left
// pixel): the text's strokes, or the text cursor's few alone.
int InkIn(const QImage& edit)
{
    if (edit.isNull())
        return 0;
    const QRgb background = edit.pixel(0, 0);
    int ink = 0;
    for (int y = 0; y < edit.height(); ++y)
        for (int x = 0; x < edit.width(); ++x) {
            const QRgb p = edit.pixel(x, y);
            ink += std::abs(qRed(p) - qRed(background)) + std::abs(qGreen(p) - qGreen(background)) +
                       std::abs(qBlue(p) - qBlue(background)) > 150;
        }
    return ink;
}

int LightingReads(const std::string& wireLog)
{
    const std::vector<std::vector<uint8_t>> frames = test::FramesIn(wireLog);
    return static_cast<int>(std::count_if(frames.begin(), frames.end(), [](const std::vector<uint8_t>& frame) {
        return frame.size() >= 2 && frame[1] == ToByte(CommandCode::ReadLighting);
    }));
}

int PositionOfKey(char virtualKey)
{
    for (int k = 0; k < kKeyPositions; ++k)
        if (keyVirtualKey(k) == virtualKey)
            return k;
    return -1;
}

class WaylandEndToEnd : public testing::Test {
protected:
    void SetUp() override
    {
        EnsureApplication();
        ASSERT_FALSE(qEnvironmentVariableIsEmpty("SWAYSOCK")) << "run under tests/app/with-own-sway.sh";
        ASSERT_TRUE(m_dir.isValid());
        ASSERT_TRUE(QDir().mkpath(m_dir.path() + QStringLiteral("/state")));
        m_keyboardFile = m_dir.path().toStdString() + "/keyboard.bin";
        m_wireLog = m_dir.path().toStdString() + "/wire.log";
        m_stateFolder = m_dir.path().toStdString() + "/state/";
        m_shortcutFile = qEnvironmentVariable("VARKEL_SHORTCUT_FILE");
        QFile::remove(m_shortcutFile);
    }

    void TearDown() override
    {
        if (HasFailure()) {
            const auto* test = testing::UnitTest::GetInstance()->current_test_info();
            ::Run(QStringLiteral("grim"),
                  {qEnvironmentVariable("VARKEL_WAYLAND_SHOTS") + QStringLiteral("/%1.png").arg(QString::fromLatin1(test->name()))});
        }
        const qint64 pid = m_varkel.processId();
        for (QProcess* process : {&m_varkel, &m_watcher, &m_bus})
            if (process->state() != QProcess::NotRunning) {
                process->kill();
                process->waitForFinished();
            }
        // The next test starts with the keyboard focus nowhere in particular.
        PollUntil([&] { return WindowsOf(pid).empty(); }, 5s);
        if (m_scale != 1)
            Sway({QStringLiteral("output"), QStringLiteral("HEADLESS-1"), QStringLiteral("mode"), QStringLiteral("1280x800"),
                  QStringLiteral("scale"), QStringLiteral("1")});
    }

    // The output at scale 2 with the same room in window pixels, before the
    // program starts.
    void ScaleTheOutputTo2()
    {
        m_scale = 2;
        Sway({QStringLiteral("output"), QStringLiteral("HEADLESS-1"), QStringLiteral("mode"), QStringLiteral("2560x1600"),
              QStringLiteral("scale"), QStringLiteral("2")});
    }

    // A session bus of the test's own, with a stand-in for a panel's status
    // notifier watcher on it; the program started next uses that bus.
    void StartABusWithATrayWatcher()
    {
        m_bus.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address")});
        if (!m_bus.waitForStarted())
            GTEST_SKIP() << "dbus-daemon is not installed (scripts/deps.sh installs it)";
        ASSERT_TRUE(PollUntil([&] { return m_bus.canReadLine() || m_bus.waitForReadyRead(100); }, 10s) && m_bus.canReadLine())
            << "the bus gave no address";
        m_busAddress = QString::fromUtf8(m_bus.readLine()).trimmed();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_busAddress);
        m_watcher.setProcessEnvironment(environment);
        m_watcher.start(QStringLiteral(VARKEL_TRAY_WATCHER), {});
        ASSERT_TRUE(m_watcher.waitForStarted());
        PollUntil([&] { return m_watcher.canReadLine() || m_watcher.waitForReadyRead(100) || m_watcher.state() == QProcess::NotRunning; }, 20s);
        if (m_watcher.state() == QProcess::NotRunning && m_watcher.exitCode() == 77)
            GTEST_SKIP() << m_watcher.readAllStandardError().toStdString();
        ASSERT_TRUE(m_watcher.canReadLine() && m_watcher.readLine().trimmed() == "ready")
            << "the watcher did not start: " << m_watcher.readAllStandardError().toStdString();
        m_extraEnvironment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_busAddress);
    }

    // Starts the program as a Wayland client and waits until its start-up
    // read is handled and painted.
    void StartAndWaitForTheWindow()
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("wayland"));
        environment.remove(QStringLiteral("DISPLAY"));
        environment.insert(QStringLiteral("VARKEL_STATE_DIR"), QString::fromStdString(m_stateFolder));
        environment.insert(m_extraEnvironment);
        m_varkel.setProcessEnvironment(environment);
        m_varkel.setProcessChannelMode(QProcess::ForwardedChannels);
        if (!m_errorFile.isEmpty()) {
            m_varkel.setProcessChannelMode(QProcess::ForwardedOutputChannel);
            m_varkel.setStandardErrorFile(m_errorFile);
        }
        m_varkel.start(QStringLiteral(VARKEL_PROGRAM),
                       {QStringLiteral("--lang=zh"), QStringLiteral("--simulate=") + QString::fromStdString(m_keyboardFile),
                        QStringLiteral("--wire-log"), QString::fromStdString(m_wireLog)});
        ASSERT_TRUE(m_varkel.waitForStarted());
        std::optional<SwayWindow> main;
        ASSERT_TRUE(PollUntil([&] {
            for (const SwayWindow& window : WindowsOf(m_varkel.processId()))
                if (window.rect.size() == kMainSize)
                    main = window;
            return main.has_value() || m_varkel.waitForFinished(0);
        }) && main) << "the main window never appeared";
        m_main = *main;
        ASSERT_TRUE(PollUntil([&] { return LightingReads(m_wireLog) >= 2; })) << "the start-up read was not handled";
        ASSERT_TRUE(PollUntil([&] { return std::ifstream(m_stateFolder + "keymap.bin").good(); }));
        const int keyA = PositionOfKey('A');
        ASSERT_TRUE(PollUntil([&] { return ScreenPixel(KeyPoint(keyA)) == UnlitKeyColour(keyA, m_scale); }))
            << "key A is not drawn unlit after the start-up read";
    }

    // A point inside key position k of the main window, on the screen.
    QPoint KeyPoint(int k) const
    {
        const KeyRect& r = keyRect(k);
        return m_main.rect.topLeft() + QPoint(kKeyboardPictureX + r.left + 4, kKeyboardPictureY + r.top + 4);
    }

    std::optional<SwayWindow> KeyWindow()
    {
        for (const SwayWindow& window : WindowsOf(m_varkel.processId()))
            if (window.name.contains(QStringLiteral("按键设置")))
                return window;
        return std::nullopt;
    }

    // Clicks key k and waits until its key window is painted and has the keyboard focus.
    SwayWindow OpenKeyWindow(int k)
    {
        ClickOnScreen(KeyPoint(k));
        std::optional<SwayWindow> window;
        EXPECT_TRUE(PollUntil([&] { return (window = KeyWindow()).has_value() && window->focused; }))
            << "the key window did not open with the focus";
        if (!window)
            return {};
        EXPECT_TRUE(PollUntil([&] { return ScreenPixel(window->rect.topLeft() + QPoint(284, 257)) != 0; }))
            << "the key window was not painted";
        return *window;
    }

    bool KeyWindowGone() { return !KeyWindow().has_value(); }

    static constexpr QSize kMainSize {1000, 640};

    QTemporaryDir m_dir;
    int m_scale = 1;
    QProcessEnvironment m_extraEnvironment;
    QString m_errorFile;
    QProcess m_bus;
    QString m_busAddress;
    QProcess m_watcher;
    std::string m_keyboardFile;
    std::string m_wireLog;
    std::string m_stateFolder;
    QString m_shortcutFile;
    QProcess m_varkel;
    SwayWindow m_main;
};

} // namespace

// Every window is a native Wayland window named after the desktop entry;
// the key window opens over the main window and stays over it. A key
// disabled through it reaches the keyboard with the main window's "保存".
TEST_F(WaylandEndToEnd, AKeyIsDisabledThroughTheKeyWindowAndSaved)
{
    ASSERT_NO_FATAL_FAILURE(StartAndWaitForTheWindow());
    EXPECT_EQ(m_main.shell, QStringLiteral("xdg_shell"));
    EXPECT_EQ(m_main.appId, QStringLiteral("varkel"));
    const int keyB = PositionOfKey('B');
    ASSERT_GE(keyB, 0);
    const int slot = SlotOfKey(keyB);
    const DeviceConfig before = test::ImageFrom(test::ReadBytes(m_keyboardFile));
    ASSERT_TRUE(before.slotEnabled(slot));

    const SwayWindow keyWindow = OpenKeyWindow(keyB);
    ASSERT_FALSE(keyWindow.rect.isEmpty());
    EXPECT_EQ(keyWindow.shell, QStringLiteral("xdg_shell"));
    EXPECT_EQ(keyWindow.appId, QStringLiteral("varkel"));
    // Over the main window: within its area, later in the stacking, focused.
    const std::vector<SwayWindow> windows = WindowsOf(m_varkel.processId());
    ASSERT_EQ(windows.size(), 2u);
    const SwayWindow& main = windows[0].rect.size() == QSize(1000, 640) ? windows[0] : windows[1];
    const SwayWindow& dialog = &main == &windows[0] ? windows[1] : windows[0];
    EXPECT_TRUE(main.rect.contains(dialog.rect)) << "the key window opened away from the main window";
    EXPECT_GT(dialog.stacking, main.stacking) << "the key window lies under the main window";
    EXPECT_TRUE(dialog.focused);
    EXPECT_FALSE(main.focused);
    ClickOnScreen(keyWindow.rect.topLeft() + QPoint(24, 255));  // "禁用按键"
    ClickOnScreen(keyWindow.rect.topLeft() + QPoint(284, 257)); // "保存"
    ASSERT_TRUE(PollUntil([&] { return KeyWindowGone(); })) << "the key window stayed open";

    ClickOnScreen(m_main.rect.topLeft() + QPoint(950, 620)); // the main window's "保存"
    ASSERT_TRUE(PollUntil([&] { return !test::ImageFrom(test::ReadBytes(m_keyboardFile)).slotEnabled(slot); }))
        << "the keyboard did not get the disabled key";
    const DeviceConfig keyboard = test::ImageFrom(test::ReadBytes(m_keyboardFile));
    // The key keeps its own function; only its enable bit changed.
    const auto entry = keyboard.keyMapEntry(slot);
    EXPECT_EQ(std::vector<uint8_t>(entry.begin(), entry.end()), (std::vector<uint8_t> {0x00, 0x00, 0x05, 0x00}));
    for (int other = 0; other < static_cast<int>(layout::kKeyMapSlots); ++other) {
        if (other != slot) {
            EXPECT_EQ(keyboard.slotEnabled(other), before.slotEnabled(other)) << "slot " << other;
        }
    }
}

// While the key window's edit waits for keys, the desktop's Super+x reaches
// the edit and the compositor's binding stays silent; once the window is
// closed the binding works again.
TEST_F(WaylandEndToEnd, KeyCaptureHoldsBackTheDesktopShortcuts)
{
    ASSERT_NO_FATAL_FAILURE(StartAndWaitForTheWindow());
    // The binding works here at all: typed on the main window it fires.
    Type({QStringLiteral("-M"), QStringLiteral("logo"), QStringLiteral("-k"), QStringLiteral("x"), QStringLiteral("-m"), QStringLiteral("logo")});
    ASSERT_TRUE(PollUntil([&] { return QFile::exists(m_shortcutFile); }, 5s)) << "sway's Super+x binding does not fire";
    ASSERT_TRUE(QFile::remove(m_shortcutFile));

    const SwayWindow keyWindow = OpenKeyWindow(PositionOfKey('A'));
    ASSERT_FALSE(keyWindow.rect.isEmpty());
    ClickOnScreen(keyWindow.rect.topLeft() + QPoint(160, 146)); // into the combination edit
    // The pointer out of the way of the edit's pixels.
    const QPoint aside = keyWindow.rect.topLeft() + QPoint(150, 200);
    Sway({QStringLiteral("seat"), QStringLiteral("seat0"), QStringLiteral("cursor"), QStringLiteral("set"),
          QString::number(aside.x()), QString::number(aside.y())});
    const QRect edit(keyWindow.rect.topLeft() + QPoint(22, 139), QSize(276, 15));
    const QImage empty = Grab(edit);
    ASSERT_FALSE(empty.isNull());
    // More than a text cursor: a key name.
    constexpr int kTextInk = 40;
    ASSERT_LT(InkIn(empty), kTextInk) << "the edit is not empty";

    Type({QStringLiteral("-M"), QStringLiteral("logo"), QStringLiteral("-k"), QStringLiteral("x"), QStringLiteral("-m"), QStringLiteral("logo")});
    EXPECT_TRUE(PollUntil([&] { return InkIn(Grab(edit)) >= kTextInk; }, 5s)) << "the keys did not reach the edit";
    std::this_thread::sleep_for(300ms);
    EXPECT_FALSE(QFile::exists(m_shortcutFile)) << "the desktop's shortcut fired during the capture";

    ClickOnScreen(keyWindow.rect.topLeft() + QPoint(230, 257)); // "取消"
    ASSERT_TRUE(PollUntil([&] { return KeyWindowGone(); })) << "the key window stayed open";
    Type({QStringLiteral("-M"), QStringLiteral("logo"), QStringLiteral("-k"), QStringLiteral("x"), QStringLiteral("-m"), QStringLiteral("logo")});
    EXPECT_TRUE(PollUntil([&] { return QFile::exists(m_shortcutFile); }, 5s))
        << "the desktop's shortcuts stay held back after the key window closed";
}

// The macro recorder holds the desktop's shortcuts back while it records and
// only then: once recording stops, with the macro manager still open, Super+x
// is the desktop's again.
TEST_F(WaylandEndToEnd, TheRecorderHoldsBackTheShortcutsOnlyWhileItRecords)
{
    ASSERT_NO_FATAL_FAILURE(StartAndWaitForTheWindow());
    constexpr QSize kManagerSize(416, 436);
    const QPoint kRecord(330, 112);
    ClickOnScreen(m_main.rect.topLeft() + QPoint(100, 159)); // "宏管理器"
    std::optional<SwayWindow> manager;
    ASSERT_TRUE(PollUntil([&] {
        for (const SwayWindow& window : WindowsOf(m_varkel.processId()))
            if (window.rect.size() == kManagerSize && window.focused)
                manager = window;
        return manager.has_value();
    })) << "the macro manager did not open with the focus";
    EXPECT_EQ(manager->shell, QStringLiteral("xdg_shell"));
    EXPECT_EQ(manager->appId, QStringLiteral("varkel"));
    const QPoint origin = manager->rect.topLeft();
    ASSERT_TRUE(PollUntil([&] { return ScreenPixel(origin + kRecord) != 0; })) << "the macro manager was not painted";
    // Its first frame may still be on the way; and the pointer must have entered it.
    std::this_thread::sleep_for(300ms);
    const QRgb listBefore = ScreenPixel(origin + QPoint(25, 83));
    ClickOnScreen(origin + QPoint(48, 380)); // "新建"
    ASSERT_TRUE(PollUntil([&] { return ScreenPixel(origin + QPoint(25, 83)) != listBefore; })) << "新建 made no macro";

    const QStringList superX {QStringLiteral("-M"), QStringLiteral("logo"), QStringLiteral("-k"), QStringLiteral("x"),
                              QStringLiteral("-m"), QStringLiteral("logo")};
    // The recorded strokes fill the event list: its first row.
    const QPoint firstEvent = origin + QPoint(150, 90);
    const QRgb eventsBefore = ScreenPixel(firstEvent);
    ClickOnScreen(origin + kRecord); // recording starts
    std::this_thread::sleep_for(300ms);
    Type(superX);
    EXPECT_TRUE(PollUntil([&] { return ScreenPixel(firstEvent) != eventsBefore; }, 5s)) << "the keys were not recorded";
    std::this_thread::sleep_for(300ms);
    EXPECT_FALSE(QFile::exists(m_shortcutFile)) << "the desktop's shortcut fired while recording";

    ClickOnScreen(origin + kRecord); // and stops
    std::this_thread::sleep_for(300ms);
    Type(superX);
    EXPECT_TRUE(PollUntil([&] { return QFile::exists(m_shortcutFile); }, 5s))
        << "the desktop's shortcuts stay held back after recording stopped";
}

// A click on the main window while the key window is up: sway gives the main
// window the focus and raises it, and the key window, still modal, asks for
// the focus back and comes up again, where a person can go on with it. The
// key window is transient for the main window in the protocol itself
// (xdg_toplevel.set_parent, read from the program's Wayland log) and floats.
TEST_F(WaylandEndToEnd, TheKeyWindowStaysOverTheMainWindowWhenTheMainWindowIsClicked)
{
    m_errorFile = m_dir.path() + QStringLiteral("/wayland.log");
    m_extraEnvironment.insert(QStringLiteral("WAYLAND_DEBUG"), QStringLiteral("client"));
    ASSERT_NO_FATAL_FAILURE(StartAndWaitForTheWindow());
    const SwayWindow keyWindow = OpenKeyWindow(PositionOfKey('B'));
    ASSERT_FALSE(keyWindow.rect.isEmpty());
    EXPECT_TRUE(keyWindow.floating);
    QFile log(m_errorFile);
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QString::fromUtf8(log.readAll()).contains(
        QRegularExpression(QStringLiteral(R"(xdg_toplevel@\d+\.set_parent\(xdg_toplevel@\d+\))"))))
        << "no window was made transient for another";
    const QImage dialogShown = Grab(keyWindow.rect);

    // A point of the main window away from the key window.
    const QPoint beside = m_main.rect.topLeft() + QPoint(900, 400);
    ASSERT_FALSE(keyWindow.rect.contains(beside));
    ClickOnScreen(beside);
    auto keyWindowOnTop = [&] {
        const std::vector<SwayWindow> windows = WindowsOf(m_varkel.processId());
        const auto main = std::find_if(windows.begin(), windows.end(), [](const SwayWindow& w) { return w.rect.size() == kMainSize; });
        const auto dialog = std::find_if(windows.begin(), windows.end(), [](const SwayWindow& w) { return w.name.contains(QStringLiteral("按键设置")); });
        return main != windows.end() && dialog != windows.end() && dialog->focused && dialog->stacking > main->stacking;
    };
    EXPECT_TRUE(PollUntil(keyWindowOnTop, 5s)) << "the key window stayed under the main window";
    // And on the screen: the key window's pixels, not the main window's.
    EXPECT_TRUE(PollUntil([&] { return MeanDifference(Grab(keyWindow.rect), dialogShown) < 1.0; }, 5s))
        << "the main window covers the key window";

    // The key capture goes on in the window shown again: the desktop's
    // shortcut still reaches the edit, not the compositor.
    ClickOnScreen(keyWindow.rect.topLeft() + QPoint(160, 146)); // into the combination edit
    Sway({QStringLiteral("seat"), QStringLiteral("seat0"), QStringLiteral("cursor"), QStringLiteral("set"),
          QString::number(beside.x()), QString::number(beside.y())});
    ClickOnScreen(beside);
    EXPECT_TRUE(PollUntil(keyWindowOnTop, 5s)) << "the key window stayed under the main window during a capture";
    std::this_thread::sleep_for(300ms);
    Type({QStringLiteral("-M"), QStringLiteral("logo"), QStringLiteral("-k"), QStringLiteral("x"), QStringLiteral("-m"), QStringLiteral("logo")});
    std::this_thread::sleep_for(500ms);
    EXPECT_FALSE(QFile::exists(m_shortcutFile)) << "the desktop's shortcut fired in the capture of the window shown again";

    ClickOnScreen(keyWindow.rect.topLeft() + QPoint(230, 257)); // "取消"
    EXPECT_TRUE(PollUntil([&] { return KeyWindowGone(); })) << "the key window did not answer";
}

// On an output at scale 2 (sway's `output … scale 2`) the main window and the
// key window show the generator's 2x pictures, pixel for pixel.
TEST_F(WaylandEndToEnd, AtScale2TheWindowsShowThe2xPictures)
{
    ScaleTheOutputTo2();
    ASSERT_NO_FATAL_FAILURE(StartAndWaitForTheWindow());
    // The pointer off the keyboard, so that no key is lit and no cursor is in a shot.
    Sway({QStringLiteral("seat"), QStringLiteral("seat0"), QStringLiteral("cursor"), QStringLiteral("set"),
          QString::number(m_main.rect.x() + 20), QString::number(m_main.rect.y() + 600)});
    std::this_thread::sleep_for(300ms);
    const QPoint keyboardAt(kKeyboardPictureX, kKeyboardPictureY);
    ExpectDrawnFromThe2xPicture(m_main.rect, QStringLiteral("kb_BK.png"), keyboardAt, QRect(400, 260, 96, 40));
    ExpectDrawnFromThe2xPicture(m_main.rect, QStringLiteral("kb_BK.png"), keyboardAt, QRect(364, 160, 76, 32));

    const SwayWindow keyWindow = OpenKeyWindow(PositionOfKey('B'));
    ASSERT_FALSE(keyWindow.rect.isEmpty());
    Sway({QStringLiteral("seat"), QStringLiteral("seat0"), QStringLiteral("cursor"), QStringLiteral("set"),
          QString::number(keyWindow.rect.x() + 150), QString::number(keyWindow.rect.y() + 200)});
    std::this_thread::sleep_for(300ms);
    ExpectDrawnFromThe2xPicture(keyWindow.rect, QStringLiteral("Custom/button-close-normal.png"), QPoint(303, 2),
                                QRect(304, 4, 12, 12));
}

// With a status notifier watcher on the session bus (a panel's tray), the
// program registers its item there; minimised, the window goes to the tray,
// and the item's activation (a click on the icon) brings it back.
TEST_F(WaylandEndToEnd, TheTrayItemRegistersWithTheWatcherAndBringsTheWindowBack)
{
    ASSERT_NO_FATAL_FAILURE(StartABusWithATrayWatcher());
    if (IsSkipped())
        return;
    ASSERT_NO_FATAL_FAILURE(StartAndWaitForTheWindow());
    QByteArray item;
    ASSERT_TRUE(PollUntil([&] {
        m_watcher.waitForReadyRead(100);
        while (m_watcher.canReadLine() && item.isEmpty())
            if (const QByteArray line = m_watcher.readLine().trimmed(); line.startsWith("item "))
                item = line;
        return !item.isEmpty();
    })) << "no item registered with the watcher";
    // item SERVICE PATH ID STATUS
    const QList<QByteArray> fields = item.split(' ');
    ASSERT_EQ(fields.size(), 5) << item.toStdString();
    EXPECT_EQ(fields[4], "Active");

    ClickOnScreen(m_main.rect.topLeft() + QPoint(965, 12)); // minimise
    EXPECT_TRUE(PollUntil([&] { return WindowsOf(m_varkel.processId()).empty(); }, 5s))
        << "with a tray the minimised window should hide in it";
    const Outcome activated = ::Run(QStringLiteral("dbus-send"),
                                  {QStringLiteral("--bus=") + m_busAddress, QStringLiteral("--print-reply"),
                                   QStringLiteral("--dest=") + QString::fromUtf8(fields[1]), QString::fromUtf8(fields[2]),
                                   QStringLiteral("org.kde.StatusNotifierItem.Activate"), QStringLiteral("int32:0"),
                                   QStringLiteral("int32:0")});
    EXPECT_EQ(activated.exitCode, 0);
    EXPECT_TRUE(PollUntil([&] {
        const std::vector<SwayWindow> windows = WindowsOf(m_varkel.processId());
        return windows.size() == 1 && windows[0].rect.size() == kMainSize && windows[0].visible;
    })) << "the tray item did not bring the window back";
}

// Without any tray host (no watcher, here no session bus at all) the
// minimise button leaves the window where a person can reach it: sway keeps
// it on the screen, and it goes on answering.
TEST_F(WaylandEndToEnd, WithoutATrayTheMinimisedWindowStaysReachable)
{
    ASSERT_NO_FATAL_FAILURE(StartAndWaitForTheWindow());
    ClickOnScreen(m_main.rect.topLeft() + QPoint(965, 12)); // minimise
    std::this_thread::sleep_for(500ms);
    const std::vector<SwayWindow> windows = WindowsOf(m_varkel.processId());
    ASSERT_EQ(windows.size(), 1u) << "the window went away without a tray to come back from";
    EXPECT_TRUE(windows[0].visible);
    Sway({QStringLiteral("[app_id=\"varkel\"]"), QStringLiteral("focus")});
    const SwayWindow keyWindow = OpenKeyWindow(PositionOfKey('B'));
    EXPECT_FALSE(keyWindow.rect.isEmpty()) << "the window does not answer";
}
