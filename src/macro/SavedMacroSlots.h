#pragma once

#include "keyassign/ApplyKeyAssignment.h"
#include "macro/MacroRecord.h"

namespace varkel {

// The saved macro table as the apply step sees it: the macros a key can be
// given and the slots they are encoded into.
class SavedMacroSlots final : public MacroSlotSource {
public:
    explicit SavedMacroSlots(const MacroTable& saved) : m_saved(saved) { }

    int NamedMacroCount() const override { return static_cast<int>(SlottedMacroCount(m_saved)); }
    void BuildMacroSlots(DeviceConfig& working) const override { varkel::BuildMacroSlots(m_saved, working); }

private:
    const MacroTable& m_saved;
};

} // namespace varkel
