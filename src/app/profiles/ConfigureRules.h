#pragma once

#include "config/DeviceConfig.h"
#include "config/KeyAssignment.h"
#include "config/ProfileFolder.h"
#include "controls/Rects.h"
#include "session/ProfileCheck.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace varkel {

struct ConfigurePoint {
    int x = 0;
    int y = 0;
    constexpr bool operator==(const ConfigurePoint&) const = default;
};

// Where a left-button release falls in the profile manager.
enum class ConfigureArea : uint8_t { None, Close, New, Delete };

// The context menu (143) and its commands, in menu order.
enum class ConfigureCommand : int { New = 32785, Copy = 32817, Save = 32786, Load = 32787, Delete = 32788 };
inline constexpr std::array<ConfigureCommand, 5> kConfigureMenu {
    ConfigureCommand::New, ConfigureCommand::Copy, ConfigureCommand::Save, ConfigureCommand::Load,
    ConfigureCommand::Delete,
};

// What the window tells the user after a step; the widget shows the texts.
enum class ConfigureNotice : uint8_t {
    None,
    TooMany,                // "最多可以存储6个配置\n"
    SaveWithoutSelection,   // "请选择一个配置文件存储\n"
    LoadWithoutSelection,   // "请选择一个配置文件打开\n"
    DeleteLastOne,          // "请至少保留一个配置文件\n"
    DeleteWithoutSelection, // "请选择一个配置文件删除\n"
    CopyWithoutSelection,   // "请选择一个配置文件拷贝\n"
    RenameFailed,           // "Fail", with the cause
    BadName,                // the name's problem; the row has its old name again
    Failed,                 // a file operation failed: detail names the cause
    LoadRefused,            // the chosen file is no profile of this tool: detail says why
};

struct ConfigureOutcome {
    ConfigureOutcome() = default;
    ConfigureOutcome(ConfigureNotice notice, std::string detail, std::optional<int> select, FileCause cause = {})
        : notice(notice), detail(std::move(detail)), select(select), cause(std::move(cause))
    {
    }

    ConfigureNotice notice = ConfigureNotice::None;
    std::string detail;      // the cause, in words; with `cause`, the file or profile it concerns
    std::optional<int> select; // the row to select after the refresh
    FileCause cause;           // why a file could not be used, for the window to say in its language

    bool operator==(const ConfigureOutcome&) const = default;
};

// The rules of the profile manager, free of widgets: its layout and click
// areas, and each of New, Copy, Save, Load, Delete and Rename over the
// profile folder. Every step ends with the rows read afresh from the folder.
// The widget asks the user (Save As, Open, the delete confirmation, taking
// over PC actions) between the steps and carries out what they return.
class ConfigureRules {
public:
    // Layout of the client area.
    static constexpr ConfigurePoint kTitle {10, 10};
    static constexpr ConfigurePoint kCloseImage {247, 10};
    static constexpr HitRect kCloseArea {248, 11, 262, 24};
    static constexpr ConfigurePoint kNewImage {13, 575};
    static constexpr ConfigurePoint kNewText {30, 578};
    static constexpr HitRect kNewArea {14, 576, 79, 624};
    static constexpr ConfigurePoint kDeleteImage {183, 575};
    static constexpr ConfigurePoint kDeleteText {200, 578};
    static constexpr HitRect kDeleteArea {184, 576, 249, 624};
    static constexpr PixelBox kList {1, 34, 261, 574};
    static constexpr int kTextHeight = 16;
    static constexpr int kListTextHeight = 15;
    static constexpr int kShadowOffset = 2;

    // The area under a point, tested close, New, Delete.
    static ConfigureArea AreaAt(int x, int y);
    // The window's top-left corner: one pixel up and left of the main window's.
    static ConfigurePoint Placement(int ownerLeft, int ownerTop) { return {ownerLeft - 1, ownerTop - 1}; }

    // ownFiles: the tool's files that are never profiles and never written
    // by a profile step (see ProfileFolder).
    explicit ConfigureRules(std::string profileFolder, std::vector<std::string> ownFiles = {});

    const ProfileFolder& folder() const { return m_folder; }
    const std::vector<ProfileEntry>& rows() const { return m_rows; }

    // Opening reads the rows and writes nothing: a missing folder is created
    // by the first New.
    void Open();
    void Refresh();

    ConfigureOutcome New(const DeviceConfig& working, const KeyAssignmentTable& records);
    ConfigureOutcome Copy(int selected);

    // Whether a step that needs a selected row may go on; the notice when not.
    static ConfigureOutcome NeedsSelection(ConfigureCommand command, int selected, std::size_t rowCount);

    // Save: the working data into the selected profile. The file chosen with
    // Save As is the editing session's to write (StoreProfile), after this
    // step went well.
    ConfigureOutcome Save(int selected, const DeviceConfig& working, const KeyAssignmentTable& records);
    // The outcome of Save once Save As could not write `path` for `cause`.
    static ConfigureOutcome SaveAsFailed(const ConfigureOutcome& saved, const std::string& path, const FileCause& cause);

    // Load, after the Open dialog gave a file (a cancelled dialog changes
    // nothing) and the session read and checked it: whether the user must be asked before the file's PC actions are taken
    // over: it has some, and it was not made in the profile folder.
    bool NeedsActionConsent(const ProfileForLoading& profile, const std::string& chosen) const;
    // Once the working data holds the loaded profile: it is stored into the
    // selected profile as well.
    ConfigureOutcome FinishLoad(int selected, const DeviceConfig& working, const KeyAssignmentTable& records);

    // Delete, after the user confirmed; the retries are counted for the run.
    ConfigureOutcome Delete(int selected);
    int deleteRetries() const { return m_deleteRetries; }

    // Rename: the row at oldIndex was edited to newText. The rows are read
    // afresh in every case, so a refused name shows the old one again.
    ConfigureOutcome Rename(int oldIndex, const std::string& newText);

private:
    ConfigureOutcome FromResult(const ProfileFolderResult& result);
    std::optional<int> RowOf(const std::string& name) const;

    ProfileFolder m_folder;
    std::vector<ProfileEntry> m_rows;
    int m_deleteRetries = 0;
};

} // namespace varkel
