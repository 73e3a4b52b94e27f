#pragma once

// A keyboard and a state folder that hold a value other than the factory's in
// every field: the lighting, the options, reserved bytes, the key map with one
// key of every kind of entry, disabled keys, three macros in MacroDefine.bin
// and their slots, a foreign macro in a slot that MacroDefine.bin does not
// describe (written by another tool), and two profiles. Every offset and
// value is written out here from the file layouts, not taken from the
// program's own tables, so that a test comparing files byte for byte checks
// the program against the layouts.
//
// Plain C++: the offscreen window tests and the end-to-end test both use it.

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace varkel::test {

namespace nondefault {

// --- layouts -------------------------------------------------------------------
inline constexpr std::size_t kImageSize = 7480;
inline constexpr std::size_t kRecordSize = 772;
inline constexpr std::size_t kRecordCount = 255;
inline constexpr std::size_t kKeymapSize = kImageSize + kRecordCount * kRecordSize; // 204340
inline constexpr std::size_t kMacroRecordSize = 894;
inline constexpr std::size_t kMacroTableSize = 190 * kMacroRecordSize; // 169860

// The configuration image.
inline constexpr std::size_t kReportRate = 0x000B;
inline constexpr std::size_t kKeyMap = 0x0318;
inline constexpr std::size_t kMacroSlots = 0x0518;
inline constexpr std::size_t kMacroSlotSize = 192;
inline constexpr std::size_t kResponseTime = 0x1D19;
inline constexpr std::size_t kLightEffect = 0x1D1A;
inline constexpr std::size_t kLightSpeed = 0x1D1B;
inline constexpr std::size_t kLightBrightness = 0x1D1C;
inline constexpr std::size_t kLightReserved = 0x1D1D;
inline constexpr std::size_t kLightDirection = 0x1D1E;
inline constexpr std::size_t kGameMode = 0x1D1F;
inline constexpr std::size_t kKeyEnableBits = 0x1D20;
inline constexpr std::size_t kWinLock = 0x1D35;

// A key assignment record.
inline constexpr std::size_t kDefaultKey = 0;
inline constexpr std::size_t kCategory = 1;
inline constexpr std::size_t kValues = 2;
inline constexpr std::size_t kValueCount = 257;
inline constexpr std::size_t kActionPath = 260;

// A macro record.
inline constexpr std::size_t kMacroName = 0;
inline constexpr std::size_t kLoopCount = 510;
inline constexpr std::size_t kFlags = 512;
inline constexpr std::size_t kDeviceEvents = 513;
inline constexpr std::size_t kDisplayEvents = 703;

// Each key position's own virtual-key code, positions 0..107.
inline constexpr std::array<uint8_t, 108> kOwnKey {
    0x1B, 0x70, 0x71, 0x72, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7A, 0x7B, 0x2C, 0x91, 0x13, 0xAE, 0xB5,
    0xB3, 0xAF, 0xC0, 0x31, 0x32, 0x33, 0x34, 0x35, 0x36, 0x37, 0x38, 0x39, 0x30, 0xBD, 0xBB, 0x08, 0x2D, 0x24,
    0x21, 0x90, 0x6F, 0x6A, 0x6D, 0x09, 0x51, 0x57, 0x45, 0x52, 0x54, 0x59, 0x55, 0x49, 0x4F, 0x50, 0xDB, 0xDD,
    0xDC, 0x2E, 0x23, 0x22, 0x67, 0x68, 0x69, 0x6B, 0x14, 0x41, 0x53, 0x44, 0x46, 0x47, 0x48, 0x4A, 0x4B, 0x4C,
    0xBA, 0xDE, 0x0D, 0x64, 0x65, 0x66, 0xA0, 0x5A, 0x58, 0x43, 0x56, 0x42, 0x4E, 0x4D, 0xBC, 0xBE, 0xBF, 0xA1,
    0x26, 0x61, 0x62, 0x63, 0x6C, 0xA2, 0x5B, 0xA4, 0x20, 0xA5, 0x5D, 0x5D, 0xA3, 0x25, 0x28, 0x27, 0x60, 0x6E,
};

// The factory key map, slot by slot.
inline constexpr std::string_view kFactoryKeyMap =
    "00 00 E0 00 00 00 E1 00 00 00 39 00 00 00 2B 00 00 00 35 00 00 00 29 00 00 00 E3 00 00 00 1D 00 "
    "00 00 04 00 00 00 14 00 00 00 1E 00 00 00 32 00 00 00 E2 00 00 00 1B 00 00 00 16 00 00 00 1A 00 "
    "00 00 1F 00 00 00 3A 00 00 00 91 00 00 00 06 00 00 00 07 00 00 00 08 00 00 00 20 00 00 00 3B 00 "
    "00 00 00 00 00 00 19 00 00 00 09 00 00 00 15 00 00 00 21 00 00 00 3C 00 00 00 2C 00 00 00 05 00 "
    "00 00 0A 00 00 00 17 00 00 00 22 00 00 00 3D 00 00 00 00 00 00 00 11 00 00 00 0B 00 00 00 1C 00 "
    "00 00 23 00 00 00 3E 00 00 00 00 00 00 00 10 00 00 00 0D 00 00 00 18 00 00 00 24 00 00 00 3F 00 "
    "00 00 90 00 00 00 36 00 00 00 0E 00 00 00 0C 00 00 00 25 00 00 00 40 00 00 00 E6 00 00 00 37 00 "
    "00 00 0F 00 00 00 12 00 00 00 26 00 00 00 41 00 02 00 00 00 00 00 38 00 00 00 33 00 00 00 13 00 "
    "00 00 27 00 00 00 42 00 00 00 65 00 00 00 00 00 00 00 34 00 00 00 2F 00 00 00 2D 00 00 00 43 00 "
    "00 00 00 00 00 00 E5 00 00 00 00 00 00 00 30 00 00 00 2E 00 00 00 44 00 00 00 E4 00 00 00 28 00 "
    "00 00 28 00 00 00 31 00 00 00 2A 00 00 00 45 00 00 00 50 00 00 00 00 00 00 00 00 00 00 00 4C 00 "
    "00 00 49 00 00 00 46 00 00 00 51 00 00 00 52 00 00 00 00 00 00 00 4D 00 00 00 4A 00 00 00 47 00 "
    "00 00 4F 00 00 00 00 00 00 00 00 00 00 00 4E 00 00 00 4B 00 00 00 48 00 00 00 62 00 00 00 59 00 "
    "00 00 5C 00 00 00 5F 00 00 00 53 00 03 00 EA 00 00 00 00 00 00 00 5A 00 00 00 5D 00 00 00 60 00 "
    "00 00 54 00 03 00 83 01 00 00 63 00 00 00 5B 00 00 00 5E 00 00 00 61 00 00 00 55 00 03 00 CD 00 "
    "00 00 58 00 00 00 00 00 00 00 57 00 00 00 00 00 00 00 56 00 03 00 E9 00 00 E0 00 00 00 E1 00 00";

inline std::vector<uint8_t> Hex(std::string_view text)
{
    std::vector<uint8_t> bytes;
    for (std::size_t i = 0; i + 1 < text.size(); ++i) {
        if (text[i] == ' ')
            continue;
        bytes.push_back(static_cast<uint8_t>(std::stoul(std::string(text.substr(i, 2)), nullptr, 16)));
        ++i;
    }
    return bytes;
}

} // namespace nondefault

// One key of every kind of entry, each on its own key position.
struct KeyCase {
    const char* name; // a test name: letters only
    int keyPosition;
    int slot;          // its key-map slot
    uint8_t category;  // of its record
    std::array<uint8_t, 4> values; // record values 0..3 (a combination's keys, or entry bytes)
    uint8_t valueCount;
    std::u16string_view actionPath;
    std::array<uint8_t, 4> entry; // what the keyboard holds for it
    bool enabled;
};

// Key F: the single key B. Key G: LCtrl + LShift + Z. Key H: the third macro.
// Key J: "复制" of the function catalogue. Keys K, L, ; and ': the four PC
// actions. Key N: disabled, with its own function. Key M: a consumer function
// that no catalogue line shows. Key , (comma): the foreign macro in slot 5,
// which no macro list shows.
inline const std::array<KeyCase, 11> kKeyCases {{
    {"SingleKey", 66, 26, 0, {0x42, 0, 0, 0}, 1, u"", {0x00, 0x00, 0x05, 0x00}, true},
    {"Combination", 67, 32, 1, {0xA2, 0xA0, 0x5A, 0}, 3, u"", {0x00, 0xE0, 0xE1, 0x1D}, true},
    {"MacroTwo", 68, 38, 2, {0x04, 0x01, 0x02, 0x00}, 0, u"", {0x04, 0x01, 0x02, 0x00}, true},
    {"CatalogueFunction", 69, 44, 3, {0x00, 0xE0, 0x06, 0x00}, 0, u"", {0x00, 0xE0, 0x06, 0x00}, true},
    {"PlaySound", 70, 50, 4, {0x03, 0x00, 0x23, 0x02}, 0, u"/home/ada/Music/fanfare.mp3", {0x0A, 0x00, 0x4B, 0x00}, true},
    {"StartProgram", 71, 56, 5, {0x03, 0x00, 0x23, 0x02}, 0, u"/usr/bin/gnome-calculator", {0x0A, 0x00, 0x4C, 0x00}, true},
    {"OpenFile", 72, 62, 6, {0x03, 0x00, 0x23, 0x02}, 0, u"/home/ada/notes/todo.txt", {0x0A, 0x00, 0xBA, 0x00}, true},
    {"OpenFolder", 73, 68, 7, {0x03, 0x00, 0x23, 0x02}, 0, u"/home/ada/Downloads", {0x0A, 0x00, 0xDE, 0x00}, true},
    {"Disabled", 84, 37, 0, {0, 0, 0, 0}, 0, u"", {0x00, 0x00, 0x11, 0x00}, false},
    {"FunctionNoListShows", 85, 43, 3, {0x03, 0x00, 0x30, 0x00}, 0, u"", {0x03, 0x00, 0x30, 0x00}, true},
    {"MacroNoListShows", 86, 49, 2, {0x04, 0x01, 0x05, 0x00}, 0, u"", {0x04, 0x01, 0x05, 0x00}, true},
}};

// The three macros of MacroDefine.bin, in the name list's order.
struct MacroCase {
    std::u16string_view name;
    uint16_t loopCount;
    uint8_t flags;
    std::string_view display; // the display events, hex
    std::string_view device;   // the device events, hex
};
inline const std::array<MacroCase, 3> kMacros {{
    // A down; A up 300 ms later (long form); B down 50 ms later; B up.
    {u"alpha", 5, 1, "01 41 FF 41 01 2C 32 42 81 42", "01 04 FF 04 01 2C 32 05 81 05"},
    // LCtrl down, C down, C up, LCtrl up, without delays.
    {u"bravo", 1, 0, "01 A2 01 43 81 43 81 A2", "01 E0 01 06 81 06 81 E0"},
    // The left mouse button clicked, held 200 ms.
    {u"charlie", 999, 1, "01 F0 FF F0 00 C8", "01 F0 FF F0 00 C8"},
}};
// The foreign macro: slot 5, played twice, the key 1 pressed and released.
inline constexpr int kForeignSlot = 5;
inline constexpr std::string_view kForeignSlotBytes = "00 02 01 1E 81 1E";

// The files of the filled state. Disabled are key N and, through Win lock,
// slot 6 (the left Windows key).
struct NonDefaultState {
    std::vector<uint8_t> keyboard; // the keyboard's memory: the simulated keyboard's file
    std::vector<uint8_t> keymap;   // keymap.bin
    std::vector<uint8_t> macros;   // MacroDefine.bin
    std::vector<std::pair<std::string, std::vector<uint8_t>>> profiles; // Configure/<name>
};

inline NonDefaultState MakeNonDefaultState()
{
    using namespace nondefault;
    std::vector<uint8_t> image(kImageSize);
    // Bytes no field owns are the tool's to keep: a pattern, so that a lost
    // byte shows.
    for (std::size_t i = 0; i < kImageSize; ++i)
        image[i] = static_cast<uint8_t>(i * 37 + 11);
    image[kReportRate] = 3;
    image[kResponseTime] = 7;
    image[kLightEffect] = 3; // wave: every lighting control is shown
    image[kLightSpeed] = 7;
    image[kLightBrightness] = 23;
    image[kLightReserved] = 0x2A;
    image[kLightDirection] = 4;
    image[kGameMode] = 1;
    image[kWinLock] = 1;
    const std::vector<uint8_t> keyMap = Hex(kFactoryKeyMap);
    std::copy(keyMap.begin(), keyMap.end(), image.begin() + kKeyMap);
    std::fill_n(image.begin() + kMacroSlots, 32 * kMacroSlotSize, 0);
    std::fill_n(image.begin() + kKeyEnableBits, 21, 0xFF);
    // Win lock on: slot 6 is bit 0 of byte 1, sent with bits 6 and 7 clear.
    image[kKeyEnableBits + 1] = 0x3E;

    std::vector<uint8_t> records(kRecordCount * kRecordSize, 0);
    for (std::size_t k = 0; k < kOwnKey.size(); ++k)
        records[k * kRecordSize + kDefaultKey] = kOwnKey[k];
    for (const KeyCase& key : kKeyCases) {
        std::copy(key.entry.begin(), key.entry.end(), image.begin() + static_cast<std::ptrdiff_t>(kKeyMap + 4 * key.slot));
        if (!key.enabled)
            image[kKeyEnableBits + key.slot / 6] &= static_cast<uint8_t>(~(1u << (key.slot % 6)));
        uint8_t* record = records.data() + key.keyPosition * kRecordSize;
        record[kCategory] = key.category;
        std::copy(key.values.begin(), key.values.end(), record + kValues);
        record[kValueCount] = key.valueCount;
        for (std::size_t i = 0; i < key.actionPath.size(); ++i) {
            record[kActionPath + 2 * i] = static_cast<uint8_t>(key.actionPath[i] & 0xFF);
            record[kActionPath + 2 * i + 1] = static_cast<uint8_t>(key.actionPath[i] >> 8);
        }
    }

    std::vector<uint8_t> macros(kMacroTableSize, 0);
    for (std::size_t m = 0; m < kMacros.size(); ++m) {
        const MacroCase& macro = kMacros[m];
        uint8_t* record = macros.data() + m * kMacroRecordSize;
        for (std::size_t i = 0; i < macro.name.size(); ++i) {
            record[kMacroName + 2 * i] = static_cast<uint8_t>(macro.name[i] & 0xFF);
            record[kMacroName + 2 * i + 1] = static_cast<uint8_t>(macro.name[i] >> 8);
        }
        record[kLoopCount] = static_cast<uint8_t>(macro.loopCount & 0xFF);
        record[kLoopCount + 1] = static_cast<uint8_t>(macro.loopCount >> 8);
        record[kFlags] = macro.flags;
        const std::vector<uint8_t> device = Hex(macro.device);
        const std::vector<uint8_t> display = Hex(macro.display);
        std::copy(device.begin(), device.end(), record + kDeviceEvents);
        std::copy(display.begin(), display.end(), record + kDisplayEvents);
        // Its slot: the loop count high byte first, then the device events.
        uint8_t* slot = image.data() + kMacroSlots + m * kMacroSlotSize;
        slot[0] = static_cast<uint8_t>(macro.loopCount >> 8);
        slot[1] = static_cast<uint8_t>(macro.loopCount & 0xFF);
        std::copy(device.begin(), device.end(), slot + 2);
    }
    const std::vector<uint8_t> foreign = Hex(kForeignSlotBytes);
    std::copy(foreign.begin(), foreign.end(), image.begin() + static_cast<std::ptrdiff_t>(kMacroSlots + kForeignSlot * kMacroSlotSize));

    NonDefaultState state;
    state.keyboard = image;
    state.keymap = image;
    state.keymap.insert(state.keymap.end(), records.begin(), records.end());
    state.macros = macros;
    // A full profile with another lighting, and a new one (an image alone).
    std::vector<uint8_t> work = state.keymap;
    work[kLightEffect] = 5;
    work[kLightBrightness] = 40;
    std::vector<uint8_t> fresh(image);
    fresh[kLightEffect] = 2;
    state.profiles = {{"work.bin", work}, {"Profile_1.bin", fresh}};
    return state;
}

inline void WriteFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// keymap.bin, MacroDefine.bin and Configure/ in the state folder.
inline void WriteStateFolder(const NonDefaultState& state, const std::filesystem::path& stateFolder)
{
    WriteFile(stateFolder / "keymap.bin", state.keymap);
    WriteFile(stateFolder / "MacroDefine.bin", state.macros);
    std::filesystem::create_directories(stateFolder / "Configure");
    for (const auto& [name, bytes] : state.profiles)
        WriteFile(stateFolder / "Configure" / name, bytes);
}

} // namespace varkel::test
