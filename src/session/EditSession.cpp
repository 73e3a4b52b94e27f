#include "session/EditSession.h"

#include "config/KeyLayout.h"
#include "config/SettingsFiles.h"
#include "macro/MacroFile.h"
#include "macro/SavedMacroSlots.h"
#include "session/KeyChanged.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

namespace varkel {

namespace {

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

    m_records.fill(KeyAssignment {});
    opened.keymap = LoadKeymapFile(m_files.keymapPath, KeymapLoadMode::Full, m_working, m_records, missing);
    m_keymapUnreadable = opened.keymap == LoadStatus::Unreadable;
    m_shadow = m_working;
    m_shadowRecords = m_records;
    RecomputeKeyChanged();
    return opened;
}

TransferResult EditSession::StartupRead(CommandChannel& channel)
{
    const TransferResult result = m_transfer.StartupRead(channel, {});
    m_startupReadDone = result.ok();
    m_lastRead = {true, result, m_transfer.versionRead(), false};
    return result;
}

TransferResult EditSession::ReadAfterPlugIn(CommandChannel& channel)
{
    // The keyboard may have been changed while it was away. The working image
    // takes what it holds; edits of the records alone would then describe
    // keys that no longer carry them, so the unsaved edits of both go.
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

std::optional<SequenceResult> EditSession::SetPanelOnKeyboard(KeyboardAccess keyboard, PanelField field, uint8_t value)
{
    if (!InRange(field, value))
        return std::nullopt;
    SequenceResult result;
    if (keyboard.reconnecting) {
        result.error = SessionError::Reconnecting;
        return result;
    }
    if (!keyboard.channel) {
        result.error = SessionError::NoKeyboard;
        return result;
    }
    // Write-back sends the working image against the shadow: for the length
    // of this sequence the working image is what the keyboard holds plus this
    // one change, and the user's edits wait aside.
    const DeviceConfig before = m_shadow;
    DeviceConfig edits = m_working;
    m_working = m_shadow;
    StorePanelValue(m_working, field, value);
    result.transfer = m_transfer.WriteBack(*keyboard.channel);
    const bool userChangedField = PanelValue(edits, field) != PanelValue(before, field);
    if (!userChangedField && PanelValue(m_shadow, field) == value)
        StorePanelValue(edits, field, value);
    m_working = edits;
    RecomputeKeyChanged();
    if (!result.transfer) {
        result.error = SessionError::KeyboardStopped;
        return result;
    }
    for (const Section& section : Sections()) {
        if (SectionDiffers(before, m_shadow, section))
            result.sent.push_back(section);
    }
    result.keymap = WriteKeymap(m_working, m_records);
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

FileWrite EditSession::WriteMacros()
{
    if (m_macrosUnreadable)
        return FileWrite::KeptUnreadable;
    return Outcome(m_files.macroPath, SaveMacroTable(m_files.macroPath, m_savedMacros, SaveOptions(m_files.macroPath)));
}

ProfileResult EditSession::CheckProfileFile(const std::string& path)
{
    // Anything but the two layouts would put foreign bytes into the
    // keyboard's configuration.
    std::error_code error;
    const auto size = std::filesystem::file_size(path, error);
    if (error)
        return {ProfileError::Unreadable, error.message()};
    if (size != keymapfile::kSize && size != keymapfile::kNewProfileSize)
        return {ProfileError::NotAProfile, std::to_string(size)};
    return {};
}

ProfileResult EditSession::LoadProfile(const std::string& path)
{
    const ProfileForLoading profile = ReadProfile(path);
    switch (profile.status) {
    case ProfileForLoading::Status::Ready: break;
    case ProfileForLoading::Status::Unreadable: return {ProfileError::Unreadable, profile.cause};
    case ProfileForLoading::Status::WrongSize: return {ProfileError::NotAProfile, std::to_string(profile.size)};
    case ProfileForLoading::Status::Refused: return {ProfileError::Refused, profile.Describe(path)};
    }
    TakeProfile(profile);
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

ProfileResult EditSession::StoreProfile(const std::string& path) const
{
    if (const SaveResult saved = SaveProfileFile(path, m_working, m_records, SaveOptions({})); !saved)
        return {ProfileError::NotWritten, saved.problem};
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
    if (keyboard.reconnecting) {
        result.error = SessionError::Reconnecting;
        return result;
    }
    if (!keyboard.channel) {
        result.error = SessionError::NoKeyboard;
        return result;
    }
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
    return Outcome(m_files.keymapPath, SaveKeymapFile(m_files.keymapPath, config, records, SaveOptions(m_files.keymapPath)));
}

ReplaceOptions EditSession::SaveOptions(const std::string& target) const
{
    ReplaceOptions options;
    for (const std::string& path : {m_files.keymapPath, m_files.macroPath})
        if (path != target)
            options.ownFiles.push_back(path);
    for (const std::string& path : m_ownFiles)
        if (path != target)
            options.ownFiles.push_back(path);
    return options;
}

FileWrite EditSession::Outcome(const std::string& path, const SaveResult& saved)
{
    if (saved)
        return FileWrite::Written;
    m_lastWriteProblem = saved.problem;
    if (m_writeFailed)
        m_writeFailed(path, saved.problem);
    return FileWrite::Failed;
}

FileWrite EditSession::WriteKeymapIfDue()
{
    if (m_timing != KeymapTiming::AtEachEdit)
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
