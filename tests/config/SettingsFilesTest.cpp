/*
 * Tests for saving and loading keymap.bin, profile files and the version file. Flatten and
 * Unflatten convert between a DeviceConfig image plus a KeyAssignmentTable and the flat byte
 * layout of keymap.bin, so whole files can be compared with memory byte for byte. Each test sets
 * up a TempFolder and heap-allocated Working state. It then calls LoadKeymapFile, SaveKeymapFile,
 * the profile functions or ReadVersionFile, and checks the returned LoadStatus, the bytes on disk
 * and what stayed or changed in memory.
 */
#include "config/KeyLayout.h"
#include "config/SettingsFiles.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

using namespace varkel;
using varkel::test::ReadBytes;
using varkel::test::RandomBytes;
using varkel::test::TempFolder;
using varkel::test::WriteBytes;

namespace {

// The image and the records as one byte sequence in keymap.bin's layout.
std::vector<uint8_t> Flatten(const DeviceConfig& config, const KeyAssignmentTable& records)
{
    // The image comes first and the records follow in table order, so a full table flattens to the
    // same length as keymap.bin.
    std::vector<uint8_t> bytes(config.bytes().begin(), config.bytes().end());
    for (const auto& record : records)
        bytes.insert(bytes.end(), record.bytes().begin(), record.bytes().end());
    return bytes;
}

// The inverse of Flatten: the image comes from offset 0 and the records from kRecordsOffset. bytes
// must hold at least the full file size, because copy_n reads without bounds checks.
void Unflatten(std::span<const uint8_t> bytes, DeviceConfig& config, KeyAssignmentTable& records)
{
    std::copy_n(bytes.begin(), DeviceConfig::kSize, config.bytes().begin());
    for (std::size_t i = 0; i < records.size(); ++i)
        std::copy_n(bytes.begin() + keymapfile::kRecordsOffset + i * KeyAssignment::kSize, KeyAssignment::kSize,
                    records[i].bytes().begin());
}

// Checks only byte 0 of records below kKeyPositions, where the refreshed default key lives. Later
// records and the other bytes are not constrained here.
void ExpectDefaultKeysSet(std::span<const uint8_t> flat)
{
    for (int k = 0; k < kKeyPositions; ++k)
        EXPECT_EQ(flat[keymapfile::kRecordsOffset + static_cast<std::size_t>(k) * KeyAssignment::kSize], keyVirtualKey(k))
            << "record " << k;
}

// The image and records together are as large as keymap.bin, so tests create this with make_unique
// instead of on the stack.
struct Working {
    DeviceConfig config;
    KeyAssignmentTable records;
};

} // namespace

// A missing file in Full mode is created as all zeros. The default keys are set only in memory, so
// the file stays zero while the records do not.
TEST(KeymapFile, FirstStartCreatesZeroFileAndSetsDefaultKeysInMemory)
{
    TempFolder folder;
    const auto path = folder.file(kKeymapFileName);
    auto working = std::make_unique<Working>();
    working->records[3].setCategory(5); // leftovers are cleared, as on a missing file

    EXPECT_EQ(LoadKeymapFile(path, KeymapLoadMode::Full, working->config, working->records), LoadStatus::Created);

    const auto file = ReadBytes(path);
    ASSERT_EQ(file.size(), 204340u);
    EXPECT_TRUE(std::ranges::all_of(file, [](uint8_t b) { return b == 0; }));
    // Records from kKeyPositions onward must equal a default-constructed KeyAssignment. Earlier
    // ones differ only by their default key.
    for (std::size_t k = 0; k < kKeyAssignmentCount; ++k) {
        KeyAssignment expected;
        if (k < static_cast<std::size_t>(kKeyPositions))
            expected.setDefaultKey(keyVirtualKey(static_cast<int>(k)));
        EXPECT_EQ(working->records[k], expected) << "record " << k;
    }
    EXPECT_EQ(working->records[0].defaultKey(), 0x1B);  // Esc
    EXPECT_EQ(working->records[107].defaultKey(), 0x6E); // keypad '.'
    // A single entry means the save left no temporary file behind.
    EXPECT_EQ(folder.entries().size(), 1u);
}

// With WhenMissing::Leave, nothing is written and the image keeps its value. The records are still
// cleared and their default keys set, as record 3 shows.
TEST(KeymapFile, ReadOnlyLoadOfMissingFileCreatesNothing)
{
    TempFolder folder;
    const auto path = folder.file(kKeymapFileName);
    auto working = std::make_unique<Working>();
    working->config.setLightEffect(4);
    working->records[3].setCategory(5);

    EXPECT_EQ(LoadKeymapFile(path, KeymapLoadMode::Full, working->config, working->records, WhenMissing::Leave),
              LoadStatus::Missing);

    EXPECT_TRUE(folder.entries().empty());
    EXPECT_EQ(working->config.lightEffect(), 4);
    EXPECT_EQ(working->records[3].category(), 0);
    EXPECT_EQ(working->records[3].defaultKey(), keyVirtualKey(3));
}

// In RecordsOnly mode, a vanished file is rewritten as the current image followed by zero records.
// In memory the records are reset and refreshed, but the image stays as it was.
TEST(KeymapFile, RemovedWhileRunningIsRecreatedFromTheWorkingImageWithZeroRecords)
{
    TempFolder folder;
    const auto path = folder.file(kKeymapFileName);
    auto working = std::make_unique<Working>();
    working->config.setLightEffect(3);
    working->config.keyMapEntry(5)[2] = 0x29;
    working->records[10].setCategory(2);

    EXPECT_EQ(LoadKeymapFile(path, KeymapLoadMode::RecordsOnly, working->config, working->records), LoadStatus::Created);

    const auto file = ReadBytes(path);
    ASSERT_EQ(file.size(), keymapfile::kSize);
    EXPECT_TRUE(std::equal(working->config.bytes().begin(), working->config.bytes().end(), file.begin()));
    EXPECT_TRUE(std::all_of(file.begin() + keymapfile::kRecordsOffset, file.end(), [](uint8_t b) { return b == 0; }));
    EXPECT_EQ(working->records[10].category(), 0);
    EXPECT_EQ(working->records[10].defaultKey(), keyVirtualKey(10));
    EXPECT_EQ(working->config.lightEffect(), 3);
}

// A file of any length fills exactly the bytes it holds, in the image and the
// records, and leaves every other byte as it was; then byte 0 of records
// 0..107 is refreshed. In records-only mode the image never changes.
TEST(KeymapFile, ShortAndLongFilesFillOnlyWhatTheyHold)
{
    // The lengths cover an empty file, tiny files, one byte either side of the image end at 7480,
    // a point inside the records, one byte short of full, exactly full, and 5000 bytes too long.
    const std::size_t lengths[] = {0, 1, 100, 7479, 7480, 7481, 7480 + 772 * 3 + 5, 204339, 204340, 204340 + 5000};
    // The random seeded state makes every byte the load did not touch recognisable. Seeding the
    // content with length + 2 keeps it different from this seed of 1.
    const auto previous = RandomBytes(keymapfile::kSize, 1);
    for (const auto mode : {KeymapLoadMode::Full, KeymapLoadMode::RecordsOnly}) {
        for (const std::size_t length : lengths) {
            SCOPED_TRACE(testing::Message() << "length " << length << " mode " << static_cast<int>(mode));
            TempFolder folder;
            const auto path = folder.file(kKeymapFileName);
            const auto content = RandomBytes(length, static_cast<uint32_t>(length) + 2);
            WriteBytes(path, content);
            auto working = std::make_unique<Working>();
            Unflatten(previous, working->config, working->records);

            EXPECT_EQ(LoadKeymapFile(path, mode, working->config, working->records), LoadStatus::Read);

            auto expected = previous;
            // In RecordsOnly mode, bytes below kRecordsOffset stay at their previous values even
            // when the file holds them. For example, length 100 leaves everything unchanged except
            // the default keys.
            const std::size_t first = mode == KeymapLoadMode::Full ? 0 : keymapfile::kRecordsOffset;
            // The min caps the copy at kSize, so a 209340-byte file fills exactly 204340 bytes and
            // its tail is ignored.
            for (std::size_t i = first; i < std::min(length, keymapfile::kSize); ++i)
                expected[i] = content[i];
            for (int k = 0; k < kKeyPositions; ++k)
                expected[keymapfile::kRecordsOffset + static_cast<std::size_t>(k) * KeyAssignment::kSize] = keyVirtualKey(k);
            EXPECT_EQ(Flatten(working->config, working->records), expected);
            EXPECT_EQ(ReadBytes(path), content); // loading never rewrites a file that exists
        }
    }
}

// The file ends right after the image. The fresh, zeroed records therefore receive nothing from it
// and only their first byte is refreshed.
TEST(KeymapFile, ImageOnlyFileLoadsTheImageAndKeepsZeroRecordsAtStartUp)
{
    TempFolder folder;
    const auto path = folder.file(kKeymapFileName);
    DeviceConfig stored;
    stored.setReportRate(2);
    stored.setGameMode(1);
    WriteBytes(path, stored.bytes());
    auto working = std::make_unique<Working>();

    EXPECT_EQ(LoadKeymapFile(path, KeymapLoadMode::Full, working->config, working->records), LoadStatus::Read);

    EXPECT_EQ(working->config, stored);
    const auto flat = Flatten(working->config, working->records);
    ExpectDefaultKeysSet(flat);
    for (std::size_t k = 0; k < kKeyAssignmentCount; ++k) {
        // Byte 0 is skipped because it holds the default key for key positions.
        auto bytes = working->records[k].bytes();
        EXPECT_TRUE(std::all_of(bytes.begin() + 1, bytes.end(), [](uint8_t b) { return b == 0; })) << k;
    }
}

TEST(KeymapFile, SavedWorkingOrShadowPairLoadsBackUnchanged)
{
    TempFolder folder;
    const auto path = folder.file(kKeymapFileName);
    auto saved = std::make_unique<Working>();
    Unflatten(RandomBytes(keymapfile::kSize, 7), saved->config, saved->records);
    // Without this, loading would overwrite byte 0 of the first kKeyPositions records, and the
    // records comparison after the load would fail on random data.
    RefreshDefaultKeys(saved->records);
    ASSERT_TRUE(saved->records[4].setActionPath(u"/home/u/sound.wav"));

    ASSERT_TRUE(SaveKeymapFile(path, saved->config, saved->records));
    // The saved file must be exactly the flattened pair, with no header or padding.
    EXPECT_EQ(ReadBytes(path), Flatten(saved->config, saved->records));

    auto loaded = std::make_unique<Working>();
    EXPECT_EQ(LoadKeymapFile(path, KeymapLoadMode::Full, loaded->config, loaded->records), LoadStatus::Read);
    EXPECT_EQ(loaded->config, saved->config);
    EXPECT_EQ(loaded->records, saved->records);
    EXPECT_EQ(loaded->records[4].actionPath(), u"/home/u/sound.wav");
    EXPECT_EQ(folder.entries(), std::vector<std::string> {kKeymapFileName}); // no temporary file left
}

// A directory at the path yields Unreadable and is left in place with its contents. The in-memory
// records are still reset and given their default keys.
TEST(KeymapFile, UnreadableFileIsNeitherReadNorReplaced)
{
    // A folder in the file's place stands for a file that cannot be read
    // (permissions do not stop root, who runs the tests in CI).
    TempFolder folder;
    const auto path = folder.file(kKeymapFileName);
    std::filesystem::create_directory(path);
    WriteBytes(path + "/inside", std::vector<uint8_t> {1, 2, 3});
    auto working = std::make_unique<Working>();
    working->records[20].setCategory(3);

    EXPECT_EQ(LoadKeymapFile(path, KeymapLoadMode::Full, working->config, working->records), LoadStatus::Unreadable);

    EXPECT_TRUE(std::filesystem::is_directory(path));
    EXPECT_EQ(ReadBytes(path + "/inside"), (std::vector<uint8_t> {1, 2, 3}));
    EXPECT_EQ(working->records[20].category(), 0);
    ExpectDefaultKeysSet(Flatten(working->config, working->records));
}

// When the parent folder does not exist, loading reports NotCreated and creates no folder. Saving
// fails as well, yet the default keys are still set in memory.
TEST(KeymapFile, MissingFolderMeansNotCreatedAndSaveFails)
{
    TempFolder folder;
    const auto path = folder.file("absent/") + kKeymapFileName;
    auto working = std::make_unique<Working>();

    EXPECT_EQ(LoadKeymapFile(path, KeymapLoadMode::Full, working->config, working->records), LoadStatus::NotCreated);
    EXPECT_FALSE(SaveKeymapFile(path, working->config, working->records));
    EXPECT_TRUE(folder.entries().empty());
    EXPECT_EQ(working->records[0].defaultKey(), keyVirtualKey(0));
}

// In the child, 0 means the small profile was written and the keymap save reported failure. 1
// means even the small write failed, and 2 means the save wrongly succeeded.
TEST(KeymapFile, SaveThatFailsHalfWayLeavesThePreviousFileIntact)
{
    TempFolder folder;
    const auto path = folder.file(kKeymapFileName);
    const auto previous = RandomBytes(keymapfile::kSize, 11);
    WriteBytes(path, previous);
    auto changed = std::make_unique<Working>();
    Unflatten(RandomBytes(keymapfile::kSize, 12), changed->config, changed->records);

    // The child may write 100000 bytes per file: a new profile (7480 bytes)
    // still fits, the 204340 bytes of keymap.bin stop half-way.
    const int result = test::RunWithFileSizeLimit(100000, [&] {
        if (!SaveNewProfileFile(folder.file("small.bin")))
            return 1;
        return SaveKeymapFile(path, changed->config, changed->records) ? 2 : 0;
    });

    EXPECT_EQ(result, 0);
    // The old contents must survive byte for byte, even though the new data only partly reached
    // the disk.
    EXPECT_EQ(ReadBytes(path), previous);
    auto names = folder.entries();
    std::ranges::sort(names);
    EXPECT_EQ(names, (std::vector<std::string> {kKeymapFileName, "small.bin"})); // no temporary file left
}

// A new profile holds only a zeroed image. Loading it replaces the image and leaves the records
// alone.
TEST(ProfileFile, NewProfileIsAnImageOfZerosAndLoadingItReplacesOnlyTheImage)
{
    TempFolder folder;
    const auto path = folder.file("Profile_1.bin");
    ASSERT_TRUE(SaveNewProfileFile(path));
    const auto file = ReadBytes(path);
    ASSERT_EQ(file.size(), 7480u);
    EXPECT_TRUE(std::ranges::all_of(file, [](uint8_t b) { return b == 0; }));

    auto working = std::make_unique<Working>();
    Unflatten(RandomBytes(keymapfile::kSize, 3), working->config, working->records);
    // A by-value copy of the records, taken for comparison after the load.
    const auto records = working->records;

    EXPECT_EQ(LoadProfileFile(path, working->config, working->records), LoadStatus::Read);

    EXPECT_EQ(working->config, DeviceConfig {});
    EXPECT_EQ(working->records, records);
    EXPECT_EQ(working->config.lightEffect(), 0);
    EXPECT_EQ(working->config.gameMode(), 0);
}

// A profile saved with records is as long as keymap.bin and reloads both halves. A missing profile
// reports Missing and, unlike keymap.bin, is neither created nor used to change memory.
TEST(ProfileFile, FullProfileRoundTripsAndMissingOnesAreNotCreated)
{
    TempFolder folder;
    auto working = std::make_unique<Working>();
    Unflatten(RandomBytes(keymapfile::kSize, 4), working->config, working->records);
    ASSERT_TRUE(SaveProfileFile(folder.file("a.bin"), working->config, working->records));
    EXPECT_EQ(ReadBytes(folder.file("a.bin")).size(), 204340u);

    auto loaded = std::make_unique<Working>();
    EXPECT_EQ(LoadProfileFile(folder.file("a.bin"), loaded->config, loaded->records), LoadStatus::Read);
    EXPECT_EQ(loaded->config, working->config);
    EXPECT_EQ(loaded->records, working->records);

    EXPECT_EQ(LoadProfileFile(folder.file("b.bin"), loaded->config, loaded->records), LoadStatus::Missing);
    EXPECT_EQ(loaded->config, working->config);
    EXPECT_FALSE(std::filesystem::exists(folder.file("b.bin")));
}

// Neither save creates the missing profile folder, so the temp folder stays empty.
TEST(ProfileFile, WritingIntoAMissingProfileFolderCreatesNothing)
{
    TempFolder folder;
    const auto profiles = folder.file(kProfileFolderName);
    auto working = std::make_unique<Working>();
    EXPECT_FALSE(SaveNewProfileFile(profiles + "/Profile_1.bin"));
    EXPECT_FALSE(SaveProfileFile(profiles + "/Profile_1.bin", working->config, working->records));
    EXPECT_TRUE(folder.entries().empty());
}

// The version is read from the ASCII digits at indexes 5 and 7. For example, "VER: 1.3" has '1' at
// index 5 and '3' at index 7, giving {1, 3}. Fewer than eight bytes, or a non-digit at either
// index, gives {0, 0}; '/' sits just below '0' and tests that boundary.
TEST(VersionFile, BytesFiveAndSevenGiveTheVersion)
{
    struct Case {
        std::string content;
        FileVersion expected;
    };
    const Case cases[] = {
        {"VER: 1.3\r\nxx", {1, 3}},
        {"abcde1x3", {1, 3}},     // eight bytes are enough; the others do not matter
        {"\x01\x02\x03\x04\x05" "2\xff" "0\x10\x11\x12\x13\x14\x15", {2, 0}},
        {"abcde9x9yyyy", {9, 9}},
        {"abcde1x", {0, 0}},      // seven bytes
        {"", {0, 0}},
        {"abcdeAx3yyyy", {0, 0}}, // not digits: no version, never newer than the keyboard's
        {"abcde1x/yyyy", {0, 0}},
    };
    TempFolder folder;
    for (const auto& c : cases) {
        const auto path = folder.file(kVersionFileName);
        // The content is written raw, with embedded and high bytes kept. The literal is split
        // after "\x05" so that the hex escape does not absorb the digit '2' that follows.
        WriteBytes(path, std::span(reinterpret_cast<const uint8_t*>(c.content.data()), c.content.size()));
        EXPECT_EQ(ReadVersionFile(path), c.expected) << c.content;
    }
    // A missing file also gives {0, 0}, the same as an unreadable version.
    EXPECT_EQ(ReadVersionFile(folder.file("missing.bin")), (FileVersion {0, 0}));
}
