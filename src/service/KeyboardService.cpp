/*
 * Serves the bus interface over the edit session. Each slot first checks the caller through
 * CallerCheck, then asks the owner's busy and editing callbacks whether a read or a change may be
 * taken, and answers a refusal with a D-Bus error reply. Reads describe what the keyboard holds
 * (the session's shadow images), not the window's unsaved working edits. Changes either go
 * straight to the session (panel fields, profile files) or are built as command lines and run
 * through RunOnSession, the path RunCommand also takes. After a change the owner's redraw is
 * queued so the caller's answer leaves first, and ConfigurationChanged is emitted only when the
 * keyboard's state or the macro table moved.
 */
#include "service/KeyboardService.h"

#include "cli/CtlExecute.h"
#include "config/KeyLayout.h"
#include "config/ProfileFolder.h"
#include "session/ConfigurationWords.h"
#include "session/KeyNames.h"
#include "session/PanelFields.h"
#include "service/Varkel1Adaptor.h"

#include <QByteArray>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QStringList>
#include <QVariantList>

#include <filesystem>
#include <sstream>


namespace varkel {

namespace {

// Error names sent with sendErrorReply, by which clients tell the kinds of failure apart.
const QString kNoKeyboard = QStringLiteral("io.github.varkel.Varkel1.Error.NoKeyboard");
const QString kBusy = QStringLiteral("io.github.varkel.Varkel1.Error.Busy");
const QString kStopped = QStringLiteral("io.github.varkel.Varkel1.Error.KeyboardStopped");
const QString kNotStored = QStringLiteral("io.github.varkel.Varkel1.Error.NotStored");

// An empty folder path gives an empty list without asking ProfileFolder, which is how
// GetConfiguration answers when the owner has no profile folder.
QStringList ProfileNames(const ProfileFolder& folder)
{
    QStringList names;
    if (!folder.folder().empty()) {
        for (const ProfileEntry& profile : folder.List())
            names << QString::fromStdString(profile.name);
    }
    return names;
}

// The size is passed explicitly because a string_view need not end in a null character.
QString Utf8(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

QByteArray Bytes(std::span<const uint8_t> bytes)
{
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
}

QStringList Utf8List(const std::vector<std::string>& texts)
{
    QStringList list;
    for (const std::string& text : texts)
        list << Utf8(text);
    return list;
}

// The keys a client can give a function, as varkelctl's dump shows them.
QVariantList Keys(const std::vector<DescribedKey>& described)
{
    QVariantList keys;
    for (const DescribedKey& key : described) {
        // Unassignable keys are dropped, so for such a key GetKey gets an empty list back.
        if (!key.assignable)
            continue;
        // The braced int {…} widens the virtual-key code to a plain int for QVariant and would
        // refuse to compile a narrowing conversion.
        keys.push_back(QVariantMap {
            {QStringLiteral("position"), key.position},
            {QStringLiteral("name"), Utf8(key.name)},
            {QStringLiteral("virtualKey"), int {key.virtualKey}},
            {QStringLiteral("slot"), key.slot},
            {QStringLiteral("entry"), Bytes(key.entry)},
            {QStringLiteral("enabled"), key.enabled},
            {QStringLiteral("changed"), key.changed},
            {QStringLiteral("function"), Utf8(key.function)},
        });
    }
    return keys;
}

QVariantList MacroDetails(const std::vector<DescribedMacro>& described)
{
    QVariantList macros;
    for (const DescribedMacro& macro : described) {
        // A macro in no slot gets slot -1; GetConfiguration's name list uses the same optional to
        // keep only macros held in slots.
        macros.push_back(QVariantMap {
            {QStringLiteral("number"), static_cast<int>(macro.number)},
            {QStringLiteral("name"), Utf8(macro.name)},
            {QStringLiteral("loopCount"), int {macro.loopCount}},
            {QStringLiteral("slot"), macro.slot.value_or(-1)},
            {QStringLiteral("events"), Utf8List(macro.events)},
        });
    }
    return macros;
}

QVariantList MacroSlots(const std::vector<DescribedMacroSlot>& described)
{
    QVariantList inUse;
    for (const DescribedMacroSlot& slot : described) {
        // "events" is the slot's event count, while "bytes" carries the slot's raw event data.
        inUse.push_back(QVariantMap {
            {QStringLiteral("slot"), slot.slot},
            {QStringLiteral("loopCount"), int {slot.loopCount}},
            {QStringLiteral("events"), static_cast<int>(slot.eventCount)},
            {QStringLiteral("bytes"), Bytes(slot.events)},
        });
    }
    return inUse;
}

} // namespace

// m_present starts from the owner's view of the keyboard, so a first NotePresence with the same
// value emits nothing.
KeyboardService::KeyboardService(EditSession& session, Owner owner, CallerCheck callers, QObject* parent)
    : QObject(parent)
    , m_session(session)
    , m_owner(std::move(owner))
    , m_callers(std::move(callers))
{
    // The adaptor is created with this object as parent, so it lives and dies with the service and
    // forwards the interface's calls to the slots.
    new Varkel1Adaptor(this);
    // An owner without a keyboard callback counts as no keyboard.
    m_present = m_owner.keyboard && m_owner.keyboard().channel != nullptr;
}

KeyboardService::Registration KeyboardService::Register(QDBusConnection bus)
{
    if (!bus.isConnected())
        return Registration::NoBus;
    // A path that cannot be registered is reported as NameTaken too, so the caller cannot tell an
    // occupied path from an occupied name.
    if (!bus.registerObject(QString::fromLatin1(kObjectPath), this))
        return Registration::NameTaken;
    if (!bus.registerService(QString::fromLatin1(kServiceName))) {
        // The object is taken down again so nothing stays exported without the well-known name.
        bus.unregisterObject(QString::fromLatin1(kObjectPath));
        return Registration::NameTaken;
    }
    return Registration::Registered;
}

CallerCheck::UidLookup KeyboardService::UidOnBus(QDBusConnection bus)
{
    // The lambda holds its own copy of the connection handle, so it stays usable after UidOnBus
    // returns.
    return [bus](const QString& caller) -> std::optional<uint32_t> {
        const QDBusConnectionInterface* daemon = bus.interface();
        if (!daemon)
            return std::nullopt;
        const QDBusReply<uint> uid = daemon->serviceUid(caller);
        // A failed daemon query becomes nullopt, which CallerCheck turns into a refusal.
        if (!uid.isValid())
            return std::nullopt;
        return static_cast<uint32_t>(uid.value());
    };
}

bool KeyboardService::ActivateRunning(QDBusConnection bus)
{
    // When the name has no owner on the bus, false comes back without any call being made.
    if (!bus.isConnected() || !bus.interface() || !bus.interface()->isServiceRegistered(QString::fromLatin1(kServiceName)))
        return false;
    const QDBusMessage call = QDBusMessage::createMethodCall(QString::fromLatin1(kServiceName), QString::fromLatin1(kObjectPath),
                                                             QString::fromLatin1(kInterface), QStringLiteral("Activate"));
    // bus.call waits for the answer; an error reply or a timeout is counted as no answer.
    return bus.call(call).type() == QDBusMessage::ReplyMessage;
}

bool KeyboardService::CallerServed()
{
    // A direct call, not made over the bus, has no caller to check and is served.
    if (!calledFromDBus())
        return true;
    // The caller's unique bus name is what CallerCheck compares and remembers.
    if (const QString refusal = m_callers.Refusal(message().service()); !refusal.isEmpty()) {
        sendErrorReply(QDBusError::AccessDenied, refusal);
        return false;
    }
    return true;
}

bool KeyboardService::OwnerTakesChanges()
{
    const QString editing = m_owner.editing ? m_owner.editing() : QString();
    // The error reply goes out only while serving a bus call; a direct caller just gets false, as
    // in OwnerFree and ProfileFolderKnown.
    if (!editing.isEmpty() && calledFromDBus())
        sendErrorReply(kBusy, editing);
    return editing.isEmpty();
}

bool KeyboardService::OwnerFree()
{
    const QString busy = m_owner.busy ? m_owner.busy() : QString();
    if (!busy.isEmpty() && calledFromDBus())
        sendErrorReply(kBusy, busy);
    return busy.isEmpty();
}

QVariantMap KeyboardService::GetConfiguration()
{
    // The start-up read fills the images from its own thread: nothing is read
    // from them until it has finished.
    if (!CallerServed() || !OwnerFree())
        return {};
    // An owner without a keyboard callback gives a default access, so "present" is false.
    const KeyboardAccess keyboard = m_owner.keyboard ? m_owner.keyboard() : KeyboardAccess {};
    // What the keyboard holds: the window's unsaved edits are its own.
    const ConfigTransfer& transfer = m_session.transfer();
    // The firmware is known only once the transfer has read the version; until then "firmware" is
    // an empty string.
    const std::optional<FirmwareVersion> firmware =
        transfer.versionRead() ? std::optional(FirmwareVersion {transfer.firmwareMajor(), transfer.firmwareMinor()}) : std::nullopt;
    const ConfigurationDescription described =
        DescribeConfiguration(m_session.shadow(), m_session.shadowRecords(), m_session.savedMacros(), firmware);

    QVariantMap configuration;
    configuration.insert(QStringLiteral("present"), keyboard.channel != nullptr);
    configuration.insert(QStringLiteral("firmware"), firmware ? Utf8(FirmwareText(*firmware)) : QString());
    // Each panel field goes in under its own word with its numeric code; the entries after it add
    // the names that go with the codes.
    for (const DescribedPanelField& field : described.panel.fields)
        configuration.insert(Utf8(field.word), int {field.code});
    configuration.insert(QStringLiteral("effectName"), Utf8(described.panel[PanelField::Effect].name));
    configuration.insert(QStringLiteral("effectAlias"), Utf8(described.panel[PanelField::Effect].alias));
    configuration.insert(QStringLiteral("directionName"), Utf8(described.panel[PanelField::Direction].alias));
    configuration.insert(QStringLiteral("responseTimeMs"), 2 * described.panel[PanelField::ResponseTime].code);
    configuration.insert(QStringLiteral("keys"), Keys(described.keys));
    // The macros the keyboard's slots hold, by name.
    QStringList macroNames;
    for (const DescribedMacro& macro : described.macros) {
        if (macro.slot)
            macroNames << Utf8(macro.name);
    }
    configuration.insert(QStringLiteral("macros"), macroNames);
    configuration.insert(QStringLiteral("macroDetails"), MacroDetails(described.macros));
    configuration.insert(QStringLiteral("macroSlots"), MacroSlots(described.macroSlots));
    // Called even without a profile folder: ProfileNames then yields an empty list rather than an
    // error.
    configuration.insert(QStringLiteral("profiles"), ProfileNames(Profiles()));
    return configuration;
}

void KeyboardService::SetPanelField(const QString& field, const QString& value)
{
    if (!CallerServed())
        return;
    // The setting is checked before the owner is asked, so a malformed field or value gets
    // InvalidArgs even while the owner is busy.
    const PanelSettingCheck check = CheckPanelSetting(field.toStdString(), value.toStdString());
    if (!check) {
        sendErrorReply(QDBusError::InvalidArgs, QString::fromStdString(check.error));
        return;
    }
    if (!OwnerFree() || !OwnerTakesChanges())
        return;
    const KeyboardAccess keyboard = m_owner.keyboard ? m_owner.keyboard() : KeyboardAccess {};
    const auto result = m_session.SetPanelOnKeyboard(keyboard, check.setting.field, check.setting.value);
    if (!result)
        return; // CheckPanelSetting gives codes in range only
    // ReadBackFailed falls through to the same handling as success.
    switch (result->error) {
    case SessionError::None:
    case SessionError::ReadBackFailed: break;
    case SessionError::NoKeyboard:
        sendErrorReply(kNoKeyboard, QStringLiteral("No QD627 keyboard is connected; nothing was changed."));
        return;
    case SessionError::Reconnecting:
        sendErrorReply(kBusy, QStringLiteral("The keyboard is reconnecting; nothing was changed. Please try again in a moment."));
        return;
    case SessionError::KeyboardStopped:
        // The window is told to redraw here too, although no ConfigurationChanged is emitted.
        ShowChangeLater();
        sendErrorReply(kStopped, QStringLiteral("The keyboard stopped answering: %1; the change was not stored.")
                                     .arg(QString::fromUtf8(Describe(result->transfer.error).data(), static_cast<qsizetype>(Describe(result->transfer.error).size()))));
        return;
    }
    ShowChangeLater();
    // Clients hear of a change only when the session reports something sent to the keyboard.
    if (!result->sent.empty())
        emit ConfigurationChanged();
    // A failed keymap write turns the call into an error even though the keyboard took the value
    // and the signal has gone out.
    if (result->keymap == FileWrite::Failed)
        sendErrorReply(kNotStored, QStringLiteral("The keyboard took the change, but %1 could not be written: it %2.")
                                       .arg(QString::fromStdString(m_session.files().keymapPath),
                                            QString::fromStdString(m_session.lastWriteProblem())));
}

void KeyboardService::Activate()
{
    if (!CallerServed())
        return;
    // Queued, so that the caller has its answer before any message box the
    // window may show.
    if (m_owner.activate)
        QMetaObject::invokeMethod(this, [this] { m_owner.activate(); }, Qt::QueuedConnection);
}

// An empty folder path means the owner has none.
bool KeyboardService::ProfileFolderKnown()
{
    if (!m_owner.profileFolder.empty())
        return true;
    if (calledFromDBus())
        sendErrorReply(QDBusError::Failed, QStringLiteral("This Varkel has no profile folder."));
    return false;
}

QStringList KeyboardService::ListProfiles()
{
    if (!CallerServed() || !ProfileFolderKnown())
        return {};
    return ProfileNames(Profiles());
}

bool KeyboardService::ProfileDone(const ProfileFolderResult& result, const std::string& verb)
{
    // A result that tests true is success and sends no reply.
    if (result)
        return true;
    // The verb prefixes the failure text, giving for example "profile save: " followed by the
    // description.
    const std::string text = (verb.empty() ? "" : verb + ": ") + DescribeProfileFailure(result);
    // Failures caused by the caller's names or by existing profiles answer InvalidArgs; folder and
    // file-system failures answer Failed.
    switch (result.failure) {
    case ProfileFailure::None: return true;
    case ProfileFailure::BadName:
    case ProfileFailure::TooMany:
    case ProfileFailure::LastOne:
    case ProfileFailure::NoSuchProfile:
    case ProfileFailure::SameName:
    case ProfileFailure::OwnFile:
    case ProfileFailure::FileExists: sendErrorReply(QDBusError::InvalidArgs, QString::fromStdString(text)); break;
    case ProfileFailure::FolderMissing:
    case ProfileFailure::WriteFailed:
    case ProfileFailure::ReadFailed:
    case ProfileFailure::CopyFailed:
    case ProfileFailure::DeleteFailed: sendErrorReply(QDBusError::Failed, QString::fromStdString(text)); break;
    }
    return false;
}

void KeyboardService::SaveProfile(const QString& name)
{
    // The keyboard's configuration, read by the start-up read's thread until it is done.
    if (!CallerServed() || !OwnerFree() || !OwnerTakesChanges() || !ProfileFolderKnown())
        return;
    // The profile stores the shadow images, what the keyboard holds, not the window's edits; the
    // folder is created first, and if that fails its error is the reply.
    const ProfileFolder profiles = Profiles();
    const std::string verb = "profile save";
    if (!ProfileDone(profiles.EnsureExists(), verb))
        return;
    (void)ProfileDone(profiles.Store(name.toStdString(), m_session.shadow(), m_session.shadowRecords()), verb);
}

void KeyboardService::RenameProfile(const QString& name, const QString& newName)
{
    // Unlike SaveProfile, rename and delete do not ask OwnerFree: they read no keyboard image,
    // only profile files.
    if (!CallerServed() || !OwnerTakesChanges() || !ProfileFolderKnown())
        return;
    (void)ProfileDone(Profiles().Rename(name.toStdString(), newName.toStdString()));
}

void KeyboardService::DeleteProfile(const QString& name)
{
    // Each delete is handed the same member counter, so its budget lasts for the whole run.
    if (!CallerServed() || !OwnerTakesChanges() || !ProfileFolderKnown())
        return;
    (void)ProfileDone(Profiles().Remove(name.toStdString(), m_deleteRetries));
}

KeyboardService::CommandRun KeyboardService::RunOnSession(std::span<const std::string> args, const std::string& callerFolder)
{
    const KeyboardAccess keyboard = m_owner.keyboard ? m_owner.keyboard() : KeyboardAccess {};
    // The state folder is the keymap file's folder with a trailing slash, e.g. /a/b/keymap gives
    // /a/b/.
    std::string stateFolder = std::filesystem::path(m_session.files().keymapPath).parent_path().string();
    if (!stateFolder.ends_with('/'))
        stateFolder += '/';
    // The backend's name and the device label are what the command's status output shows; a
    // simulated keyboard without a file is labelled "in memory".
    const cli::ServedSession served {
        m_session,
        keyboard,
        {stateFolder, m_session.ownFiles(), callerFolder},
        m_owner.simulated ? "simulated" : "hidraw",
        m_owner.simulated ? (m_owner.simulatedFile.empty() ? "in memory" : m_owner.simulatedFile)
                          : (m_owner.devicePath ? m_owner.devicePath() : std::string()),
    };
    // Copies taken before the run; comparing them afterwards shows what the command changed.
    const DeviceConfig shadow = m_session.shadow();
    const DeviceConfig working = m_session.working();
    const KeyAssignmentTable records = m_session.records();
    const KeyAssignmentTable shadowRecords = m_session.shadowRecords();
    const MacroTable macros = m_session.savedMacros();
    std::ostringstream outText;
    std::ostringstream errText;
    CommandRun run;
    // The command writes into string streams instead of the process's standard output and error,
    // and their text goes back to the caller.
    run.status = cli::RunCommandOnSession(args, served, outText, errText);
    run.out = outText.str();
    run.err = errText.str();
    // The window shows what changed (a read changes nothing); clients hear of
    // a change of what the keyboard holds or of the macro table.
    if (m_session.working() != working || m_session.records() != records || m_session.savedMacros() != macros ||
        m_session.shadow() != shadow)
        ShowChangeLater();
    if (m_session.shadow() != shadow || m_session.shadowRecords() != shadowRecords || m_session.savedMacros() != macros)
        emit ConfigurationChanged();
    return run;
}

int KeyboardService::RunCommand(const QStringList& arguments, const QString& workingFolder, QString& out, QString& err)
{
    // When a refusal's error reply has been sent, it replaces the returned 0 as the bus answer.
    if (!CallerServed() || !OwnerFree())
        return 0;
    std::vector<std::string> args;
    for (const QString& argument : arguments)
        args.push_back(argument.toStdString());
    // A command that only reads is answered while the window shows a dialog;
    // one that would change what the dialog edits waits its turn. A command
    // line that does not parse is answered with its usage message.
    if (const cli::ParseResult parsed = cli::ParseCommandLine(args, {}, workingFolder.toStdString());
        parsed && !cli::OnlyReads(parsed.invocation.command) && !OwnerTakesChanges())
        return 0;
    // A command line that does not parse also reaches here, so its usage message and exit status
    // come from the run itself.
    const CommandRun run = RunOnSession(args, workingFolder.toStdString());
    out = QString::fromStdString(run.out);
    err = QString::fromStdString(run.err);
    return run.status;
}

bool KeyboardService::RunTyped(const std::vector<std::string>& words)
{
    // Typed calls change things, so they need the owner to take changes, unlike a reading
    // RunCommand.
    if (!CallerServed() || !OwnerFree() || !OwnerTakesChanges())
        return false;
    // No caller's folder: a relative path names nothing here.
    const CommandRun run = RunOnSession(words, "/");
    // Done is the only success; every other status becomes an error reply.
    if (run.status == static_cast<int>(cli::ExitStatus::Done))
        return true;
    // varkelctl's message without its program name: the last line, which
    // follows any warning.
    QString message = QString::fromStdString(run.err).trimmed();
    // lastIndexOf gives -1 when there is no newline, so mid(0) keeps the whole text; "w\nx" keeps
    // "x".
    message = message.mid(message.lastIndexOf(QLatin1Char('\n')) + 1);
    // 11 is the length of the prefix tested in the condition.
    if (message.startsWith(QStringLiteral("varkelctl: ")))
        message = message.mid(11);
    // Usage, no-keyboard and stopped statuses get their own error names; any other failure answers
    // Failed.
    switch (static_cast<cli::ExitStatus>(run.status)) {
    case cli::ExitStatus::Usage: sendErrorReply(QDBusError::InvalidArgs, message); break;
    case cli::ExitStatus::NoKeyboard: sendErrorReply(kNoKeyboard, message); break;
    case cli::ExitStatus::KeyboardStopped: sendErrorReply(kStopped, message); break;
    default: sendErrorReply(QDBusError::Failed, message); break;
    }
    return false;
}

QVariantMap KeyboardService::GetKey(const QString& key)
{
    if (!CallerServed() || !OwnerFree())
        return {};
    // The name is resolved before anything is described, so an unknown name is answered with the
    // resolver's own message.
    const KeyLookup position = ResolveKeyPosition(key.toStdString());
    if (!position) {
        sendErrorReply(QDBusError::InvalidArgs, QString::fromStdString(position.error));
        return {};
    }
    // What the keyboard holds, as GetConfiguration's keys show it.
    for (const DescribedKey& described : DescribeKeys(m_session.shadow(), m_session.shadowRecords())) {
        if (described.position == position.position)
            return Keys({described}).value(0).toMap();
    }
    // Reached when a resolved position is not among the described keys.
    sendErrorReply(QDBusError::InvalidArgs, QStringLiteral("%1 is no key of the keyboard").arg(key));
    return {};
}

void KeyboardService::AssignKey(const QString& key, const QStringList& function)
{
    // The call becomes the words "key", the key and the function's words, as the command line
    // takes them.
    std::vector<std::string> words {"key", key.toStdString()};
    for (const QString& word : function)
        words.push_back(word.toStdString());
    // A PC action's path is the caller's to give in full: a bus call has no
    // folder to take a relative one from.
    if (words.size() >= 5 && words[2] == "action" && !words[4].starts_with('/')) {
        // words[4] is function's third item: function ["action", "run", "rel/x"] is refused
        // because "rel/x" does not start with '/', while RunTyped runs with "/" as the folder.
        if (CallerServed())
            sendErrorReply(QDBusError::InvalidArgs,
                           QStringLiteral("key %1 action %2: '%3' is not a full path; give the path from /")
                               .arg(key, function.value(1), function.value(2)));
        return;
    }
    (void)RunTyped(words);
}

// The caller and owner checks all happen inside RunTyped, as for the other typed one-liners below.
void KeyboardService::DisableKey(const QString& key) { (void)RunTyped({"key", key.toStdString(), "disable"}); }

QVariantList KeyboardService::ListMacros()
{
    if (!CallerServed() || !OwnerFree())
        return {};
    // The whole saved macro table, including macros held in no slot.
    return MacroDetails(DescribeMacros(m_session.savedMacros()));
}

void KeyboardService::NewMacro(const QString& name) { (void)RunTyped({"macro", "new", name.toStdString()}); }

void KeyboardService::SetMacro(const QString& name, const QStringList& events)
{
    std::vector<std::string> words {"macro", "set", name.toStdString()};
    for (const QString& event : events)
        words.push_back(event.toStdString());
    (void)RunTyped(words);
}

void KeyboardService::DeleteMacro(const QString& name) { (void)RunTyped({"macro", "delete", name.toStdString()}); }

void KeyboardService::LoadProfile(const QString& name)
{
    // A profile of the profile folder, by name: a word that varkelctl would
    // take for a file is refused here (RunCommand loads a file).
    const std::string word = name.toStdString();
    // The word test is the command line's own, so a word it would take for a file never reaches
    // the file-loading path through this call.
    if (cli::IsProfileFileWord(word)) {
        if (CallerServed())
            sendErrorReply(QDBusError::InvalidArgs,
                           QStringLiteral("profile load: '%1' is a file; LoadProfile takes the name of a profile").arg(name));
        return;
    }
    (void)RunTyped({"profile", "load", word});
}

QString KeyboardService::ServedKeyboard()
{
    if (!CallerServed())
        return {};
    // The simulated keyboard's file; empty for one that lives only in memory.
    return QString::fromStdString(m_owner.simulatedFile);
}

void KeyboardService::ShowChangeLater()
{
    // Queued: the caller has its answer before the window redraws.
    if (m_owner.changed)
        QMetaObject::invokeMethod(this, [this] { m_owner.changed(); }, Qt::QueuedConnection);
}

void KeyboardService::NotePresence(bool present)
{
    // Repeated reports of the same state emit nothing, so clients hear only of changes.
    if (present == m_present)
        return;
    m_present = present;
    emit KeyboardPresenceChanged(present);
}

} // namespace varkel
