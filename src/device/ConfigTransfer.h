#pragma once

#include "config/DeviceConfig.h"
#include "device/Commands.h"
#include "device/Transport.h"

#include <array>
#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>

namespace varkel {

// How long write-back waits for the keyboard to acknowledge one write command.
inline constexpr std::chrono::milliseconds kAcknowledgementWait {1000};

// A read of the whole keyboard held in values of its own: a thread that must
// not touch the images reads into it, and the images' owner takes it in one
// step (ConfigTransfer::TakeStartupRead).
struct KeyboardRead {
    DeviceConfig image;                                 // each section that was read
    std::array<TransferResult, kSectionCount> sections; // in the order of Sections()
    VersionRecord version;                              // the last one known when its read failed
    bool versionRead = false;
    TransferResult result; // the first failure, if any
};

// Moves the whole configuration between the keyboard and the working image:
// read-all, write-back of what differs from the shadow image, factory reset.
// Every operation is one command sequence and holds the sequence lock for its
// whole length, so that sequences from the start-up worker and the user
// interface never interleave on the command channel. The channel is passed per
// call because the device link closes and reopens it as the keyboard comes and
// goes.
class ConfigTransfer {
public:
    // `ackFlag` is set by the event reader when the keyboard acknowledges a
    // write command; write-back clears and polls it.
    ConfigTransfer(DeviceConfig& working, DeviceConfig& shadow, std::atomic<bool>& ackFlag);

    // Fills the working image from the keyboard; the shadow image stays.
    TransferResult ReadAll(CommandChannel& channel);

    // The first read after start-up: the version record and every section.
    // The shadow image takes each section that was read; a section whose read
    // failed keeps what the shadow held (what the keyboard was last known to
    // hold), so the shadow never claims what was not read. `configLoaded` is called at the end, after the
    // sequence lock has been released (its handler reads from the keyboard again).
    TransferResult StartupRead(CommandChannel& channel, const std::function<void()>& configLoaded);
    // The two halves of StartupRead. ReadKeyboard sends its commands under
    // the sequence lock and touches neither image, so any thread may run it;
    // TakeStartupRead, on the images' thread, lets the working image take each
    // section that was read, the shadow as StartupRead says, and the version.
    KeyboardRead ReadKeyboard(CommandChannel& channel);
    void TakeStartupRead(const KeyboardRead& read);

    // Sends the sections in which the working image differs from the shadow
    // image, each acknowledged by the keyboard, between the opening and the
    // closing lighting frame; then shadow = working. Nothing differs: nothing
    // is sent. A failed transfer or a missing acknowledgement stops at once;
    // the closing frame still goes out, without waiting, carrying the shadow's
    // lighting, so that the keyboard is not left dimmed in a write session.
    // The shadow then takes only the sections the keyboard acknowledged, so
    // the next write-back sends the rest again.
    TransferResult WriteBack(CommandChannel& channel);

    // Whether WriteBack would send anything: a section in which the working
    // image, after write-back's Win-lock adjustment, differs from the shadow.
    [[nodiscard]] static bool HasChanges(const DeviceConfig& working, const DeviceConfig& shadow);

    // What a factory reset did: the reset frame, then the read-back.
    struct [[nodiscard]] ResetResult {
        TransferResult reset;
        TransferResult readBack;
        // The keyboard took the reset (whatever became of the read-back).
        bool resetSent() const { return reset.ok(); }
        bool ok() const { return reset.ok() && readBack.ok(); }
        explicit operator bool() const { return ok(); }
    };
    // Resets the keyboard to its factory settings and reads it again.
    ResetResult RestoreFactorySettings(CommandChannel& channel);

    // Single commands that the main window runs outside the sequences above:
    // the version after a plug-in, the lighting once more after a read.
    TransferResult RefreshVersion(CommandChannel& channel);
    TransferResult RefreshLighting(CommandChannel& channel);

    VersionRecord version() const;
    // Whether the last read of the version record succeeded: only then does
    // version() hold what the keyboard reported (0.0 before any).
    bool versionRead() const;
    uint8_t firmwareMajor() const { return version().firmwareMajor(); }
    uint8_t firmwareMinor() const { return version().firmwareMinor(); }

    // Held around every sequence. The device link takes it before it closes the
    // command channel, so that no sequence runs on a closed channel.
    std::mutex& sequenceLock() { return m_sequenceLock; }

private:
    TransferResult readAllLocked(CommandChannel& channel);
    TransferResult readVersionLocked(CommandChannel& channel);
    [[nodiscard]] bool waitForAcknowledgement();
    TransferResult acknowledged(TransferResult sent);
    void closeAfterStop(CommandChannel& channel);

    DeviceConfig& m_working;
    DeviceConfig& m_shadow;
    std::atomic<bool>& m_ackFlag;
    std::mutex m_sequenceLock;

    mutable std::mutex m_versionLock;
    VersionRecord m_version;
    bool m_versionRead = false;
};

} // namespace varkel
