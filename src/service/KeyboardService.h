#pragma once

#include "config/ProfileFolder.h"
#include "service/CallerCheck.h"
#include "session/EditSession.h"

#include <QDBusConnection>
#include <QDBusContext>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <span>
#include <vector>
#include <unistd.h>
#include <string>

namespace varkel {

// The keyboard's owner on the session bus: the running tool serves the
// interface io.github.varkel.Varkel1 (io.github.varkel.Varkel1.xml beside this
// file) over its editing session. Calls arrive on the user-interface thread,
// one at a time; a set runs the session's write-back while the call waits.
// The adaptor generated from the XML forwards each call to the slots below.
class KeyboardService final : public QObject, protected QDBusContext {
    Q_OBJECT

public:
    static constexpr const char* kServiceName = "io.github.varkel.Varkel1";
    static constexpr const char* kObjectPath = "/io/github/varkel/Varkel1";
    static constexpr const char* kInterface = "io.github.varkel.Varkel1";

    // What the owner (the main window) lends the service.
    struct Owner {
        // The keyboard for one sequence, as the owner's link has it now.
        std::function<KeyboardAccess()> keyboard;
        // Why no call can be taken now (the start-up read, the firmware
        // updater, the end of the program); empty when one can.
        std::function<QString()> busy;
        // Why no change can be taken now although a read can: the window
        // shows a dialog (the key window, the macro or profile manager, a
        // message box) whose user is in the middle of an edit or a question;
        // empty when a change can be taken.
        std::function<QString()> editing;
        // A client changed the configuration: the owner shows it.
        std::function<void()> changed;
        // Bring the window to the front.
        std::function<void()> activate;
        std::string profileFolder; // Configure in the state folder, without trailing '/'
        // A simulated keyboard: its file as a canonical path, empty when it
        // lives in memory only.
        bool simulated = false;
        std::string simulatedFile;
        // The real keyboard's command interface, as varkelctl status shows it.
        std::function<std::string()> devicePath;
    };

    KeyboardService(EditSession& session, Owner owner, CallerCheck callers, QObject* parent = nullptr);

    enum class Registration { Registered, NoBus, NameTaken };
    // Exports the object and takes the well-known name on `bus`.
    Registration Register(QDBusConnection bus);

    // What `bus` says about a caller's uid (GetConnectionUnixUser).
    static CallerCheck::UidLookup UidOnBus(QDBusConnection bus);
    // The caller check of the user running the tool, asked of `bus`.
    static CallerCheck OwnUserOnly(QDBusConnection bus) { return {static_cast<uint32_t>(::getuid()), UidOnBus(bus)}; }

    // Asks the tool already running on `bus` to show its window; false when
    // none answers.
    static bool ActivateRunning(QDBusConnection bus);

public slots:
    // io.github.varkel.Varkel1, forwarded by the generated adaptor.
    QVariantMap GetConfiguration();
    void SetPanelField(const QString& field, const QString& value);
    void Activate();
    QStringList ListProfiles();
    void SaveProfile(const QString& name);
    void RenameProfile(const QString& name, const QString& newName);
    void DeleteProfile(const QString& name);
    // A varkelctl command line run here, with varkelctl's output, messages
    // and exit status (see the interface's XML).
    int RunCommand(const QStringList& arguments, const QString& workingFolder, QString& out, QString& err);
    QString ServedKeyboard();
    // The typed calls of what varkelctl's key, macro and profile load
    // commands do: each one is that command line, run as RunCommand runs it;
    // a refused one answers with the command's message (see the XML).
    QVariantMap GetKey(const QString& key);
    void AssignKey(const QString& key, const QStringList& function);
    void DisableKey(const QString& key);
    QVariantList ListMacros();
    void NewMacro(const QString& name);
    void SetMacro(const QString& name, const QStringList& events);
    void DeleteMacro(const QString& name);
    void LoadProfile(const QString& name);

public:
    // The owner tells of what happened outside the service.
    void NotePresence(bool present);
    void NoteConfigurationChanged() { emit ConfigurationChanged(); }

signals:
    void ConfigurationChanged();
    void KeyboardPresenceChanged(bool present);

private:
    // False, with the error reply sent, when the caller is not served or
    // when the owner takes no call now.
    bool CallerServed();
    bool OwnerFree();
    bool ProfileFolderKnown();
    // The owner shows the session's new state once the caller has its answer.
    void ShowChangeLater();
    // False, with the Busy reply sent, while the owner takes reads only.
    bool OwnerTakesChanges();
    struct CommandRun {
        int status = 0;
        std::string out;
        std::string err;
    };
    // One varkelctl command line on the session, apart from the window's
    // unsaved edits; the owner and the bus are told of what it changed.
    CommandRun RunOnSession(std::span<const std::string> args, const std::string& callerFolder);
    // A typed call's command line: false, with the error reply sent, unless it succeeded.
    bool RunTyped(const std::vector<std::string>& words);
    // The profile folder, which never takes the tool's own files for profiles.
    ProfileFolder Profiles() const { return ProfileFolder(m_owner.profileFolder, m_session.ownFiles()); }
    // Sends the error reply of a failed profile operation; false when it failed.
    bool ProfileDone(const ProfileFolderResult& result, const std::string& verb = {});

    EditSession& m_session;
    Owner m_owner;
    CallerCheck m_callers;
    bool m_present = false;
    int m_deleteRetries = 0; // the profile folder's budget for deletes that find no file, for the whole run
};

} // namespace varkel
