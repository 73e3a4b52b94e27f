#include "app/TrayIcon.h"

#include "app/Autostart.h"
#include "app/Translation.h"
#include "app/WindowServices.h"
#include "controls/Drawing.h"
#include "controls/PictureNames.h"

#include <QActionGroup>
#include <QCoreApplication>
#include <QCursor>
#include <QFileInfo>
#include <QIcon>
#include <QMenu>
#include <QSignalBlocker>

#include <filesystem>

namespace varkel {

std::optional<std::size_t> CurrentProfile(const std::vector<ProfileEntry>& profiles, const EditSession& session)
{
    std::optional<std::size_t> current;
    for (std::size_t i = 0; i < profiles.size(); ++i) {
        // Laid over what the keyboard holds, as loading lays it over the working copies.
        const ProfileForLoading profile = ReadProfileForLoading(profiles[i].path, session.shadow(), session.shadowRecords());
        if (!profile.ready() || profile.config != session.shadow() || *profile.records != session.shadowRecords())
            continue;
        if (!current || SameFile(profiles[i].path, session.lastProfile()))
            current = i;
    }
    return current;
}

TrayIcon::TrayIcon(Setup setup, QObject* parent) : QObject(parent), m_setup(std::move(setup))
{
    m_recheck.setInterval(m_setup.recheck);
    connect(&m_recheck, &QTimer::timeout, this, &TrayIcon::CheckAgain);
    // Profiles renamed, deleted or saved by the profile manager, varkelctl or
    // a client of the bus service show in the menu at once.
    connect(&m_folderWatch, &QFileSystemWatcher::directoryChanged, this, [this] {
        WatchFolder();
        RefreshProfiles();
    });
}

TrayIcon::~TrayIcon()
{
    // The menu belongs to the window, which may outlive the icon.
    delete m_menu;
}

bool TrayIcon::Available() const
{
    return m_setup.available ? m_setup.available() : QSystemTrayIcon::isSystemTrayAvailable();
}

bool TrayIcon::shown() const { return m_icon != nullptr && m_icon->isVisible(); }

void TrayIcon::CheckAgain()
{
    if (Available())
        Create();
}

ProfileFolder TrayIcon::Profiles() const { return ProfileFolder(m_setup.profileFolder, m_setup.session->ownFiles()); }

void TrayIcon::Create()
{
    if (m_icon || m_ending)
        return;
    if (!Available()) {
        // Looked for again from time to time: a panel may start after us.
        m_recheck.start();
        return;
    }
    m_recheck.stop();
    BuildMenu();
    m_icon = new QSystemTrayIcon(QIcon(ResourceBitmapPath(bitmaps::kAppIcon)), this);
    m_icon->setToolTip(QStringLiteral("QD627"));
    m_icon->setContextMenu(m_menu);
    connect(m_icon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        // A single click (Trigger) is what status notifier hosts such as
        // KDE's deliver in place of a double-click; both show the window.
        if (reason == QSystemTrayIcon::DoubleClick)
            emit doubleClicked();
        else if (reason == QSystemTrayIcon::Trigger)
            emit showWindowRequested();
    });
    m_icon->show();
    WatchFolder();
}

void TrayIcon::BuildMenu()
{
    m_menu = new QMenu(m_setup.window);
    // Hosts that show the icon as a status notifier item may offer no
    // double-click at all: the menu always leads to the window.
    m_menu->addAction(tr("显示窗口"), this, &TrayIcon::showWindowRequested);
    m_menu->addAction(tr("关于 Varkel(&A)..."), this, &TrayIcon::aboutRequested);
    // Start at login, through the user's XDG autostart entry.
    QAction* autostart = m_menu->addAction(tr("开机启动"));
    autostart->setCheckable(true);
    autostart->setChecked(AutostartEnabled(AutostartEntryPath()));
    connect(autostart, &QAction::toggled, this, [this, autostart](bool on) {
        const std::string entry = AutostartEntryPath();
        const SaveResult changed = SetAutostart(entry, on, QCoreApplication::applicationFilePath().toStdString());
        if (changed)
            return;
        const QSignalBlocker unchanged(autostart);
        autostart->setChecked(!on);
        const QString why = changed.cause ? CauseText(changed.cause) : tr("程序的路径中有换行符，启动项写不下它。");
        m_setup.services->Inform(m_setup.window, tr("开机启动"), tr("无法更改开机启动项 %1。%2").arg(QString::fromStdString(entry), why));
    });
    m_menu->addSeparator();
    // The profiles go here, between two separators.
    m_profileGroup = new QActionGroup(m_menu);
    m_profileGroup->setExclusive(true);
    m_profilesEnd = m_menu->addSeparator();
    const std::array<QString, 3> followTexts {tr("按应用自动切换配置"), tr("锁屏时关闭键盘灯光"), tr("切换配置时通知")};
    for (std::size_t i = 0; i < followTexts.size(); ++i) {
        QAction* item = m_menu->addAction(followTexts[i]);
        item->setCheckable(true);
        connect(item, &QAction::toggled, this, [this, i](bool on) {
            if (m_followSettings[i].set)
                m_followSettings[i].set(on);
            ShowFollowing();
        });
        m_followItems[i] = item;
    }
    m_menu->addSeparator();
    m_menu->addAction(tr("退出"), this, &TrayIcon::exitRequested);
    // What the menu shows is read when it opens, too.
    connect(m_menu, &QMenu::aboutToShow, this, [this] {
        RefreshProfiles();
        ShowFollowing();
    });
    RefreshProfiles();
    ShowFollowing();
}

void TrayIcon::SetFollowItem(FollowItem item, Switch setting)
{
    m_followSettings[Index(item)] = std::move(setting);
    ShowFollowing();
}

void TrayIcon::ShowFollowing()
{
    for (std::size_t i = 0; i < m_followItems.size(); ++i) {
        QAction* item = m_followItems[i];
        if (!item)
            continue;
        const Switch& setting = m_followSettings[i];
        item->setVisible(setting.on && setting.set);
        const QSignalBlocker shown(item);
        item->setChecked(setting.on && setting.on());
    }
}

void TrayIcon::WatchFolder()
{
    // The folder itself; while there is none, its parent, to see it made.
    // (The parent, the state folder, changes with every save of keymap.bin.)
    const QString folder = QString::fromStdString(m_setup.profileFolder);
    if (folder.isEmpty())
        return;
    const QString parent = QFileInfo(folder).absolutePath();
    const bool there = QFileInfo(folder).isDir();
    const QStringList watched = m_folderWatch.directories();
    if (there && !watched.contains(folder))
        m_folderWatch.addPath(folder);
    if (there && watched.contains(parent))
        m_folderWatch.removePath(parent);
    if (!there && !watched.contains(parent) && QFileInfo(parent).isDir())
        m_folderWatch.addPath(parent);
}

void TrayIcon::RefreshProfiles()
{
    if (!m_menu || m_setup.profileFolder.empty())
        return;
    for (QAction* action : m_profileActions) {
        m_profileGroup->removeAction(action);
        m_menu->removeAction(action);
        action->deleteLater();
    }
    m_profileActions.clear();
    const std::vector<ProfileEntry> profiles = Profiles().List();
    const std::optional<std::size_t> current = CurrentProfile(profiles, *m_setup.session);
    for (std::size_t i = 0; i < profiles.size(); ++i) {
        auto* action = new QAction(QString::fromStdString(profiles[i].name), m_menu);
        action->setCheckable(true);
        action->setChecked(current == i);
        action->setActionGroup(m_profileGroup);
        const std::string path = profiles[i].path;
        connect(action, &QAction::triggered, this, [this, path] { LoadProfile(path); });
        m_menu->insertAction(m_profilesEnd, action);
        m_profileActions.push_back(action);
    }
}

void TrayIcon::LoadProfile(const std::string& path)
{
    const QString caption = tr("配置文件");
    if (const QString busy = m_setup.busy ? m_setup.busy() : QString(); !busy.isEmpty()) {
        m_setup.services->Inform(m_setup.window, caption, busy);
        RefreshProfiles();
        return;
    }
    EditSession& session = *m_setup.session;
    const KeyboardAccess keyboard = m_setup.keyboard ? m_setup.keyboard() : KeyboardAccess {};
    // As the profile manager loads it, but straight onto the keyboard and
    // apart from the window's unsaved edits, as a change from outside the
    // window goes: the edits stay the window's.
    ProfileForLoading refused;
    std::optional<SequenceResult> result;
    session.RunApartFromEdits([&] {
        ProfileForLoading profile = session.ReadProfile(path);
        if (!profile.ready()) {
            refused = std::move(profile);
            return;
        }
        session.TakeProfile(profile);
        result = session.Save(keyboard);
    });
    const std::string name = std::filesystem::path(path).stem().string();
    if (!result) {
        const std::string why = refused.status == ProfileForLoading::Status::Unreadable ? refused.cause : refused.Describe(name);
        m_setup.services->Inform(m_setup.window, caption, tr("无法加载这个配置文件\n") + QString::fromStdString(why));
    } else if (!result->ok()) {
        m_setup.services->Inform(m_setup.window, caption,
                                 result->error == SessionError::Reconnecting
                                     ? tr("键盘正在重新连接。请稍后再试。")
                                     : tr("键盘没有应答，配置文件没有写入键盘。"));
    } else {
        session.NoteProfile(path);
    }
    if (result)
        emit profileLoaded(!result->sent.empty());
    RefreshProfiles();
}

void TrayIcon::PopupMenu()
{
    if (m_menu)
        m_menu->popup(QCursor::pos());
}

void TrayIcon::ShowMessage(const QString& title, const QString& text, QSystemTrayIcon::MessageIcon icon, int milliseconds)
{
    if (m_icon)
        m_icon->showMessage(title, text, icon, milliseconds);
}

void TrayIcon::Hide()
{
    m_ending = true;
    m_recheck.stop();
    if (m_icon)
        m_icon->hide();
}

} // namespace varkel
