// varkelctl follow through the running tool's io.github.varkel.Follow1, on a
// private session bus: every command with its text and JSON, refusals with
// their message and exit status, the caller check, and no tool running.

#include "FollowerFixture.h"
#include "desktop/FollowService.h"
#include "service/KeyboardService.h"

#include "../service/PrivateBus.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QProcess>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <unistd.h>

using namespace varkel;
using namespace varkel::test;
using ::testing::HasSubstr;

namespace {

// Short durations for the follower, so its writes settle quickly while the tests spin the event
// loop waiting for them.
constexpr Follower::Timing kQuick {std::chrono::milliseconds(30), std::chrono::milliseconds(20)};

// One finished varkelctl run: its exit status and everything it printed to standard output and
// standard error.
struct CtlRun {
    int status = -1;
    std::string out;
    std::string err;
};

// Each test gets its own private bus and follower fixture; Serve puts the follow service on that
// bus, and Ctl runs varkelctl as a child on the same bus, so commands reach the service in this
// process.
class FollowCommandsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // An empty address means the private bus did not start, and nothing here can run without
        // it.
        if (m_bus.address().isEmpty())
            GTEST_SKIP() << "dbus-daemon is missing (package dbus-daemon): no private bus to serve on";
        ASSERT_TRUE(m.ready);
        // A named connection, so TearDown can close it by the same name and the next test opens a
        // fresh one.
        m_serviceBus = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(m_bus.address(), QStringLiteral("follow-service")));
        ASSERT_TRUE(m_serviceBus->isConnected());
    }
    void TearDown() override
    {
        // The service goes first, while the connection it registered on still exists; then the
        // connection is released and closed by name.
        m_service.reset();
        m_serviceBus.reset();
        QDBusConnection::disconnectFromBus(QStringLiteral("follow-service"));
    }

    // Following served as the running tool serves it, under the keyboard service's name.
    void Serve(std::optional<uint32_t> ownerUid = std::nullopt)
    {
        // The owner uid defaults to the test's own; passing another makes every caller on this bus
        // someone else, which AnotherUserIsRefused relies on.
        CallerCheck callers(ownerUid.value_or(static_cast<uint32_t>(::getuid())), KeyboardService::UidOnBus(*m_serviceBus));
        // Reads the profile folder on every call, so a profile removed mid-test, as Dim is in
        // RefusalsSayWhyAndChangeNothing, counts as gone.
        auto listed = [this] {
            std::vector<std::string> names;
            for (const ProfileEntry& entry : ProfileFolder(m.profileFolder()).List())
                names.push_back(entry.name);
            return names;
        };
        m_service = std::make_unique<FollowService>(m.rules, *m.follower, listed, std::move(callers));
        // The object is registered before the well-known name is claimed, so a varkelctl that
        // finds the name can already reach the object.
        ASSERT_TRUE(m_service->Register(*m_serviceBus));
        ASSERT_TRUE(m_serviceBus->registerService(QString::fromLatin1(KeyboardService::kServiceName)));
    }

    // varkelctl on the private bus; the test's event loop serves its calls meanwhile.
    CtlRun Ctl(const QStringList& arguments)
    {
        QProcess ctl;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_bus.address());
        environment.insert(QStringLiteral("VARKEL_STATE_DIR"), QString::fromStdString(m.folder.path()));
        ctl.setProcessEnvironment(environment);
        ctl.start(QStringLiteral(VARKELCTL_PROGRAM), arguments);
        EXPECT_TRUE(ctl.waitForStarted());
        // Spins this process's event loop until varkelctl exits; a blocking wait would stop the
        // service here from answering the calls varkelctl is waiting on.
        EXPECT_TRUE(ProcessEventsUntil([&] { return ctl.state() == QProcess::NotRunning; }));
        return {ctl.exitCode(), ctl.readAllStandardOutput().toStdString(), ctl.readAllStandardError().toStdString()};
    }

    // Declared first so it is destroyed last: the service and its connection go before the bus
    // they use.
    PrivateBus m_bus;
    FollowerFixture m {kQuick};
    std::unique_ptr<QDBusConnection> m_serviceBus;
    std::unique_ptr<FollowService> m_service;
};

TEST_F(FollowCommandsTest, EveryCommandChangesTheRulesFileAndListsIt)
{
    Serve();
    const struct {
        QStringList args;
        const char* out;
    } steps[] = {
        {{"follow", "add", "firefox", "Dim"}, "follow: 'firefox' now gets the profile 'Dim'\n"},
        {{"follow", "add", "org.gnome.Terminal", "Bright"}, "'org.gnome.Terminal' now gets the profile 'Bright'"},
        {{"follow", "default", "Same"}, "other applications get the profile 'Same'"},
        {{"follow", "lock", "on"}, "the keyboard goes dark while the session is locked"},
        {{"follow", "notify", "on"}, "switches show a notification"},
        {{"follow", "on"}, "follow: following is on\n"},
        {{"follow", "remove", "org.gnome.Terminal"}, "the rule for 'org.gnome.Terminal' is removed"},
    };
    // Each command must succeed and print its confirmation; most steps match only part of the
    // output.
    for (const auto& step : steps) {
        const CtlRun run = Ctl(step.args);
        EXPECT_EQ(run.status, 0) << step.args.join(' ').toStdString() << ": " << run.err;
        EXPECT_THAT(run.out, HasSubstr(step.out));
    }
    // The file now holds only the firefox rule, since the Terminal rule was added and then
    // removed; the listing is checked whole.
    const CtlRun list = Ctl({"follow", "list"});
    EXPECT_EQ(list.status, 0) << list.err;
    EXPECT_EQ(list.out, "following: on\n"
                        "dark while locked: on\n"
                        "notify on switches: on\n"
                        "default profile: 'Same'\n"
                        "rules:\n"
                        "  'firefox' -> 'Dim'\n"
                        "rules file: " + m.rules.path() + "\n");
    // The same state in JSON, with an empty skipped list and a null problem.
    const CtlRun json = Ctl({"--json", "follow", "list"});
    EXPECT_EQ(json.status, 0) << json.err;
    EXPECT_EQ(json.out, "{\n"
                        "  \"following\": true,\n"
                        "  \"lock\": true,\n"
                        "  \"notify\": true,\n"
                        "  \"default\": \"Same\",\n"
                        "  \"rules\": [\n"
                        "    {\"application\": \"firefox\", \"profile\": \"Dim\"}\n"
                        "  ],\n"
                        "  \"skipped\": [],\n"
                        "  \"problem\": null,\n"
                        "  \"file\": \"" + m.rules.path() + "\"\n"
                        "}\n");
    // A change with --json answers with the rules as they are now.
    const CtlRun quiet = Ctl({"--json", "follow", "notify", "off"});
    EXPECT_EQ(quiet.status, 0) << quiet.err;
    EXPECT_THAT(quiet.out, HasSubstr("  \"notify\": false,\n"));
    EXPECT_THAT(quiet.out, HasSubstr("{\"application\": \"firefox\", \"profile\": \"Dim\"}"));
    // What the lock helper reads.
    FollowRules again(m.rules.path());
    ASSERT_TRUE(again.Load());
    EXPECT_TRUE(again.darkWhenLocked());
    // Off, and the default gone.
    EXPECT_EQ(Ctl({"follow", "off"}).status, 0);
    EXPECT_EQ(Ctl({"follow", "default", "none"}).status, 0);
    ASSERT_TRUE(again.Load());
    EXPECT_FALSE(again.settings().following);
    EXPECT_EQ(again.settings().defaultProfile, "");
}

TEST_F(FollowCommandsTest, RefusalsSayWhyAndChangeNothing)
{
    Serve();
    // One successful add first, so the snapshot below is of a real rules file.
    ASSERT_EQ(Ctl({"follow", "add", "firefox", "Dim"}).status, 0);
    const std::string before = [&] {
        const std::vector<uint8_t> bytes = ReadBytes(m.rules.path());
        return std::string(bytes.begin(), bytes.end());
    }();
    const struct {
        QStringList args;
        const char* err;
    } cases[] = {
        {{"follow", "add", "mpv", "NoSuch"}, "varkelctl: follow add mpv NoSuch: there is no profile 'NoSuch'"},
        {{"follow", "remove", "mpv"}, "there is no rule for 'mpv'"},
        {{"follow", "default", "Gone"}, "there is no profile 'Gone'"},
        {{"--json", "follow", "add", "a\tb", "Dim"}, "holds a control character"},
    };
    // Each refusal exits with status 2, explains itself on standard error and prints nothing on
    // standard output, even with --json.
    for (const auto& c : cases) {
        const CtlRun run = Ctl(c.args);
        EXPECT_EQ(run.status, 2) << c.args.join(' ').toStdString();
        EXPECT_THAT(run.err, HasSubstr(c.err));
        EXPECT_EQ(run.out, "");
    }
    // Byte for byte the same file: no refusal rewrote it.
    const std::vector<uint8_t> after = ReadBytes(m.rules.path());
    EXPECT_EQ(std::string(after.begin(), after.end()), before);

    // A rule whose profile went away is listed as skipped.
    int retries = 0;
    // Removing the profile leaves the firefox rule in the file, naming a profile that no longer
    // exists.
    ASSERT_TRUE(ProfileFolder(m.profileFolder()).Remove("Dim", retries));
    const CtlRun list = Ctl({"follow", "list"});
    EXPECT_THAT(list.out, HasSubstr("skipped: the rule for 'firefox' names the profile 'Dim', which the profile folder no longer holds"));

    // A garbled file: reported, never replaced.
    {
        // Overwrites the rules file with a second line whose value is neither on nor off.
        std::ofstream out(m.rules.path(), std::ios::trunc);
        out << "varkel-follow 1\nfollowing maybe\n";
    }
    // A change is refused, quoting the file's line and the reason.
    const CtlRun refused = Ctl({"follow", "on"});
    EXPECT_EQ(refused.status, 2);
    EXPECT_THAT(refused.err, HasSubstr("line 2: following is followed by 'maybe', not on or off; it is left as it is"));
    // Listing still succeeds, reporting the problem on standard output and its consequence on
    // standard error.
    const CtlRun shown = Ctl({"follow", "list"});
    EXPECT_EQ(shown.status, 0);
    EXPECT_THAT(shown.out, HasSubstr("problem: the rules file"));
    EXPECT_THAT(shown.err, HasSubstr("following applies no rule until it is mended or removed"));
    const std::vector<uint8_t> kept = ReadBytes(m.rules.path());
    EXPECT_EQ(std::string(kept.begin(), kept.end()), "varkel-follow 1\nfollowing maybe\n");
}

TEST_F(FollowCommandsTest, StatusTellsSourceFocusProfileHoldAndWrites)
{
    Serve();
    ASSERT_EQ(Ctl({"follow", "add", "dim.app", "Dim"}).status, 0);
    ASSERT_EQ(Ctl({"follow", "on"}).status, 0);
    m.source.Focus(QStringLiteral("dim.app"));
    // Waits until the follower has written once and its timer has stopped, so status sees a
    // settled state.
    ASSERT_TRUE(ProcessEventsUntil([this] { return m.follower->writesInLastHour() == 1 && !m.follower->timerActive(); }));

    const CtlRun status = Ctl({"follow", "status"});
    EXPECT_EQ(status.status, 0) << status.err;
    EXPECT_EQ(status.out, "following: on\n"
                          "source: fake (working)\n"
                          "focused application: 'dim.app'\n"
                          "profile applied: 'Dim' for 'dim.app'\n"
                          "held: no\n"
                          "writes in the last hour: 1\n");

    // With a hold reason set, the source not working and focus on an app without a rule, changing
    // the default must not write: the JSON below keeps Dim applied for dim.app and one write.
    m.holdReason = QStringLiteral("a key window is open");
    m.source.SetWorking(false);
    m.source.Focus(QStringLiteral("other"));
    ASSERT_EQ(Ctl({"follow", "default", "Bright"}).status, 0);
    // Waits until the follower reports why it holds.
    ASSERT_TRUE(ProcessEventsUntil([this] { return !m.follower->status().heldBecause.isEmpty(); }));
    const CtlRun held = Ctl({"--json", "follow", "status"});
    EXPECT_EQ(held.status, 0) << held.err;
    EXPECT_EQ(held.out, "{\n"
                        "  \"following\": true,\n"
                        "  \"source\": \"fake\",\n"
                        "  \"sourceWorking\": false,\n"
                        "  \"sourceHint\": \"start the fake desktop\",\n"
                        "  \"focused\": \"other\",\n"
                        "  \"applied\": \"Dim\",\n"
                        "  \"appliedFor\": \"dim.app\",\n"
                        "  \"held\": \"a key window is open\",\n"
                        "  \"problem\": null,\n"
                        "  \"writesLastHour\": 1\n"
                        "}\n");
    EXPECT_THAT(Ctl({"follow", "status"}).out, HasSubstr("source: fake (not working: start the fake desktop)\n"));

    // With no source at all, status says so instead of naming one.
    m.follower->SetSource(nullptr);
    EXPECT_THAT(Ctl({"follow", "status"}).out, HasSubstr("source: none: no way to learn the focused application works"));
}

TEST_F(FollowCommandsTest, AnotherUserIsRefused)
{
    // Owner uid one above the caller's, so every call comes from someone else; the refusal must
    // leave no rules file behind.
    Serve(static_cast<uint32_t>(::getuid()) + 1);
    const CtlRun run = Ctl({"follow", "on"});
    EXPECT_EQ(run.status, 2);
    EXPECT_THAT(run.err, HasSubstr("Varkel serves only the user who runs it"));
    EXPECT_FALSE(std::filesystem::exists(m.rules.path()));
}

TEST_F(FollowCommandsTest, WithoutARunningToolItSaysSoAndFails)
{
    // No Serve here: nothing owns the service name, and both the text and JSON commands fail with
    // status 5 and a message on standard error only.
    for (const QStringList& args : {QStringList {"follow", "status"}, QStringList {"--json", "follow", "on"}}) {
        const CtlRun run = Ctl(args);
        EXPECT_EQ(run.status, 5);
        EXPECT_THAT(run.err, HasSubstr("follow: no Varkel is running on this session bus"));
        EXPECT_EQ(run.out, "");
    }
    EXPECT_FALSE(std::filesystem::exists(m.rules.path()));
}

} // namespace
