#include "cli/ServiceClient.h"

#include "service/KeyboardService.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QFileInfo>
#include <QStringList>
#include <QThread>

#include <chrono>
#include <memory>

namespace varkel::cli {

namespace {

// The longest command (a factory reset read back, a profile with every
// section) takes seconds; a call is given up only when the tool hangs.
constexpr int kCallTimeoutMs = 120'000;
// Which keyboard the tool serves is answered at once by a tool that works.
constexpr int kServedTimeoutMs = 5'000;
// The tool takes no call while it reads the keyboard at start: a call waits
// this long for it.
constexpr auto kBusyPatience = std::chrono::seconds(10);

const QString kBusyError = QStringLiteral("io.github.varkel.Varkel1.Error.Busy");

// Qt D-Bus wants an application object, and its warnings are no business of
// varkelctl's output.
void PrepareQt()
{
    if (QCoreApplication::instance())
        return;
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) { });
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
    return bus.call(call, QDBus::Block, timeoutMs);
}

// Without an address in the environment the session bus is the user's
// socket in the runtime folder; where neither exists, the bus library is
// not asked at all, so it never starts a bus of its own (autolaunch).
bool SessionBusNamed()
{
    if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        return true;
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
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
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 1)
        return std::nullopt;
    return reply.arguments().constFirst().toString().toStdString();
}

RunningToolAnswer Run(std::span<const std::string> args, const std::string& folder)
{
    PrepareQt();
    const QDBusConnection bus = QDBusConnection::sessionBus();
    QStringList arguments;
    for (const std::string& arg : args)
        arguments << QString::fromStdString(arg);
    const auto patience = std::chrono::steady_clock::now() + kBusyPatience;
    QDBusMessage reply;
    for (;;) {
        reply = Call(bus, QStringLiteral("RunCommand"), {arguments, QString::fromStdString(folder)});
        if (reply.type() != QDBusMessage::ErrorMessage || reply.errorName() != kBusyError ||
            std::chrono::steady_clock::now() > patience)
            break;
        QThread::msleep(100);
    }
    RunningToolAnswer answer;
    if (reply.type() == QDBusMessage::ReplyMessage && reply.arguments().size() == 3) {
        answer.exitStatus = reply.arguments().at(0).toInt();
        answer.out = reply.arguments().at(1).toString().toStdString();
        answer.err = reply.arguments().at(2).toString().toStdString();
        return answer;
    }
    if (reply.type() == QDBusMessage::ErrorMessage && reply.errorName() == kBusyError) {
        answer.failure = "the running Varkel takes no command now: " + reply.errorMessage().toStdString();
        return answer;
    }
    answer.failure = "the running Varkel went away before it answered (" +
                     (reply.errorMessage().isEmpty() ? reply.errorName() : reply.errorMessage()).toStdString() +
                     "); the keyboard may or may not have taken the command ('varkelctl status' shows what it holds)";
    return answer;
}

} // namespace

RunningTool RunningToolOnSessionBus() { return {Served, Run}; }

} // namespace varkel::cli
