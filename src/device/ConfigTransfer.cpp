#include "device/ConfigTransfer.h"

#include "device/Pause.h"

#include <algorithm>

namespace varkel {

namespace {

constexpr std::chrono::milliseconds kAfterFixedGameMode {10};
constexpr std::chrono::milliseconds kBeforeFirstAcknowledgementTest {10};
constexpr std::chrono::milliseconds kAcknowledgementPoll {10};

} // namespace

ConfigTransfer::ConfigTransfer(DeviceConfig& working, DeviceConfig& shadow, std::atomic<bool>& ackFlag)
    : m_working(working)
    , m_shadow(shadow)
    , m_ackFlag(ackFlag)
{
}

bool ConfigTransfer::versionRead() const
{
    std::lock_guard lock(m_versionLock);
    return m_versionRead;
}

VersionRecord ConfigTransfer::version() const
{
    std::lock_guard lock(m_versionLock);
    return m_version;
}

TransferResult ConfigTransfer::readVersionLocked(CommandChannel& channel)
{
    VersionRecord received = version();
    const auto result = ReadVersion(channel, received);
    std::lock_guard lock(m_versionLock);
    m_version = received;
    m_versionRead = result.ok();
    return result;
}

TransferResult ConfigTransfer::readAllLocked(CommandChannel& channel)
{
    auto result = WriteFixedGameMode(channel);
    Pause(kAfterFixedGameMode);
    result.merge(ReadLighting(channel, m_working));
    result.merge(ReadGameMode(channel, m_working));
    result.merge(ReadReportRate(channel, m_working));
    result.merge(ReadResponseTime(channel, m_working));
    result.merge(ReadKeyMap(channel, m_working));
    result.merge(ReadKeyEnableBits(channel, m_working));
    for (int m = 0; m < static_cast<int>(layout::kMacroSlotCount); ++m)
        result.merge(ReadMacroSlot(channel, m_working, m));
    return result;
}

TransferResult ConfigTransfer::ReadAll(CommandChannel& channel)
{
    std::lock_guard lock(m_sequenceLock);
    return readAllLocked(channel);
}

TransferResult ConfigTransfer::StartupRead(CommandChannel& channel, const std::function<void()>& configLoaded)
{
    TransferResult result;
    {
        std::lock_guard lock(m_sequenceLock);
        result = WriteFixedGameMode(channel);
        result.merge(readVersionLocked(channel));
        // In the order of Sections(), so that each read names its section.
        std::array<TransferResult, kSectionCount> read;
        read[0] = ReadLighting(channel, m_working);
        read[1] = ReadGameMode(channel, m_working);
        read[2] = ReadReportRate(channel, m_working);
        read[3] = ReadResponseTime(channel, m_working);
        read[4] = ReadKeyMap(channel, m_working);
        read[5] = ReadKeyEnableBits(channel, m_working);
        for (int m = 0; m < static_cast<int>(layout::kMacroSlotCount); ++m) {
            read[6 + static_cast<std::size_t>(m)] = ReadMacroSlot(channel, m_working, m);
            Pause(std::chrono::milliseconds::zero());
        }
        bool everything = true;
        for (std::size_t i = 0; i < read.size(); ++i) {
            result.merge(read[i]);
            everything = everything && read[i].ok();
            if (read[i])
                CopySection(m_working, m_shadow, Sections()[i]);
        }
        // The bytes no section covers come from keymap.bin on both sides.
        if (everything)
            m_shadow = m_working;
    }
    if (configLoaded)
        configLoaded();
    return result;
}

bool ConfigTransfer::waitForAcknowledgement()
{
    const auto deadline = std::chrono::steady_clock::now() + kAcknowledgementWait;
    while (!m_ackFlag.load()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        Pause(kAcknowledgementPoll);
    }
    return true;
}

TransferResult ConfigTransfer::acknowledged(TransferResult sent)
{
    if (!sent)
        return sent; // What the keyboard did not receive it will not acknowledge.
    if (!waitForAcknowledgement())
        return TransferResult::Failure(TransferError::NoAcknowledgement, sent.command);
    return sent;
}

bool ConfigTransfer::HasChanges(const DeviceConfig& working, const DeviceConfig& shadow)
{
    DeviceConfig adjusted = working;
    adjusted.foldWinLockIntoEnableBits();
    return std::ranges::any_of(Sections(), [&](const Section& section) { return SectionDiffers(adjusted, shadow, section); });
}

TransferResult ConfigTransfer::WriteBack(CommandChannel& channel)
{
    std::lock_guard lock(m_sequenceLock);

    m_working.foldWinLockIntoEnableBits();
    const auto& sections = Sections();
    std::array<bool, kSectionCount> differs {};
    bool anything = false;
    for (std::size_t i = 0; i < sections.size(); ++i) {
        differs[i] = SectionDiffers(m_working, m_shadow, sections[i]);
        anything = anything || differs[i];
    }
    if (!anything)
        return {};

    m_ackFlag.store(false);
    auto result = WriteLighting(channel, m_working, LightingPhase::Opening);
    if (result)
        Pause(kBeforeFirstAcknowledgementTest);
    result = acknowledged(result);
    if (!result)
        return result;

    for (std::size_t i = 0; i < sections.size(); ++i) {
        const Section& section = sections[i];
        if (section.kind == SectionKind::Lighting)
            continue; // Carried by the two lighting frames.
        m_ackFlag.store(false);
        if (!differs[i])
            continue;
        TransferResult step;
        switch (section.kind) {
        case SectionKind::GameMode:
            step = WriteGameMode(channel, m_working);
            break;
        case SectionKind::ReportRate:
            step = WriteReportRate(channel, m_working);
            break;
        case SectionKind::ResponseTime:
            step = WriteResponseTime(channel, m_working);
            break;
        case SectionKind::KeyMap:
            step = WriteKeyMap(channel, m_working);
            break;
        case SectionKind::KeyEnableBits:
            step = WriteKeyEnableBits(channel, m_working);
            break;
        case SectionKind::MacroRecord:
            step = WriteMacroSlot(channel, m_working, section.index);
            break;
        case SectionKind::Lighting:
            break;
        }
        result = acknowledged(step);
        if (!result)
            return result;
    }

    m_ackFlag.store(false);
    result = WriteLighting(channel, m_working, LightingPhase::Closing);
    if (!result)
        return result;
    m_shadow = m_working;
    return result;
}

ConfigTransfer::ResetResult ConfigTransfer::RestoreFactorySettings(CommandChannel& channel)
{
    std::lock_guard lock(m_sequenceLock);
    ResetResult result;
    result.reset = FactoryReset(channel);
    if (result.reset)
        result.readBack = readAllLocked(channel);
    return result;
}

TransferResult ConfigTransfer::RefreshVersion(CommandChannel& channel)
{
    std::lock_guard lock(m_sequenceLock);
    return readVersionLocked(channel);
}

TransferResult ConfigTransfer::RefreshLighting(CommandChannel& channel)
{
    std::lock_guard lock(m_sequenceLock);
    return ReadLighting(channel, m_working);
}

} // namespace varkel
