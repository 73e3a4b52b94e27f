// Loads MacroDefine.bin files of every length and content, then uses the
// table as the tool does: the names a key can be given, the slots built for
// the keyboard and the event lists shown. A damaged file must load as its
// bytes (zeros after a short one) and never make any of these read out of
// bounds or produce more than the table allows.

#include "macro/MacroEvents.h"
#include "macro/MacroFile.h"
#include "macro/MacroRecord.h"
#include "support/Fuzzing.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace varkel::fuzz {

int FuzzMacroFile(const uint8_t* data, std::size_t size)
{
    static MemoryFile memoryFile;
    const std::vector<uint8_t> file = FileFromInput(data, size, kMacroTableSize + 4096);
    memoryFile.Fill(file);

    auto table = std::make_unique<MacroTable>();
    for (auto& record : *table)
        std::memset(record.bytes().data(), 0x33, record.bytes().size()); // a load starts from zero, whatever was there
    FUZZ_CHECK(LoadMacroTable(memoryFile.path(), *table, WhenMissing::Leave) == LoadStatus::Read);
    std::vector<uint8_t> loaded(kMacroTableSize);
    for (std::size_t r = 0; r < kMacroTableRecords; ++r)
        std::ranges::copy((*table)[r].bytes(), loaded.begin() + static_cast<std::ptrdiff_t>(r * MacroRecord::kSize));
    FUZZ_CHECK(SameBytes(loaded, Overlay(std::vector<uint8_t>(kMacroTableSize, 0), file, 0)));

    const std::size_t slotted = SlottedMacroCount(*table);
    FUZZ_CHECK(slotted <= layout::kMacroSlotCount);
    const auto names = MacroNames(*table);
    FUZZ_CHECK(names.size() == slotted);
    for (std::size_t m = 0; m < names.size(); ++m) {
        FUZZ_CHECK(!names[m].empty() && names[m].size() <= MacroRecord::kNameCharacters);
        FUZZ_CHECK(!(*table)[m].isFree());
    }
    DeviceConfig working;
    FUZZ_CHECK(BuildMacroSlots(*table, working) == slotted);
    for (const auto& record : *table) {
        FUZZ_CHECK(record.name().size() <= MacroRecord::kNameCharacters);
        const EventArrays arrays = EventArraysOf(record);
        const auto events = DecodeEvents(arrays);
        std::size_t items = 0;
        for (const auto& event : events) {
            FUZZ_CHECK(event.offset + event.length <= kEventArraySize);
            items += event.itemCount();
        }
        FUZZ_CHECK(RenderMacroList(arrays).size() == items);
    }
    return 0;
}

} // namespace varkel::fuzz

VARKEL_FUZZ_ENTRY(varkel::fuzz::FuzzMacroFile)
