// Following the focus on the simulated keyboard: a burst of focus changes
// gives one write, a profile the keyboard holds writes nothing, a rule whose
// profile went away is skipped and told, and a switch waits while the window
// has unsaved edits or a key window is open.

#include "FollowerFixture.h"


#include <gtest/gtest.h>

#include <fstream>
#include <thread>

using namespace varkel;
using namespace varkel::test;

namespace {

// Short timers: the tests check what happens, never how long it takes.
constexpr Follower::Timing kQuick {std::chrono::milliseconds(40), std::chrono::milliseconds(20)};
const std::vector<std::string> kListed {"Same", "Dim", "Bright"};

// What the follower told, signal by signal.
struct Told {
    explicit Told(Follower& follower)
    {
        QObject::connect(&follower, &Follower::switched, [this](const QString&, const QString& profile, bool wrote) {
            switched.push_back({profile, wrote});
        });
        QObject::connect(&follower, &Follower::ruleSkipped, [this](const QString& message) { skipped << message; });
        QObject::connect(&follower, &Follower::writeFailed, [this](const QString& message) { failed << message; });
    }
    std::vector<std::pair<QString, bool>> switched;
    QStringList skipped;
    QStringList failed;
};

void Spin(std::chrono::milliseconds span)
{
    (void)ProcessEventsUntil([] { return false; }, span);
}

class FollowerTest : public ::testing::Test {
protected:
    explicit FollowerTest(Follower::Timing timing = kQuick) : m(timing) { }

    void SetUp() override
    {
        ASSERT_TRUE(m.ready);
        ASSERT_TRUE(m.rules.Add("dim.app", "Dim", kListed));
        ASSERT_TRUE(m.rules.Add("bright.app", "Bright", kListed));
        ASSERT_TRUE(m.rules.Add("same.app", "Same", kListed));
        ASSERT_TRUE(m.rules.SetFollowing(true));
    }
    void TearDown() override { EXPECT_TRUE(m.keyboard.violations().empty()); }

    // Until the follower has nothing running any more.
    bool Settled() { return ProcessEventsUntil([this] { return !m.follower->timerActive(); }); }

    FollowerFixture m;
};

// Alt+Tab as a person does it, a few milliseconds between windows, with a
// settling time that a busy test machine cannot outlast between two of them.
class FollowerBurstTest : public FollowerTest {
protected:
    FollowerBurstTest() : FollowerTest({std::chrono::milliseconds(300), std::chrono::milliseconds(20)}) { }
};

TEST_F(FollowerBurstTest, ABurstOfFocusChangesGivesOneWrite)
{
    Told told(*m.follower);
    // Alt+Tab held down: the focus passes the windows faster than it settles.
    for (int i = 0; i < 6; ++i) {
        m.source.Focus(QStringLiteral("dim.app"));
        Spin(std::chrono::milliseconds(5));
        m.source.Focus(QStringLiteral("bright.app"));
        Spin(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(m.channel.sent(), 0) << "nothing is written before the focus settles";
    ASSERT_TRUE(Settled());
    Spin(std::chrono::milliseconds(100));
    const int burst = m.channel.sent();
    EXPECT_GT(burst, 0);
    EXPECT_EQ(told.switched.size(), 1u);
    EXPECT_EQ(m.follower->writesInLastHour(), 1);
    EXPECT_EQ(m.keyboard.memory().lightBrightness(), FollowerFixture::kBright);
    EXPECT_EQ(m.session->shadow().lightBrightness(), FollowerFixture::kBright);
    EXPECT_FALSE(m.session->HasUnsavedChanges());
    EXPECT_EQ(m.shown, 1);

    // One switch on its own sends as much as the whole burst did.
    m.source.Focus(QStringLiteral("dim.app"));
    ASSERT_TRUE(Settled());
    EXPECT_EQ(m.channel.sent() - burst, burst);
    EXPECT_EQ(m.keyboard.memory().lightBrightness(), FollowerFixture::kDim);
    EXPECT_EQ(m.follower->writesInLastHour(), 2);
    const Follower::Status status = m.follower->status();
    EXPECT_EQ(status.appliedProfile, QStringLiteral("Dim"));
    EXPECT_EQ(status.appliedFor, QStringLiteral("dim.app"));
    EXPECT_EQ(status.source, QStringLiteral("fake"));
    EXPECT_EQ(status.focusedApp, QStringLiteral("dim.app"));
    EXPECT_TRUE(status.heldBecause.isEmpty());
}

TEST_F(FollowerTest, AProfileTheKeyboardHoldsWritesNothing)
{
    Told told(*m.follower);
    m.source.Focus(QStringLiteral("same.app"));
    ASSERT_TRUE(Settled());
    EXPECT_EQ(m.channel.sent(), 0);
    EXPECT_EQ(m.follower->writesInLastHour(), 0);
    ASSERT_EQ(told.switched.size(), 1u);
    EXPECT_EQ(told.switched.at(0).second, false);

    // Back to the same profile after another: the second visit writes again,
    // a repeated focus on it does not.
    m.source.Focus(QStringLiteral("dim.app"));
    ASSERT_TRUE(Settled());
    const int afterDim = m.channel.sent();
    m.source.Focus(QStringLiteral("other.window.of.dim"));
    m.source.Focus(QStringLiteral("dim.app"));
    ASSERT_TRUE(Settled());
    EXPECT_EQ(m.channel.sent(), afterDim);
    EXPECT_EQ(m.follower->writesInLastHour(), 1);
}

TEST_F(FollowerTest, TheDefaultServesOtherApplicationsAndNoneLeavesTheKeyboard)
{
    m.source.Focus(QStringLiteral("unknown.app"));
    ASSERT_TRUE(Settled());
    EXPECT_EQ(m.channel.sent(), 0);
    ASSERT_TRUE(m.rules.SetDefault("Bright", kListed));
    m.source.Focus(QStringLiteral("another.unknown.app"));
    ASSERT_TRUE(Settled());
    EXPECT_EQ(m.keyboard.memory().lightBrightness(), FollowerFixture::kBright);
}

TEST_F(FollowerTest, ARuleWhoseProfileWasDeletedIsSkippedAndTold)
{
    Told told(*m.follower);
    ASSERT_TRUE(m.rules.SetDefault("Same", kListed));
    int retries = 0;
    ASSERT_TRUE(ProfileFolder(m.profileFolder()).Remove("Dim", retries));
    m.source.Focus(QStringLiteral("dim.app"));
    ASSERT_TRUE(Settled());
    EXPECT_EQ(m.channel.sent(), 0) << "neither the deleted profile nor the default was loaded";
    ASSERT_EQ(told.skipped.size(), 1);
    const QString message = told.skipped.at(0);
    EXPECT_TRUE(message.contains(QStringLiteral("'dim.app' names the profile 'Dim'"))) << message.toStdString();
    EXPECT_EQ(m.follower->status().problem, message);
    // Told once, not at every focus.
    m.source.Focus(QStringLiteral("x"));
    m.source.Focus(QStringLiteral("dim.app"));
    ASSERT_TRUE(Settled());
    EXPECT_EQ(told.skipped.size(), 1);

    // Renamed: the same.
    ASSERT_TRUE(ProfileFolder(m.profileFolder()).Rename("Bright", "Brighter"));
    m.source.Focus(QStringLiteral("bright.app"));
    ASSERT_TRUE(Settled());
    EXPECT_EQ(m.channel.sent(), 0);
    EXPECT_EQ(told.skipped.size(), 2);
}

TEST_F(FollowerTest, AGarbledRulesFileStopsFollowingAndIsTold)
{
    Told told(*m.follower);
    m.source.Focus(QStringLiteral("dim.app"));
    {
        std::ofstream out(m.rules.path(), std::ios::trunc);
        out << "varkel-follow 1\nfollowing on\napp dim.app\tDi";
    }
    ASSERT_TRUE(Settled());
    EXPECT_EQ(m.channel.sent(), 0);
    ASSERT_EQ(told.skipped.size(), 1);
    EXPECT_TRUE(told.skipped.at(0).contains(QStringLiteral("cut short")));
    EXPECT_TRUE(m.follower->status().problem.contains(QStringLiteral("cut short")));
}

TEST_F(FollowerTest, ASwitchWaitsWhileTheWindowHasUnsavedEdits)
{
    ASSERT_TRUE(m.session->SetPanel(PanelField::Speed, 2));
    m.source.Focus(QStringLiteral("dim.app"));
    ASSERT_TRUE(ProcessEventsUntil([this] { return !m.follower->status().heldBecause.isEmpty(); }));
    Spin(std::chrono::milliseconds(100));
    EXPECT_EQ(m.channel.sent(), 0);
    EXPECT_EQ(m.session->working().lightSpeed(), 2) << "the user's edit stays";
    EXPECT_TRUE(m.follower->status().heldBecause.contains(QStringLiteral("not saved")));

    // Saved (or cancelled): the switch that is still due happens.
    m.session->Cancel();
    ASSERT_TRUE(Settled());
    EXPECT_EQ(m.keyboard.memory().lightBrightness(), FollowerFixture::kDim);
    EXPECT_TRUE(m.follower->status().heldBecause.isEmpty());
}

TEST_F(FollowerTest, ASwitchWaitsWhileTheOwnerHoldsItAndNoLongerDueIsDropped)
{
    m.holdReason = QStringLiteral("a key window is open");
    m.source.Focus(QStringLiteral("dim.app"));
    ASSERT_TRUE(ProcessEventsUntil([this] { return !m.follower->status().heldBecause.isEmpty(); }));
    EXPECT_EQ(m.follower->status().heldBecause, QStringLiteral("a key window is open"));
    // The user moved on to an application without a rule while held: once
    // released nothing is due any more.
    m.source.Focus(QStringLiteral("unknown.app"));
    m.holdReason.clear();
    m.follower->Reconsider();
    ASSERT_TRUE(Settled());
    EXPECT_EQ(m.channel.sent(), 0);
    EXPECT_TRUE(m.follower->status().heldBecause.isEmpty());

    m.holdReason = QStringLiteral("a dialog is open");
    m.source.Focus(QStringLiteral("bright.app"));
    ASSERT_TRUE(ProcessEventsUntil([this] { return !m.follower->status().heldBecause.isEmpty(); }));
    m.holdReason.clear();
    ASSERT_TRUE(Settled()); // the retry finds the hold gone
    EXPECT_EQ(m.keyboard.memory().lightBrightness(), FollowerFixture::kBright);
}

TEST_F(FollowerTest, OffLooksAtNothingAndSettledRunsNoTimer)
{
    ASSERT_TRUE(m.rules.SetFollowing(false));
    m.follower->ApplyNow(); // reads the rules afresh
    m.source.Focus(QStringLiteral("dim.app"));
    EXPECT_FALSE(m.follower->timerActive());
    Spin(std::chrono::milliseconds(100));
    EXPECT_EQ(m.channel.sent(), 0);

    ASSERT_TRUE(m.rules.SetFollowing(true));
    m.source.Focus(QStringLiteral("bright.app"));
    EXPECT_TRUE(m.follower->timerActive());
    ASSERT_TRUE(Settled());
    EXPECT_FALSE(m.follower->timerActive());
}

TEST_F(FollowerTest, ApplyNowSwitchesWithoutWaiting)
{
    m.source.Focus(QStringLiteral("bright.app"));
    m.follower->ApplyNow();
    EXPECT_EQ(m.keyboard.memory().lightBrightness(), FollowerFixture::kBright);
    EXPECT_FALSE(m.follower->timerActive());
}

TEST_F(FollowerTest, AFailedWriteIsToldAndLeavesNoEditsBehind)
{
    Told told(*m.follower);
    Faults faults;
    faults.dropAcknowledgements = Faults::kAlways;
    m.keyboard.setFaults(faults);
    m.source.Focus(QStringLiteral("dim.app"));
    ASSERT_TRUE(Settled());
    ASSERT_EQ(told.failed.size(), 1);
    EXPECT_TRUE(told.failed.at(0).contains(QStringLiteral("Dim"))) << told.failed.at(0).toStdString();
    EXPECT_FALSE(m.session->HasUnsavedChanges());
    EXPECT_EQ(m.follower->writesInLastHour(), 0);
    m.keyboard.setFaults({});
    m.keyboard.clearViolations();
}

} // namespace
