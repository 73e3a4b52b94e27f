/*
 * Decides whether the bytes of keymap.bin can be taken as the tool's own state, and opens the
 * simulated keyboard behind a file, refusing a file that is one of the state files or holds values
 * no keyboard configured here holds. Both checks rely on CheckProfileContent with
 * EntryRule::WellFormed and report in words that follow a file's name, with several problems
 * joined by commas. KeymapImageProblem checks three things in order and stops at the first fault:
 * the length, then the image (treating zero fields as not yet read), then each key record.
 */
#include "session/ImageCheck.h"

#include "config/FileIo.h"
#include "config/KeyAssignment.h"
#include "config/KeyLayout.h"
#include "config/SettingsFiles.h"
#include "keyassign/KeyEditResult.h"
#include "session/PanelFields.h"
#include "session/ProfileCheck.h"

#include <algorithm>

namespace varkel {

namespace {

// The separator goes only between items, so {"a", "b"} gives "a, b" and an empty list gives an
// empty string.
std::string Joined(const std::vector<std::string>& problems)
{
    std::string text;
    for (const std::string& problem : problems)
        text += (text.empty() ? "" : ", ") + problem;
    return text;
}

// Categories up to Reset, and NoneChosen, are accepted as record categories; every other value is
// refused.
bool IsRecordCategory(uint8_t category)
{
    return category <= static_cast<uint8_t>(KeyCategory::Reset) || category == static_cast<uint8_t>(KeyCategory::NoneChosen);
}

// The image's problems, where a field or a key's slot that is still zero
// counts as not read yet: keymap.bin holds zeros until the keyboard was read.
std::vector<std::string> ImageProblems(std::span<const uint8_t> bytes)
{
    // Copies only the image part; the key records after it are checked by the caller, which has
    // already checked the length.
    DeviceConfig config;
    std::ranges::copy(bytes.first(DeviceConfig::kSize), config.bytes().begin());
    // A zero field takes the field's lowest value so that it passes; a nonzero value outside the
    // range is still reported.
    for (const PanelFieldInfo& info : panel::kFields) {
        if (PanelValue(config, info.field) == 0)
            StorePanelValue(config, info.field, info.lowest);
    }
    // An all-zero entry at a key's slot is filled from defaultKeyMap at that key's offset, so a
    // key that was never read looks like its default.
    for (int k = 0; k < kKeyPositions; ++k) {
        const auto entry = config.keyMapEntry(SlotOfKey(k));
        if (std::ranges::all_of(entry, [](uint8_t b) { return b == 0; }))
            std::ranges::copy(std::span(defaultKeyMap).subspan(static_cast<std::size_t>(keyMapOffset(k)), entry.size()),
                              entry.begin());
    }
    return CheckProfileContent(config, EntryRule::WellFormed);
}

} // namespace

std::string KeymapImageProblem(std::span<const uint8_t> bytes)
{
    // Only the two layouts are taken: a 1-byte file gives "is 1 bytes long, not a keymap image
    // (...)".
    if (bytes.size() != keymapfile::kSize && bytes.size() != keymapfile::kNewProfileSize)
        return "is " + std::to_string(bytes.size()) + " bytes long, not a keymap image (" +
               std::to_string(keymapfile::kSize) + " bytes, or " + std::to_string(keymapfile::kNewProfileSize) + ")";
    if (const auto problems = ImageProblems(bytes); !problems.empty())
        return "holds values this tool never writes: " + Joined(problems);
    // Steps from kRecordsOffset in record-sized strides to the end of the bytes. A record at a key
    // position must carry a record category; any record past the key positions must be all zeros.
    // The first bad record's index is named.
    for (std::size_t r = 0; r * KeyAssignment::kSize < bytes.size() - keymapfile::kRecordsOffset; ++r) {
        const auto record = bytes.subspan(keymapfile::kRecordsOffset + r * KeyAssignment::kSize, KeyAssignment::kSize);
        const bool keyPosition = r < static_cast<std::size_t>(kKeyPositions);
        const bool sound = keyPosition ? IsRecordCategory(record[KeyAssignment::kCategory])
                                       : std::ranges::all_of(record, [](uint8_t b) { return b == 0; });
        if (!sound)
            return "holds a key record this tool never writes (record " + std::to_string(r) + ")";
    }
    return {};
}

SimulatedKeyboardFile OpenSimulatedKeyboard(const std::string& file, const std::vector<std::string>& stateFiles)
{
    SimulatedKeyboardFile opened;
    // An empty path gives a keyboard kept in memory only, with no file touched.
    if (file.empty()) {
        opened.keyboard = std::make_unique<SimulatedKeyboard>();
        return opened;
    }
    // Before the keyboard is made: a missing file would be created.
    for (const std::string& state : stateFiles) {
        // Compared by identity rather than by spelling, so another path to the same state file is
        // also refused.
        if (SameFile(file, state)) {
            opened.status = SimulatedKeyboardFile::Status::Unusable;
            opened.problem = "is " + state + ", one of Varkel's own files";
            return opened;
        }
    }
    auto keyboard = std::make_unique<SimulatedKeyboard>(file);
    switch (keyboard->persistence()) {
    // Busy carries no problem text and no keyboard; the caller says that the file is in use.
    case Persistence::Busy:
        opened.status = SimulatedKeyboardFile::Status::Busy;
        return opened;
    case Persistence::Refused:
    case Persistence::WriteFailed:
        opened.status = SimulatedKeyboardFile::Status::Unusable;
        opened.problem = keyboard->fileProblem();
        return opened;
    case Persistence::Loaded:
        // The keyboard keeps what it was sent, and this tool sends only
        // what the panel and the assignments make.
        if (const auto problems = CheckProfileContent(keyboard->memory(), EntryRule::WellFormed); !problems.empty()) {
            opened.status = SimulatedKeyboardFile::Status::Unusable;
            opened.problem = "is not a keyboard image: it holds " + Joined(problems);
            return opened;
        }
        break;
    case Persistence::InMemory:
    // A new or in-memory keyboard holds only what this tool will send, so there is nothing to
    // check.
    case Persistence::Created: break;
    }
    // Reached only with status still at its default, Ready, so a keyboard is set exactly when the
    // status is Ready.
    opened.keyboard = std::move(keyboard);
    return opened;
}

} // namespace varkel
