/*
 * Simulates the keyboard's side of the command protocol and checks what the host sends. SetFeature
 * starts a Sequence whose shape from ShapeOf says whether a reply, outgoing packets or incoming
 * packets follow; GetFeature, WriteReport and ReadReport advance it, and a write command is
 * applied once its sequence is complete. Each transfer runs between beginTransfer and endTransfer
 * under m_lock, which check the pause the previous step required and steps from other threads,
 * recording breaches as Violations instead of failing the call. Faults drop, garble or delay
 * replies, packets and acknowledgements, or disconnect after a number of transfers, and changed
 * memory is written to a locked file.
 */
#include "device/SimulatedKeyboard.h"

#include "config/KeyLayout.h"
#include "config/Text.h"

#include <algorithm>
#include <cstdio>
#include <system_error>
#include <sys/stat.h>
#include <unistd.h>
#include <array>

namespace varkel {

namespace {

// The event reports a keyboard buffers before it drops the oldest.
constexpr std::size_t kEventQueueLimit = 64;

// Two lowercase hex digits after 0x, e.g. 10 gives "0x0a".
std::string Hex(uint8_t value)
{
    char text[8];
    std::snprintf(text, sizeof text, "0x%02x", value);
    return text;
}

// Only 0 to 255 pass, and text that starts with '-' is refused whatever ParseNumber makes of it.
bool ParseByte(std::string_view text, uint8_t& value)
{
    const auto parsed = ParseNumber(text);
    if (!parsed || *parsed < 0 || *parsed > 0xFF || text.starts_with('-'))
        return false;
    value = static_cast<uint8_t>(*parsed);
    return true;
}

} // namespace

// Splits at the first dot and needs both sides to be bytes, e.g. "1.12" gives major 1 and minor
// 12; text without a dot gives nullopt.
std::optional<FirmwareVersion> ParseFirmwareVersion(std::string_view text)
{
    const auto dot = text.find('.');
    if (dot == std::string_view::npos)
        return std::nullopt;
    FirmwareVersion version;
    if (!ParseByte(text.substr(0, dot), version.major) || !ParseByte(text.substr(dot + 1), version.minor))
        return std::nullopt;
    return version;
}

// Parses a comma-separated list such as "drop-replies=2,late-packets". A counted fault named
// without a count is set to Faults::kAlways, vanish-after needs a count, and every count must be
// at least 1. Any unknown name, bad count or empty item, as from a trailing comma or empty text,
// rejects the whole list.
std::optional<Faults> ParseFaults(std::string_view text)
{
    struct CountedFault {
        std::string_view name;
        int Faults::*count;
    };
    static constexpr CountedFault kCounted[] = {
        {"drop-acks", &Faults::dropAcknowledgements}, {"drop-replies", &Faults::dropReplies},
        {"garble-replies", &Faults::garbleReplies},  {"drop-packets", &Faults::dropPackets},
        {"garble-packets", &Faults::garblePackets}, {"late-packets", &Faults::latePackets},
    };
    auto parseCount = [](std::string_view digits) -> std::optional<int> {
        const auto value = ParseNumber(digits);
        if (!value || *value < 1)
            return std::nullopt;
        return value;
    };

    Faults faults;
    if (text.empty())
        return std::nullopt;
    while (true) {
        const auto comma = text.find(',');
        const std::string_view item = text.substr(0, comma);
        const auto equals = item.find('=');
        const std::string_view name = item.substr(0, equals);
        std::optional<int> count;
        if (equals != std::string_view::npos) {
            count = parseCount(item.substr(equals + 1));
            if (!count)
                return std::nullopt;
        }
        bool known = false;
        for (const auto& counted : kCounted) {
            if (counted.name == name) {
                // A name given twice keeps its last count.
                faults.*counted.count = count.value_or(Faults::kAlways);
                known = true;
            }
        }
        if (name == "vanish-after") {
            if (!count)
                return std::nullopt;
            faults.disappearAfterTransfers = *count;
            known = true;
        }
        if (!known)
            return std::nullopt;
        if (comma == std::string_view::npos)
            break;
        text.remove_prefix(comma + 1);
    }
    return faults;
}

std::string_view Describe(ViolationKind kind)
{
    switch (kind) {
    case ViolationKind::BadChecksum:
        return "bad checksum";
    case ViolationKind::UnknownCommand:
        return "unknown command";
    case ViolationKind::BadParameter:
        return "bad parameter";
    case ViolationKind::WrongPacketCount:
        return "wrong packet count";
    case ViolationKind::ShortPause:
        return "pause too short";
    case ViolationKind::Interleaved:
        return "interleaved sequence";
    }
    return "unknown";
}

// Out sequences need every announced packet, In sequences every owed read; either way a reply, if
// the shape has one, must have been fetched.
bool SimulatedKeyboard::Sequence::complete() const
{
    const bool packetsDone = shape.direction == PacketDirection::Out ? fromHost.size() >= shape.packetCount
                                                                     : readsOwed == 0;
    return !replyPending && packetsDone;
}

// The image a new keyboard starts with and FactoryReset restores.
DeviceConfig SimulatedKeyboard::FactorySettings()
{
    DeviceConfig config;
    std::ranges::copy(defaultKeyMap, config.keyMap().begin());
    std::ranges::fill(config.keyEnableBits(), 0xFF);
    config.setLightEffect(1);
    config.setLightSpeed(SliderSpeedFromKeyboard(5));
    config.setLightBrightness(50);
    config.setLightDirection(1);
    config.setGameMode(0);
    config.setReportRate(1);
    config.setResponseTime(1);
    return config;
}

SimulatedKeyboard::SimulatedKeyboard()
    : m_memory(FactorySettings())
{
}

// Up to ten rounds try to lock the file. Busy and unusable paths give up at once, a missing file
// is created under the lock with the factory image, and an existing one is loaded only after the
// checks below; ten rounds without an outcome leave the file Busy.
SimulatedKeyboard::SimulatedKeyboard(std::filesystem::path file)
    : m_memory(FactorySettings())
    , m_file(std::move(file))
{
    const std::string path = m_file.string();
    for (int attempt = 0; attempt < 10; ++attempt) {
        switch (LockFile(path, m_fileLock)) {
        case FileLockStatus::Busy:
            m_persistence = Persistence::Busy;
            return;
        case FileLockStatus::Unusable:
            // Not a regular file (or a link to nothing): not ours to replace.
            m_persistence = Persistence::Refused;
            m_fileProblem = FileProblem(path);
            if (m_fileProblem.empty())
                m_fileProblem = "cannot be opened";
            return;
        case FileLockStatus::Missing:
            // Created under lock; when another process created it first, its
            // file is locked in the next round.
            if (ReplaceFile(path, m_memory.bytes(), {.ownFiles = {}, .lockedNewFile = &m_fileLock, .onlyIfMissing = true})) {
                RemoveStaleTemporaries(path);
                m_persistence = Persistence::Created;
                return;
            }
            if (FileProblem(path).empty())
                continue;
            m_persistence = Persistence::WriteFailed;
            m_fileProblem = ReplaceProblem(path);
            if (m_fileProblem.empty())
                m_fileProblem = "cannot be created";
            return;
        case FileLockStatus::Locked: {
            RemoveStaleTemporaries(path);
            // Anything but a whole image is not ours to overwrite.
            m_persistence = Persistence::Refused;
            DeviceConfig loaded;
            std::array<uint8_t, 1> beyond {};
            // The image must fill kSize bytes and a read one byte past it must find end of file,
            // so both short and long files are refused.
            const ssize_t got = ::pread(m_fileLock.get(), loaded.bytes().data(), DeviceConfig::kSize, 0);
            if (got != static_cast<ssize_t>(DeviceConfig::kSize)
                || ::pread(m_fileLock.get(), beyond.data(), beyond.size(), DeviceConfig::kSize) != 0) {
                struct stat info {};
                m_fileProblem = ::fstat(m_fileLock.get(), &info) == 0
                                    ? "is " + std::to_string(info.st_size) + " bytes long, not a " +
                                          std::to_string(DeviceConfig::kSize) + "-byte keyboard image"
                                    : "cannot be read";
                return;
            }
            // A change that could not be kept would be lost without a word.
            if (m_fileProblem = ReplaceProblem(path); !m_fileProblem.empty())
                return;
            // Memory takes the file's image only after every check; on refusal the keyboard runs
            // on the factory image and persist never writes.
            m_memory = loaded;
            m_persistence = Persistence::Loaded;
            return;
        }
        }
    }
    m_persistence = Persistence::Busy;
}

// Writes only for Loaded, Created or WriteFailed, so Busy and Refused files are never touched. A
// successful write after a failure returns to Loaded; Created stays Created.
void SimulatedKeyboard::persist()
{
    if (m_persistence != Persistence::Loaded && m_persistence != Persistence::Created
        && m_persistence != Persistence::WriteFailed)
        return;
    // The lock passes to the new file before it takes the name.
    FileDescriptor newLock;
    if (!ReplaceFile(m_file.string(), m_memory.bytes(), {.ownFiles = {}, .lockedNewFile = &newLock, .onlyIfMissing = false})) {
        m_persistence = Persistence::WriteFailed;
        return;
    }
    // The new lock replaces the old one only on success; on failure the old file stays locked.
    m_fileLock = std::move(newLock);
    if (m_persistence == Persistence::WriteFailed)
        m_persistence = Persistence::Loaded;
}

void SimulatedKeyboard::violation(ViolationKind kind, std::string detail)
{
    m_violations.push_back({kind, std::move(detail)});
}

// A disconnected keyboard fails the transfer with no checks. Otherwise breaches are only recorded
// and the transfer goes ahead: with 10 ms required, a transfer 4000 us after the last one records
// a ShortPause.
bool SimulatedKeyboard::beginTransfer(const char* what)
{
    if (!m_connected)
        return false;
    const auto now = Clock::now();
    if (m_requiredPause > 0 && now - m_lastTransfer < std::chrono::milliseconds(m_requiredPause)) {
        const auto waited = std::chrono::duration_cast<std::chrono::microseconds>(now - m_lastTransfer).count();
        violation(ViolationKind::ShortPause, std::string(what) + " " + std::to_string(waited) + " us after " +
                                                  m_pauseReason + ", " + std::to_string(m_requiredPause) +
                                                  " ms needed");
    }
    const auto me = std::this_thread::get_id();
    // The write-session test runs only when the sequence test does not fire, so at most one
    // Interleaved is recorded per transfer.
    if (m_sequence && !m_sequence->complete() && m_sequence->owner != me)
        violation(ViolationKind::Interleaved, std::string(what) + " from another thread inside command " +
                                                  Hex(m_sequence->frame[1]));
    else if (m_writeSession && m_sessionOwner != me)
        violation(ViolationKind::Interleaved, std::string(what) + " from another thread inside a write session");
    return true;
}

// Each transfer sets the pause the next one needs, replacing any earlier requirement; negative
// values count as 0.
void SimulatedKeyboard::endTransfer(int requiredPause, std::string after)
{
    m_lastTransfer = Clock::now();
    m_requiredPause = std::max(requiredPause, 0);
    m_pauseReason = std::move(after);
    // vanish-after counts completed transfers: with 3, the third endTransfer disconnects the
    // keyboard, after that transfer has been served.
    if (m_faults.disappearAfterTransfers && --*m_faults.disappearAfterTransfers <= 0) {
        m_faults.disappearAfterTransfers.reset();
        disconnectLocked();
    }
}

// Packet-count mismatches are recorded but the command still starts; a bad macro slot, lighting
// phase or factory-reset value is recorded and returns false, so no sequence starts.
// WriteMacroSlot checks its count and then falls through to the slot check it shares with
// ReadMacroSlot.
bool SimulatedKeyboard::checkParameters(const CommandFrame& frame)
{
    const auto code = static_cast<CommandCode>(frame[1]);
    auto countIs = [&](uint8_t expected) {
        if (frame[4] != expected)
            violation(ViolationKind::WrongPacketCount,
                      "command " + Hex(frame[1]) + " announces " + Hex(frame[4]) + ", expected " + Hex(expected));
    };
    switch (code) {
    case CommandCode::WriteKeyMap:
        countIs(frame::kKeyMapPackets);
        return true;
    case CommandCode::WriteKeyEnableBits:
    case CommandCode::ReadKeyEnableBits:
        countIs(frame::kEnableBitsByteCount);
        return true;
    case CommandCode::WriteMacroSlot:
        countIs(frame::kMacroSlotPackets);
        [[fallthrough]];
    case CommandCode::ReadMacroSlot:
        if (frame[3] >= layout::kMacroSlotCount) {
            violation(ViolationKind::BadParameter, "macro slot " + std::to_string(frame[3]));
            return false;
        }
        return true;
    case CommandCode::WriteLighting:
        if (frame[2] != static_cast<uint8_t>(LightingPhase::Opening) &&
            frame[2] != static_cast<uint8_t>(LightingPhase::Closing)) {
            violation(ViolationKind::BadParameter, "lighting phase " + Hex(frame[2]));
            return false;
        }
        return true;
    case CommandCode::FactoryReset:
        if (frame[2] != frame::kFactoryResetMagic) {
            violation(ViolationKind::BadParameter, "factory reset with " + Hex(frame[2]));
            return false;
        }
        return true;
    default:
        return true;
    }
}

// The reply and every incoming packet are built when the frame arrives, from memory as it is then.
void SimulatedKeyboard::startCommand(const CommandFrame& frame, const CommandShape& shape)
{
    Sequence sequence;
    sequence.frame = frame;
    sequence.shape = shape;
    sequence.owner = std::this_thread::get_id();
    sequence.replyPending = shape.hasReply;

    // Replies have the frame's form: the command code in byte 1, the values
    // after it, a checksum in byte 8.
    CommandFrame& reply = sequence.reply;
    reply[1] = frame[1];
    switch (shape.code) {
    case CommandCode::ReadVersion:
        reply[2] = m_firmware.major;
        reply[3] = m_firmware.minor;
        break;
    case CommandCode::ReadReportRate:
        reply[2] = m_memory.reportRate();
        break;
    case CommandCode::ReadResponseTime:
        reply[2] = m_memory.responseTime();
        break;
    case CommandCode::ReadLighting:
        reply[3] = m_memory.lightEffect();
        reply[4] = KeyboardSpeedFromSlider(m_memory.lightSpeed());
        reply[5] = m_memory.lightBrightness();
        reply[6] = m_memory.lightReserved();
        reply[7] = m_memory.lightDirection();
        break;
    case CommandCode::ReadGameMode:
        reply[2] = m_memory.gameMode();
        break;
    case CommandCode::ReadKeyMap:
    case CommandCode::ReadKeyEnableBits:
    case CommandCode::ReadMacroSlot:
        // These replies echo the request's bytes from 2 up to the checksum byte.
        std::copy(frame.begin() + 2, frame.begin() + kChecksumByte, reply.begin() + 2);
        break;
    default:
        break;
    }
    reply[kChecksumByte] = FrameChecksum(reply);

    std::span<const uint8_t> bulk;
    if (shape.code == CommandCode::ReadKeyMap)
        bulk = m_memory.keyMap();
    else if (shape.code == CommandCode::ReadKeyEnableBits)
        bulk = m_memory.keyEnableBits();
    else if (shape.code == CommandCode::ReadMacroSlot)
        bulk = m_memory.macroSlot(frame[3]);
    // Other In commands get empty bulk; each of their packets still comes from PacketOf.
    if (shape.direction == PacketDirection::In) {
        for (std::size_t k = 0; k < shape.packetCount; ++k)
            sequence.toHost.push_back(PacketOf(bulk, k));
        sequence.readsOwed = shape.packetCount;
    }

    m_sequence = std::move(sequence);
    // A write already complete, with no reply to fetch and no packets to receive, runs at once;
    // one with packets runs from WriteReport.
    if (IsWriteCommand(frame[1]) && m_sequence->complete())
        executeWrite(*m_sequence);
}

void SimulatedKeyboard::executeWrite(const Sequence& sequence)
{
    const CommandFrame& frame = sequence.frame;
    // The copy lets persist run only when the write changed something, while the acknowledgement
    // is sent either way.
    const DeviceConfig before = m_memory;
    switch (sequence.shape.code) {
    case CommandCode::WriteReportRate:
        m_memory.setReportRate(frame[2]);
        break;
    case CommandCode::WriteResponseTime:
        m_memory.setResponseTime(frame[2]);
        break;
    case CommandCode::WriteLighting: {
        const bool opening = frame[2] == static_cast<uint8_t>(LightingPhase::Opening);
        m_memory.setLightEffect(frame[3]);
        m_memory.setLightSpeed(SliderSpeedFromKeyboard(frame[4]));
        // The opening frame carries 0 in place of the brightness.
        if (!opening)
            m_memory.setLightBrightness(frame[5]);
        m_memory.setLightReserved(frame[6]);
        m_memory.setLightDirection(frame[7]);
        // An Opening frame starts a write session owned by the sending thread; a Closing frame
        // ends it.
        m_writeSession = opening;
        m_sessionOwner = sequence.owner;
        break;
    }
    case CommandCode::WriteGameMode:
        // Every read opens with game mode 1; outside a write session that
        // frame leaves the stored game mode alone.
        if (m_writeSession || frame[2] != frame::kFixedGameMode)
            m_memory.setGameMode(frame[2]);
        break;
    case CommandCode::WriteKeyMap:
        CopyFromPackets(sequence.fromHost, m_memory.keyMap());
        break;
    case CommandCode::WriteKeyEnableBits:
        CopyFromPackets(sequence.fromHost, m_memory.keyEnableBits());
        break;
    case CommandCode::WriteMacroSlot:
        CopyFromPackets(sequence.fromHost, m_memory.macroSlot(frame[3]));
        break;
    case CommandCode::FactoryReset:
        m_memory = FactorySettings();
        m_writeSession = false;
        break;
    default:
        // Unknown codes return before the acknowledgement.
        return;
    }
    acknowledge();
    if (!(m_memory == before))
        persist();
}

void SimulatedKeyboard::acknowledge()
{
    // Each dropped acknowledgement uses up one count of the fault.
    if (m_faults.dropAcknowledgements > 0) {
        --m_faults.dropAcknowledgements;
        return;
    }
    pushEvent({kEventReportId, kAcknowledgementKind, 0, 0});
}

void SimulatedKeyboard::pushEvent(const EventReport& report)
{
    // At most 64 events wait: the 65th push drops the oldest.
    if (m_events.size() >= kEventQueueLimit)
        m_events.pop_front();
    m_events.push_back(report);
    m_eventArrived.notify_all();
}

void SimulatedKeyboard::noise(std::span<uint8_t> bytes)
{
    // Keeps the low eight bits of each value m_noise returns.
    for (auto& byte : bytes)
        byte = static_cast<uint8_t>(m_noise());
}

// Every frame discards the previous sequence. One left incomplete by this thread is a
// WrongPacketCount here; another thread's was already recorded as Interleaved by beginTransfer.
bool SimulatedKeyboard::SetFeature(std::span<const uint8_t, kFrameSize> bytes)
{
    std::lock_guard lock(m_lock);
    if (!beginTransfer("frame"))
        return false;
    CommandFrame frame;
    std::ranges::copy(bytes, frame.begin());
    const std::string name = "frame " + Hex(frame[1]);

    if (m_sequence && !m_sequence->complete() && m_sequence->owner == std::this_thread::get_id()) {
        const auto& pending = *m_sequence;
        violation(ViolationKind::WrongPacketCount,
                  name + " before command " + Hex(pending.frame[1]) + " was complete" +
                      (pending.replyPending ? " (reply not fetched)" : " (packets missing)"));
    }
    m_sequence.reset();

    // A frame with a bad checksum or unknown code is consumed: the call succeeds, no sequence
    // starts and no pause is required after it.
    if (!ChecksumValid(frame)) {
        violation(ViolationKind::BadChecksum, name + " with checksum " + Hex(frame[kChecksumByte]) + ", expected " +
                                                  Hex(FrameChecksum(frame)));
        endTransfer(0, name);
        return true;
    }
    const auto shape = ShapeOf(frame[1]);
    if (!shape) {
        violation(ViolationKind::UnknownCommand, name);
        endTransfer(0, name);
        return true;
    }
    // The frame's pause is required even when checkParameters refused the command.
    if (checkParameters(frame))
        startCommand(frame, *shape);
    endTransfer(shape->pauseAfterFrame, name);
    return true;
}

bool SimulatedKeyboard::GetFeature(std::span<uint8_t, kFrameSize> reply)
{
    std::lock_guard lock(m_lock);
    if (!beginTransfer("reply"))
        return false;
    // A stray fetch succeeds with all zeros.
    if (!m_sequence || !m_sequence->replyPending) {
        violation(ViolationKind::WrongPacketCount, "reply fetched without a read command");
        std::ranges::fill(reply, 0);
        endTransfer(0, "reply");
        return true;
    }
    Sequence& sequence = *m_sequence;
    // Cleared before the faults apply, so a dropped reply counts as fetched: the call returns
    // false but the sequence moves on and the pause still applies.
    sequence.replyPending = false;
    const std::string name = "reply to " + Hex(sequence.frame[1]);
    bool delivered = true;
    if (m_faults.dropReplies > 0) {
        --m_faults.dropReplies;
        delivered = false;
    } else {
        std::ranges::copy(sequence.reply, reply.begin());
        if (m_faults.garbleReplies > 0) {
            --m_faults.garbleReplies;
            // A garbled reply is copied first and then overwritten.
            noise(reply);
        }
    }
    endTransfer(sequence.shape.pauseAfterReply, name);
    return delivered;
}

bool SimulatedKeyboard::WriteReport(std::span<const uint8_t, kPacketSize> packet)
{
    std::lock_guard lock(m_lock);
    if (!beginTransfer("output report"))
        return false;
    // Packets with no Out command or beyond the announced count are recorded and ignored.
    if (!m_sequence || m_sequence->shape.direction != PacketDirection::Out ||
        m_sequence->fromHost.size() >= m_sequence->shape.packetCount) {
        violation(ViolationKind::WrongPacketCount, "output report that no command expects");
        endTransfer(0, "output report");
        return true;
    }
    Sequence& sequence = *m_sequence;
    DataPacket received;
    std::ranges::copy(packet, received.begin());
    sequence.fromHost.push_back(received);
    const std::string name = "packet " + std::to_string(sequence.fromHost.size()) + " of " + Hex(sequence.frame[1]);
    const bool last = sequence.complete();
    // The write runs before endTransfer, so the pause after the packets starts once it is applied.
    if (last)
        executeWrite(sequence);
    endTransfer(last ? sequence.shape.pauseAfterPackets : sequence.shape.pauseBetweenPackets, name);
    return true;
}

// The timeout is unused: every read answers at once.
ReadStatus SimulatedKeyboard::ReadReport(std::span<uint8_t, kPacketSize> packet, std::chrono::milliseconds)
{
    std::lock_guard lock(m_lock);
    if (!beginTransfer("input report read"))
        return ReadStatus::Failed;
    // What arrived late sits in front of the host's queue, whichever command
    // the read is meant for.
    if (!m_lateReports.empty()) {
        std::ranges::copy(m_lateReports.front(), packet.begin());
        m_lateReports.pop_front();
        endTransfer(0, "late input report");
        return ReadStatus::Ok;
    }
    // A read with nothing owed records a violation and times out.
    if (!m_sequence || m_sequence->shape.direction != PacketDirection::In || m_sequence->readsOwed == 0) {
        violation(ViolationKind::WrongPacketCount, "input report read that no command provides");
        endTransfer(0, "input report read");
        return ReadStatus::Timeout;
    }
    Sequence& sequence = *m_sequence;
    // A read before the reply is recorded but still served.
    if (sequence.replyPending)
        violation(ViolationKind::WrongPacketCount, "input report read before the reply to " +
                                                       Hex(sequence.frame[1]) + " was fetched");
    const std::string name = "packet of " + Hex(sequence.frame[1]);
    if (m_faults.latePackets > 0 && !sequence.toHost.empty()) {
        // The whole answer comes after the host stopped waiting for it; the
        // command counts as answered.
        --m_faults.latePackets;
        // This read times out; the packets wait in m_lateReports for later reads or
        // DiscardQueuedReports.
        std::ranges::move(sequence.toHost, std::back_inserter(m_lateReports));
        sequence.toHost.clear();
        sequence.readsOwed = 0;
        endTransfer(sequence.shape.pauseAfterPackets, name);
        return ReadStatus::Timeout;
    }
    // The debt drops even when a packet is lost, so later packets move up: with three packets and
    // one drop, the first read gets packet 2, the second packet 3 and the third times out.
    --sequence.readsOwed;
    const int pause = sequence.readsOwed == 0 ? sequence.shape.pauseAfterPackets : sequence.shape.pauseBetweenPackets;
    if (m_faults.dropPackets > 0 && !sequence.toHost.empty()) {
        --m_faults.dropPackets;
        sequence.toHost.pop_front();
    }
    if (sequence.toHost.empty()) {
        endTransfer(pause, name);
        return ReadStatus::Timeout;
    }
    std::ranges::copy(sequence.toHost.front(), packet.begin());
    sequence.toHost.pop_front();
    if (m_faults.garblePackets > 0) {
        --m_faults.garblePackets;
        noise(packet);
    }
    endTransfer(pause, name);
    return ReadStatus::Ok;
}

std::size_t SimulatedKeyboard::DiscardQueuedReports()
{
    // The host's own queue: no transfer with the keyboard, nothing it checks.
    std::lock_guard lock(m_lock);
    const std::size_t dropped = m_lateReports.size();
    m_lateReports.clear();
    return dropped;
}

ReadStatus SimulatedKeyboard::ReadEvent(std::span<uint8_t, kEventSize> report, std::chrono::milliseconds timeout)
{
    // Waits for an event, a disconnect or an Interrupt. Disconnect wins over a pending interrupt,
    // and an interrupt makes one read time out even with events queued.
    std::unique_lock lock(m_lock);
    m_eventArrived.wait_for(lock, timeout,
                            [this] { return !m_connected || !m_events.empty() || m_eventReadInterrupted; });
    if (!m_connected)
        return ReadStatus::Failed;
    if (m_eventReadInterrupted) {
        m_eventReadInterrupted = false;
        return ReadStatus::Timeout;
    }
    if (m_events.empty())
        return ReadStatus::Timeout;
    std::ranges::copy(m_events.front(), report.begin());
    m_events.pop_front();
    return ReadStatus::Ok;
}

void SimulatedKeyboard::Interrupt()
{
    std::lock_guard lock(m_lock);
    // The flag stays until a ReadEvent takes it, so an Interrupt with no reader makes the next
    // read return at once.
    m_eventReadInterrupted = true;
    m_eventArrived.notify_all();
}

DeviceConfig SimulatedKeyboard::memory() const
{
    std::lock_guard lock(m_lock);
    return m_memory;
}

void SimulatedKeyboard::setMemory(const DeviceConfig& memory)
{
    std::lock_guard lock(m_lock);
    m_memory = memory;
    // Persists even when the image is unchanged, as far as the persistence state allows.
    persist();
}

FirmwareVersion SimulatedKeyboard::firmwareVersion() const
{
    std::lock_guard lock(m_lock);
    return m_firmware;
}

void SimulatedKeyboard::setFirmwareVersion(FirmwareVersion version)
{
    std::lock_guard lock(m_lock);
    m_firmware = version;
}

// Only an in-range slot whose entry has the PC-action type and whose enable bit is set yields a
// key event, carrying byte 2 of the entry.
bool SimulatedKeyboard::PressKey(int slot)
{
    std::lock_guard lock(m_lock);
    if (!m_connected || slot < 0 || slot >= static_cast<int>(layout::kKeyMapSlots))
        return false;
    const auto entry = m_memory.keyMapEntry(slot);
    // A disabled key does nothing, whatever its entry says.
    if (entry[0] != layout::kPcActionEntryType || !m_memory.slotEnabled(slot))
        return false;
    pushEvent({kEventReportId, kKeyEventKind, entry[2], 0});
    return true;
}

void SimulatedKeyboard::setFaults(const Faults& faults)
{
    std::lock_guard lock(m_lock);
    m_faults = faults;
}

// Caller holds m_lock. Drops the sequence, queued events and late reports, ends any write session
// and any pending pause, and wakes event readers so they return Failed; memory, faults and
// violations stay.
void SimulatedKeyboard::disconnectLocked()
{
    m_connected = false;
    m_sequence.reset();
    m_events.clear();
    m_lateReports.clear();
    m_writeSession = false;
    m_requiredPause = 0;
    m_eventArrived.notify_all();
}

void SimulatedKeyboard::Disconnect()
{
    std::lock_guard lock(m_lock);
    disconnectLocked();
}

void SimulatedKeyboard::Reconnect()
{
    std::lock_guard lock(m_lock);
    // Only the flag changes: the rest of the state was cleared at disconnect.
    m_connected = true;
}

bool SimulatedKeyboard::connected() const
{
    std::lock_guard lock(m_lock);
    return m_connected;
}

bool SimulatedKeyboard::inWriteSession() const
{
    std::lock_guard lock(m_lock);
    return m_writeSession;
}

std::vector<Violation> SimulatedKeyboard::violations() const
{
    std::lock_guard lock(m_lock);
    return m_violations;
}

void SimulatedKeyboard::clearViolations()
{
    std::lock_guard lock(m_lock);
    m_violations.clear();
}

std::string SimulatedKeyboard::fileProblem() const
{
    std::lock_guard lock(m_lock);
    return m_fileProblem;
}

Persistence SimulatedKeyboard::persistence() const
{
    std::lock_guard lock(m_lock);
    return m_persistence;
}

} // namespace varkel
