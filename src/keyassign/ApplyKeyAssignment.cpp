#include "keyassign/ApplyKeyAssignment.h"

#include "config/DeviceConfig.h"
#include "config/KeyLayout.h"
#include "keyassign/FunctionCatalogue.h"
#include "keyassign/KeyMapEntry.h"
#include "keyassign/PcAction.h"

#include <algorithm>
#include <cassert>

namespace varkel {

namespace {

// The four value bytes of a PC-action record. Nobody reads them back; they
// are kept so that keymap.bin stays byte-compatible.
constexpr std::array<uint8_t, 4> kPcActionValues {0x03, 0x00, 0x23, 0x02};

void ClearChoice(KeyAssignment& record)
{
    record.setCategory(static_cast<uint8_t>(KeyCategory::SingleKey));
    record.setValueCount(0);
    std::ranges::fill(record.values(), 0);
}

void SetFirstValues(KeyAssignment& record, std::span<const uint8_t, 4> bytes) { std::ranges::copy(bytes, record.values().begin()); }

bool IsKeyPosition(uint8_t k) { return k < kKeyPositions; }

} // namespace

ChosenKeyProblem CheckChosenKey(KeyCategory category, uint8_t virtualKey)
{
    constexpr uint8_t kFirstMouseCode = 240;
    if (UsageOf(virtualKey) == 0)
        return ChosenKeyProblem::NoKeyCode;
    if (virtualKey >= kFirstMouseCode)
        return ChosenKeyProblem::MouseCode;
    if (category == KeyCategory::Combination && IsMediaKey(virtualKey))
        return ChosenKeyProblem::MediaKeyInCombination;
    return ChosenKeyProblem::None;
}

ApplyStatus CheckKeyEditResult(const KeyEditResult& result, const MacroSlotSource& macros)
{
    if (!IsKeyPosition(result.keyPosition))
        return ApplyStatus::NoSuchKey;
    if (result.restoresInitialValue())
        return ApplyStatus::Applied;
    if (IsPcAction(result.category) && !ActionPathFits(result.actionPath))
        return ApplyStatus::PathRefused;
    if (result.category == KeyCategory::Macro && result.macroNumber != -1) {
        // Only named macros are listed, and only the first 32 of them have a
        // slot on the keyboard; anything else would play an unrelated slot.
        const int available = std::min(macros.NamedMacroCount(), static_cast<int>(layout::kMacroSlotCount));
        if (result.macroNumber < 0 || result.macroNumber >= available)
            return ApplyStatus::MacroUnavailable;
    }
    return ApplyStatus::Applied;
}

ApplyStatus ApplyKeyAssignment(const KeyEditResult& result, WorkingKeymap working, const MacroSlotSource& macros)
{
    if (auto status = CheckKeyEditResult(result, macros); status != ApplyStatus::Applied)
        return status;

    const int k = result.keyPosition;
    const int slot = SlotOfKey(k);
    const uint8_t ownKey = keyVirtualKey(k);
    KeyAssignment& record = working.records[k];
    uint8_t& changed = working.keyChanged[k];
    auto setEntry = [&](const KeyMapEntry& entry) { SetEntryOfSlot(working.config, slot, entry); };

    if (result.restoresInitialValue()) {
        ClearChoice(record);
        setEntry(InitialEntry(k));
        working.config.setKeyEnabled(k, true);
        return ApplyStatus::Applied;
    }

    switch (result.category) {
    case KeyCategory::SingleKey:
        record.setCategory(static_cast<uint8_t>(KeyCategory::SingleKey));
        std::ranges::copy(result.keyList, record.values().begin());
        record.setValueCount(static_cast<uint8_t>(result.keyCount));
        if (result.keyCount == 1) {
            if (result.keyList[0] == ownKey) {
                // The key's own key: nothing to remember, but the entry is
                // still written, which gives the media keys their consumer form back.
                ClearChoice(record);
                changed = 0;
            } else {
                changed = 1;
            }
            setEntry(EntryForSingleUsage(UsageOf(result.keyList[0])));
        }
        break;

    case KeyCategory::Combination:
        record.setCategory(static_cast<uint8_t>(KeyCategory::Combination));
        std::ranges::copy(result.keyList, record.values().begin());
        record.setValueCount(static_cast<uint8_t>(result.keyCount));
        // Keyboard-page usages only: a combination entry has no consumer form.
        setEntry(KeysEntry(UsageOf(result.keyList[0]), UsageOf(result.keyList[1]), UsageOf(result.keyList[2])));
        // Even one key is a combination entry {00 u 00 00}, never the key's
        // initial {00 00 u 00}: marked now, as the next recomputation would.
        if (result.keyCount >= 1)
            changed = 1;
        break;

    case KeyCategory::Macro: {
        const auto number = static_cast<uint8_t>(result.macroNumber & 0xFF);
        const KeyMapEntry entry = MacroEntry(number);
        record.setCategory(static_cast<uint8_t>(KeyCategory::Macro));
        SetFirstValues(record, entry);
        if (result.macroNumber == -1)
            break;
        setEntry(entry);
        changed = 1;
        macros.BuildMacroSlots(working.config);
        break;
    }

    case KeyCategory::Function:
        record.setCategory(static_cast<uint8_t>(KeyCategory::Function));
        changed = 1;
        if (auto entry = CatalogueEntryOf(result.functionName)) {
            setEntry(*entry);
            SetFirstValues(record, *entry);
        }
        break;

    case KeyCategory::PlaySound:
    case KeyCategory::StartProgram:
    case KeyCategory::OpenFile:
    case KeyCategory::OpenFolder: {
        changed = 1;
        record.setCategory(static_cast<uint8_t>(result.category));
        // The identifier the keyboard reports and the one RunPcAction looks
        // for must be the same value: take both from the key layout.
        record.setDefaultKey(ownKey);
        setEntry(PcActionEntry(ownKey));
        SetFirstValues(record, kPcActionValues);
        const bool stored = record.setActionPath(result.actionPath);
        assert(stored); // CheckKeyEditResult refused paths that do not fit
        (void)stored;
        break;
    }

    case KeyCategory::Reset:
        ClearChoice(record);
        // The key's own function; for the media keys that is their consumer
        // form, the keyboard-page form of their usage would be a different key.
        setEntry(InitialEntry(k));
        working.config.setKeyEnabled(k, true);
        break;

    case KeyCategory::NoneChosen:
    default:
        break;
    }
    return ApplyStatus::Applied;
}

ApplyStatus CommitKeyAssignment(const KeyEditResult& result, WorkingKeymap working, const MacroSlotSource& macros, KeymapSaver& saver)
{
    if (auto status = CheckKeyEditResult(result, macros); status != ApplyStatus::Applied)
        return status;

    const int k = result.keyPosition;
    working.keyChanged[k] = 0;
    const ApplyStatus status = ApplyKeyAssignment(result, working, macros);
    assert(status == ApplyStatus::Applied);

    // Restore always enables the key, whatever the check box said.
    if (result.keyEnabled || result.restoresInitialValue()) {
        working.config.setKeyEnabled(k, true);
    } else {
        working.keyChanged[k] = 1;
        working.config.setKeyEnabled(k, false);
    }
    saver.SaveKeymap(working.config, working.records);
    return status;
}

} // namespace varkel
