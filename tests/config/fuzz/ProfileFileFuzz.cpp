// Loads profile files of every length and content. A profile fills the image
// and the records from the start of the file and leaves the rest as it was;
// the two layouts varkelctl accepts (the full one and a new profile's image
// alone) behave as documented, and a file that is neither is read safely too.
// The same file then goes through the check a profile passes before it is
// loaded: a file of another size is refused for its size, one whose panel
// values lie outside their ranges is refused with the values named, and one
// that is taken holds exactly what the file holds.

#include "config/SettingsFiles.h"
#include "session/ProfileCheck.h"
#include "support/Fuzzing.h"
#include "SeedFiles.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace varkel::fuzz {

namespace {

std::vector<uint8_t> Flatten(const KeyAssignmentTable& records)
{
    std::vector<uint8_t> bytes(keymapfile::kRecordsSize);
    for (std::size_t r = 0; r < kKeyAssignmentCount; ++r)
        std::ranges::copy(records[r].bytes(), bytes.begin() + static_cast<std::ptrdiff_t>(r * KeyAssignment::kSize));
    return bytes;
}

void CheckForLoading(const std::string& path, const std::vector<uint8_t>& file, const DeviceConfig& working,
                     const KeyAssignmentTable& records)
{
    const ProfileForLoading profile = ReadProfileForLoading(path, working, records);
    const std::string described = profile.Describe("profile.bin");
    FUZZ_CHECK(profile.ready() == described.empty());
    if (file.size() != keymapfile::kSize && file.size() != keymapfile::kNewProfileSize) {
        FUZZ_CHECK(profile.status == ProfileForLoading::Status::WrongSize);
        // The read stops one byte past the full layout.
        FUZZ_CHECK(profile.size == std::min(file.size(), keymapfile::kSize + 1));
        return;
    }
    FUZZ_CHECK(profile.status == ProfileForLoading::Status::Ready ||
               profile.status == ProfileForLoading::Status::Refused);
    FUZZ_CHECK(SameBytes(profile.config.bytes(), std::span(file).first(DeviceConfig::kSize)));
    FUZZ_CHECK(profile.ready() == profile.problems.empty());
    for (const PanelByte& panel : kPanelBytes) {
        const uint8_t value = file[panel.offset];
        if (value < panel.lowest || value > panel.highest) {
            FUZZ_CHECK(profile.status == ProfileForLoading::Status::Refused);
            const std::string named = std::string(FieldInfo(panel.field).word) + " " + std::to_string(value) + " ";
            FUZZ_CHECK(described.find(named) != std::string::npos);
        }
    }
    // The records: the file's, or the working ones for a new profile, with
    // byte 0 of each key position's record its own code.
    std::vector<uint8_t> expected = Overlay(Flatten(records), file, keymapfile::kRecordsOffset);
    for (int k = 0; k < kKeyPositions; ++k)
        expected[static_cast<std::size_t>(k) * KeyAssignment::kSize] = keyVirtualKey(k);
    FUZZ_CHECK(SameBytes(Flatten(*profile.records), expected));
    for (const PcActionItem& action : profile.actions)
        FUZZ_CHECK(action.path.size() <= KeyAssignment::kPathCharacters);
}

} // namespace

int FuzzProfileFile(const uint8_t* data, std::size_t size)
{
    static MemoryFile memoryFile;
    std::vector<uint8_t> file = FileFromInput(data, size, keymapfile::kSize + 4096);
    // The last byte of a short input picks one of the documented sizes now and then.
    if (!IsWholeFile(size) && size > 0 && data[size - 1] % 4 == 0)
        file.resize(data[size - 1] % 8 == 0 ? keymapfile::kSize : keymapfile::kNewProfileSize, 0);
    memoryFile.Fill(file);

    auto config = std::make_unique<DeviceConfig>();
    auto records = std::make_unique<KeyAssignmentTable>();
    std::memset(config->bytes().data(), 0x11, config->bytes().size());
    for (auto& record : *records)
        std::memset(record.bytes().data(), 0x22, record.bytes().size());
    const DeviceConfig working = *config;
    const auto workingRecords = std::make_unique<KeyAssignmentTable>(*records);

    FUZZ_CHECK(LoadProfileFile(memoryFile.path(), *config, *records) == LoadStatus::Read);
    FUZZ_CHECK(SameBytes(config->bytes(), Overlay(std::vector<uint8_t>(DeviceConfig::kSize, 0x11), file, 0)));
    const std::vector<uint8_t> loadedRecords = Flatten(*records);
    FUZZ_CHECK(SameBytes(loadedRecords, Overlay(std::vector<uint8_t>(keymapfile::kRecordsSize, 0x22), file,
                                           keymapfile::kRecordsOffset)));
    // A new profile (the image alone) leaves every record as it was.
    if (file.size() == keymapfile::kNewProfileSize) {
        FUZZ_CHECK(SameBytes(loadedRecords, std::vector<uint8_t>(keymapfile::kRecordsSize, 0x22)));
    }
    CheckForLoading(memoryFile.path(), file, working, *workingRecords);
    return 0;
}

} // namespace varkel::fuzz

VARKEL_FUZZ_ENTRY(varkel::fuzz::FuzzProfileFile)
