// Loads profile files of every length and content. A profile fills the image
// and the records from the start of the file and leaves the rest as it was;
// the two layouts varkelctl accepts (the full one and a new profile's image
// alone) behave as documented, and a file that is neither is read safely too.

#include "config/SettingsFiles.h"
#include "support/Fuzzing.h"

#include <algorithm>
#include <cstring>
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
    std::memset(config->bytes().data(), 0x11, config->bytes().size());
    for (auto& record : *records)
        std::memset(record.bytes().data(), 0x22, record.bytes().size());

    FUZZ_CHECK(LoadProfileFile(memoryFile.path(), *config, *records) == LoadStatus::Read);
    FUZZ_CHECK(SameBytes(config->bytes(), Overlay(std::vector<uint8_t>(DeviceConfig::kSize, 0x11), file, 0)));
    std::vector<uint8_t> loadedRecords(keymapfile::kRecordsSize);
    for (std::size_t r = 0; r < kKeyAssignmentCount; ++r)
        std::ranges::copy((*records)[r].bytes(), loadedRecords.begin() + static_cast<std::ptrdiff_t>(r * KeyAssignment::kSize));
    FUZZ_CHECK(SameBytes(loadedRecords, Overlay(std::vector<uint8_t>(keymapfile::kRecordsSize, 0x22), file,
                                           keymapfile::kRecordsOffset)));
    // A new profile (the image alone) leaves every record as it was.
    if (file.size() == keymapfile::kNewProfileSize) {
        FUZZ_CHECK(SameBytes(loadedRecords, std::vector<uint8_t>(keymapfile::kRecordsSize, 0x22)));
    }
    return 0;
}

} // namespace varkel::fuzz

VARKEL_FUZZ_ENTRY(varkel::fuzz::FuzzProfileFile)
