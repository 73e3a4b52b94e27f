// The focus sources that speak D-Bus, against stand-ins on a private bus that
// play the other side's part of the exchange: KWin's scripting object (and the
// script's report once started), GNOME Shell's Extensions interface (and the
// extension's report). The stand-ins answer from a thread of their own, as a
// separate program would. Also: the report object's caller check, and which
// source the session gets.
#include "DesktopHarness.h"

#include "desktop/FocusReport.h"
#include "desktop/FocusSources.h"
#include "desktop/GnomeFocusSource.h"
#include "desktop/KWinFocusSource.h"
#include "service/KeyboardService.h"
#include "service/PrivateBus.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingReply>
#include <QMutex>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

namespace varkel {
namespace {

using test::WaitUntil;

QString BusAddress()
{
    static test::PrivateBus bus;
    return bus.address();
}

// The whole program shares one private bus as its session bus (the picker
// asks the session bus), set before anything connects to it.
class OwnSessionBus : public testing::Environment {
public:
    void SetUp() override { qputenv("DBUS_SESSION_BUS_ADDRESS", BusAddress().toLocal8Bit()); }
};
const auto* const kOwnSessionBus = testing::AddGlobalTestEnvironment(new OwnSessionBus);

// The call the desktop's helper makes, from a connection of its own.
QDBusMessage CallReport(const QString& app)
{
    QDBusMessage call = QDBusMessage::createMethodCall(QString::fromLatin1(KeyboardService::kServiceName),
                                                       QString::fromLatin1(FocusReport::kObjectPath),
                                                       QString::fromLatin1(FocusReport::kInterface), QStringLiteral("Report"));
    call.setArguments({app});
    return call;
}

// A connection that lives and answers in a thread of its own.
class StandIn : public QObject {
public:
    explicit StandIn(const QString& connection)
        : m_name(connection)
    {
        m_thread.start();
        moveToThread(&m_thread);
        m_bus.emplace(QDBusConnection::connectToBus(BusAddress(), m_name));
    }
    ~StandIn() override { Close(); }

    // Leaves the bus and stops the thread that serves it. A stand-in with an
    // object on the bus calls this first in its own destructor: Qt D-Bus's
    // thread may otherwise reach the object while it is half destroyed.
    void Close()
    {
        if (!m_bus)
            return;
        for (const QString& path : std::as_const(m_paths))
            m_bus->unregisterObject(path);
        m_bus.reset();
        QDBusConnection::disconnectFromBus(m_name);
        m_thread.quit();
        m_thread.wait();
    }

    QDBusConnection& bus() { return *m_bus; }
    void RegisterObject(const QString& path)
    {
        if (m_bus->registerObject(path, this, QDBusConnection::ExportAllSlots))
            m_paths << path;
    }
    QStringList calls() const
    {
        QMutexLocker lock(&m_mutex);
        return m_calls;
    }

    // Leaves the bus as a program that quits would.
    void Leave(const QString& service) { m_bus->unregisterService(service); }

protected:
    void Record(const QString& call)
    {
        QMutexLocker lock(&m_mutex);
        m_calls << call;
    }

private:
    QThread m_thread;
    QString m_name;
    std::optional<QDBusConnection> m_bus;
    QStringList m_paths;
    mutable QMutex m_mutex;
    QStringList m_calls;
};

// KWin's scripting object as far as the source uses it; once started, the
// "script" reports the active window as the real one does.
class FakeKWin : public StandIn {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.kwin.Scripting")
public:
    // A KWin that starts names itself on the bus a moment before its scripting object answers.
    enum class Arrival { Ready, NameFirst };

    explicit FakeKWin(int loadAnswer = 0, Arrival arrival = Arrival::Ready)
        : StandIn(QStringLiteral("fake-kwin"))
        , m_loadAnswer(loadAnswer)
    {
        if (arrival == Arrival::Ready)
            Open();
        bus().registerService(QStringLiteral("org.kde.KWin"));
    }

    ~FakeKWin() override { Close(); }

    void Open() { RegisterObject(QStringLiteral("/Scripting")); }

    // What the script reports next, as if the user activated another window.
    void Activate(const QString& app) { bus().asyncCall(CallReport(app)); }

public slots:
    bool isScriptLoaded(const QString& plugin)
    {
        Record(QStringLiteral("isScriptLoaded ") + plugin);
        return false;
    }
    int loadScript(const QString& path, const QString& plugin)
    {
        Record(QStringLiteral("loadScript %1 %2").arg(path, plugin));
        return m_loadAnswer;
    }
    void start()
    {
        Record(QStringLiteral("start"));
        if (m_loadAnswer >= 0)
            Activate(QStringLiteral("org.kde.dolphin"));
    }
    bool unloadScript(const QString& plugin)
    {
        Record(QStringLiteral("unloadScript ") + plugin);
        return true;
    }

private:
    int m_loadAnswer;
};

// GNOME Shell's Extensions interface as far as the source uses it.
class FakeShell : public StandIn {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.gnome.Shell.Extensions")
public:
    // A shell that starts names itself on the bus a moment before its objects answer.
    enum class Arrival { Ready, NameFirst };

    explicit FakeShell(double state, Arrival arrival = Arrival::Ready)
        : StandIn(QStringLiteral("fake-shell"))
        , m_state(state)
    {
        if (arrival == Arrival::Ready)
            Open();
        bus().registerService(QStringLiteral("org.gnome.Shell"));
    }

    ~FakeShell() override { Close(); }

    void Open() { RegisterObject(QStringLiteral("/org/gnome/Shell")); }

    // The shell's word about another extension, as it loads the user's extensions.
    void ChangeOther(double state)
    {
        QDBusMessage signal = QDBusMessage::createSignal(QStringLiteral("/org/gnome/Shell"), QStringLiteral("org.gnome.Shell.Extensions"),
                                                         QStringLiteral("ExtensionStateChanged"));
        signal.setArguments({QStringLiteral("other@example.org"), QVariant::fromValue(QVariantMap {{QStringLiteral("state"), state}})});
        bus().send(signal);
    }

    // The shell's word that the extension's state changed (the user ran gnome-extensions).
    void Change(double state)
    {
        QDBusMessage signal = QDBusMessage::createSignal(QStringLiteral("/org/gnome/Shell"), QStringLiteral("org.gnome.Shell.Extensions"),
                                                         QStringLiteral("ExtensionStateChanged"));
        signal.setArguments({QString::fromLatin1(GnomeFocusSource::kExtensionUuid),
                             QVariant::fromValue(QVariantMap {{QStringLiteral("state"), state}})});
        bus().send(signal);
    }
    void Report(const QString& app) { bus().asyncCall(CallReport(app)); }

public slots:
    QVariantMap GetExtensionInfo(const QString& uuid)
    {
        Record(QStringLiteral("GetExtensionInfo ") + uuid);
        if (uuid != QLatin1String(GnomeFocusSource::kExtensionUuid) || m_state == 0)
            return {};
        return {{QStringLiteral("uuid"), uuid}, {QStringLiteral("state"), m_state}};
    }

private:
    double m_state;
};

// The program's own connection, under the program's name, as the sources expect it.
class FocusSources : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(BusAddress().isEmpty()) << "dbus-daemon did not start";
        m_bus.emplace(QDBusConnection::connectToBus(BusAddress(), QStringLiteral("program")));
        ASSERT_TRUE(m_bus->registerService(QString::fromLatin1(KeyboardService::kServiceName)));
    }
    void TearDown() override
    {
        m_bus->unregisterService(QString::fromLatin1(KeyboardService::kServiceName));
        m_bus.reset();
        QDBusConnection::disconnectFromBus(QStringLiteral("program"));
    }

    std::optional<QDBusConnection> m_bus;
};

const QString kScript = QStringLiteral(VARKEL_SOURCE_DIR "/resources/kwin/varkel-focus.js");

TEST_F(FocusSources, ReportTakesTheProgramsOwnUser)
{
    FocusReport report(CallerCheck(::getuid(), KeyboardService::UidOnBus(*m_bus)));
    ASSERT_TRUE(report.Register(*m_bus));
    QStringList reported;
    QObject::connect(&report, &FocusReport::reported, [&](const QString& app) { reported << app; });

    StandIn helper(QStringLiteral("helper"));
    QDBusPendingCall call = helper.bus().asyncCall(CallReport(QStringLiteral("org.gnome.Nautilus")));
    ASSERT_TRUE(WaitUntil([&] { return call.isFinished(); }));
    EXPECT_FALSE(call.isError()) << call.error().message().toStdString();
    EXPECT_EQ(reported, QStringList {QStringLiteral("org.gnome.Nautilus")});
}

TEST_F(FocusSources, ReportRefusesAnotherUser)
{
    // The program runs as someone else than the caller here.
    FocusReport report(CallerCheck(::getuid() + 1, KeyboardService::UidOnBus(*m_bus)));
    ASSERT_TRUE(report.Register(*m_bus));
    QStringList reported;
    QObject::connect(&report, &FocusReport::reported, [&](const QString& app) { reported << app; });

    StandIn helper(QStringLiteral("helper"));
    QDBusPendingCall call = helper.bus().asyncCall(CallReport(QStringLiteral("evil")));
    ASSERT_TRUE(WaitUntil([&] { return call.isFinished(); }));
    EXPECT_EQ(call.error().type(), QDBusError::AccessDenied);
    EXPECT_TRUE(reported.isEmpty());
}

TEST_F(FocusSources, KWinSourceLoadsStartsAndUnloadsTheScript)
{
    FakeKWin kwin;
    {
        KWinFocusSource source(*m_bus, kScript);
        EXPECT_EQ(source.name(), QStringLiteral("kwin"));
        ASSERT_TRUE(source.working()) << source.hint().toStdString();
        ASSERT_TRUE(WaitUntil([&] { return source.focusedApp() == QStringLiteral("org.kde.dolphin"); }));
        const test::Changes changes(source);
        kwin.Activate(QStringLiteral("firefox"));
        ASSERT_TRUE(WaitUntil([&] { return source.focusedApp() == QStringLiteral("firefox"); }));
        EXPECT_EQ(changes.apps, QStringList {QStringLiteral("firefox")});
        EXPECT_EQ(test::IdleWatch::EventsDuring(&source, std::chrono::milliseconds(500)), 0);
    }
    EXPECT_EQ(kwin.calls(), (QStringList {QStringLiteral("isScriptLoaded varkel-focus"),
                                          QStringLiteral("loadScript %1 varkel-focus").arg(kScript), QStringLiteral("start"),
                                          QStringLiteral("unloadScript varkel-focus")}));
}

TEST_F(FocusSources, KWinSourceWaitsForTheScriptingOfAKWinThatJustStarted)
{
    FakeKWin kwin(0, FakeKWin::Arrival::NameFirst);
    KWinFocusSource source(*m_bus, kScript);
    EXPECT_FALSE(source.working());
    EXPECT_TRUE(source.hint().contains(QStringLiteral("not ready"))) << source.hint().toStdString();

    kwin.Open();
    ASSERT_TRUE(WaitUntil([&] { return source.working(); })) << source.hint().toStdString();
    ASSERT_TRUE(WaitUntil([&] { return source.focusedApp() == QStringLiteral("org.kde.dolphin"); }));
    EXPECT_EQ(kwin.calls().count(QStringLiteral("start")), 1);
}

TEST_F(FocusSources, KWinSourceSaysWhenKWinRefusesTheScript)
{
    FakeKWin kwin(-1);
    KWinFocusSource source(*m_bus, kScript);
    EXPECT_FALSE(source.working());
    EXPECT_TRUE(source.hint().contains(kScript)) << source.hint().toStdString();
    EXPECT_FALSE(kwin.calls().contains(QStringLiteral("start")));
}

TEST_F(FocusSources, KWinSourceSaysWhenTheScriptIsMissing)
{
    FakeKWin kwin;
    KWinFocusSource source(*m_bus, QStringLiteral("/nonexistent/varkel-focus.js"));
    EXPECT_FALSE(source.working());
    EXPECT_TRUE(source.hint().contains(QStringLiteral("/nonexistent/varkel-focus.js")));
    EXPECT_TRUE(kwin.calls().isEmpty());
}

TEST_F(FocusSources, KWinSourceStopsWorkingWhenKWinGoes)
{
    auto kwin = std::make_unique<FakeKWin>();
    KWinFocusSource source(*m_bus, kScript);
    ASSERT_TRUE(WaitUntil([&] { return source.focusedApp() == QStringLiteral("org.kde.dolphin"); }));
    kwin->Leave(QStringLiteral("org.kde.KWin"));
    ASSERT_TRUE(WaitUntil([&] { return !source.working(); }));
    EXPECT_TRUE(source.focusedApp().isEmpty());
    EXPECT_TRUE(source.hint().contains(QStringLiteral("KWin")));
    kwin.reset(); // the source goes after KWin: nothing to unload, no call into the void
}

TEST_F(FocusSources, GnomeSourceSaysHowToEnableTheExtensionThenFollows)
{
    FakeShell shell(2); // installed, disabled
    GnomeFocusSource source(*m_bus);
    EXPECT_EQ(source.name(), QStringLiteral("gnome"));
    ASSERT_TRUE(WaitUntil([&] { return !shell.calls().isEmpty() && source.hint().contains(QStringLiteral("gnome-extensions enable")); }));
    EXPECT_FALSE(source.working());
    EXPECT_TRUE(source.hint().contains(QStringLiteral("gnome-extensions enable varkel-focus@varkel.github.io")));

    shell.Change(1); // the user enabled it
    ASSERT_TRUE(WaitUntil([&] { return source.working(); }));
    shell.Report(QStringLiteral("org.gnome.TextEditor"));
    ASSERT_TRUE(WaitUntil([&] { return source.focusedApp() == QStringLiteral("org.gnome.TextEditor"); }));

    shell.Change(2); // and disabled it again
    ASSERT_TRUE(WaitUntil([&] { return !source.working(); }));
    EXPECT_TRUE(source.focusedApp().isEmpty());
}

TEST_F(FocusSources, GnomeSourceAsksAgainOnceAShellThatJustStartedSpeaks)
{
    FakeShell shell(2, FakeShell::Arrival::NameFirst);
    GnomeFocusSource source(*m_bus);
    ASSERT_TRUE(WaitUntil([&] { return source.hint().contains(QStringLiteral("did not answer")); })) << source.hint().toStdString();

    shell.Open();
    shell.ChangeOther(1);
    ASSERT_TRUE(WaitUntil([&] { return source.hint().contains(QStringLiteral("gnome-extensions enable")); })) << source.hint().toStdString();
    EXPECT_FALSE(source.working());
}

TEST_F(FocusSources, GnomeSourceStopsWorkingWhenTheShellGoes)
{
    FakeShell shell(1);
    GnomeFocusSource source(*m_bus);
    ASSERT_TRUE(WaitUntil([&] { return source.working(); }));
    shell.Leave(QStringLiteral("org.gnome.Shell"));
    ASSERT_TRUE(WaitUntil([&] { return !source.working(); }));
    EXPECT_TRUE(source.hint().contains(QStringLiteral("GNOME Shell")));
}

TEST(GnomeExtensionHint, SaysWhatToDoForEachState)
{
    using Info = QVariantMap;
    const QString uuid = QStringLiteral("varkel-focus@varkel.github.io");
    const struct {
        Info info;
        QString says; // empty: the extension runs
    } cases[] = {
        {Info {}, QStringLiteral("is not installed")},
        {Info {{QStringLiteral("state"), 1.0}}, QString()},
        {Info {{QStringLiteral("state"), 2.0}}, QStringLiteral("gnome-extensions enable ") + uuid},
        {Info {{QStringLiteral("state"), 6.0}}, QStringLiteral("gnome-extensions enable ") + uuid},
        {Info {{QStringLiteral("state"), 3.0}, {QStringLiteral("error"), QStringLiteral("SyntaxError")}}, QStringLiteral("SyntaxError")},
        {Info {{QStringLiteral("state"), 4.0}}, QStringLiteral("does not support this version")},
        {Info {{QStringLiteral("state"), 99.0}}, QStringLiteral("is not installed")},
    };
    for (const auto& each : cases) {
        const QString hint = GnomeFocusSource::HintForExtension(each.info);
        if (each.says.isEmpty())
            EXPECT_TRUE(hint.isEmpty()) << hint.toStdString();
        else
            EXPECT_TRUE(hint.contains(each.says)) << hint.toStdString();
    }
}

TEST_F(FocusSources, PickerSaysWhatIsMissingWhereNothingServes)
{
    qunsetenv("WAYLAND_DISPLAY");
    const std::unique_ptr<FocusSource> picked = PickFocusSource();
    EXPECT_EQ(picked->name(), QStringLiteral("none"));
    EXPECT_FALSE(picked->working());
    EXPECT_FALSE(picked->hint().isEmpty());
    EXPECT_TRUE(picked->focusedApp().isEmpty());
}

TEST_F(FocusSources, PickerTakesKWinOrGnomeShellInAWaylandSession)
{
    QTemporaryDir runtime; // a Wayland session whose compositor lists no toplevels to others
    qputenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());
    qputenv("WAYLAND_DISPLAY", "no-such-compositor");
    {
        FakeKWin kwin;
        const std::unique_ptr<FocusSource> picked = PickFocusSource();
        EXPECT_EQ(picked->name(), QStringLiteral("kwin"));
    }
    {
        FakeShell shell(2);
        WaitUntil([] { return !QDBusConnection::sessionBus().interface()->isServiceRegistered(QStringLiteral("org.kde.KWin")).value(); });
        const std::unique_ptr<FocusSource> picked = PickFocusSource();
        EXPECT_EQ(picked->name(), QStringLiteral("gnome"));
        EXPECT_TRUE(WaitUntil([&] { return picked->hint().contains(QStringLiteral("gnome-extensions enable")); }));
    }
    qunsetenv("WAYLAND_DISPLAY");
}

} // namespace
} // namespace varkel

#include "FocusSourcesTest.moc"
