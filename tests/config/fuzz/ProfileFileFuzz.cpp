// Loads profile files of every length and content. A profile fills the image
// and the records from the start of the file and leaves the rest as it was;
// the two layouts varkelctl accepts (the full one and a new profile's image
// alone) behave as documented, and a file that is neither is read safely too.

#include "config/SettingsFiles.h"
#include "support/Fuzzing.h"

#include <algorithm>
#include <memory>

namespace varkel::fuzz {

int FuzzProfileFile(const uint8_t* data, std::size_t size)
{
    static MemoryFile memoryFile;
    // The last input byte picks one of the documented sizes now and then.
    std::vector<uint8_t> file = FileFromInput(data, size, keymapfile::kSize + 4096);
    if (size > 0 && data[size - 1] % 4 == 0)
        file.resize(data[size - 1] % 8 == 0 ? keymapfile::kSize : keymapfile::kNewProfileSize, 0);
    memoryFile.Fill(file);

    auto config = std::make_unique<DeviceConfig>();
    auto records = std::make_unique<KeyAssignmentTable>();
    std::ranges::fill(config->bytes(), 0x11);
    for (auto& record : *records)
        std::ranges::fill(record.bytes(), 0x22);

    FUZZ_CHECK(LoadProfileFile(memoryFile.path(), *config, *records) == LoadStatus::Read);
    for (std::size_t i = 0; i < DeviceConfig::kSize; ++i)
        FUZZ_CHECK(config->bytes()[i] == (i < file.size() ? file[i] : 0x11));
    for (std::size_t r = 0; r < kKeyAssignmentCount; ++r) {
        for (std::size_t j = 0; j < KeyAssignment::kSize; ++j) {
            const std::size_t offset = keymapfile::kRecordsOffset + r * KeyAssignment::kSize + j;
            FUZZ_CHECK((*records)[r].bytes()[j] == (offset < file.size() ? file[offset] : 0x22));
        }
    }
    // A new profile (the image alone) leaves every record as it was.
    if (file.size() == keymapfile::kNewProfileSize) {
        for (const auto& record : *records)
            FUZZ_CHECK(std::ranges::all_of(record.bytes(), [](uint8_t b) { return b == 0x22; }));
    }
    return 0;
}

} // namespace varkel::fuzz

VARKEL_FUZZ_ENTRY(varkel::fuzz::FuzzProfileFile)
