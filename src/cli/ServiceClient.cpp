/*
 * Reaches the running tool over the session bus with Qt D-Bus, using blocking calls. Served and
 * Run, wrapped by RunningToolOnSessionBus, ask the service's main object which keyboard it serves
 * and run a command line there, turning each reply or bus error into a RunningToolAnswer. Follow,
 * returned by FollowOnSessionBus, makes at most one change call on the Follow1 object and then
 * reads back its rules or status. Each of them first checks that a session bus is named, then sets
 * up the one process-wide QCoreApplication through PrepareQt before touching the bus.
 */
#include "cli/ServiceClient.h"

#include "service/KeyboardService.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusError>
#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QFileInfo>
#include <QStringList>

#include <memory>

namespace varkel::cli {

namespace {

// The longest command (a factory reset read back, a profile with every
// section) takes seconds; a call is given up only when the tool hangs.
constexpr int kCallTimeoutMs = 120'000;
// Which keyboard the tool serves is answered at once by a tool that works.
constexpr int kServedTimeoutMs = 5'000;
// A tool that is up but will not take a command answers with this error name; Run maps it to
// Call::Busy, and any other unexpected error to Call::Lost.
const QString kBusyError = QStringLiteral("io.github.varkel.Varkel1.Error.Busy");

// Qt D-Bus wants an application object, and its warnings are no business of
// varkelctl's output.
void PrepareQt()
{
    // The application object is made once; later calls find it and return.
    if (QCoreApplication::instance())
        return;
    // The handler drops every Qt message, so none reaches varkelctl's standard error.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) { });
    // QCoreApplication keeps references to argc and argv, so both are static and outlive it; the
    // static object itself lives until the process exits.
    static int argc = 1;
    static char name[] = "varkelctl";
    static char* argv[] = {name, nullptr};
    static QCoreApplication application(argc, argv);
}

QDBusMessage Call(const QDBusConnection& bus, const QString& method, const QList<QVariant>& arguments,
                 int timeoutMs = kCallTimeoutMs)
{
    QDBusMessage call = QDBusMessage::createMethodCall(QString::fromLatin1(KeyboardService::kServiceName),
                                                       QString::fromLatin1(KeyboardService::kObjectPath),
                                                       QString::fromLatin1(KeyboardService::kInterface), method);
    call.setArguments(arguments);
    // Only a running tool is asked: the bus starts none for this call.
    call.setAutoStartService(false);
    // Blocks until the reply arrives, or until an error message comes back, including one for a
    // timeout after `timeoutMs`.
    return bus.call(call, QDBus::Block, timeoutMs);
}

// Without an address in the environment the session bus is the user's
// socket in the runtime folder; where neither exists, the bus library is
// not asked at all, so it never starts a bus of its own (autolaunch).
bool SessionBusNamed()
{
    // A set address is enough here; whether it leads to a bus is learned when connecting.
    if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        return true;
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    // Example: with XDG_RUNTIME_DIR=/run/user/1000, the bus counts only if /run/user/1000/bus
    // exists.
    return !runtime.isEmpty() && QFileInfo::exists(runtime + QStringLiteral("/bus"));
}

std::optional<std::string> Served()
{
    if (!SessionBusNamed())
        return std::nullopt;
    PrepareQt();
    const QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return std::nullopt;
    // No owner of the name answers ServiceUnknown at once.
    const QDBusMessage reply = Call(bus, QStringLiteral("ServedKeyboard"), {}, kServedTimeoutMs);
    // An error, a timeout, or a reply with anything but one argument all read as no tool serving.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 1)
        return std::nullopt;
    // An empty string here means the tool serves the real keyboard.
    return reply.arguments().constFirst().toString().toStdString();
}

// The bus's answers when no tool serves this user: none owns the name, or
// the one that does serves another user.
bool NoToolServes(const QDBusMessage& reply)
{
    const QString name = reply.errorName();
    return name == QStringLiteral("org.freedesktop.DBus.Error.ServiceUnknown") ||
           name == QStringLiteral("org.freedesktop.DBus.Error.NameHasNoOwner") ||
           name == QStringLiteral("org.freedesktop.DBus.Error.AccessDenied");
}

RunningToolAnswer Run(std::span<const std::string> args, const std::string& folder)
{
    RunningToolAnswer answer;
    // NoTool is the answer until a reply proves otherwise, so every early return means the command
    // runs here.
    answer.call = RunningToolAnswer::Call::NoTool;
    if (!SessionBusNamed())
        return answer;
    PrepareQt();
    const QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return answer;
    QStringList arguments;
    for (const std::string& arg : args)
        arguments << QString::fromStdString(arg);
    const QDBusMessage reply = Call(bus, QStringLiteral("RunCommand"), {arguments, QString::fromStdString(folder)});
    // Only a reply of exactly three arguments (exit status, output text, error text) counts as
    // answered.
    if (reply.type() == QDBusMessage::ReplyMessage && reply.arguments().size() == 3) {
        answer.call = RunningToolAnswer::Call::Answered;
        answer.exitStatus = reply.arguments().at(0).toInt();
        answer.out = reply.arguments().at(1).toString().toStdString();
        answer.err = reply.arguments().at(2).toString().toStdString();
        return answer;
    }
    if (NoToolServes(reply))
        return answer;
    // Any other failure, a timeout or a malformed reply included, is Lost, because the tool may
    // already have acted on the command.
    answer.call = reply.type() == QDBusMessage::ErrorMessage && reply.errorName() == kBusyError
                      ? RunningToolAnswer::Call::Busy
                      : RunningToolAnswer::Call::Lost;
    // why falls back to the error name when the message is empty; for a malformed reply both can
    // be empty.
    answer.why = (reply.errorMessage().isEmpty() ? reply.errorName() : reply.errorMessage()).toStdString();
    return answer;
}

// Following's interface, on its own object under the service's name (see
// src/desktop/io.github.varkel.Follow1.xml).
const QString kFollowPath = QStringLiteral("/io/github/varkel/Follow1");
const QString kFollowInterface = QStringLiteral("io.github.varkel.Follow1");

QDBusMessage CallFollow(const QDBusConnection& bus, const QString& method, const QList<QVariant>& arguments = {})
{
    QDBusMessage call = QDBusMessage::createMethodCall(QString::fromLatin1(KeyboardService::kServiceName), kFollowPath,
                                                       kFollowInterface, method);
    call.setArguments(arguments);
    return bus.call(call, QDBus::Block, kCallTimeoutMs);
}

QVariantMap MapOf(const QDBusMessage& reply)
{
    // An empty reply gives an empty map, so every field read from it takes its default.
    return reply.arguments().isEmpty() ? QVariantMap() : qdbus_cast<QVariantMap>(reply.arguments().constFirst());
}

// A missing key gives an invalid QVariant, whose text is empty.
std::string Text(const QVariantMap& map, const char* key) { return map.value(QString::fromLatin1(key)).toString().toStdString(); }

FollowRulesView RulesOf(const QVariantMap& map)
{
    FollowRulesView rules;
    rules.following = map.value(QStringLiteral("following")).toBool();
    rules.lock = map.value(QStringLiteral("lock")).toBool();
    rules.notify = map.value(QStringLiteral("notify")).toBool();
    rules.defaultProfile = Text(map, "default");
    // QVariantMap iterates in key order, so the rules come out sorted by app name.
    const QVariantMap byApp = qdbus_cast<QVariantMap>(map.value(QStringLiteral("rules")));
    for (auto rule = byApp.constBegin(); rule != byApp.constEnd(); ++rule)
        rules.rules.emplace_back(rule.key().toStdString(), rule.value().toString().toStdString());
    for (const QString& stale : qdbus_cast<QStringList>(map.value(QStringLiteral("stale"))))
        rules.stale.push_back(stale.toStdString());
    rules.problem = Text(map, "problem");
    rules.path = Text(map, "path");
    return rules;
}

FollowStatusView StatusOf(const QVariantMap& map)
{
    FollowStatusView status;
    status.following = map.value(QStringLiteral("following")).toBool();
    status.source = Text(map, "source");
    status.sourceWorking = map.value(QStringLiteral("sourceWorking")).toBool();
    status.sourceHint = Text(map, "sourceHint");
    status.focused = Text(map, "focused");
    status.applied = Text(map, "applied");
    status.appliedFor = Text(map, "appliedFor");
    status.held = Text(map, "held");
    status.problem = Text(map, "problem");
    // A missing count reads as 0.
    status.writesLastHour = map.value(QStringLiteral("writesLastHour")).toInt();
    return status;
}

FollowAnswer Follow(const FollowCommand& command)
{
    FollowAnswer answer;
    if (!SessionBusNamed()) {
        answer.notRunning = true;
        return answer;
    }
    PrepareQt();
    const QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        answer.notRunning = true;
        return answer;
    }
    // A reply that is an error: none runs, the change was refused, or the tool went away.
    auto failed = [&answer](const QDBusMessage& reply) {
        // A normal reply is not a failure; every error below sets exactly one of notRunning,
        // failure or refused.
        if (reply.type() == QDBusMessage::ReplyMessage)
            return false;
        const QString name = reply.errorName();
        // ServiceUnknown and NameHasNoOwner mean no tool runs. Unknown object, method or interface
        // mean a tool without following. InvalidArgs, Failed and AccessDenied carry the tool's
        // refusal text. Anything else counts as the tool going away.
        if (name == QStringLiteral("org.freedesktop.DBus.Error.ServiceUnknown") ||
            name == QStringLiteral("org.freedesktop.DBus.Error.NameHasNoOwner"))
            answer.notRunning = true;
        else if (name == QStringLiteral("org.freedesktop.DBus.Error.UnknownObject") ||
                 name == QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod") ||
                 name == QStringLiteral("org.freedesktop.DBus.Error.UnknownInterface"))
            answer.failure = "the running Varkel does not follow the desktop (it is older than this varkelctl)";
        else if (name == QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs") ||
                 name == QStringLiteral("org.freedesktop.DBus.Error.Failed") ||
                 name == QStringLiteral("org.freedesktop.DBus.Error.AccessDenied"))
            answer.refused = reply.errorMessage().toStdString();
        else
            answer.failure = "the running Varkel went away before it answered (" +
                             (reply.errorMessage().isEmpty() ? name : reply.errorMessage()).toStdString() + ")";
        return true;
    };
    // A default-made message stays InvalidMessage for List and Status, which make no change call.
    QDBusMessage change;
    switch (command.action) {
    case FollowAction::Add:
        change = CallFollow(bus, QStringLiteral("AddRule"), {QString::fromStdString(command.app), QString::fromStdString(command.profile)});
        break;
    case FollowAction::Remove: change = CallFollow(bus, QStringLiteral("RemoveRule"), {QString::fromStdString(command.app)}); break;
    case FollowAction::Default: change = CallFollow(bus, QStringLiteral("SetDefault"), {QString::fromStdString(command.profile)}); break;
    case FollowAction::On:
    case FollowAction::Off: change = CallFollow(bus, QStringLiteral("SetFollowing"), {command.action == FollowAction::On}); break;
    case FollowAction::Lock: change = CallFollow(bus, QStringLiteral("SetLock"), {command.on}); break;
    case FollowAction::Notify: change = CallFollow(bus, QStringLiteral("SetNotify"), {command.on}); break;
    case FollowAction::List:
    case FollowAction::Status: break;
    }
    // A refused or failed change stops here, without reading the rules back.
    if (change.type() != QDBusMessage::InvalidMessage && failed(change))
        return answer;
    // Status reads the live status in place of the rules.
    if (command.action == FollowAction::Status) {
        const QDBusMessage status = CallFollow(bus, QStringLiteral("Status"));
        if (!failed(status))
            answer.status = StatusOf(MapOf(status));
        return answer;
    }
    // Every other action, List and each change, answers with the rules as they stand after it.
    const QDBusMessage rules = CallFollow(bus, QStringLiteral("Rules"));
    if (!failed(rules))
        answer.rules = RulesOf(MapOf(rules));
    return answer;
}

} // namespace

// Wraps the two functions above into the RunningTool that RunAtRunningTool calls.
RunningTool RunningToolOnSessionBus() { return {Served, Run}; }

FollowAtRunningTool FollowOnSessionBus() { return Follow; }

} // namespace varkel::cli
