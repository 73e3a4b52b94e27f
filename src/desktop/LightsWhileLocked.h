#pragma once

#include "session/EditSession.h"

#include <QObject>
#include <QString>

#include <functional>
#include <optional>
#include <string>

namespace varkel {

class ScreenLockWatch;

// The keyboard goes dark (brightness 0) while the screen is locked and gets
// its brightness back when it unlocks; after a suspend it gets back what it
// forgot. Each write goes through the editing session apart from the
// window's unsaved edits, as a client's change does. Before the keyboard goes
// dark, its brightness is recorded in the state folder (DarkRecord.h): a run
// that ends while dark leaves the next start what to put back.
class LightsWhileLocked final : public QObject {
    Q_OBJECT

public:
    // What the owner (the main window) lends.
    struct Owner {
        // The keyboard for one sequence, as the owner's link has it now.
        std::function<KeyboardAccess()> keyboard;
        // True while no sequence may run (the start-up read, the firmware
        // updater, the end of the program).
        std::function<bool()> busy;
        // The keyboard took a change: the owner shows it.
        std::function<void()> changed;
    };

    LightsWhileLocked(EditSession& session, Owner owner, std::string stateFolder, QObject* parent = nullptr);

    // Whether the keyboard is to go dark while locked (`follow lock`); off
    // until set. Turning it off while dark still brings the light back.
    void SetEnabled(std::function<bool()> enabled) { m_enabled = std::move(enabled); }

    // Listens to `watch`: its start-up answer, locks, unlocks and resumes.
    void Watch(const ScreenLockWatch& watch);

    // The keyboard has been read at start (its first read is over). A record
    // left behind is dealt with once this and the lock state are both known.
    void KeyboardReady();
    void LockStateKnown(bool locked);
    void Locked();
    void Unlocked();
    // After a suspend: reads the keyboard again and puts back what it forgot.
    void Resumed();

    std::string recordPath() const { return m_recordPath; }
    // The recorded brightness; none without a (sound) record.
    std::optional<uint8_t> Recorded() const;

signals:
    // The keyboard holds what was saved again after a suspend: following
    // applies the profile it calls for now.
    void followingDue();
    // A record that could not be used, or a write the keyboard did not take.
    void problem(const QString& text);

private:
    bool Enabled() const { return m_enabled && m_enabled(); }
    bool Free() const;
    KeyboardAccess Keyboard() const;
    // The brightness through the session; true once the keyboard took it.
    bool SetBrightness(uint8_t value);
    // Reads the record; a garbled one is told of and removed.
    std::optional<uint8_t> TakeRecord();
    void ClearRecord();
    void Restore();
    void CheckLeftOver();

    EditSession& m_session;
    Owner m_owner;
    std::string m_recordPath;
    std::function<bool()> m_enabled;
    bool m_keyboardReady = false;
    std::optional<bool> m_lockedAtStart;
    bool m_leftOverChecked = false;
};

} // namespace varkel
