// Loads keymap.bin files of every length and content, in both modes, over
// memory that holds a known pattern. A loader must fill exactly what the file
// holds (the image only in full mode), keep everything after it, and end with
// each key position's own code in byte 0 of its record, whatever the bytes.
// What was loaded is then read the ways the tool reads it: the panel's fields,
// the check a profile passes, the PC actions and their paths.

#include "config/KeyLayout.h"
#include "config/SettingsFiles.h"
#include "session/ProfileCheck.h"
#include "support/Fuzzing.h"
#include "SeedFiles.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace varkel::fuzz {

namespace {

constexpr uint8_t kImagePattern = 0xA5;
constexpr uint8_t kRecordPattern = 0x5A;

struct Memory {
    DeviceConfig config;
    KeyAssignmentTable records;
    Memory()
    {
        std::memset(config.bytes().data(), kImagePattern, config.bytes().size());
        for (auto& record : records)
            std::memset(record.bytes().data(), kRecordPattern, record.bytes().size());
    }
};

std::vector<uint8_t> Flatten(const KeyAssignmentTable& records)
{
    std::vector<uint8_t> bytes;
    bytes.reserve(keymapfile::kRecordsSize);
    for (const auto& record : records)
        bytes.insert(bytes.end(), record.bytes().begin(), record.bytes().end());
    return bytes;
}

// Checks a load of `file` into memory that held the patterns.
void CheckLoaded(const std::vector<uint8_t>& file, KeymapLoadMode mode, const Memory& memory)
{
    const std::vector<uint8_t> image(DeviceConfig::kSize, kImagePattern);
    const auto expectedImage = mode == KeymapLoadMode::Full ? Overlay(image, file, 0) : image;
    FUZZ_CHECK(SameBytes(memory.config.bytes(), expectedImage));
    auto expectedRecords =
        Overlay(std::vector<uint8_t>(keymapfile::kRecordsSize, kRecordPattern), file, keymapfile::kRecordsOffset);
    for (int k = 0; k < kKeyPositions; ++k)
        expectedRecords[static_cast<std::size_t>(k) * KeyAssignment::kSize] = keyVirtualKey(k);
    FUZZ_CHECK(SameBytes(Flatten(memory.records), expectedRecords));
}

// Reads the loaded image and records through their decoders.
void CheckDecoded(const Memory& memory)
{
    bool allInRange = true;
    for (const PanelByte& panel : kPanelBytes) {
        const uint8_t value = memory.config.bytes()[panel.offset];
        FUZZ_CHECK(PanelValue(memory.config, panel.field) == value);
        const bool inRange = value >= panel.lowest && value <= panel.highest;
        FUZZ_CHECK(InRange(panel.field, value) == inRange);
        allInRange = allInRange && inRange;
    }
    // A value out of its range is always among the problems.
    const std::vector<std::string> problems = CheckProfileContent(memory.config);
    FUZZ_CHECK(allInRange || !problems.empty());
    for (const PcActionItem& action : PcActionsOf(memory.records)) {
        FUZZ_CHECK(action.record >= 0 && action.record < static_cast<int>(kKeyAssignmentCount));
        FUZZ_CHECK(action.path.size() <= KeyAssignment::kPathCharacters);
        FUZZ_CHECK(action.path.find(u'\0') == std::u16string::npos);
        FUZZ_CHECK(!PcActionWord(action.category).empty());
    }
}

} // namespace

int FuzzKeymapFile(const uint8_t* data, std::size_t size)
{
    static MemoryFile memoryFile;
    const std::vector<uint8_t> file = FileFromInput(data, size, keymapfile::kSize + 4096);
    memoryFile.Fill(file);
    for (const KeymapLoadMode mode : {KeymapLoadMode::Full, KeymapLoadMode::RecordsOnly}) {
        auto memory = std::make_unique<Memory>();
        const LoadStatus status =
            LoadKeymapFile(memoryFile.path(), mode, memory->config, memory->records, WhenMissing::Leave);
        FUZZ_CHECK(status == LoadStatus::Read);
        CheckLoaded(file, mode, *memory);
        CheckDecoded(*memory);
    }
    return 0;
}

} // namespace varkel::fuzz

VARKEL_FUZZ_ENTRY(varkel::fuzz::FuzzKeymapFile)
