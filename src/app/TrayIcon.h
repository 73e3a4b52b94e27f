#pragma once

#include "config/ProfileFolder.h"
#include "session/EditSession.h"

#include <QFileSystemWatcher>
#include <QMenu>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QSystemTrayIcon>
#include <QTimer>

#include <chrono>
#include <array>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class QAction;
class QActionGroup;
class QWidget;

namespace varkel {

class WindowServices;

// The profile of the listed ones that the keyboard holds: the one whose file
// equals what the keyboard holds (image and key records). Of several equal
// ones, the one the session last loaded or stored; none when no file is equal.
std::optional<std::size_t> CurrentProfile(const std::vector<ProfileEntry>& profiles, const EditSession& session);

// The tool's icon in the notification area and its menu: show the window,
// About, start at login, the profiles (the one the keyboard holds checked;
// choosing one loads it onto the keyboard), following the desktop, exit.
// Fed by the editing session (and through it by the bus service, whose
// changes the window passes on); the window carries out what the icon asks
// through its signals and window messages. Without a notification area the
// icon is looked for again from time to time.
class TrayIcon final : public QObject {
    Q_OBJECT

public:
    struct Setup {
        QWidget* window = nullptr;      // the main window: the menu's parent, the messages' receiver
        EditSession* session = nullptr;
        WindowServices* services = nullptr;
        std::string profileFolder;      // Configure in the state folder, without trailing '/'
        // Whether a notification area is there to hold the icon; empty: ask Qt.
        std::function<bool()> available;
        std::chrono::milliseconds recheck {5000};
        // The keyboard for one sequence, as the window's link has it now.
        std::function<KeyboardAccess()> keyboard;
        // Why no sequence may run now (the start-up read, the updater); empty when one may.
        std::function<QString()> busy;
    };
    // A setting of following the desktop, shown as a check item.
    struct Switch {
        std::function<bool()> on;
        std::function<void(bool)> set;
    };
    using Following = Switch;
    enum class FollowItem : uint8_t { Following, DarkWhenLocked, NotifySwitches };

    explicit TrayIcon(Setup setup, QObject* parent = nullptr);
    ~TrayIcon() override;

    // Shows the icon with its menu when a notification area is there; looks
    // again from time to time when none is.
    void Create();
    bool shown() const;
    void ShowMessage(const QString& title, const QString& text, QSystemTrayIcon::MessageIcon icon, int milliseconds = 10000);
    void PopupMenu();
    // The end of the program: the icon goes, and nothing is looked for again.
    void Hide();

    // The item stays hidden until the setting is there to switch.
    void SetFollowItem(FollowItem item, Switch setting);
    void SetFollowing(Switch following) { SetFollowItem(FollowItem::Following, std::move(following)); }
    // The profile items read afresh from the folder, the current one checked.
    void RefreshProfiles();
    // Loads the profile file at `path` onto the keyboard, as the menu item does.
    void LoadProfile(const std::string& path);

    QMenu* menu() const { return m_menu; }
    const std::vector<QAction*>& profileActions() const { return m_profileActions; }
    QAction* followAction(FollowItem item = FollowItem::Following) const { return m_followItems[Index(item)]; }

signals:
    void showWindowRequested();  // a single click, or the menu item
    void doubleClicked();
    void aboutRequested();
    void exitRequested();
    // A profile chosen in the menu is in the session; `sent`: the keyboard took something.
    void profileLoaded(bool sent);

private:
    bool Available() const;
    void CheckAgain();
    void BuildMenu();
    void ShowFollowing();
    static std::size_t Index(FollowItem item) { return static_cast<std::size_t>(item); }
    void WatchFolder();
    ProfileFolder Profiles() const;

    Setup m_setup;
    std::array<Switch, 3> m_followSettings;
    QSystemTrayIcon* m_icon = nullptr;
    QPointer<QMenu> m_menu;
    QActionGroup* m_profileGroup = nullptr;
    std::vector<QAction*> m_profileActions;
    QAction* m_profilesEnd = nullptr; // the separator after the profiles
    std::array<QAction*, 3> m_followItems {};
    QTimer m_recheck;
    QFileSystemWatcher m_folderWatch;
    bool m_ending = false;
};

} // namespace varkel
