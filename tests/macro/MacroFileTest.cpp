/*
 * Tests for loading and saving the macro table file. LoadMacroTable first clears the table, then
 * fills it from the file's bytes in record order, and its LoadStatus tells whether it read,
 * created, left missing, could not read or could not create the file. SaveMacroTable writes the
 * records' bytes so that a reload compares equal, and a failed save keeps the earlier file and
 * leaves no other entry in the folder. Loaded garbage also feeds BuildMacroSlots, MacroNames and
 * the event operations, to check that they stay inside the arrays.
 */
#include "macro/MacroEvents.h"
#include "macro/MacroFile.h"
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

// The file image the table should have: each record's bytes, in index order, end to end.
std::vector<uint8_t> Flatten(const MacroTable& table)
{
    std::vector<uint8_t> bytes;
    for (const auto& record : table)
        bytes.insert(bytes.end(), record.bytes().begin(), record.bytes().end());
    return bytes;
}

} // namespace

TEST(MacroFile, MissingFileIsCreatedWithTheZeroTable)
{
    TempFolder folder;
    const auto path = folder.file(kMacroFileName);
    auto table = std::make_unique<MacroTable>();
    (*table)[0].setName(u"left over");

    // The stale name shows that loading starts from an empty table.
    EXPECT_EQ(LoadMacroTable(path, *table), LoadStatus::Created);

    EXPECT_EQ(*table, MacroTable {});
    const auto file = ReadBytes(path);
    // 169860 zero bytes are the on-disk form of an empty table.
    ASSERT_EQ(file.size(), 169860u);
    EXPECT_TRUE(std::ranges::all_of(file, [](uint8_t b) { return b == 0; }));
    EXPECT_TRUE(MacroNames(*table).empty());
}

TEST(MacroFile, ReadOnlyLoadOfMissingFileCreatesNothing)
{
    TempFolder folder;
    const auto path = folder.file(kMacroFileName);
    auto table = std::make_unique<MacroTable>();
    (*table)[0].setName(u"left over");

    // With WhenMissing::Leave the table is still cleared, but no file is made.
    EXPECT_EQ(LoadMacroTable(path, *table, WhenMissing::Leave), LoadStatus::Missing);

    EXPECT_EQ(*table, MacroTable {});
    EXPECT_TRUE(folder.entries().empty());
}

TEST(MacroFile, SavedTableLoadsBackUnchanged)
{
    TempFolder folder;
    const auto path = folder.file(kMacroFileName);
    auto saved = std::make_unique<MacroTable>();
    (*saved)[0].setName(u"宏指令_001");
    (*saved)[0].setLoopCount(25);
    EventArrays arrays;
    // The 300 ms release uses the long form, so the name, loop count, flags and both arrays must
    // all come back byte for byte.
    ASSERT_TRUE(AppendEvent(arrays, KeyAction::Press, 0x41, std::nullopt));
    ASSERT_TRUE(AppendEvent(arrays, KeyAction::Release, 0x41, 300));
    StoreEventArrays(arrays, (*saved)[0]);
    (*saved)[189].setFlags(1);

    ASSERT_TRUE(SaveMacroTable(path, *saved));
    EXPECT_EQ(ReadBytes(path), Flatten(*saved));
    auto loaded = std::make_unique<MacroTable>();
    EXPECT_EQ(LoadMacroTable(path, *loaded), LoadStatus::Read);
    EXPECT_EQ(*loaded, *saved);
    EXPECT_EQ(folder.entries(), std::vector<std::string> {kMacroFileName});
}

// Random bytes of every kind of length load without complaint; what was read
// is used, the rest is zero. Every record of the result can be listed and
// encoded without looking past its arrays.
TEST(MacroFile, GarbageFilesLoadSafely)
{
    // Empty and oversized files, and lengths near the size of one record and of the whole table;
    // each length gets its own seed.
    const std::size_t lengths[] = {0, 1, 893, 894, 895, 5000, 169859, 169860, 169861, 400000};
    for (const std::size_t length : lengths) {
        SCOPED_TRACE(length);
        TempFolder folder;
        const auto path = folder.file(kMacroFileName);
        const auto content = RandomBytes(length, static_cast<uint32_t>(length) + 1);
        WriteBytes(path, content);
        auto table = std::make_unique<MacroTable>();
        // Record 189 is filled first, so a short file must overwrite it with zeros instead of
        // leaving it.
        std::ranges::fill((*table)[189].bytes(), 0x55);

        EXPECT_EQ(LoadMacroTable(path, *table), LoadStatus::Read);

        auto expected = content;
        expected.resize(kMacroTableSize, 0);
        EXPECT_EQ(Flatten(*table), expected);
        EXPECT_EQ(ReadBytes(path), content); // loading never rewrites it

        DeviceConfig working;
        // Each record's events are then listed, looked up item by item and trimmed, to show that
        // nothing reads or writes past the 190-byte arrays, whatever the bytes hold.
        EXPECT_LE(BuildMacroSlots(*table, working), 32u);
        EXPECT_LE(MacroNames(*table).size(), 32u);
        for (const auto& record : *table) {
            EXPECT_LE(record.name().size(), MacroRecord::kNameCharacters);
            auto events = EventArraysOf(record);
            const auto items = RenderMacroList(events);
            EXPECT_LE(items.size(), 2 * macroevent::kMaxEvents);
            EXPECT_LE(EndOffset(events), kEventArraySize);
            EXPECT_FALSE(EventOfItem(events, items.size()));
            for (std::size_t i = 0; i < items.size(); ++i)
                ASSERT_TRUE(EventOfItem(events, i));
            if (!items.empty())
                (void)RemoveItem(events, items.size() - 1);
        }
    }
}

TEST(MacroFile, SaveThatFailsHalfWayLeavesThePreviousFileIntact)
{
    TempFolder folder;
    const auto path = folder.file(kMacroFileName);
    const auto previous = RandomBytes(kMacroTableSize, 9);
    WriteBytes(path, previous);
    auto changed = std::make_unique<MacroTable>();
    (*changed)[0].setName(u"new");

    // The size limit stops the write part way. The save must report failure, keep the old bytes
    // and leave no other entry beside the file.
    const int result = test::RunWithFileSizeLimit(80000, [&] { return SaveMacroTable(path, *changed) ? 1 : 0; });

    EXPECT_EQ(result, 0);
    EXPECT_EQ(ReadBytes(path), previous);
    EXPECT_EQ(folder.entries(), std::vector<std::string> {kMacroFileName});
}

TEST(MacroFile, UnreadableOrUnwritableFilesAreLeftAlone)
{
    TempFolder folder;
    const auto blocked = folder.file(kMacroFileName);
    std::filesystem::create_directory(blocked); // a file that cannot be read
    auto table = std::make_unique<MacroTable>();
    (*table)[0].setName(u"x");
    // The load reports it, still clears the table and leaves the directory in place.
    EXPECT_EQ(LoadMacroTable(blocked, *table), LoadStatus::Unreadable);
    EXPECT_EQ(*table, MacroTable {});
    EXPECT_TRUE(std::filesystem::is_directory(blocked));

    // A path whose folder does not exist can neither be created on load nor saved.
    const auto nowhere = folder.file("absent/") + kMacroFileName;
    EXPECT_EQ(LoadMacroTable(nowhere, *table), LoadStatus::NotCreated);
    EXPECT_FALSE(SaveMacroTable(nowhere, *table));
}
