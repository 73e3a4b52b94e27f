/*
 * Decides whether a profile file may be loaded. ReadProfileForLoading stats the path, reads at
 * most one byte past the full profile size, and lays the bytes over copies of the working image
 * and key records. It then runs CheckProfileContent, which tests every panel field against its
 * range and every key-map slot of a key position with IsProducibleEntry. Describe turns a refusal
 * into words. PcActionsOf, PcActionWord and ClearPcActions list, name and drop the key records
 * that start something on the PC.
 */
#include "session/ProfileCheck.h"

#include "config/FileIo.h"
#include "config/KeyLayout.h"
#include "config/SettingsFiles.h"
#include "keyassign/FunctionCatalogue.h"
#include "keyassign/KeyEditResult.h"
#include "keyassign/KeyMapEntry.h"
#include "session/PanelFields.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>

namespace varkel {

namespace {

// Macro entries are accepted with numbers 0 up to this value; byte 2 is unsigned, so 0 is the
// lowest.
constexpr int kHighestMacroNumber = 31;
// Problems named one by one before the rest is only counted.
constexpr std::size_t kProblemsNamed = 8;

// Usages a key of the key code table can put into a keyboard-page entry.
const std::array<bool, 256>& KeyboardUsages()
{
    // Built on the first call only, as a function-local static. A usage is marked when a key-code
    // row carries it, or when it is a non-zero byte 1..3 of a Keys-type catalogue entry.
    static const auto usages = [] {
        std::array<bool, 256> known {};
        // Usage 0 is never marked here, and the OR below cannot mark it either, so a zero byte
        // never counts as a known key.
        for (const auto& code : keyCodeTable()) {
            if (code.usageCode != 0)
                known[code.usageCode] = true;
        }
        for (const auto& line : FunctionCatalogue()) {
            // Group lines and entries of any type other than Keys add nothing.
            if (line.level != CatalogueLevel::Group && line.entry[0] == static_cast<uint8_t>(EntryType::Keys)) {
                for (std::size_t i = 1; i < 4; ++i)
                    known[line.entry[i]] = known[line.entry[i]] || line.entry[i] != 0;
            }
        }
        return known;
    }();
    return usages;
}

bool IsProducibleConsumer(const KeyMapEntry& entry)
{
    // These four consumer usages are accepted even where the catalogue gives them no name.
    for (const uint8_t usage : {0x83, 0xCD, 0xE9, 0xEA}) {
        if (entry == EntryForSingleUsage(usage))
            return true;
    }
    // Any other consumer entry is accepted only when the function catalogue has a name for it.
    return !CatalogueNameOf(entry).empty();
}

bool IsFactoryEntry(int slot, std::span<const uint8_t, 4> entry)
{
    // The factory map holds four bytes per slot, so slot 5 is compared with bytes 20..23. The slot
    // must lie inside that map.
    return std::equal(entry.begin(), entry.end(), defaultKeyMap.begin() + slot * 4);
}

std::string Hex(std::span<const uint8_t> bytes)
{
    std::string text;
    for (const uint8_t byte : bytes) {
        char digits[4];
        std::snprintf(digits, sizeof digits, "%02x", byte);
        // Two lower-case hex digits per byte, separated by spaces: {0x03, 0x00, 0xCD, 0x00} gives
        // "03 00 cd 00". The buffer holds the two digits and the terminator.
        text += (text.empty() ? "" : " ") + std::string(digits);
    }
    return text;
}

// The key positions whose key-map slot this is (the two Apps positions share one).
std::vector<int> KeysOfSlot(int slot)
{
    std::vector<int> keys;
    // Scans every key position, so a slot shared by two positions returns both of them.
    for (int k = 0; k < kKeyPositions; ++k) {
        if (SlotOfKey(k) == slot)
            keys.push_back(k);
    }
    return keys;
}

// Refuses the file with why it cannot be read, looked at now; `fallback`
// stands when the file has changed since and looks fine.
void Refuse(ProfileForLoading& profile, const std::string& path, FileCause fallback)
{
    // The cause is looked up again from the path as it is now. Only when that finds nothing wrong
    // is the cause from the failed step used, for example when the file changed between the stat
    // and the read.
    FileCause cause = FileCauseOf(path);
    if (!cause)
        cause = std::move(fallback);
    // Only System causes take their words from the error; a dangling link and every other kind,
    // NotRegular included, get a fixed phrase. Status is not set here and keeps its default,
    // Unreadable.
    switch (cause.kind) {
    case FileCauseKind::System: profile.cause = CauseWords(cause); break;
    case FileCauseKind::DanglingLink: profile.cause = "a symbolic link to nothing"; break;
    default: profile.cause = "not a regular file"; break;
    }
    profile.fileCause = std::move(cause);
}

} // namespace

bool IsProducibleEntry(int slot, std::span<const uint8_t, 4> bytes)
{
    // A slot's factory entry is accepted whatever its bytes are, before the type is looked at.
    if (IsFactoryEntry(slot, bytes))
        return true;
    KeyMapEntry entry;
    std::ranges::copy(bytes, entry.begin());
    switch (static_cast<EntryType>(entry[0])) {
    case EntryType::Keys: {
        const auto& usages = KeyboardUsages();
        // An all-zero Keys entry is refused. Otherwise every non-zero byte must be a marked usage,
        // and zeros are padding, so {Keys, a marked usage, 0, 0} passes.
        const bool any = entry[1] != 0 || entry[2] != 0 || entry[3] != 0;
        return any && std::all_of(entry.begin() + 1, entry.end(), [&](uint8_t u) { return u == 0 || usages[u]; });
    }
    case EntryType::Consumer: return IsProducibleConsumer(entry);
    // Byte 1 must be 1, byte 2 the macro number 0..31 and byte 3 zero; macro 32 is refused.
    case EntryType::Macro: return entry[1] == 1 && entry[2] <= kHighestMacroNumber && entry[3] == 0;
    case EntryType::PcAction: {
        // Byte 2 must equal the virtual key of a position on this very slot, so a PC action copied
        // from another key's slot is refused.
        const auto keys = KeysOfSlot(slot);
        return entry[1] == 0 && entry[3] == 0 &&
               std::ranges::any_of(keys, [&](int k) { return keyVirtualKey(k) == entry[2]; });
    }
    }
    // A type byte outside the four handled types, 0 included, is refused.
    return false;
}

std::vector<std::string> CheckProfileContent(const DeviceConfig& config, EntryRule rule)
{
    std::vector<std::string> problems;
    // Each row of the field table is read from the image and compared with its lowest..highest. An
    // effect of 88 gives "effect 88 (allowed 1..6)".
    for (const PanelFieldInfo& info : panel::kFields) {
        const uint8_t value = PanelValue(config, info.field);
        if (!InRange(info.field, value))
            problems.push_back(std::string(info.word) + " " + std::to_string(value) + " (allowed " +
                               std::to_string(info.lowest) + ".." + std::to_string(info.highest) + ")");
    }
    std::vector<int> slots;
    // Collects the distinct slots of key positions, so a shared slot is checked once. Sorting
    // makes the messages come in slot order.
    for (int k = 0; k < kKeyPositions; ++k) {
        if (std::ranges::find(slots, SlotOfKey(k)) == slots.end())
            slots.push_back(SlotOfKey(k));
    }
    std::ranges::sort(slots);
    std::size_t badEntries = 0;
    for (const int slot : slots) {
        const auto entry = config.keyMapEntry(slot);
        if (IsProducibleEntry(slot, entry))
            continue;
        // Any consumer usage: type 03, byte 1 zero, a usage that is not zero.
        if (rule == EntryRule::WellFormed && entry[0] == static_cast<uint8_t>(EntryType::Consumer) && entry[1] == 0 && (entry[2] != 0 || entry[3] != 0))
            continue;
        // Every bad slot is counted, but only the first eight are named. With 11 bad slots there
        // are eight names and then "and 3 more key map slots".
        if (++badEntries <= kProblemsNamed)
            problems.push_back("key map slot " + std::to_string(slot) + " (entry " + Hex(entry) + ")");
    }
    if (badEntries > kProblemsNamed)
        problems.push_back("and " + std::to_string(badEntries - kProblemsNamed) + " more key map slots");
    return problems;
}

std::vector<PcActionItem> PcActionsOf(const KeyAssignmentTable& records)
{
    std::vector<PcActionItem> actions;
    // The record index is reported as the key position.
    for (std::size_t i = 0; i < records.size(); ++i) {
        if (IsPcAction(records[i].category()))
            actions.push_back({static_cast<int>(i), records[i].category(), records[i].actionPath()});
    }
    return actions;
}

std::string_view PcActionWord(uint8_t category)
{
    switch (static_cast<KeyCategory>(category)) {
    case KeyCategory::PlaySound: return "play sound";
    case KeyCategory::StartProgram: return "start program";
    case KeyCategory::OpenFile: return "open file";
    case KeyCategory::OpenFolder: return "open folder";
    // Any other category gives an empty word.
    default: return "";
    }
}

void ClearPcActions(DeviceConfig& config, KeyAssignmentTable& records)
{
    for (std::size_t i = 0; i < records.size(); ++i) {
        KeyAssignment& record = records[i];
        if (!IsPcAction(record.category()))
            continue;
        // The default key is saved before the record is reset and is put back afterwards, so only
        // the category and path are lost.
        const uint8_t defaultKey = record.defaultKey();
        record = KeyAssignment {};
        record.setDefaultKey(defaultKey);
        const int k = static_cast<int>(i);
        // Records past the key positions have no slot. A slot is reset only while its entry is
        // still of type PcAction, so an entry set to something else is left as it is.
        if (k < kKeyPositions && EntryOfSlot(config, SlotOfKey(k))[0] == static_cast<uint8_t>(EntryType::PcAction))
            SetEntryOfSlot(config, SlotOfKey(k), InitialEntry(k));
    }
}

std::string ProfileForLoading::Describe(std::string_view fileName) const
{
    const std::string name = "'" + std::string(fileName) + "'";
    // Ready gives an empty text.
    switch (status) {
    case Status::Ready: return "";
    case Status::Unreadable: return name + " cannot be read: " + cause;
    case Status::WrongSize:
        return name + " is not a profile (" + std::to_string(size) + " bytes; a profile has " +
               std::to_string(keymapfile::kSize) + " or " + std::to_string(keymapfile::kNewProfileSize) + ")";
    case Status::Refused: {
        // The problems are joined with ", " after the file name.
        std::string text = name + " holds values this tool never writes: ";
        for (std::size_t i = 0; i < problems.size(); ++i)
            text += (i == 0 ? "" : ", ") + problems[i];
        return text;
    }
    }
    return "";
}

ProfileForLoading ReadProfileForLoading(const std::string& path, const DeviceConfig& working,
                                        const KeyAssignmentTable& records)
{
    ProfileForLoading profile;
    // Only a regular file is opened: a FIFO or a device would block or never end.
    struct stat info {};
    // stat follows symbolic links, so the regular-file check applies to the link's target.
    if (::stat(path.c_str(), &info) != 0) {
        Refuse(profile, path, SystemCause(errno));
        return profile;
    }
    if (!S_ISREG(info.st_mode)) {
        Refuse(profile, path, {FileCauseKind::NotRegular, 0, {}});
        return profile;
    }
    // errno is cleared first, so a failed read that sets no error is reported as EIO.
    errno = 0;
    // Reading one byte past the full size lets an oversized file show up as the wrong size without
    // reading all of it.
    const auto file = ReadFileUpTo(path, keymapfile::kSize + 1);
    if (file.status != LoadStatus::Read) {
        Refuse(profile, path, SystemCause(errno != 0 ? errno : EIO));
        return profile;
    }
    profile.size = file.bytes.size();
    if (profile.size != keymapfile::kSize && profile.size != keymapfile::kNewProfileSize) {
        profile.status = ProfileForLoading::Status::WrongSize;
        return profile;
    }

    // Copies of the working image and records receive the file, so the caller's objects stay
    // untouched until the profile is taken over. Where the bytes after the image run out, the
    // remaining records keep their working values.
    profile.config = working;
    *profile.records = records;
    std::ranges::copy(std::span(file.bytes).first(DeviceConfig::kSize), profile.config.bytes().begin());
    auto rest = std::span(file.bytes).subspan(DeviceConfig::kSize);
    for (auto& record : *profile.records) {
        if (rest.empty())
            break;
        std::ranges::copy(rest.first(KeyAssignment::kSize), record.bytes().begin());
        rest = rest.subspan(KeyAssignment::kSize);
    }
    RefreshDefaultKeys(*profile.records);

    // Checked with the default Producible rule, so a consumer entry with an arbitrary usage is
    // refused. PC actions are listed even when the profile is refused.
    profile.problems = CheckProfileContent(profile.config);
    profile.status = profile.problems.empty() ? ProfileForLoading::Status::Ready : ProfileForLoading::Status::Refused;
    profile.actions = PcActionsOf(*profile.records);
    return profile;
}

} // namespace varkel
