#pragma once

#include "config/DeviceConfig.h"
#include "config/FileIo.h"
#include "config/KeyAssignment.h"
#include "device/ConfigTransfer.h"
#include "keyassign/ApplyKeyAssignment.h"
#include "macro/MacroRecord.h"
#include "macro/MacroTableEdit.h"
#include "session/PanelFields.h"
#include "session/ProfileCheck.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace varkel {

// When keymap.bin follows the working copies.
enum class KeymapTiming : uint8_t {
    // The window: at every edit step (a committed key, cancel, a read), so the
    // file always holds what is being edited.
    AtEachEdit,
    // varkelctl: only once the keyboard took the change, so a keyboard that
    // stops answering leaves the file as it was.
    AfterKeyboardTook,
};

// The keyboard as the caller's link offers it for one sequence.
struct KeyboardAccess {
    CommandChannel* channel = nullptr; // null: no keyboard
    // Between a removal or arrival and the reader's restart: no acknowledgement
    // can arrive, so nothing is sent.
    bool reconnecting = false;
};

// What became of one write of a state file.
enum class FileWrite : uint8_t {
    Written,
    NotDue,       // the timing says not now (or there was nothing to write)
    KeptUnreadable, // the file exists but could not be read at Open: never replaced
    Failed,       // could not be written; the previous file is unchanged
};

// Why a sequence did not (fully) happen.
enum class SessionError : uint8_t {
    None,
    NoKeyboard,      // no command interface
    Reconnecting,    // see KeyboardAccess::reconnecting
    KeyboardStopped, // a transfer failed: `transfer` says which and how
    ReadBackFailed,  // factory reset: the keyboard reset, reading it back failed
};

struct [[nodiscard]] SequenceResult {
    SessionError error = SessionError::None;
    TransferResult transfer;            // the failed transfer, when there was one
    FileWrite keymap = FileWrite::NotDue;
    FileWrite macros = FileWrite::NotDue; // MacroDefine.bin, when a macro commit waited for the keyboard
    std::vector<Section> sent;          // Save: the sections that went to the keyboard

    bool ok() const { return error == SessionError::None; }
    explicit operator bool() const { return ok(); }
};

struct [[nodiscard]] KeyCommitResult {
    ApplyStatus status = ApplyStatus::Applied;
    FileWrite keymap = FileWrite::NotDue;

    bool ok() const { return status == ApplyStatus::Applied; }
    explicit operator bool() const { return ok(); }
};

struct [[nodiscard]] MacroCommitResult {
    FileWrite keymap = FileWrite::NotDue;
    FileWrite macros = FileWrite::NotDue; // NotDue: it follows the next Save (AfterKeyboardTook)
    int keysReset = 0; // keys whose macro was deleted, back at their initial function
};

enum class ProfileError : uint8_t {
    None,
    Unreadable,  // missing, or it cannot be read
    NotAProfile, // neither the full layout nor a new profile's size
    NotWritten,
    Refused,     // values this tool never writes: detail names them
};

struct [[nodiscard]] ProfileResult {
    ProfileError error = ProfileError::None;
    std::string detail; // the system's message, or the size found
    FileCause cause;    // Unreadable, NotWritten: why, for a window to say in its language

    bool ok() const { return error == ProfileError::None; }
    explicit operator bool() const { return ok(); }
};

// How a read of the whole keyboard (at start or after a plug-in) went.
struct ReadOutcome {
    bool happened = false;     // a read has finished since the last AfterRead
    TransferResult result;     // its first failure, if any
    bool versionRead = false;  // the last read of the firmware version succeeded
    bool editsDropped = false; // the read after a plug-in replaced unsaved edits

    bool ok() const { return happened && result.ok(); }
};

// The one home of what a user edits: the working and shadow images, the
// working and shadow key records, the saved macro table, the changed-key
// marks and the transfer between the images and the keyboard. The main
// window, its dialogs and varkelctl are callers: none keeps a copy, and all
// run the same open, save, cancel, reset and key-commit code. Edits are made
// on the working copies; the shadow copies hold what the keyboard is known to
// hold, and write-back sends what differs.
//
// Everything runs on one thread except ReadKeyboard, which the device link's
// worker runs: it reads into values of its own, which the session takes on
// its thread (TakeStartupRead).
class EditSession {
public:
    struct Files {
        std::string keymapPath; // keymap.bin
        std::string macroPath;  // MacroDefine.bin
    };

    EditSession(Files files, KeymapTiming timing);
    EditSession(const EditSession&) = delete;
    EditSession& operator=(const EditSession&) = delete;

    struct OpenResult {
        LoadStatus keymap = LoadStatus::Missing;
        LoadStatus macros = LoadStatus::Missing;
    };
    // Loads MacroDefine.bin into the saved macro table and keymap.bin into the
    // working image and records, and makes the shadows equal to them. Missing
    // files are created when `missing` says so. A file that exists but cannot
    // be read is remembered and never replaced while the session lives; so
    // is a keymap.bin that this tool did not write (KeymapImageProblem),
    // whose content is not taken either (Unreadable).
    OpenResult Open(WhenMissing missing = WhenMissing::Create);

    // The files Open found but could not read or use (never replaced).
    bool keymapUnreadable() const { return m_keymapUnreadable; }
    // What in keymap.bin this tool never writes, in words; empty for a file
    // that was taken or could not be read at all (keymapCause says why).
    const std::string& keymapProblem() const { return m_keymapProblem; }
    bool macrosUnreadable() const { return m_macrosUnreadable; }
    // Why, as Open found it; none for a file that was read.
    const FileCause& keymapCause() const { return m_keymapCause; }
    const FileCause& macrosCause() const { return m_macrosCause; }

    // Other files of the tool (the simulated keyboard's file, the profile
    // being loaded) that no save of this session may replace.
    void SetOwnFiles(std::vector<std::string> files) { m_ownFiles = std::move(files); }
    // keymap.bin, MacroDefine.bin and the files given to SetOwnFiles: none of
    // them is ever a profile.
    std::vector<std::string> ownFiles() const;
    // Called with the file and the reason whenever keymap.bin or
    // MacroDefine.bin could not be written (the previous file is unchanged).
    void SetWriteFailureHandler(std::function<void(const std::string& path, const SaveResult& refused)> handler)
    {
        m_writeFailed = std::move(handler);
    }
    // Why the last write of a state file that failed did not happen.
    const std::string& lastWriteProblem() const { return m_lastWriteProblem; }

    // The first read of the keyboard: the version and every section; the
    // shadow takes what was read. In one call on the caller's thread
    // (varkelctl), or in steps for the device link's worker:
    // BeginStartupRead here names the read; ReadKeyboard on the worker reads
    // into values of its own and touches nothing of the session's but the
    // transfer's sequence lock; TakeStartupRead here takes them in one step,
    // unless a read that began later (after a plug-in) came first: then it
    // takes nothing and says so.
    TransferResult StartupRead(CommandChannel& channel);
    [[nodiscard]] uint64_t BeginStartupRead() { return ++m_readsBegun; }
    KeyboardRead ReadKeyboard(CommandChannel& channel) { return m_transfer.ReadKeyboard(channel); }
    bool TakeStartupRead(uint64_t read, const KeyboardRead& result);
    // The read after a plug-in (a start-up read while none has succeeded).
    // The working image takes what the keyboard holds and the unsaved edits
    // of image and records are dropped together, records whose PC action the
    // keyboard no longer reports are cleared, and the shadows follow: image
    // and records never disagree.
    TransferResult ReadAfterPlugIn(CommandChannel& channel);
    // After a finished read, on the caller's thread: rebuilds the marks, reads
    // the lighting once more when `channel` is given and the read succeeded,
    // and keeps keymap.bin current. Returns how the read went (once).
    ReadOutcome AfterRead(CommandChannel* channel);

    // Reloads the records from keymap.bin (the key assignment dialog opens on
    // what the file holds). A file that could not be read is not read again.
    // A file that has vanished is written again from the records in memory,
    // which stay (Created); one that cannot be read now leaves them as well.
    [[nodiscard]] LoadStatus ReloadRecords();

    // Stores a panel value into the working image; false (nothing stored)
    // when the value is outside the field's range.
    [[nodiscard]] bool SetPanel(PanelField field, uint8_t value);
    // The main window's panel edits a copy of the working image: the working
    // image takes each panel field in which `panel` differs from it (within
    // the field's range, as SetPanel stores it).
    void SetPanelFields(const DeviceConfig& panel);

    // A change from outside the window (a client of the bus service, any
    // varkelctl command): `change` runs on what the keyboard holds, with the
    // window's unsaved edits set aside, and keymap.bin and MacroDefine.bin
    // follow only once the keyboard took it, as a save stores them. Then the
    // edits come back, merged by unit (each panel field; each key's entry
    // with its enable bit and record; each macro slot): a unit the user
    // changed keeps the user's value, every other unit takes what the
    // keyboard now holds. So a later Save sends the user's edits and keeps
    // the change. A macro table change the keyboard did not take is dropped.
    // Without unsaved edits this is the change alone.
    void RunApartFromEdits(const std::function<void()>& change);

    // One panel field from outside the window, through RunApartFromEdits: the
    // keyboard takes it at once through write-back of what differs. Nothing
    // happens (nullopt) when the value is outside the field's range.
    [[nodiscard]] std::optional<SequenceResult> SetPanelOnKeyboard(KeyboardAccess keyboard, PanelField field, uint8_t value);

    // After a suspend the keyboard may have lost power and forgotten what it
    // was given. This reads it again and, apart from the window's unsaved
    // edits, writes back each section in which it differs from what was
    // saved (the shadows); `sent` names them. A read that fails puts nothing back.
    SequenceResult PutBackAfterPowerLoss(KeyboardAccess keyboard);

    // The key assignment dialog's OK (and `varkelctl key`): applies the result
    // to the working image, records and marks, then keeps keymap.bin current
    // (AtEachEdit). A refused result changes nothing.
    KeyCommitResult AssignKey(const KeyEditResult& result);

    // The macro manager's OK: the table becomes the saved table, its slots go
    // into the working image, then keymap.bin and MacroDefine.bin are written.
    // Keys given a macro follow it to its new number; a key whose macro was
    // deleted gets its initial function back. The slots after the last macro
    // are cleared. With AfterKeyboardTook both files wait for the next Save.
    MacroCommitResult CommitMacros(const MacroTableChange& change);
    // A table whose macros kept their numbers.
    MacroCommitResult CommitMacros(const MacroTable& table);

    // varkelctl sends a macro change at once and writes keymap.bin and then
    // MacroDefine.bin once the keyboard took it. A run that is killed, or a
    // keyboard that stops answering, in between would leave the keyboard's
    // slots and MacroDefine.bin out of step. So before that save a note
    // beside MacroDefine.bin names what the change sends (slots, key map);
    // the save removes it once MacroDefine.bin is written. A note that is
    // still there tells the next run to put those parts of the keyboard back
    // to what the files hold.
    struct UnsentMacroChange {
        std::vector<int> macroSlots;
        bool keys = false; // the key map and enable bits (keys that follow their macro)
        bool operator==(const UnsentMacroChange&) const = default;
    };
    // Writes the note for what the next Save would send; false (with
    // lastWriteProblem) when it cannot be written, so nothing may be sent.
    [[nodiscard]] bool NoteUnsentMacroChange();
    // The note an earlier run left behind, if any.
    std::optional<UnsentMacroChange> UnsentMacroChangeLeft() const;
    // The working image takes what the files hold for the parts the note
    // names: a slot of a macro of the saved table that macro's bytes, another
    // slot and the key sections what keymap.bin holds. The next successful
    // Save sends them and removes the note.
    void PutBackUnsentMacroChange(const UnsentMacroChange& change);
    std::string unsentNotePath() const { return m_files.macroPath + ".unsent"; }

    // Loads a profile file into the working image and records (a new
    // profile's file replaces the image only); the marks follow. A file
    // refused by ReadProfile changes nothing; PC actions are taken as they are.
    ProfileResult LoadProfile(const std::string& path);
    // The profile file laid over copies of the working image and records and
    // checked, for a caller that decides about its PC actions before taking it.
    ProfileForLoading ReadProfile(const std::string& path) const
    {
        return ReadProfileForLoading(path, m_working, m_records);
    }
    // The working copies take a profile that ReadProfile found ready; the
    // marks follow. Nothing reaches the keyboard until Save.
    void TakeProfile(const ProfileForLoading& profile);
    // The profile file last loaded into the working copies or stored from
    // them through this session (or noted by a caller that did either);
    // empty when none. Among profiles that hold the same, it is the one the
    // user last chose.
    const std::string& lastProfile() const { return m_lastProfile; }
    void NoteProfile(std::string path) { m_lastProfile = std::move(path); }
    // Writes the working image and records as a profile file (Save As, or
    // `varkelctl profile save FILE`). Never onto keymap.bin, MacroDefine.bin
    // or a file given to SetOwnFiles: those give NotWritten with an OwnFile cause.
    ProfileResult StoreProfile(const std::string& path);

    // Sends what differs from the shadow image; once the keyboard took it, the
    // shadows take the working copies and keymap.bin is written. A refused or
    // failed save keeps every edit; after a failed one the shadows hold what
    // the keyboard acknowledged before it stopped (a key map with its records),
    // so the next save sends the rest.
    SequenceResult Save(KeyboardAccess keyboard);
    // Drops the edits: the working copies take the shadows, keymap.bin follows.
    void Cancel();
    // Resets the keyboard to its factory settings and reads it back. Once the
    // reset went out the records are cleared, every key enabled and the
    // shadows follow, even when the read-back failed (ReadBackFailed).
    SequenceResult FactoryReset(KeyboardAccess keyboard);
    // Closing the window: keymap.bin takes the shadows (what the keyboard is
    // known to hold); unsaved edits are dropped.
    FileWrite KeepShadowOnClose();

    // Whether a save would change anything: the image or the records.
    bool HasUnsavedChanges() const;

    const DeviceConfig& working() const { return m_working; }
    const DeviceConfig& shadow() const { return m_shadow; }
    const KeyAssignmentTable& records() const { return m_records; }
    const KeyAssignmentTable& shadowRecords() const { return m_shadowRecords; }
    const MacroTable& savedMacros() const { return m_savedMacros; }
    const KeyChangedMarks& keyChanged() const { return m_keyChanged; }
    ConfigTransfer& transfer() { return m_transfer; }
    std::atomic<bool>& ackFlag() { return m_ackFlag; }
    const Files& files() const { return m_files; }

    // Rebuilds the changed-key marks from the working copies.
    void RecomputeKeyChanged();

private:
    // The files a save of `target` must not land on.
    ReplaceOptions SaveOptions(const std::string& target) const;
    // Written or Failed, telling the failure handler.
    FileWrite Outcome(const std::string& path, const SaveResult& saved);
    FileWrite WriteKeymap(const DeviceConfig& config, const KeyAssignmentTable& records);
    FileWrite WriteKeymapIfDue();
    FileWrite WriteMacros();
    void DropUnsentNote();
    void ClearRecordsAfterReset();
    void DropRecordsThatDisagree();

    Files m_files;
    KeymapTiming m_timing;
    DeviceConfig m_working;
    DeviceConfig m_shadow;
    KeyAssignmentTable m_records {};
    KeyAssignmentTable m_shadowRecords {};
    MacroTable m_savedMacros {};
    KeyChangedMarks m_keyChanged {};
    std::atomic<bool> m_ackFlag {false};
    ConfigTransfer m_transfer;

    bool m_keymapUnreadable = false;
    std::string m_keymapProblem;
    FileCause m_keymapCause;
    FileCause m_macrosCause;
    std::vector<std::string> m_ownFiles;
    std::function<void(const std::string&, const SaveResult&)> m_writeFailed;
    std::string m_lastWriteProblem;
    bool m_macrosUnreadable = false;
    bool m_macrosDue = false; // MacroDefine.bin waits for the next Save
    bool m_unsentNoted = false;   // the next Save removes the note once MacroDefine.bin is written
    bool m_unsentPutBack = false; // the next Save that succeeds removes the note
    DeviceConfig m_keymapImage;   // the image as keymap.bin held it at Open
    // What this session last wrote to keymap.bin, and the file as that write
    // left it: an edit that keeps keymap.bin current need not write the same
    // bytes again while nobody else touched the file.
    struct FileStamp {
        uint64_t device = 0, inode = 0, size = 0;
        int64_t modifiedNs = 0;
        bool operator==(const FileStamp&) const = default;
    };
    static std::optional<FileStamp> StampOf(const std::string& path);
    struct KeymapWritten {
        DeviceConfig config;
        KeyAssignmentTable records;
        FileStamp stamp;
    };
    std::unique_ptr<KeymapWritten> m_keymapWritten;
    bool m_startupReadDone = false;
    uint64_t m_readsBegun = 0; // start-up reads and reads after a plug-in
    ReadOutcome m_lastRead;
    std::string m_lastProfile;
};

} // namespace varkel
