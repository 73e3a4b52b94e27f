/*
 * Checks the profile rules with no window: click areas and placement, then New, Copy, Delete,
 * Rename, Save, a failed Save As and loading, each against real files in a temporary Configure
 * folder. Each fixture test builds ConfigureRules on that folder and calls Open or Refresh to read
 * the folder into rows. It then issues commands and compares the returned ConfigureOutcome with
 * the rows and files that result. Put writes seeded random bytes under a name, and Rows and Files
 * read back the rules' list and the folder's sorted listing. Loading goes through
 * ReadProfileForLoading, NeedsActionConsent and FinishLoad in that order.
 */
#include "app/profiles/ConfigureRules.h"
#include "config/KeyLayout.h"
#include "config/SettingsFiles.h"
#include "device/SimulatedKeyboard.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <memory>

using namespace varkel;
using varkel::test::ReadBytes;
using varkel::test::RandomBytes;
using varkel::test::TempFolder;
using varkel::test::WriteBytes;

namespace {

// Working data as the dialog would hold it: the factory configuration and a value-initialized
// record table.
struct Working {
    DeviceConfig config = SimulatedKeyboard::FactorySettings();
    KeyAssignmentTable records {};
};

class ConfigureRulesTest : public ::testing::Test {
protected:
    std::string folder() const { return m_temp.file("Configure"); }
    std::string file(const std::string& name) const { return folder() + "/" + name; }
    // Creates the folder on demand and writes size seeded random bytes; the default size is a full
    // profile.
    void Put(const std::string& name, std::size_t size = keymapfile::kSize, uint32_t seed = 1) const
    {
        std::filesystem::create_directories(folder());
        WriteBytes(file(name), RandomBytes(size, seed));
    }
    std::vector<std::string> Rows() const
    {
        std::vector<std::string> names;
        for (const auto& row : m_rules.rows())
            names.push_back(row.name);
        return names;
    }
    std::vector<std::string> Files() const
    {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder()))
            names.push_back(entry.path().filename().string());
        // Sorted, so comparisons do not depend on the directory's order.
        std::ranges::sort(names);
        return names;
    }

    TempFolder m_temp;
    // Built on the folder's path before the folder exists; Open must cope with that.
    ConfigureRules m_rules {m_temp.file("Configure")};
    std::unique_ptr<Working> m_working = std::make_unique<Working>();
};

// An outcome that carries only a notice: an empty detail and no row to select.
ConfigureOutcome Notice(ConfigureNotice notice) { return {notice, "", std::nullopt}; }

} // namespace

TEST(ConfigureLayout, ClickAreasAreInclusiveAndPlacementIsOneUpAndLeft)
{
    // Edges are checked on both sides. x 248..262 by y 11..24 is Close, and one past either end is
    // nothing. New spans 14..79 by 576..624, and Delete spans 184..249 to 624.
    const struct {
        int x, y;
        ConfigureArea area;
    } cases[] = {
        {248, 11, ConfigureArea::Close}, {262, 24, ConfigureArea::Close}, {247, 11, ConfigureArea::None},
        {263, 24, ConfigureArea::None},  {14, 576, ConfigureArea::New},   {79, 624, ConfigureArea::New},
        {80, 600, ConfigureArea::None},  {13, 600, ConfigureArea::None},  {184, 576, ConfigureArea::Delete},
        {249, 624, ConfigureArea::Delete}, {249, 625, ConfigureArea::None}, {130, 300, ConfigureArea::None},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ConfigureRules::AreaAt(c.x, c.y), c.area) << c.x << "," << c.y;
    // Placement subtracts one from each coordinate: (100,50) gives (99,49).
    EXPECT_EQ(ConfigureRules::Placement(100, 50), (ConfigurePoint {99, 49}));
    EXPECT_EQ(static_cast<int>(kConfigureMenu[0]), 32785);
    EXPECT_EQ(static_cast<int>(kConfigureMenu[1]), 32817);
    EXPECT_EQ(static_cast<int>(kConfigureMenu[2]), 32786);
    EXPECT_EQ(static_cast<int>(kConfigureMenu[3]), 32787);
    EXPECT_EQ(static_cast<int>(kConfigureMenu[4]), 32788);
}

TEST_F(ConfigureRulesTest, OpeningWritesNothingAndNewMakesTheFolderAndProfile1)
{
    ASSERT_FALSE(std::filesystem::exists(folder()));
    // Open reads the folder and does not create it.
    m_rules.Open();
    EXPECT_FALSE(std::filesystem::exists(folder()));
    EXPECT_TRUE(Rows().empty());

    m_working->config.setLightEffect(5);
    // New selects row 0 and writes the working configuration.
    const auto outcome = m_rules.New(m_working->config, m_working->records);
    EXPECT_EQ(outcome, (ConfigureOutcome {ConfigureNotice::None, "", 0}));
    EXPECT_EQ(Rows(), std::vector<std::string>({"Profile_1"}));
    const auto bytes = ReadBytes(file("Profile_1.bin"));
    ASSERT_EQ(bytes.size(), 204340u);
    EXPECT_EQ(bytes[0x1D1A], 5); // lightEffect: the working configuration, not zeros
}

TEST_F(ConfigureRulesTest, NewFillsTheGapAndStopsAtSix)
{
    Put("Profile_1.bin");
    Put("Profile_3.bin");
    m_rules.Open();
    // The lowest free number is taken: with 1 and 3 present, New makes Profile_2 at row 1.
    EXPECT_EQ(m_rules.New(m_working->config, m_working->records).select, 1);
    EXPECT_EQ(Rows(), std::vector<std::string>({"Profile_1", "Profile_2", "Profile_3"}));
    // Three more New calls reach six rows. The seventh gives TooMany and writes no file.
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(m_rules.New(m_working->config, m_working->records).notice, ConfigureNotice::None);
    EXPECT_EQ(Rows().size(), 6u);
    EXPECT_EQ(m_rules.New(m_working->config, m_working->records), Notice(ConfigureNotice::TooMany));
    EXPECT_EQ(Files().size(), 6u);
}

TEST_F(ConfigureRulesTest, CopyTwiceThenCopyWithSixRowsDoesNothingSilently)
{
    Put("Profile_1.bin");
    m_rules.Open();
    // Copy with no selection gives a notice.
    EXPECT_EQ(m_rules.Copy(-1), Notice(ConfigureNotice::CopyWithoutSelection));
    EXPECT_EQ(m_rules.Copy(0).notice, ConfigureNotice::None);
    // Profile_1's row is found by name instead of being assumed to stay at 0 after the first copy.
    const auto profile1 = std::ranges::find(m_rules.rows(), std::string("Profile_1"), &ProfileEntry::name) - m_rules.rows().begin();
    EXPECT_EQ(m_rules.Copy(static_cast<int>(profile1)).notice, ConfigureNotice::None);
    // A second copy of the same profile adds " 1" to the name, and each copy holds the source's
    // bytes.
    EXPECT_EQ(Files(), std::vector<std::string>({"Profile_1.bin", "复制 Profile_1 1.bin", "复制 Profile_1.bin"}));
    EXPECT_EQ(ReadBytes(file("复制 Profile_1 1.bin")), ReadBytes(file("Profile_1.bin")));

    Put("a.bin");
    Put("b.bin");
    Put("c.bin");
    m_rules.Refresh();
    ASSERT_EQ(Rows().size(), 6u);
    // With six rows, Copy returns an empty outcome and writes nothing, so no notice is shown.
    EXPECT_EQ(m_rules.Copy(0), ConfigureOutcome {});
    EXPECT_EQ(Files().size(), 6u);
}

TEST_F(ConfigureRulesTest, DeleteKeepsTheLastRowAndNeedsASelection)
{
    Put("only.bin");
    m_rules.Open();
    // With one row, Delete refuses even without a selection: the last-row check comes before the
    // selection check.
    EXPECT_EQ(m_rules.Delete(0), Notice(ConfigureNotice::DeleteLastOne));
    EXPECT_EQ(m_rules.Delete(-1), Notice(ConfigureNotice::DeleteLastOne));
    EXPECT_TRUE(std::filesystem::exists(file("only.bin")));

    Put("second.bin");
    m_rules.Refresh();
    EXPECT_EQ(m_rules.Delete(-1), Notice(ConfigureNotice::DeleteWithoutSelection));
    // Deleting row 0 removes only.bin at the first attempt, so deleteRetries stays 0.
    EXPECT_EQ(m_rules.Delete(0), ConfigureOutcome {});
    EXPECT_EQ(Rows(), std::vector<std::string>({"second"}));
    EXPECT_EQ(m_rules.deleteRetries(), 0);
}

TEST_F(ConfigureRulesTest, RenameOntoAnotherProfileLeavesBothAndRestoresTheList)
{
    Put("Profile_1.bin", keymapfile::kSize, 1);
    Put("Profile_2.bin", keymapfile::kSize, 2);
    m_rules.Open();
    const auto one = ReadBytes(file("Profile_1.bin"));
    const auto two = ReadBytes(file("Profile_2.bin"));
    // Renaming onto an existing profile's name returns an empty outcome and changes no file and no
    // row.
    EXPECT_EQ(m_rules.Rename(0, "Profile_2"), ConfigureOutcome {});
    EXPECT_EQ(Rows(), std::vector<std::string>({"Profile_1", "Profile_2"}));
    EXPECT_EQ(ReadBytes(file("Profile_1.bin")), one);
    EXPECT_EQ(ReadBytes(file("Profile_2.bin")), two);
}

TEST_F(ConfigureRulesTest, RenameToAbcAndToMyBinX)
{
    Put("Profile_1.bin", keymapfile::kSize, 1);
    Put("keep.bin", keymapfile::kSize, 2);
    m_rules.Open();
    const auto one = ReadBytes(file("Profile_1.bin"));
    // Rows are sorted by name, so select follows the renamed row: 0 as abc, then 1 as my.bin.x
    // after keep.
    const auto renamed = m_rules.Rename(0, "abc");
    EXPECT_EQ(renamed.notice, ConfigureNotice::None);
    EXPECT_EQ(Files(), std::vector<std::string>({"abc.bin", "keep.bin"}));
    EXPECT_EQ(Rows(), std::vector<std::string>({"abc", "keep"}));
    EXPECT_EQ(renamed.select, 0);
    EXPECT_EQ(ReadBytes(file("abc.bin")), one);

    // A name with dots keeps them: the file is the name and ".bin".
    const auto dotted = m_rules.Rename(0, "my.bin.x");
    EXPECT_EQ(dotted.notice, ConfigureNotice::None);
    EXPECT_EQ(Files(), std::vector<std::string>({"keep.bin", "my.bin.x.bin"}));
    EXPECT_EQ(Rows(), std::vector<std::string>({"keep", "my.bin.x"}));
    EXPECT_EQ(dotted.select, 1);
    EXPECT_EQ(ReadBytes(file("my.bin.x.bin")), one);
}

TEST_F(ConfigureRulesTest, RefusedNamesGiveTheRowItsOldNameBack)
{
    Put("Profile_1.bin");
    m_rules.Open();
    // Each name is refused with BadName and a detail: empty, dot names, separators, a newline, 260
    // characters, names ending in .bin, and two raw high bytes.
    for (const std::string& bad : std::vector<std::string> {"", ".", "..", "../../escape", "a/b", "new\nline", std::string(260, 'x'),
                                                            "Profile_1.bin", "abc.bin", "\xfe\xff"}) {
        const auto outcome = m_rules.Rename(0, bad);
        EXPECT_EQ(outcome.notice, ConfigureNotice::BadName) << bad;
        EXPECT_FALSE(outcome.detail.empty());
        EXPECT_EQ(Rows(), std::vector<std::string>({"Profile_1"}));
    }
    EXPECT_EQ(Files(), std::vector<std::string>({"Profile_1.bin"}));
    EXPECT_FALSE(std::filesystem::exists(m_temp.file("escape.bin")));
}

TEST_F(ConfigureRulesTest, SaveWritesTheSelectedProfile)
{
    // A file of the new-profile size is rewritten at 204340 bytes by Save.
    Put("Profile_1.bin", keymapfile::kNewProfileSize);
    m_rules.Open();
    EXPECT_EQ(m_rules.Save(-1, m_working->config, m_working->records), Notice(ConfigureNotice::SaveWithoutSelection));
    m_working->config.setLightBrightness(9);
    m_working->records[4].setCategory(1);
    EXPECT_EQ(m_rules.Save(0, m_working->config, m_working->records).notice, ConfigureNotice::None);
    const auto saved = ReadBytes(file("Profile_1.bin"));
    ASSERT_EQ(saved.size(), 204340u);
    // Brightness 9 lands at 0x1D1C. Record 4's category lands at the byte this test expects: 7480
    // + 4*772 + 1 = 10569.
    EXPECT_EQ(saved[0x1D1C], 9);
    EXPECT_EQ(saved[7480 + 4 * 772 + 1], 1);
}

TEST_F(ConfigureRulesTest, ASaveAsThatFailedNamesTheFileAndKeepsTheSelection)
{
    const ConfigureOutcome saved {ConfigureNotice::None, "", 2};
    // SaveAsFailed turns a successful outcome into Failed, quotes the path, keeps the cause and
    // keeps selection 2.
    const auto failed = ConfigureRules::SaveAsFailed(saved, m_temp.file("no/such/folder.bin"), SystemCause(ENOENT));
    EXPECT_EQ(failed.notice, ConfigureNotice::Failed);
    EXPECT_EQ(failed.detail, "'" + m_temp.file("no/such/folder.bin") + "'");
    EXPECT_EQ(failed.cause, SystemCause(ENOENT)) << "the window says why in its own language";
    EXPECT_EQ(failed.select, 2);
}

TEST_F(ConfigureRulesTest, LoadingA7480ByteProfileReplacesTheImageKeepsTheRecordsAndRewritesTheSlot)
{
    DeviceConfig image = SimulatedKeyboard::FactorySettings();
    image.setLightEffect(6);
    std::filesystem::create_directories(folder());
    // Only the configuration image is written: a file of 7480 bytes, shorter than a full profile.
    WriteBytes(file("Profile_1.bin"), image.bytes());
    m_rules.Open();
    m_working->records[7].setCategory(1);

    // The short file replaces the configuration while the working records stay, so record 7 keeps
    // category 1.
    const auto profile = ReadProfileForLoading(file("Profile_1.bin"), m_working->config, m_working->records);
    ASSERT_TRUE(profile.ready()) << profile.Describe("Profile_1.bin");
    EXPECT_EQ(profile.config, image);
    EXPECT_EQ((*profile.records)[7].category(), 1);
    // Inside the folder and without actions, so no consent is needed.
    EXPECT_FALSE(m_rules.NeedsActionConsent(profile, file("Profile_1.bin")));

    // FinishLoad rewrites slot 0 at full size.
    EXPECT_EQ(m_rules.FinishLoad(0, profile.config, *profile.records).notice, ConfigureNotice::None);
    EXPECT_EQ(ReadBytes(file("Profile_1.bin")).size(), 204340u);
}

TEST_F(ConfigureRulesTest, ANewProfileOfZerosIsRefused)
{
    std::filesystem::create_directories(folder());
    // Seven thousand four hundred and eighty zero bytes give effect 0, outside 1..6, so the file
    // is refused.
    WriteBytes(file("old.bin"), std::vector<uint8_t>(7480, 0));
    m_rules.Open();
    const auto profile = ReadProfileForLoading(file("old.bin"), m_working->config, m_working->records);
    EXPECT_EQ(profile.status, ProfileForLoading::Status::Refused);
    EXPECT_NE(profile.Describe("old.bin").find("effect 0 (allowed 1..6)"), std::string::npos);
}

TEST_F(ConfigureRulesTest, PcActionsFromOutsideTheFolderNeedConsent)
{
    std::filesystem::create_directories(folder());
    m_rules.Open();
    auto records = std::make_unique<KeyAssignmentTable>();
    (*records)[2].setCategory(6);
    ASSERT_TRUE((*records)[2].setActionPath(u"/tmp/notes.txt"));
    ASSERT_TRUE(SaveProfileFile(m_temp.file("outside.bin"), m_working->config, *records));
    ASSERT_TRUE(SaveProfileFile(file("inside.bin"), m_working->config, *records));
    ASSERT_TRUE(SaveProfileFile(m_temp.file("plain.bin"), m_working->config, m_working->records));

    const auto outside = ReadProfileForLoading(m_temp.file("outside.bin"), m_working->config, m_working->records);
    // Consent is needed only for actions read from a file outside the folder. The action found is
    // listed as record 2, category 6 and its path.
    EXPECT_TRUE(m_rules.NeedsActionConsent(outside, m_temp.file("outside.bin")));
    EXPECT_EQ(outside.actions, (std::vector<PcActionItem> {{2, 6, u"/tmp/notes.txt"}}));
    const auto inside = ReadProfileForLoading(file("inside.bin"), m_working->config, m_working->records);
    EXPECT_FALSE(m_rules.NeedsActionConsent(inside, file("inside.bin")));
    const auto plain = ReadProfileForLoading(m_temp.file("plain.bin"), m_working->config, m_working->records);
    EXPECT_FALSE(m_rules.NeedsActionConsent(plain, m_temp.file("plain.bin")));
}
