#pragma once

#include "config/DeviceConfig.h"
#include "config/FileCause.h"
#include "config/KeyAssignment.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace varkel {

// Whether an assignment can give a key-map slot this entry: a key or up to
// three keys of the key code table, a consumer usage of a media key or of the
// function catalogue, a macro 0..31, the PC action of a key on that slot, or
// the slot's factory entry. An all-zero entry is none of them.
bool IsProducibleEntry(int slot, std::span<const uint8_t, 4> entry);

// Everything in a configuration that no panel control and no assignment
// could have put there, in words ("effect 88 (allowed 1..6)"); empty when the
// image is sound. A profile that holds anything else did not come from this
// tool and would put values on the keyboard that neither the panel nor
// varkelctl can show or change. Only the slots of key positions are checked: the others
// hold whatever the keyboard keeps there.
// With EntryRule::WellFormed a consumer entry may hold any usage: a keyboard
// (and keymap.bin, which follows it) keeps what another tool or the firmware
// put there, and such an entry is kept as it is, not refused.
enum class EntryRule : uint8_t { Producible, WellFormed };
std::vector<std::string> CheckProfileContent(const DeviceConfig& config, EntryRule rule = EntryRule::Producible);

// One key record that starts something on the PC.
struct PcActionItem {
    int record = 0;       // the key position (record index)
    uint8_t category = 0; // 4 sound, 5 program, 6 file, 7 folder
    std::u16string path;
    bool operator==(const PcActionItem&) const = default;
};

std::vector<PcActionItem> PcActionsOf(const KeyAssignmentTable& records);
// "play sound", "start program", "open file", "open folder".
std::string_view PcActionWord(uint8_t category);

// Drops every PC action: the records lose category and path (their key
// codes stay), and a key whose entry reports it to the PC gets its initial
// entry back, so it types its own key again.
void ClearPcActions(DeviceConfig& config, KeyAssignmentTable& records);

// A profile file read for loading, not yet taken over: the working image and
// records with the file laid over them (a 7480-byte profile replaces only the
// image), byte 0 of the key records refreshed as on every load.
struct ProfileForLoading {
    enum class Status : uint8_t {
        Ready,      // sound; may still carry PC actions
        Unreadable, // cause says why
        WrongSize,  // neither 7480 nor 204,340 bytes
        Refused,    // problems lists the values out of place
    };
    Status status = Status::Unreadable;
    std::size_t size = 0;
    std::string cause;   // Unreadable: why, in the terminal tool's words
    FileCause fileCause; // Unreadable: why, for a window to say in its language
    std::vector<std::string> problems;
    std::vector<PcActionItem> actions;
    DeviceConfig config;
    std::unique_ptr<KeyAssignmentTable> records = std::make_unique<KeyAssignmentTable>();

    bool ready() const { return status == Status::Ready; }
    // The refusal in words, naming the file.
    std::string Describe(std::string_view fileName) const;
};

ProfileForLoading ReadProfileForLoading(const std::string& path, const DeviceConfig& working,
                                        const KeyAssignmentTable& records);

} // namespace varkel
