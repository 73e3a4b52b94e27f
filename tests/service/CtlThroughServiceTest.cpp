// varkelctl while the varkel program runs: every command goes through the
// program's bus service and answers as the direct run does on a twin of the
// same keyboard and state folder; a varkelctl whose service vanishes mid-call
// says so. varkelctl's front (no Qt) and the whole varkelctl it becomes for
// the rest decide alike which command goes to the service, and print its
// answer alike.

#include "service/KeyboardService.h"

#include "PrivateBus.h"
#include "cli/RunProgram.h"
#include "config/DeviceConfig.h"
#include "device/link/QtSupport.h"
#include "support/TempFolder.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QProcess>
#include <QThread>

#include <gtest/gtest.h>

#include <chrono>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>

#include <sys/wait.h>

using namespace varkel;
using namespace varkel::test;

namespace {

constexpr auto kStartBound = std::chrono::seconds(40);

void EnsureApplication()
{
    static int argc = 1;
    static char name[] = "service_tests";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance())
        new QCoreApplication(argc, argv);
}

std::string Replaced(std::string text, const std::string& what, const std::string& with)
{
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
        text.replace(at, what.size(), with);
    return text;
}

// A state file with the side's folder in its paths (PC actions keep theirs
// absolute, in UTF-16) put as "<folder>".
std::vector<uint8_t> StateFile(const std::string& folder, const char* name)
{
    std::vector<uint8_t> bytes = ReadBytes(folder + name);
    std::vector<uint8_t> path;
    for (const char c : folder) {
        path.push_back(static_cast<uint8_t>(c));
        path.push_back(0);
    }
    std::vector<uint8_t> mark;
    for (const char c : std::string("<folder>")) {
        mark.push_back(static_cast<uint8_t>(c));
        mark.push_back(0);
    }
    for (auto at = std::ranges::search(bytes, path).begin(); at != bytes.end(); at = std::ranges::search(bytes, path).begin()) {
        at = bytes.erase(at, at + static_cast<std::ptrdiff_t>(path.size()));
        bytes.insert(at, mark.begin(), mark.end());
    }
    return bytes;
}

class CtlThroughServiceTest : public ::testing::Test {
protected:
    enum class Side { Served, Direct };

    void SetUp() override
    {
        EnsureApplication();
        if (m_bus.address().isEmpty())
            GTEST_SKIP() << "dbus-daemon is missing (package dbus-daemon): no private bus to serve on";
        for (const Side side : {Side::Served, Side::Direct}) {
            std::filesystem::create_directories(Folder(side) + "/state");
            std::filesystem::create_directories(Folder(side) + "/runtime");
            std::filesystem::permissions(Folder(side) + "/runtime", std::filesystem::perms::owner_all);
            // The program a key is given, named relative to where varkelctl runs.
            std::filesystem::create_directories(Folder(side) + "/bin");
            std::ofstream(Folder(side) + "/bin/tool") << "#!/bin/sh\n";
        }
        std::ofstream(m_folder.file("lsan.supp")) << "leak:libfontconfig.so\nleak:libdbus-1.so\n";
        m_client = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(m_bus.address(), QStringLiteral("ctl-client")));
        ASSERT_TRUE(m_client->isConnected());
    }
    void TearDown() override
    {
        if (m_tool.state() != QProcess::NotRunning) {
            m_tool.kill();
            m_tool.waitForFinished();
        }
        m_client.reset();
        QDBusConnection::disconnectFromBus(QStringLiteral("ctl-client"));
    }

    std::string Folder(Side side) const { return m_folder.file(side == Side::Served ? "served" : "direct"); }

    std::vector<std::pair<std::string, std::string>> Environment(Side side) const
    {
        return {{"DBUS_SESSION_BUS_ADDRESS", m_bus.address().toStdString()},
                {"VARKEL_STATE_DIR", Folder(side) + "/state/"},
                {"XDG_RUNTIME_DIR", Folder(side) + "/runtime"},
                {"QT_QPA_PLATFORM", "offscreen"},
                {"LSAN_OPTIONS", "suppressions=" + m_folder.file("lsan.supp")}};
    }

    // The varkel program on the served side's keyboard file and state folder.
    void StartTool()
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const auto& [name, value] : Environment(Side::Served))
            environment.insert(QString::fromStdString(name), QString::fromStdString(value));
        environment.remove(QStringLiteral("VARKEL_WIRE_LOG"));
        m_tool.setProcessEnvironment(environment);
        m_tool.setProcessChannelMode(QProcess::MergedChannels);
        m_tool.setWorkingDirectory(QString::fromStdString(Folder(Side::Served)));
        m_tool.start(QStringLiteral(VARKEL_PROGRAM),
                     {QStringLiteral("--lang=zh"), QStringLiteral("--simulate=") + QString::fromStdString(KeyboardFile(Side::Served))});
        ASSERT_TRUE(m_tool.waitForStarted());
        const auto deadline = std::chrono::steady_clock::now() + kStartBound;
        while (std::chrono::steady_clock::now() < deadline && m_tool.state() == QProcess::Running) {
            QDBusMessage call = QDBusMessage::createMethodCall(QString::fromLatin1(KeyboardService::kServiceName),
                                                               QString::fromLatin1(KeyboardService::kObjectPath),
                                                               QString::fromLatin1(KeyboardService::kInterface),
                                                               QStringLiteral("GetConfiguration"));
            if (m_client->call(call).type() == QDBusMessage::ReplyMessage)
                return;
            QThread::msleep(100);
        }
        FAIL() << "the program did not serve: " << m_tool.readAll().toStdString();
    }

    // The direct side becomes a copy of the served side's keyboard and state folder.
    void MakeTwin()
    {
        std::filesystem::copy_file(KeyboardFile(Side::Served), KeyboardFile(Side::Direct),
                                   std::filesystem::copy_options::overwrite_existing);
        std::filesystem::copy(Folder(Side::Served) + "/state", Folder(Side::Direct) + "/state",
                              std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
    }

    std::string KeyboardFile(Side side) const { return Folder(side) + "/keyboard.bin"; }

    // varkelctl in the side's folder, its paths the side's own.
    ProgramRun Ctl(Side side, const std::vector<std::string>& args) const
    {
        RunOptions options;
        const pid_t child = StartProgram(VARKELCTL_PROGRAM, args, Folder(side), Environment(side), {"VARKEL_WIRE_LOG"}, options);
        ProgramRun run = FinishProgram(child, Folder(side), options);
        run.out = Replaced(run.out, Folder(side), "<folder>");
        run.err = Replaced(run.err, Folder(side), "<folder>");
        return run;
    }

    PrivateBus m_bus;
    TempFolder m_folder;
    std::unique_ptr<QDBusConnection> m_client;
    QProcess m_tool;
};

// Every command, on the simulated keyboard of the running program (through
// its service) and on a twin of it (direct): the same output, messages, exit
// status and keyboard afterwards. The served side holds the instance lock and
// the keyboard's file, so a served command that went direct would be refused.
TEST_F(CtlThroughServiceTest, EveryCommandAnswersAsTheDirectRun)
{
    ASSERT_NO_FATAL_FAILURE(StartTool());
    MakeTwin();
    // Each command with its exit status: 0 done, 2 a wrong word, value, name or file.
    const struct {
        std::vector<std::string> words;
        int status;
    } commands[] {
        {{"status"}, 0},
        {{"--json", "status"}, 0},
        {{"dump"}, 0},
        {{"--json", "dump"}, 0},
        {{"set", "brightness", "20"}, 0},
        {{"set", "brightness", "99"}, 2},
        {{"set", "speed", "3"}, 0},
        {{"set", "effect", "wave"}, 0},
        {{"set", "gamemode", "on"}, 0},
        {{"key", "A", "single", "B"}, 0},
        {{"key", "NoSuchKey", "single", "B"}, 2},
        {{"key", "B", "combo", "LCtrl", "C"}, 0},
        {{"key", "F5", "action", "program", "bin/tool"}, 0},
        {{"key", "F6", "action", "file", "/nonexistent/notes.txt"}, 2},
        {{"key", "F7", "macro", "0"}, 2},
        {{"key", "D", "disable"}, 0},
        {{"macros"}, 0},
        {{"macro", "new", "m1"}, 0},
        {{"macro", "set", "m1", "A dn", "120 ms", "A up"}, 0},
        {{"macro", "set", "m1", "A sideways"}, 2},
        {{"macro", "set", "nosuch", "A dn", "A up"}, 2},
        {{"macro", "loop", "m1", "3"}, 0},
        {{"macro", "delays", "m1", "on"}, 0},
        {{"macro", "new"}, 0},
        {{"macro", "rename", "m1", "m2"}, 0},
        {{"key", "C", "macro", "1"}, 0},
        {{"--json", "macros"}, 0},
        {{"macros"}, 0},
        {{"macro", "delete", "m2"}, 0},
        {{"dump"}, 0},
        {{"profile", "list"}, 0},
        {{"profile", "new", "p1"}, 0},
        {{"set", "brightness", "5"}, 0},
        {{"profile", "save", "p1"}, 0},
        {{"profile", "save", "saved.bin"}, 0},
        {{"--json", "profile", "list"}, 0},
        {{"set", "brightness", "40"}, 0},
        {{"profile", "load", "p1"}, 0},
        {{"profile", "load", "saved.bin"}, 0},
        {{"--allow-actions", "profile", "load", "saved.bin"}, 0},
        {{"profile", "load", "nosuch"}, 2},
        {{"profile", "load", "missing.bin"}, 2},
        {{"profile", "copy", "p1"}, 0},
        {{"profile", "rename", "p1", "p9"}, 0},
        {{"profile", "delete", "p9"}, 0},
        {{"profile", "delete", "nosuch"}, 2},
        {{"key", "A", "restore"}, 0},
        {{"reset"}, 2},
        {{"reset", "--yes"}, 0},
        {{"dump"}, 0},
        {{"--json", "status"}, 0},
    };
    for (const auto& command : commands) {
        std::vector<std::string> args {"--simulate=keyboard.bin"};
        args.insert(args.end(), command.words.begin(), command.words.end());
        std::string words;
        for (const std::string& word : command.words)
            words += " " + word;
        SCOPED_TRACE("varkelctl" + words);
        const ProgramRun served = Ctl(Side::Served, args);
        const ProgramRun direct = Ctl(Side::Direct, args);
        EXPECT_EQ(served.status, command.status) << served.err;
        EXPECT_EQ(direct.status, command.status) << direct.err;
        EXPECT_EQ(served.out, direct.out);
        EXPECT_EQ(served.err, direct.err);
        EXPECT_EQ(ReadBytes(KeyboardFile(Side::Served)), ReadBytes(KeyboardFile(Side::Direct)));
        for (const char* file : {"/state/keymap.bin", "/state/MacroDefine.bin"})
            EXPECT_EQ(StateFile(Folder(Side::Served), file), StateFile(Folder(Side::Direct), file)) << file;
    }
    EXPECT_EQ(m_tool.state(), QProcess::Running);
}

// Without a device option varkelctl goes through the running program, whose
// keyboard it reports; --simulate of another file works on that file alone.
TEST_F(CtlThroughServiceTest, TheDeviceOptionsChooseTheServiceOrTheFile)
{
    ASSERT_NO_FATAL_FAILURE(StartTool());
    const std::vector<uint8_t> servedBefore = ReadBytes(KeyboardFile(Side::Served));

    const ProgramRun status = Ctl(Side::Served, {"status"});
    EXPECT_EQ(status.status, 0) << status.err;
    EXPECT_NE(status.out.find("simulated"), std::string::npos) << status.out;
    EXPECT_NE(status.out.find("keyboard.bin"), std::string::npos) << status.out;

    // Another file, from the same folder and lock: the direct run, refused
    // by the lock the program holds; the program's keyboard is untouched.
    const ProgramRun other = Ctl(Side::Served, {"--simulate=other.bin", "set", "brightness", "7"});
    EXPECT_EQ(other.status, 4) << other.err;
    EXPECT_EQ(ReadBytes(KeyboardFile(Side::Served)), servedBefore);

    // The same file by another name goes through the program.
    std::filesystem::create_symlink(KeyboardFile(Side::Served), Folder(Side::Served) + "/link.bin");
    const ProgramRun same = Ctl(Side::Served, {"--simulate=link.bin", "set", "brightness", "7"});
    EXPECT_EQ(same.status, 0) << same.err;
    EXPECT_EQ(ReadBytes(KeyboardFile(Side::Served)).at(layout::lightBrightness.offset), 7);
}

// Answers as the program's service does, serving `served`: a command is
// answered with a report of its own or, with `vanish`, the stand-in leaves
// the bus without answering it.
class StandInService final : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "io.github.varkel.Varkel1")
public:
    QString served;
    bool vanish = false;
    int commands = 0;
    QStringList arguments;
    QString folder;
public slots:
    QString ServedKeyboard() { return served; }
    int RunCommand(const QStringList& args, const QString& callerFolder, QString& out, QString& err)
    {
        ++commands;
        arguments = args;
        folder = callerFolder;
        if (vanish) {
            setDelayedReply(true);
            return 0;
        }
        out = QStringLiteral("from the stand-in: 波浪\tbell\x07\n{\"done\": true}\n");
        err = QStringLiteral("varkelctl: warning: a warning of the stand-in\n");
        return 3;
    }
};

// Whether `child` ended, leaving it to be collected.
bool Ended(pid_t child)
{
    siginfo_t info {};
    return ::waitid(P_PID, child, &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == child;
}

// A command of each route, by varkelctl's front and by the whole varkelctl,
// against a stand-in that serves the file named, or none (nullopt: nothing
// owns the service's name). A direct run works on keyboard.bin (the first
// one makes it) and touches no service.
TEST_F(CtlThroughServiceTest, TheFrontRoutesAndAnswersAsTheWholeProgram)
{
    StandInService standIn;
    QDBusConnection bus = QDBusConnection::connectToBus(m_bus.address(), QStringLiteral("stand-in"));
    ASSERT_TRUE(bus.registerObject(QString::fromLatin1(KeyboardService::kObjectPath), &standIn,
                                   QDBusConnection::ExportAllSlots));
    const std::string keyboard = std::filesystem::weakly_canonical(KeyboardFile(Side::Served)).string();
    const struct {
        std::optional<std::string> served;
        std::vector<std::string> args;
        bool through;
        int status; // of a direct run
    } cases[] {
        {std::nullopt, {"--simulate=keyboard.bin", "status"}, false, 0},
        {keyboard, {"--simulate=keyboard.bin", "status"}, true, 0},
        {keyboard, {"--json", "--simulate=keyboard.bin", "dump"}, true, 0},
        {keyboard, {"--simulate=" + Folder(Side::Served) + "/bin/../keyboard.bin", "status"}, true, 0},
        {"/elsewhere/keyboard.bin", {"--simulate=keyboard.bin", "status"}, false, 0},
        {"", {"--simulate=keyboard.bin", "status"}, false, 0},
        {"", {"set", "brightness", "20"}, true, 0},
        {keyboard, {"--simulate=keyboard.bin", "--wire-log=wire.log", "status"}, false, 0},
        {keyboard, {"--simulate=keyboard.bin", "set", "brightness", "99"}, false, 2}, // refused as it is read
        {keyboard, {"--simulate=keyboard.bin", "--no-such-option", "status"}, false, 2},
        {keyboard, {"--version"}, false, 0},
    };
    for (const auto& c : cases) {
        std::string words;
        for (const std::string& word : c.args)
            words += " " + word;
        SCOPED_TRACE("varkelctl" + words + " serving " + c.served.value_or("nothing"));
        standIn.served = QString::fromStdString(c.served.value_or(""));
        if (c.served)
            ASSERT_TRUE(bus.registerService(QString::fromLatin1(KeyboardService::kServiceName)));
        else
            (void)bus.unregisterService(QString::fromLatin1(KeyboardService::kServiceName));
        ProgramRun runs[2];
        for (int whole = 0; whole < 2; ++whole) {
            standIn.commands = 0;
            RunOptions options;
            const pid_t child = StartProgram(whole ? VARKELCTL_FULL_PROGRAM : VARKELCTL_PROGRAM, c.args, Folder(Side::Served),
                                             Environment(Side::Served), {"VARKEL_WIRE_LOG"}, options);
            ASSERT_TRUE(ProcessEventsUntil([&] { return Ended(child); }));
            runs[whole] = FinishProgram(child, Folder(Side::Served), options);
            EXPECT_EQ(standIn.commands, c.through ? 1 : 0) << (whole ? "the whole varkelctl" : "the front");
        }
        EXPECT_EQ(runs[0].status, runs[1].status);
        EXPECT_EQ(runs[0].out, runs[1].out);
        EXPECT_EQ(runs[0].err, runs[1].err);
        if (c.through) {
            EXPECT_EQ(runs[0].status, 3);
            EXPECT_NE(runs[0].out.find("from the stand-in: 波浪"), std::string::npos) << runs[0].out;
            EXPECT_EQ(runs[0].err, "varkelctl: warning: a warning of the stand-in\n");
            EXPECT_EQ(standIn.arguments.join(QLatin1Char(' ')).toStdString(), words.substr(1));
            EXPECT_EQ(standIn.folder.toStdString(), Folder(Side::Served));
        } else {
            EXPECT_EQ(runs[0].status, c.status) << runs[0].err;
            EXPECT_EQ(runs[0].out.find("stand-in"), std::string::npos) << runs[0].out;
        }
    }
    ASSERT_TRUE(std::filesystem::exists(keyboard));
    bus.unregisterObject(QString::fromLatin1(KeyboardService::kObjectPath));
    QDBusConnection::disconnectFromBus(QStringLiteral("stand-in"));
}

// The service gone while varkelctl waits for its answer, for the front and
// the whole varkelctl alike.
TEST_F(CtlThroughServiceTest, AServiceThatVanishesMidCallIsReported)
{
    for (const char* program : {VARKELCTL_PROGRAM, VARKELCTL_FULL_PROGRAM}) {
        SCOPED_TRACE(program);
        StandInService standIn;
        standIn.vanish = true;
        {
            QDBusConnection bus = QDBusConnection::connectToBus(m_bus.address(), QStringLiteral("stand-in"));
            ASSERT_TRUE(bus.registerObject(QString::fromLatin1(KeyboardService::kObjectPath), &standIn,
                                           QDBusConnection::ExportAllSlots));
            ASSERT_TRUE(bus.registerService(QString::fromLatin1(KeyboardService::kServiceName)));
        }
        RunOptions options;
        const pid_t child = StartProgram(program, {"set", "brightness", "20"}, Folder(Side::Served),
                                         Environment(Side::Served), {"VARKEL_WIRE_LOG"}, options);
        ASSERT_TRUE(ProcessEventsUntil([&] { return standIn.commands > 0; }));
        // Unregistered here, so that the connection's own thread, which closes
        // it, no longer looks at the object when the test ends it.
        QDBusConnection(QStringLiteral("stand-in")).unregisterObject(QString::fromLatin1(KeyboardService::kObjectPath));
        QDBusConnection::disconnectFromBus(QStringLiteral("stand-in"));
        const ProgramRun run = FinishProgram(child, Folder(Side::Served), options);
        EXPECT_EQ(run.status, 3);
        EXPECT_NE(run.err.find("varkelctl: the running Varkel went away before it answered"), std::string::npos) << run.err;
        EXPECT_EQ(run.out, "");
    }
}

} // namespace

#include "CtlThroughServiceTest.moc"
