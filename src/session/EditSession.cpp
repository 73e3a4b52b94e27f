#include "session/EditSession.h"

#include "config/KeyLayout.h"
#include "config/SettingsFiles.h"
#include "config/Text.h"
#include "macro/MacroFile.h"
#include "macro/SavedMacroSlots.h"
#include "session/ImageCheck.h"
#include "session/KeyChanged.h"

#include <algorithm>
#include <ranges>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <sstream>

#include <sys/stat.h>

namespace varkel {

namespace {

// Why a file Open could not read, found right away: later the file (or who
// reads it) may have changed. A read that failed after the file opened is the
// disk's fault.
FileCause UnreadableCause(const std::string& path)
{
    FileCause cause = FileCauseOf(path);
    return cause ? cause : SystemCause(EIO);
}

// Why no sequence can start on this keyboard now, if none can.
SessionError Unreachable(const KeyboardAccess& keyboard)
{
    if (keyboard.reconnecting)
        return SessionError::Reconnecting;
    return keyboard.channel ? SessionError::None : SessionError::NoKeyboard;
}

KeyAssignment InitialRecord(int keyPosition)
{
    KeyAssignment record;
    record.setDefaultKey(keyVirtualKey(keyPosition));
    return record;
}

} // namespace

EditSession::EditSession(Files files, KeymapTiming timing)
    : m_files(std::move(files))
    , m_timing(timing)
    , m_transfer(m_working, m_shadow, m_ackFlag)
{
}

EditSession::OpenResult EditSession::Open(WhenMissing missing)
{
    OpenResult opened;
    opened.macros = LoadMacroTable(m_files.macroPath, m_savedMacros, missing);
    m_macrosUnreadable = opened.macros == LoadStatus::Unreadable;
    m_macrosCause = m_macrosUnreadable ? UnreadableCause(m_files.macroPath) : FileCause {};

    m_records.fill(KeyAssignment {});
    // One byte more than the layout, so that a longer file shows.
    const FileContents keymap = ReadFileUpTo(m_files.keymapPath, keymapfile::kSize + 1);
    m_keymapProblem = keymap.status == LoadStatus::Read ? KeymapImageProblem(keymap.bytes) : std::string();
    if (m_keymapProblem.empty()) {
        opened.keymap = LoadKeymapFile(m_files.keymapPath, KeymapLoadMode::Full, m_working, m_records, missing);
    } else {
        // Taken as missing, but kept as it is.
        opened.keymap = LoadStatus::Unreadable;
        RefreshDefaultKeys(m_records);
    }
    m_keymapUnreadable = opened.keymap == LoadStatus::Unreadable;
    m_keymapImage = m_working;
    if (!m_keymapUnreadable)
        m_keymapCause = {};
    else if (!m_keymapProblem.empty())
        m_keymapCause = {FileCauseKind::ForeignContent, 0, {}};
    else
        m_keymapCause = UnreadableCause(m_files.keymapPath);
    m_shadow = m_working;
    m_shadowRecords = m_records;
    RecomputeKeyChanged();
    return opened;
}

TransferResult EditSession::StartupRead(CommandChannel& channel)
{
    const uint64_t read = BeginStartupRead();
    const KeyboardRead result = ReadKeyboard(channel);
    (void)TakeStartupRead(read, result);
    return result.result;
}

bool EditSession::TakeStartupRead(uint64_t read, const KeyboardRead& result)
{
    if (read != m_readsBegun)
        return false;
    m_transfer.TakeStartupRead(result);
    m_startupReadDone = result.result.ok();
    m_lastRead = {true, result.result, result.versionRead, false};
    return true;
}

TransferResult EditSession::ReadAfterPlugIn(CommandChannel& channel)
{
    // The keyboard may have been changed while it was away. The working image
    // takes what it holds; edits of the records alone would then describe
    // keys that no longer carry them, so the unsaved edits of both go.
    // A start-up read still on its way is older than this one.
    ++m_readsBegun;
    const bool hadEdits = m_working != m_shadow || m_records != m_shadowRecords;
    m_working = m_shadow;
    m_records = m_shadowRecords;
    TransferResult result;
    if (!m_startupReadDone) {
        // The start-up read failed: this one takes its place.
        result = m_transfer.StartupRead(channel, {});
        m_startupReadDone = result.ok();
    } else {
        result = m_transfer.ReadAll(channel);
        result.merge(m_transfer.RefreshVersion(channel));
    }
    // A section that was not read still holds the shadow's bytes, so the
    // shadow is true either way.
    DropRecordsThatDisagree();
    m_shadow = m_working;
    m_shadowRecords = m_records;
    m_lastRead = {true, result, m_transfer.versionRead(), hadEdits};
    return result;
}

ReadOutcome EditSession::AfterRead(CommandChannel* channel)
{
    ReadOutcome outcome = m_lastRead;
    m_lastRead = {};
    outcome.versionRead = m_transfer.versionRead();
    RecomputeKeyChanged();
    // After a failed read the keyboard is not asked again until it is plugged in.
    if (channel && (!outcome.happened || outcome.ok()))
        (void)m_transfer.RefreshLighting(*channel);
    (void)WriteKeymapIfDue();
    return outcome;
}

LoadStatus EditSession::ReloadRecords()
{
    if (m_keymapUnreadable)
        return LoadStatus::Unreadable;
    DeviceConfig untouched = m_working;
    KeyAssignmentTable fromFile {};
    LoadStatus status = LoadKeymapFile(m_files.keymapPath, KeymapLoadMode::RecordsOnly, untouched, fromFile, WhenMissing::Leave);
    if (status == LoadStatus::Read) {
        m_records = fromFile;
    } else if (status == LoadStatus::Missing) {
        // The file vanished behind our back. The records in memory are what
        // the keys' PC actions run from: keep them and write the file again.
        status = WriteKeymap(m_working, m_records) == FileWrite::Written ? LoadStatus::Created : LoadStatus::NotCreated;
    }
    // A file that cannot be read now leaves the records in memory as they are.
    RecomputeKeyChanged();
    return status;
}

bool EditSession::SetPanel(PanelField field, uint8_t value)
{
    if (!InRange(field, value))
        return false;
    StorePanelValue(m_working, field, value);
    return true;
}

void EditSession::RunApartFromEdits(const std::function<void()>& change)
{
    const DeviceConfig base = m_shadow;
    const KeyAssignmentTable baseRecords = m_shadowRecords;
    const DeviceConfig edits = m_working;
    const KeyAssignmentTable editRecords = m_records;
    const MacroTable savedBefore = m_savedMacros;
    const KeymapTiming timing = m_timing;
    // Write-back sends the working image against the shadow: for the length
    // of the change the working copies are what the keyboard holds.
    m_working = m_shadow;
    m_records = m_shadowRecords;
    m_timing = KeymapTiming::AfterKeyboardTook;
    change();
    m_timing = timing;
    if (m_macrosDue) {
        // The keyboard did not take the macro change: the table stays as
        // MacroDefine.bin holds it (and the note tells the next run).
        m_savedMacros = savedBefore;
        m_macrosDue = false;
    }

    // What the keyboard holds now, with each unit the user changed laid over it.
    DeviceConfig merged = m_shadow;
    KeyAssignmentTable mergedRecords = m_shadowRecords;
    for (const int k : std::views::iota(0, kKeyPositions)) {
        const auto i = static_cast<std::size_t>(k);
        const int slot = SlotOfKey(k);
        const bool userChanged = !std::ranges::equal(edits.keyMapEntry(slot), base.keyMapEntry(slot))
                              || edits.keyEnabled(k) != base.keyEnabled(k) || editRecords[i] != baseRecords[i];
        if (!userChanged)
            continue;
        std::ranges::copy(edits.keyMapEntry(slot), merged.keyMapEntry(slot).begin());
        merged.setKeyEnabled(k, edits.keyEnabled(k));
        mergedRecords[i] = editRecords[i];
    }
    for (const int m : std::views::iota(0, static_cast<int>(layout::kMacroSlotCount))) {
        if (!std::ranges::equal(edits.macroSlot(m), base.macroSlot(m)))
            std::ranges::copy(edits.macroSlot(m), merged.macroSlot(m).begin());
    }
    for (const PanelFieldInfo& info : panel::kFields) {
        if (PanelValue(edits, info.field) != PanelValue(base, info.field))
            StorePanelValue(merged, info.field, PanelValue(edits, info.field));
    }
    m_working = merged;
    m_records = mergedRecords;
    RecomputeKeyChanged();
}

void EditSession::SetPanelFields(const DeviceConfig& panel)
{
    for (const PanelFieldInfo& info : panel::kFields) {
        if (const uint8_t value = PanelValue(panel, info.field); value != PanelValue(m_working, info.field))
            (void)SetPanel(info.field, value);
    }
}

std::optional<SequenceResult> EditSession::SetPanelOnKeyboard(KeyboardAccess keyboard, PanelField field, uint8_t value)
{
    if (!InRange(field, value))
        return std::nullopt;
    SequenceResult result;
    if (result.error = Unreachable(keyboard); result.error != SessionError::None)
        return result;
    RunApartFromEdits([&] {
        (void)SetPanel(field, value);
        result = Save(keyboard);
    });
    return result;
}

SequenceResult EditSession::PutBackAfterPowerLoss(KeyboardAccess keyboard)
{
    SequenceResult result;
    if (result.error = Unreachable(keyboard); result.error != SessionError::None)
        return result;
    RunApartFromEdits([&] {
        // Both images hold what was saved. The read fills the working image
        // with what the keyboard holds now, which becomes the shadow, so
        // that write-back sends only what the keyboard forgot.
        const DeviceConfig saved = m_working;
        result.transfer = m_transfer.ReadAll(*keyboard.channel);
        if (!result.transfer) {
            m_working = saved;
            result.error = SessionError::KeyboardStopped;
            return;
        }
        m_shadow = m_working;
        m_working = saved;
        result = Save(keyboard);
    });
    return result;
}

KeyCommitResult EditSession::AssignKey(const KeyEditResult& result)
{
    // The apply step asks for keymap.bin once everything is in place.
    class Saver final : public KeymapSaver {
    public:
        explicit Saver(EditSession& session) : m_session(session) { }
        void SaveKeymap(const DeviceConfig&, const KeyAssignmentTable&) override { written = m_session.WriteKeymapIfDue(); }
        FileWrite written = FileWrite::NotDue;

    private:
        EditSession& m_session;
    } saver(*this);
    const SavedMacroSlots macros(m_savedMacros);
    KeyCommitResult commit;
    commit.status = CommitKeyAssignment(result, {m_working, m_records, m_keyChanged}, macros, saver);
    commit.keymap = saver.written;
    // A result that assigns nothing (the window confirmed without a choice)
    // keeps the key's entry; its mark follows that entry and the enable bit,
    // not the commit's fresh start.
    if (commit.status == ApplyStatus::Applied && !result.restoresInitialValue() && result.category > KeyCategory::Reset)
        RecomputeKeyChanged();
    return commit;
}

MacroCommitResult EditSession::CommitMacros(const MacroTableChange& change)
{
    MacroCommitResult commit;
    commit.keysReset = CommitMacroTable(change, m_savedMacros, m_working, m_records, m_keyChanged);
    RecomputeKeyChanged();
    commit.keymap = WriteKeymapIfDue();
    if (m_timing == KeymapTiming::AtEachEdit)
        commit.macros = WriteMacros();
    else
        m_macrosDue = true;
    return commit;
}

MacroCommitResult EditSession::CommitMacros(const MacroTable& table)
{
    return CommitMacros({std::make_shared<const MacroTable>(table), MacroRenumbering::Identity(m_savedMacros)});
}

bool EditSession::NoteUnsentMacroChange()
{
    std::string note = "slots";
    for (int m = 0; m < static_cast<int>(layout::kMacroSlotCount); ++m) {
        if (!std::ranges::equal(m_working.macroSlot(m), m_shadow.macroSlot(m)))
            note += " " + std::to_string(m);
    }
    note += "\n";
    if (!std::ranges::equal(m_working.keyMap(), m_shadow.keyMap())
        || !std::ranges::equal(m_working.keyEnableBits(), m_shadow.keyEnableBits()))
        note += "keys\n";
    const std::string path = unsentNotePath();
    const SaveResult saved =
        ReplaceFile(path, std::span(reinterpret_cast<const uint8_t*>(note.data()), note.size()), SaveOptions(path));
    if (!saved) {
        m_lastWriteProblem = saved.problem;
        return false;
    }
    m_unsentNoted = true;
    return true;
}

std::optional<EditSession::UnsentMacroChange> EditSession::UnsentMacroChangeLeft() const
{
    constexpr std::size_t kLongestNote = 4096;
    const FileContents file = ReadFileUpTo(unsentNotePath(), kLongestNote);
    if (file.status != LoadStatus::Read)
        return std::nullopt;
    UnsentMacroChange change;
    std::istringstream words(std::string(file.bytes.begin(), file.bytes.end()));
    std::string word;
    bool understood = (words >> word) && word == "slots";
    while (understood && words >> word) {
        if (word == "keys") {
            change.keys = true;
        } else if (const std::optional<int> m = ParseNumber(word);
                   m && *m >= 0 && *m < static_cast<int>(layout::kMacroSlotCount)) {
            change.macroSlots.push_back(*m);
        } else {
            understood = false;
        }
    }
    if (!understood) {
        // A note cut short or spoilt: everything it could have named.
        change = {};
        for (int m = 0; m < static_cast<int>(layout::kMacroSlotCount); ++m)
            change.macroSlots.push_back(m);
        change.keys = true;
    }
    return change;
}

void EditSession::PutBackUnsentMacroChange(const UnsentMacroChange& change)
{
    const std::size_t macros = SlottedMacroCount(m_savedMacros);
    for (const int m : change.macroSlots) {
        if (m < 0 || m >= static_cast<int>(layout::kMacroSlotCount))
            continue;
        if (static_cast<std::size_t>(m) < macros)
            EncodeMacroSlot(m_savedMacros[static_cast<std::size_t>(m)], m_working.macroSlot(m));
        else
            std::ranges::copy(m_keymapImage.macroSlot(m), m_working.macroSlot(m).begin());
    }
    if (change.keys) {
        std::ranges::copy(m_keymapImage.keyMap(), m_working.keyMap().begin());
        std::ranges::copy(m_keymapImage.keyEnableBits(), m_working.keyEnableBits().begin());
    }
    RecomputeKeyChanged();
    m_unsentPutBack = true;
}

void EditSession::DropUnsentNote()
{
    std::error_code ignored;
    std::filesystem::remove(unsentNotePath(), ignored);
    m_unsentNoted = m_unsentPutBack = false;
}

FileWrite EditSession::WriteMacros()
{
    if (m_macrosUnreadable)
        return FileWrite::KeptUnreadable;
    return Outcome(m_files.macroPath, SaveMacroTable(m_files.macroPath, m_savedMacros, SaveOptions(m_files.macroPath)));
}

ProfileResult EditSession::LoadProfile(const std::string& path)
{
    const ProfileForLoading profile = ReadProfile(path);
    switch (profile.status) {
    case ProfileForLoading::Status::Ready: break;
    case ProfileForLoading::Status::Unreadable: return {ProfileError::Unreadable, profile.cause, profile.fileCause};
    case ProfileForLoading::Status::WrongSize: return {ProfileError::NotAProfile, std::to_string(profile.size), {}};
    case ProfileForLoading::Status::Refused: return {ProfileError::Refused, profile.Describe(path), {}};
    }
    TakeProfile(profile);
    m_lastProfile = path;
    return {};
}

void EditSession::TakeProfile(const ProfileForLoading& profile)
{
    if (!profile.ready())
        return;
    m_working = profile.config;
    m_records = *profile.records;
    RecomputeKeyChanged();
}

ProfileResult EditSession::StoreProfile(const std::string& path)
{
    if (const SaveResult saved = SaveProfileFile(path, m_working, m_records, SaveOptions({})); !saved)
        return {ProfileError::NotWritten, saved.problem, saved.cause};
    m_lastProfile = path;
    return {};
}

SequenceResult EditSession::Save(KeyboardAccess keyboard)
{
    SequenceResult result;
    if (keyboard.reconnecting) {
        result.error = SessionError::Reconnecting;
        return result;
    }
    const DeviceConfig before = m_shadow;
    if (keyboard.channel) {
        result.transfer = m_transfer.WriteBack(*keyboard.channel);
        if (!result.transfer) {
            // Write-back stopped: the shadow image took what the keyboard
            // acknowledged. A key map it took brings its records along, so
            // that cancel and close keep image and records in step.
            if (!std::ranges::equal(before.keyMap(), m_shadow.keyMap())
                && std::ranges::equal(m_shadow.keyMap(), m_working.keyMap()))
                m_shadowRecords = m_records;
            result.error = SessionError::KeyboardStopped;
            return result;
        }
    } else {
        // Without the keyboard only a save with nothing to send succeeds.
        if (ConfigTransfer::HasChanges(m_working, m_shadow)) {
            result.error = SessionError::NoKeyboard;
            return result;
        }
        m_working.foldWinLockIntoEnableBits();
        m_shadow = m_working;
    }
    for (const Section& section : Sections()) {
        if (SectionDiffers(before, m_shadow, section))
            result.sent.push_back(section);
    }
    m_shadowRecords = m_records;
    result.keymap = WriteKeymap(m_working, m_records);
    // keymap.bin first, MacroDefine.bin second, as the window writes them.
    if (m_macrosDue) {
        result.macros = WriteMacros();
        m_macrosDue = false;
    }
    // The keyboard and MacroDefine.bin are in step again.
    if ((m_unsentNoted && result.macros == FileWrite::Written) || m_unsentPutBack)
        DropUnsentNote();
    return result;
}

void EditSession::Cancel()
{
    m_working = m_shadow;
    m_records = m_shadowRecords;
    RecomputeKeyChanged();
    (void)WriteKeymapIfDue();
}

SequenceResult EditSession::FactoryReset(KeyboardAccess keyboard)
{
    SequenceResult result;
    if (result.error = Unreachable(keyboard); result.error != SessionError::None)
        return result;
    const ConfigTransfer::ResetResult reset = m_transfer.RestoreFactorySettings(*keyboard.channel);
    if (!reset.resetSent()) {
        result.error = SessionError::KeyboardStopped;
        result.transfer = reset.reset;
        return result;
    }
    if (!reset.readBack) {
        // The keyboard did reset: its key map is the factory one whether or
        // not reading it back worked.
        std::ranges::copy(defaultKeyMap, m_working.keyMap().begin());
        result.error = SessionError::ReadBackFailed;
        result.transfer = reset.readBack;
    }
    ClearRecordsAfterReset();
    m_shadow = m_working;
    m_shadowRecords = m_records;
    result.keymap = WriteKeymap(m_working, m_records);
    // keymap.bin first, MacroDefine.bin second, as the window writes them.
    if (m_macrosDue) {
        result.macros = WriteMacros();
        m_macrosDue = false;
    }
    return result;
}

FileWrite EditSession::KeepShadowOnClose() { return WriteKeymap(m_shadow, m_shadowRecords); }

bool EditSession::HasUnsavedChanges() const
{
    return ConfigTransfer::HasChanges(m_working, m_shadow) || m_records != m_shadowRecords;
}

void EditSession::RecomputeKeyChanged() { varkel::RecomputeKeyChanged(m_working, m_records, m_keyChanged); }

FileWrite EditSession::WriteKeymap(const DeviceConfig& config, const KeyAssignmentTable& records)
{
    if (m_keymapUnreadable)
        return FileWrite::KeptUnreadable;
    m_keymapWritten.reset();
    const FileWrite written =
        Outcome(m_files.keymapPath, SaveKeymapFile(m_files.keymapPath, config, records, SaveOptions(m_files.keymapPath)));
    if (written == FileWrite::Written) {
        if (const auto stamp = StampOf(m_files.keymapPath))
            m_keymapWritten.reset(new KeymapWritten {config, records, *stamp});
    }
    return written;
}

std::optional<EditSession::FileStamp> EditSession::StampOf(const std::string& path)
{
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0)
        return std::nullopt;
    return FileStamp {static_cast<uint64_t>(status.st_dev), static_cast<uint64_t>(status.st_ino),
                      static_cast<uint64_t>(status.st_size),
                      int64_t {status.st_mtim.tv_sec} * 1'000'000'000 + status.st_mtim.tv_nsec};
}

std::vector<std::string> EditSession::ownFiles() const
{
    std::vector<std::string> files {m_files.keymapPath, m_files.macroPath};
    files.insert(files.end(), m_ownFiles.begin(), m_ownFiles.end());
    return files;
}

ReplaceOptions EditSession::SaveOptions(const std::string& target) const
{
    // The other state file and the tool's other files, which ReplaceFile
    // compares by identity: a file given under the target's own name is
    // still one of them, and the save is refused.
    ReplaceOptions options;
    for (const std::string* state : {&m_files.keymapPath, &m_files.macroPath})
        if (*state != target)
            options.ownFiles.push_back(*state);
    options.ownFiles.insert(options.ownFiles.end(), m_ownFiles.begin(), m_ownFiles.end());
    return options;
}

FileWrite EditSession::Outcome(const std::string& path, const SaveResult& saved)
{
    if (saved)
        return FileWrite::Written;
    m_lastWriteProblem = saved.problem;
    if (m_writeFailed)
        m_writeFailed(path, saved);
    return FileWrite::Failed;
}

FileWrite EditSession::WriteKeymapIfDue()
{
    if (m_timing != KeymapTiming::AtEachEdit)
        return FileWrite::NotDue;
    // The file holds these very bytes already (a refresh after a change that
    // stored them): writing them again would only cost the disk two syncs.
    if (m_keymapWritten && m_keymapWritten->config == m_working && m_keymapWritten->records == m_records &&
        StampOf(m_files.keymapPath) == m_keymapWritten->stamp)
        return FileWrite::NotDue;
    return WriteKeymap(m_working, m_records);
}

void EditSession::ClearRecordsAfterReset()
{
    // Every key enabled, the records back to the keys' own codes; the macro
    // table stays.
    std::ranges::fill(m_working.keyEnableBits(), uint8_t {0xFF});
    m_records.fill(KeyAssignment {});
    for (int k = 0; k < kKeyPositions; ++k)
        m_records[static_cast<std::size_t>(k)] = InitialRecord(k);
    m_keyChanged.fill(0);
}

void EditSession::DropRecordsThatDisagree()
{
    // A PC action works only through an entry that reports the key.
    for (int k = 0; k < kKeyPositions; ++k) {
        const KeyAssignment& record = m_records[static_cast<std::size_t>(k)];
        if (IsPcAction(record.category()) && m_working.keyMapEntry(SlotOfKey(k))[0] != layout::kPcActionEntryType)
            m_records[static_cast<std::size_t>(k)] = InitialRecord(k);
    }
}

} // namespace varkel
