/*
 * Carries out the profile manager's steps over a ProfileFolder and turns each folder result into a
 * ConfigureOutcome the widget shows. A step that needs a row first passes NeedsSelection, then
 * calls the folder with that row's name. FromResult reads the rows afresh and maps the failure to
 * a notice, selecting the named row on success. m_rows is the shared state: an index from the
 * widget means the row of the last Refresh. Rename handles SameName and CopyFailed itself before
 * falling back to FromResult.
 */
#include "app/profiles/ConfigureRules.h"


namespace varkel {

namespace {

// A failure with a file's cause names the profile (or the folder) it concerns;
// the window adds the cause in its own language.
std::string Concerned(const ProfileFolderResult& result, const ProfileFolder& folder)
{
    // Quotes result.name when the failure names a profile, otherwise the folder path; e.g. a
    // failed copy of "work" gives "'work'".
    return "'" + (result.name.empty() ? folder.folder() : result.name) + "'";
}

ConfigureOutcome Said(ConfigureNotice notice) { return {notice, "", std::nullopt}; }

} // namespace

ConfigureArea ConfigureRules::AreaAt(int x, int y)
{
    // Tested in this order, so the first rectangle holding the point wins; a point outside all
    // three is None.
    if (kCloseArea.contains(x, y))
        return ConfigureArea::Close;
    if (kNewArea.contains(x, y))
        return ConfigureArea::New;
    if (kDeleteArea.contains(x, y))
        return ConfigureArea::Delete;
    return ConfigureArea::None;
}

ConfigureRules::ConfigureRules(std::string profileFolder, std::vector<std::string> ownFiles)
    : m_folder(std::move(profileFolder), std::move(ownFiles))
{
}

void ConfigureRules::Open() { Refresh(); }

// Replaces the rows wholesale, so an index taken before this call may point at another profile
// afterwards.
void ConfigureRules::Refresh() { m_rows = m_folder.List(); }

std::optional<int> ConfigureRules::RowOf(const std::string& name) const
{
    for (std::size_t i = 0; i < m_rows.size(); ++i) {
        if (m_rows[i].name == name)
            return static_cast<int>(i);
    }
    return std::nullopt;
}

ConfigureOutcome ConfigureRules::FromResult(const ProfileFolderResult& result)
{
    // Reading the rows first lets RowOf find the new or renamed name in the current list; if it is
    // not listed, nothing is selected.
    Refresh();
    switch (result.failure) {
    case ProfileFailure::None: return {ConfigureNotice::None, "", RowOf(result.name)};
    case ProfileFailure::TooMany: return {ConfigureNotice::TooMany, "", std::nullopt};
    case ProfileFailure::LastOne: return {ConfigureNotice::DeleteLastOne, "", std::nullopt};
    case ProfileFailure::BadName: return {ConfigureNotice::BadName, DescribeProfileFailure(result), std::nullopt};
    default:
        // With a FileCause the detail is only the quoted name and the window words the cause;
        // without one, DescribeProfileFailure gives the whole text.
        if (result.cause)
            return {ConfigureNotice::Failed, Concerned(result, m_folder), std::nullopt, result.cause};
        return {ConfigureNotice::Failed, DescribeProfileFailure(result), std::nullopt};
    }
}

ConfigureOutcome ConfigureRules::NeedsSelection(ConfigureCommand command, int selected, std::size_t rowCount)
{
    // A negative index and one past the end both count as no selection; e.g. selected 3 with
    // rowCount 3 is none.
    const bool none = selected < 0 || static_cast<std::size_t>(selected) >= rowCount;
    switch (command) {
    case ConfigureCommand::Save: return none ? Said(ConfigureNotice::SaveWithoutSelection) : ConfigureOutcome {};
    case ConfigureCommand::Load: return none ? Said(ConfigureNotice::LoadWithoutSelection) : ConfigureOutcome {};
    case ConfigureCommand::Copy: return none ? Said(ConfigureNotice::CopyWithoutSelection) : ConfigureOutcome {};
    case ConfigureCommand::Delete:
        // One row left is said first, whether or not it is selected.
        if (rowCount == 1)
            return Said(ConfigureNotice::DeleteLastOne);
        return none ? Said(ConfigureNotice::DeleteWithoutSelection) : ConfigureOutcome {};
    case ConfigureCommand::New: return {};
    }
    return {};
}

ConfigureOutcome ConfigureRules::New(const DeviceConfig& working, const KeyAssignmentTable& records)
{
    Refresh();
    // Counted after a fresh read, so profiles added outside the dialog count too; EnsureExists
    // creates the folder that Open left missing.
    if (m_rows.size() >= kMostProfiles)
        return Said(ConfigureNotice::TooMany);
    if (const ProfileFolderResult folder = m_folder.EnsureExists(); !folder)
        return FromResult(folder);
    return FromResult(m_folder.New(working, records));
}

ConfigureOutcome ConfigureRules::Copy(int selected)
{
    // A None notice means selected is a valid index into m_rows for the lines below.
    if (auto refused = NeedsSelection(ConfigureCommand::Copy, selected, m_rows.size()); refused.notice != ConfigureNotice::None)
        return refused;
    // Six rows: nothing, and nothing said.
    if (m_rows.size() >= kMostProfiles)
        return {};
    // m_rows is not reread here; the name comes from the rows of the last Refresh.
    return FromResult(m_folder.Copy(m_rows[static_cast<std::size_t>(selected)].name));
}

ConfigureOutcome ConfigureRules::Save(int selected, const DeviceConfig& working, const KeyAssignmentTable& records)
{
    if (auto refused = NeedsSelection(ConfigureCommand::Save, selected, m_rows.size()); refused.notice != ConfigureNotice::None)
        return refused;
    return FromResult(m_folder.Store(m_rows[static_cast<std::size_t>(selected)].name, working, records));
}

ConfigureOutcome ConfigureRules::SaveAsFailed(const ConfigureOutcome& saved, const std::string& path, const FileCause& cause)
{
    // Keeps Save's selection, so the saved row stays selected while the notice names the Save As
    // path.
    return {ConfigureNotice::Failed, "'" + path + "'", saved.select, cause};
}

bool ConfigureRules::NeedsActionConsent(const ProfileForLoading& profile, const std::string& chosen) const
{
    // Asks only when the profile brings PC actions and the chosen path is not a profile in the
    // folder.
    return !profile.actions.empty() && !m_folder.Holds(chosen);
}

ConfigureOutcome ConfigureRules::FinishLoad(int selected, const DeviceConfig& working, const KeyAssignmentTable& records)
{
    if (auto refused = NeedsSelection(ConfigureCommand::Load, selected, m_rows.size()); refused.notice != ConfigureNotice::None)
        return refused;
    // By now the working data holds the loaded profile, so the step is a store into the selected
    // row, as in Save.
    return FromResult(m_folder.Store(m_rows[static_cast<std::size_t>(selected)].name, working, records));
}

ConfigureOutcome ConfigureRules::Delete(int selected)
{
    if (auto refused = NeedsSelection(ConfigureCommand::Delete, selected, m_rows.size()); refused.notice != ConfigureNotice::None)
        return refused;
    // m_deleteRetries is handed to Remove along with the name.
    ConfigureOutcome outcome = FromResult(m_folder.Remove(m_rows[static_cast<std::size_t>(selected)].name, m_deleteRetries));
    // The removed row is gone, so nothing is selected, whatever RowOf found.
    outcome.select.reset();
    return outcome;
}

ConfigureOutcome ConfigureRules::Rename(int oldIndex, const std::string& newText)
{
    // An index outside the rows: they are read again so the list shows the folder's names, and
    // nothing is said.
    if (oldIndex < 0 || static_cast<std::size_t>(oldIndex) >= m_rows.size()) {
        Refresh();
        return {};
    }
    const ProfileFolderResult result = m_folder.Rename(m_rows[static_cast<std::size_t>(oldIndex)].name, newText);
    switch (result.failure) {
    case ProfileFailure::SameName:
        // Onto a listed profile (or itself): the edit is undone, nothing said.
        Refresh();
        return {};
    case ProfileFailure::CopyFailed:
        Refresh();
        if (result.cause)
            return {ConfigureNotice::RenameFailed, Concerned(result, m_folder), std::nullopt, result.cause};
        // Without a cause the folder's own detail text is shown rather than
        // DescribeProfileFailure.
        return {ConfigureNotice::RenameFailed, result.detail, std::nullopt};
    // Success, BadName and other failures go through FromResult; on success the renamed row is
    // selected.
    default: return FromResult(result);
    }
}

} // namespace varkel
