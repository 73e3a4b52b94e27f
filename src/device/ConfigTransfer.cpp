/*
 * Runs the command sequences that move a whole configuration between the keyboard and two images:
 * the working image the user edits, and the shadow image of what the keyboard is known to hold.
 * Each public sequence takes m_sequenceLock, and the Locked helpers assume it is already held. The
 * version record has its own lock, so version() and versionRead() can be called from any thread
 * during a sequence. Write-back clears the shared acknowledgement flag before each command and
 * polls it afterwards. Reads store into an image only what a command read in full.
 */
#include "device/ConfigTransfer.h"

#include "device/Pause.h"

#include <algorithm>

namespace varkel {

namespace {

// Pause after the fixed game-mode frame that opens a read-all, before the first read command.
constexpr std::chrono::milliseconds kAfterFixedGameMode {10};
constexpr std::chrono::milliseconds kBeforeFirstAcknowledgementTest {10};
// Interval between checks of the acknowledgement flag; with kAcknowledgementWait at 1000 ms, that
// is about a hundred checks before giving up.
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
    // Seeded with the current record. A failed read leaves it untouched, so the same record is
    // stored back and only versionRead drops to false.
    VersionRecord received = version();
    const auto result = ReadVersion(channel, received);
    std::lock_guard lock(m_versionLock);
    m_version = received;
    m_versionRead = result.ok();
    return result;
}

TransferResult ConfigTransfer::readAllLocked(CommandChannel& channel)
{
    // Every read runs even after an earlier failure, and merge reports the first one; each read
    // stores only what it received in full.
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
    // ReadKeyboard takes and releases the sequence lock itself, so configLoaded below runs with
    // the lock free.
    const KeyboardRead read = ReadKeyboard(channel);
    TakeStartupRead(read);
    if (configLoaded)
        configLoaded();
    return read.result;
}

KeyboardRead ConfigTransfer::ReadKeyboard(CommandChannel& channel)
{
    KeyboardRead read;
    std::lock_guard lock(m_sequenceLock);
    read.result = WriteFixedGameMode(channel);
    // Starts from the last known record, so a failed read leaves that record in read.version.
    read.version = version();
    const TransferResult version = ReadVersion(channel, read.version);
    read.versionRead = version.ok();
    read.result.merge(version);
    // In the order of Sections(), so that each read names its section.
    read.sections[0] = ReadLighting(channel, read.image);
    read.sections[1] = ReadGameMode(channel, read.image);
    read.sections[2] = ReadReportRate(channel, read.image);
    read.sections[3] = ReadResponseTime(channel, read.image);
    read.sections[4] = ReadKeyMap(channel, read.image);
    read.sections[5] = ReadKeyEnableBits(channel, read.image);
    for (int m = 0; m < static_cast<int>(layout::kMacroSlotCount); ++m) {
        // Macro slot m goes to section 6 + m; slot 3, for example, lands in section 9.
        read.sections[6 + static_cast<std::size_t>(m)] = ReadMacroSlot(channel, read.image, m);
        Pause(std::chrono::milliseconds::zero());
    }
    // read.result already holds any failure of the opening frame or of the version read; merging
    // the sections after it keeps that failure first.
    for (const TransferResult& section : read.sections)
        read.result.merge(section);
    return read;
}

void ConfigTransfer::TakeStartupRead(const KeyboardRead& read)
{
    {
        std::lock_guard lock(m_versionLock);
        // The record changes only on a successful read, but versionRead follows the outcome either
        // way.
        if (read.versionRead)
            m_version = read.version;
        m_versionRead = read.versionRead;
    }
    // A section whose read failed keeps what the shadow held (what the
    // keyboard was last known to hold), so the shadow never claims what was
    // not read.
    bool everything = true;
    for (std::size_t i = 0; i < read.sections.size(); ++i) {
        if (!read.sections[i]) {
            everything = false;
            continue;
        }
        const Section& section = Sections()[i];
        CopySection(read.image, m_working, section);
        CopySection(read.image, m_shadow, section);
        // The Win lock is told by the enable bits it was read with.
        if (section.kind == SectionKind::KeyEnableBits)
            m_working.setWinLock(read.image.winLock());
    }
    // The bytes no section covers come from keymap.bin on both sides.
    if (everything)
        m_shadow = m_working;
}

bool ConfigTransfer::waitForAcknowledgement()
{
    // Uses the steady clock, so a change of wall-clock time neither shortens nor stretches the
    // wait. Returns true at the first check that sees the flag, even if the flag was set before
    // the loop began.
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
    // Works on a copy, so that asking does not change the caller's working image, yet compares it
    // the way WriteBack does after its own fold.
    DeviceConfig adjusted = working;
    adjusted.foldWinLockIntoEnableBits();
    return std::ranges::any_of(Sections(), [&](const Section& section) { return SectionDiffers(adjusted, shadow, section); });
}

void ConfigTransfer::closeAfterStop(CommandChannel& channel)
{
    // The opening frame dimmed the keyboard and may have carried the edited
    // effect; the closing frame puts back what it held before (the shadow's
    // lighting, brightness included) and ends the write session. Best effort:
    // nothing waits for it and its own failure changes nothing.
    m_ackFlag.store(false);
    (void)WriteLighting(channel, m_shadow, LightingPhase::Closing);
}

TransferResult ConfigTransfer::WriteBack(CommandChannel& channel)
{
    std::lock_guard lock(m_sequenceLock);

    // The fold comes before the comparison, so that a Win-lock change shows up as a difference in
    // the enable bits.
    m_working.foldWinLockIntoEnableBits();
    const auto& sections = Sections();
    // Decided once, before anything is sent, so that copying acknowledged sections into the shadow
    // during the loop does not change which sections go out.
    std::array<bool, kSectionCount> differs {};
    bool anything = false;
    for (std::size_t i = 0; i < sections.size(); ++i) {
        differs[i] = SectionDiffers(m_working, m_shadow, sections[i]);
        anything = anything || differs[i];
    }
    // Returns a default result, which is ok, without touching the channel.
    if (!anything)
        return {};

    // Cleared before the opening frame so that only an acknowledgement arriving after it counts.
    m_ackFlag.store(false);
    auto result = WriteLighting(channel, m_working, LightingPhase::Opening);
    // The pause is skipped when the frame was not sent, since acknowledged then returns at once.
    if (result)
        Pause(kBeforeFirstAcknowledgementTest);
    result = acknowledged(result);
    if (!result) {
        closeAfterStop(channel);
        return result;
    }

    for (std::size_t i = 0; i < sections.size(); ++i) {
        const Section& section = sections[i];
        if (section.kind == SectionKind::Lighting)
            continue; // Carried by the two lighting frames.
        // Cleared for every non-lighting section, even a skipped one, before any command goes out
        // for it.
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
        if (!result) {
            closeAfterStop(channel);
            return result;
        }
        // Acknowledged: the keyboard holds this section now, whatever becomes
        // of the rest, and the shadow says so.
        std::ranges::copy(m_working.field(section.field), m_shadow.field(section.field).begin());
    }

    m_ackFlag.store(false);
    result = WriteLighting(channel, m_working, LightingPhase::Closing);
    // A failed closing frame returns with the shadow holding the per-section copies made above,
    // but not the whole working image.
    if (!result)
        return result;
    // The whole-image assignment also copies the bytes that no section covers.
    m_shadow = m_working;
    return result;
}

ConfigTransfer::ResetResult ConfigTransfer::RestoreFactorySettings(CommandChannel& channel)
{
    std::lock_guard lock(m_sequenceLock);
    ResetResult result;
    result.reset = FactoryReset(channel);
    // The read-back runs only after an accepted reset. Otherwise readBack stays a default, ok
    // result, and ok() is still false through reset.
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
    // Stores into the working image only; the shadow does not take the lighting from this read.
    return ReadLighting(channel, m_working);
}

} // namespace varkel
