#pragma once

#include "config/DeviceConfig.h"
#include "device/ConfigTransfer.h"
#include "device/EventReader.h"
#include "device/SimulatedKeyboard.h"
#include "device/WireLog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace varkel::test {

// A folder of its own for one test, removed afterwards.
class TempDir {
public:
    TempDir()
    {
        std::random_device random;
        m_path = std::filesystem::temp_directory_path() /
                 ("varkel-device-" + std::to_string(random()) + "-" + std::to_string(random()));
        std::filesystem::create_directories(m_path);
    }
    ~TempDir()
    {
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return m_path; }
    std::filesystem::path operator/(const std::string& name) const { return m_path / name; }

private:
    std::filesystem::path m_path;
};

// "00 80 7f" -> {0x00, 0x80, 0x7F}
inline std::vector<uint8_t> Bytes(const std::string& hex)
{
    std::vector<uint8_t> bytes;
    std::istringstream in(hex);
    std::string word;
    while (in >> word)
        bytes.push_back(static_cast<uint8_t>(std::stoul(word, nullptr, 16)));
    return bytes;
}

template<typename Range>
std::vector<uint8_t> ToVector(const Range& range)
{
    return std::vector<uint8_t>(std::begin(range), std::end(range));
}

// One line of the wire log, taken apart.
struct WireLine {
    long ms = 0;
    std::string kind;
    std::vector<uint8_t> bytes;
};

inline std::vector<WireLine> ReadWireLog(const std::filesystem::path& path)
{
    std::vector<WireLine> lines;
    std::ifstream in(path);
    std::string text;
    while (std::getline(in, text)) {
        std::istringstream words(text);
        WireLine line;
        words >> line.ms >> line.kind;
        std::string byte;
        while (words >> byte)
            line.bytes.push_back(static_cast<uint8_t>(std::stoul(byte, nullptr, 16)));
        lines.push_back(std::move(line));
    }
    return lines;
}

inline std::vector<WireLine> OfKind(const std::vector<WireLine>& lines, const std::string& kind)
{
    std::vector<WireLine> selected;
    for (const auto& line : lines) {
        if (line.kind == kind)
            selected.push_back(line);
    }
    return selected;
}

// The command frames that went out, as byte vectors.
inline std::vector<std::vector<uint8_t>> FramesSent(const std::vector<WireLine>& lines)
{
    std::vector<std::vector<uint8_t>> frames;
    for (const auto& line : OfKind(lines, "feature-out"))
        frames.push_back(line.bytes);
    return frames;
}

inline std::vector<uint8_t> CommandsSent(const std::vector<WireLine>& lines)
{
    std::vector<uint8_t> codes;
    for (const auto& frame : FramesSent(lines))
        codes.push_back(frame.at(1));
    return codes;
}

inline std::string ViolationText(const std::vector<Violation>& violations)
{
    std::string text;
    for (const auto& v : violations)
        text += std::string(Describe(v.kind)) + ": " + v.detail + "\n";
    return text;
}

#define EXPECT_NO_VIOLATIONS(keyboard) EXPECT_TRUE((keyboard).violations().empty()) << ViolationText((keyboard).violations())

// One fault for the next `count` occurrences.
inline Faults Fault(int Faults::*member, int count)
{
    Faults faults;
    faults.*member = count;
    return faults;
}

inline Faults GoneAfter(int transfers)
{
    Faults faults;
    faults.disappearAfterTransfers = transfers;
    return faults;
}

using Frames = std::vector<std::vector<uint8_t>>;

// A configuration unlike the factory settings in every section, so that a
// section that was not transferred shows.
inline DeviceConfig DistinctiveImage(unsigned seed)
{
    std::mt19937 random(seed);
    DeviceConfig config = SimulatedKeyboard::FactorySettings();
    for (auto& byte : config.keyMap())
        byte = static_cast<uint8_t>(random());
    for (auto& byte : config.field(layout::macroSlots))
        byte = static_cast<uint8_t>(random());
    for (auto& byte : config.keyEnableBits())
        byte = static_cast<uint8_t>(random() & 0x3F);
    config.keyEnableBits()[1] = 0x2E; // slot 6 disabled: Win lock on
    config.setWinLock(1);
    config.setReportRate(3);
    config.setResponseTime(7);
    config.setLightEffect(4);
    config.setLightSpeed(8);
    config.setLightBrightness(33);
    config.setLightReserved(0x5A);
    config.setLightDirection(3);
    config.setGameMode(1);
    return config;
}

// The bytes of the image that belong to no section (reserved bytes and winLock).
inline bool InSomeSection(std::size_t offset)
{
    for (const auto& section : Sections()) {
        if (offset >= section.field.offset && offset < section.field.end())
            return true;
    }
    return false;
}

// Offsets outside every section (winLock aside) whose byte is not `fill`.
inline std::vector<std::size_t> OffsetsOutsideSectionsNotHolding(const DeviceConfig& config, uint8_t fill)
{
    std::vector<std::size_t> offsets;
    for (std::size_t offset = 0; offset < DeviceConfig::kSize; ++offset) {
        if (!InSomeSection(offset) && offset != layout::winLock.offset && config.bytes()[offset] != fill)
            offsets.push_back(offset);
    }
    return offsets;
}

inline std::vector<std::string> DifferingSections(const DeviceConfig& a, const DeviceConfig& b)
{
    std::vector<std::string> names;
    for (const auto& section : Sections()) {
        if (SectionDiffers(a, b, section))
            names.push_back("section at " + std::to_string(section.field.offset));
    }
    return names;
}

// The keyboard as the device link will present it: the simulated keyboard
// behind the wire log on both channels, the reader thread delivering its
// acknowledgements, and the transfer over the working and shadow image.
class SimulatedLink {
public:
    SimulatedLink()
        : transfer(working, shadow, ackFlag)
        , m_log(m_dir / "wire.log")
        , m_commands(keyboard, m_log)
        , m_events(keyboard, m_log)
        , m_reader(m_events, ackFlag, {})
    {
    }

    CommandChannel& channel() { return m_commands; }
    EventChannel& events() { return m_events; }

    void startReader() { m_reader.start(); }

    // The wire log from the last mark on.
    void mark() { m_mark = ReadWireLog(m_dir / "wire.log").size(); }
    std::vector<WireLine> wire() const
    {
        auto lines = ReadWireLog(m_dir / "wire.log");
        lines.erase(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(std::min(m_mark, lines.size())));
        return lines;
    }

    // Working and shadow as if the keyboard had just been read: both equal to
    // what it holds.
    void knownToHold(const DeviceConfig& image)
    {
        keyboard.setMemory(image);
        working = image;
        shadow = image;
    }

    SimulatedKeyboard keyboard;
    DeviceConfig working;
    DeviceConfig shadow;
    std::atomic<bool> ackFlag {false};
    ConfigTransfer transfer;

private:
    TempDir m_dir;
    WireLog m_log;
    LoggedCommandChannel m_commands;
    LoggedEventChannel m_events;
    EventReader m_reader;
    std::size_t m_mark = 0;
};

} // namespace varkel::test
