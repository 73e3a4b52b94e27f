#pragma once

// The main window against the simulated keyboard on the offscreen platform:
// a program folder whose pictures are the build's (one may be replaced), a
// state folder of its own, message boxes, the updater, the browser and the
// shell replaced by recorders, and the device link's pauses at zero.

#include "app/Translation.h"
#include "app/VarkelDlg.h"
#include "app/WindowServices.h"
#include "config/Folders.h"
#include "config/KeyLayout.h"
#include "controls/BitSlider.h"
#include "controls/Drawing.h"
#include "device/HotplugMonitor.h"
#include "device/SimulatedBackend.h"
#include "device/SimulatedKeyboard.h"
#include "device/WireLog.h"
#include "keyassign/PcAction.h"
#include "platform/WindowMessages.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace varkel::test {

// A language's translation for the span of one test; Chinese, the texts' own
// language, again afterwards however the test ends, so that the tests after
// it see the texts as written.
class LanguageForThisTest {
public:
    explicit LanguageForThisTest(Language language) : installed(InstallTranslation(language)) {}
    ~LanguageForThisTest() { InstallTranslation(Language::Chinese); }
    LanguageForThisTest(const LanguageForThisTest&) = delete;
    LanguageForThisTest& operator=(const LanguageForThisTest&) = delete;

    const bool installed;
};

inline void EnsureApplication()
{
    static int argc = 1;
    static char name[] = "app_window_tests";
    static char* argv[] = {name, nullptr};
    if (!QApplication::instance()) {
        auto* app = new QApplication(argc, argv);
        QApplication::setQuitOnLastWindowClosed(false);
        (void)app;
    }
}

// Runs the event loop until `done` holds; the bound only keeps a broken test
// from hanging.
inline bool ProcessEventsUntil(const std::function<bool()>& done, std::chrono::milliseconds bound = std::chrono::seconds(20))
{
    const auto deadline = std::chrono::steady_clock::now() + bound;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 10);
    }
    return true;
}

class RecordingShell final : public Shell {
public:
    void Open(std::u16string_view path) override { opened.emplace_back(path); }
    void Start(std::u16string_view program, std::u16string_view workingFolder) override
    {
        started.emplace_back(program);
        startedIn.emplace_back(workingFolder);
    }
    std::vector<std::u16string> opened;
    std::vector<std::u16string> started;
    std::vector<std::u16string> startedIn;
};

// Records every message box (answering as told), the About box, started
// programs and opened addresses; nothing blocks and nothing runs.
class RecordingServices final : public WindowServices {
public:
    struct Box {
        QString caption;
        QString text;
    };

    Answer AskOkCancel(QWidget*, const QString& caption, const QString& text) override
    {
        questions.push_back({caption, text});
        return answer;
    }
    void Inform(QWidget*, const QString& caption, const QString& text) override { messages.push_back({caption, text}); }
    void ShowAbout(QWidget*) override { ++abouts; }
    // A started program ends at once, unless the test holds it running.
    bool StartWatched(const QString& program, std::function<void()> ended) override
    {
        launched.push_back(program);
        if (holdPrograms)
            running.push_back(std::move(ended));
        else
            ended();
        return true;
    }
    void EndPrograms()
    {
        auto ending = std::move(running);
        running.clear();
        for (auto& ended : ending)
            ended();
    }
    void OpenWebAddress(const QString& address) override { addresses.push_back(address); }
    Shell& shell() override { return recordingShell; }

    void Clear()
    {
        questions.clear();
        messages.clear();
        abouts = 0;
        launched.clear();
        addresses.clear();
        recordingShell = RecordingShell {};
    }

    Answer answer = Answer::Cancel;
    std::vector<Box> questions;
    std::vector<Box> messages;
    int abouts = 0;
    std::vector<QString> launched;
    bool holdPrograms = false;
    std::vector<std::function<void()>> running;
    std::vector<QString> addresses;
    RecordingShell recordingShell;
};

inline std::vector<uint8_t> ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// One line of the wire log: its kind and bytes.
struct WireLine {
    std::string kind;
    std::vector<uint8_t> bytes;
};

inline std::vector<WireLine> ReadWireLog(const std::string& path)
{
    std::vector<WireLine> lines;
    std::ifstream in(path);
    std::string text;
    while (std::getline(in, text)) {
        std::istringstream words(text);
        long ms = 0;
        WireLine line;
        words >> ms >> line.kind;
        std::string byte;
        while (words >> byte)
            line.bytes.push_back(static_cast<uint8_t>(std::stoul(byte, nullptr, 16)));
        lines.push_back(std::move(line));
    }
    return lines;
}

// The command frames sent (feature-out), each as its 9 bytes.
inline std::vector<std::vector<uint8_t>> FramesSent(const std::vector<WireLine>& lines)
{
    std::vector<std::vector<uint8_t>> frames;
    for (const WireLine& line : lines) {
        if (line.kind == "feature-out")
            frames.push_back(line.bytes);
    }
    return frames;
}

class MainWindowTest : public testing::Test {
protected:
    void SetUp() override
    {
        EnsureApplication();
        ASSERT_TRUE(m_programDir.isValid());
        ASSERT_TRUE(m_stateDir.isValid());
        m_programFolder = m_programDir.path().toStdString() + "/";
        m_stateFolder = m_stateDir.path().toStdString() + "/";
        LinkPictures();
    }

    void TearDown() override
    {
        m_dialog.reset();
        m_monitor.reset();
        m_logged.reset();
        m_wireLog.reset();
        m_backend.reset();
    }

    // The build's pictures, each linked into this test's program folder, so
    // that a test may put a picture of its own in the place of one.
    void LinkPictures()
    {
        const QString built = QString::fromStdString(ProgramFolder()) + QStringLiteral("png");
        const QString own = m_programDir.path() + QStringLiteral("/png");
        ASSERT_TRUE(QDir().mkpath(own));
        const QStringList names = QDir(built).entryList(QDir::Files);
        ASSERT_FALSE(names.isEmpty()) << "no pictures in " << built.toStdString();
        for (const QString& name : names)
            ASSERT_TRUE(QFile::link(built + QLatin1Char('/') + name, own + QLatin1Char('/') + name));
    }

    void ReplacePicture(const QString& name, const QImage& picture)
    {
        const QString path = m_programDir.path() + QStringLiteral("/png/") + name;
        QFile::remove(path);
        ASSERT_TRUE(picture.save(path));
    }

    // A VER.bin whose bytes 5 and 7 are the version's digits.
    void WriteVersionFile(char major, char minor)
    {
        std::ofstream out(m_programFolder + "VER.bin", std::ios::binary);
        const std::string text = std::string("V627 ") + major + '.' + minor + "0000";
        out << text;
    }

    std::unique_ptr<CVarkelDlg> MakeDialog()
    {
        // A new keyboard connection each time; the old one goes in order.
        m_dialog.reset();
        m_monitor.reset();
        m_logged.reset();
        m_wireLog.reset();
        m_backend = std::make_unique<SimulatedDeviceBackend>(keyboard(), m_presence);
        m_monitor = std::make_unique<BackendHotplugMonitor>(*m_backend);
        DeviceBackend* backend = m_backend.get();
        if (m_wireLogOn) {
            m_wireLog = std::make_unique<WireLog>(wireLogPath());
            m_logged = std::make_unique<LoggedDeviceBackend>(*m_backend, *m_wireLog);
            backend = m_logged.get();
        }
        CVarkelDlg::Setup setup;
        setup.programFolder = m_programFolder;
        setup.pictureRoot = m_pictureRoot;
        setup.stateFolder = m_stateFolder;
        setup.backend = backend;
        setup.monitor = m_monitor.get();
        setup.services = &m_services;
        setup.pauses = DeviceLink::Pauses {}.scaled(0);
        setup.webAddress = "file:///usr/share/doc/varkel/README.md";
        setup.trayAvailable = [this] { return m_trayHost; };
        setup.trayRecheck = std::chrono::milliseconds(20);
        return std::make_unique<CVarkelDlg>(std::move(setup));
    }

    // Initialises the window as the application does, shows it when it is to
    // be seen, and waits for the start-up read to be handled.
    CVarkelDlg& Start()
    {
        m_dialog = MakeDialog();
        m_shown = m_dialog->OnInitDialog();
        if (m_shown)
            m_dialog->show();
        EXPECT_TRUE(ProcessEventsUntil([&] { return !m_dialog->startupReadPending(); }));
        return *m_dialog;
    }

    std::string wireLogPath() const { return m_stateFolder + "wire.log"; }
    std::vector<std::vector<uint8_t>> FramesSince(std::size_t mark) const
    {
        auto frames = FramesSent(ReadWireLog(wireLogPath()));
        frames.erase(frames.begin(), frames.begin() + static_cast<std::ptrdiff_t>(std::min(mark, frames.size())));
        return frames;
    }
    std::size_t FrameCount() const { return FramesSent(ReadWireLog(wireLogPath())).size(); }

    // --- the mouse, as the window system delivers it ---------------------------
    static void Send(QWidget& target, QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons buttons)
    {
        QMouseEvent event(type, QPointF(at), QPointF(target.mapToGlobal(at)), button, buttons, Qt::NoModifier);
        QApplication::sendEvent(&target, &event);
    }
    static void Press(QWidget& target, QPoint at) { Send(target, QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton); }
    static void Release(QWidget& target, QPoint at) { Send(target, QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton); }
    static void Hover(QWidget& target, QPoint at) { Send(target, QEvent::MouseMove, at, Qt::NoButton, Qt::NoButton); }
    static void Click(QWidget& target, QPoint at)
    {
        Press(target, at);
        Release(target, at);
    }

    // The window as it is painted now.
    static QImage Shot(QWidget& window) { return window.grab().toImage().convertToFormat(QImage::Format_RGB32); }
    QImage Picture(const char* name) const
    {
        return LoadImageFile(m_programDir.path() + QStringLiteral("/png/") + QString::fromUtf8(name)).convertToFormat(QImage::Format_RGB32);
    }

    static QPoint KeyCentre(int k)
    {
        const KeyRect& r = keyRect(k);
        return {kKeyboardPictureX + (r.left + r.right) / 2, kKeyboardPictureY + (r.top + r.bottom) / 2};
    }

    QTemporaryDir m_programDir;
    QTemporaryDir m_stateDir;
    std::string m_programFolder;
    std::string m_pictureRoot; // empty: the pictures linked into the program folder
    std::string m_stateFolder;
    SimulatedKeyboard m_keyboard;
    // A keyboard whose memory is a file, used in m_keyboard's place when set.
    std::unique_ptr<SimulatedKeyboard> m_fileKeyboard;
    SimulatedKeyboard& keyboard() { return m_fileKeyboard ? *m_fileKeyboard : m_keyboard; }
    KeyboardPresence m_presence = KeyboardPresence::Plugged;
    bool m_trayHost = false;
    bool m_wireLogOn = false;
    RecordingServices m_services;
    std::unique_ptr<SimulatedDeviceBackend> m_backend;
    std::unique_ptr<WireLog> m_wireLog;
    std::unique_ptr<LoggedDeviceBackend> m_logged;
    std::unique_ptr<BackendHotplugMonitor> m_monitor;
    std::unique_ptr<CVarkelDlg> m_dialog;
    bool m_shown = false;
};

} // namespace varkel::test
