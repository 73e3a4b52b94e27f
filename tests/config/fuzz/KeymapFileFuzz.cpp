// Loads keymap.bin files of every length and content, in both modes, over
// memory that holds a known pattern. A loader must fill exactly what the file
// holds (the image only in full mode), keep everything after it, and end with
// each key position's own code in byte 0 of its record, whatever the bytes.

#include "config/KeyLayout.h"
#include "config/SettingsFiles.h"
#include "support/Fuzzing.h"

#include <algorithm>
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
        std::ranges::fill(config.bytes(), kImagePattern);
        for (auto& record : records)
            std::ranges::fill(record.bytes(), kRecordPattern);
    }
};

// Checks a load of `file` into memory that held the patterns.
void CheckLoaded(const std::vector<uint8_t>& file, KeymapLoadMode mode, const Memory& memory)
{
    for (std::size_t i = 0; i < DeviceConfig::kSize; ++i) {
        const uint8_t expected = mode == KeymapLoadMode::Full && i < file.size() ? file[i] : kImagePattern;
        FUZZ_CHECK(memory.config.bytes()[i] == expected);
    }
    for (std::size_t r = 0; r < kKeyAssignmentCount; ++r) {
        const auto bytes = memory.records[r].bytes();
        for (std::size_t j = 0; j < KeyAssignment::kSize; ++j) {
            const std::size_t offset = keymapfile::kRecordsOffset + r * KeyAssignment::kSize + j;
            uint8_t expected = offset < file.size() ? file[offset] : kRecordPattern;
            if (j == 0 && r < static_cast<std::size_t>(kKeyPositions))
                expected = keyVirtualKey(static_cast<int>(r));
            FUZZ_CHECK(bytes[j] == expected);
        }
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
    }
    return 0;
}

} // namespace varkel::fuzz

VARKEL_FUZZ_ENTRY(varkel::fuzz::FuzzKeymapFile)
