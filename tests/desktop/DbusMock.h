#pragma once

// python3-dbusmock on a bus of the test's own: a logind or screensaver
// stand-in that the test drives through its org.freedesktop.DBus.Mock
// interface. Started with posix_spawn, like the private bus (PrivateBus.h).

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QString>
#include <QStringList>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace varkel::test {

// The python3 that has dbusmock: the system's (Debian's package installs it
// there), or the first on the PATH; empty when neither has it.
inline std::string MockPython()
{
    static const std::string found = [] {
        for (const char* python : {"/usr/bin/python3", "python3"}) {
            const std::string check = std::string(python) + " -c 'import dbusmock' >/dev/null 2>&1";
            if (std::system(check.c_str()) == 0)
                return std::string(python);
        }
        return std::string();
    }();
    return found;
}

inline bool DbusMockAvailable() { return !MockPython().empty(); }

class DbusMock {
public:
    // `arguments` follow `python3 -m dbusmock`; the mock's bus is `address`,
    // given to it as its session or its system bus.
    DbusMock(const QString& address, bool systemBus, const QStringList& arguments)
    {
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e) {
            const std::string entry = *e;
            if (!entry.starts_with("DBUS_SESSION_BUS_ADDRESS=") && !entry.starts_with("DBUS_SYSTEM_BUS_ADDRESS="))
                env.push_back(entry);
        }
        env.push_back((systemBus ? "DBUS_SYSTEM_BUS_ADDRESS=" : "DBUS_SESSION_BUS_ADDRESS=") + address.toStdString());
        const std::string python = MockPython();
        std::vector<std::string> args {python, "-m", "dbusmock"};
        if (systemBus)
            args.emplace_back("--system");
        for (const QString& a : arguments)
            args.push_back(a.toStdString());
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        std::vector<char*> envp;
        for (std::string& e : env)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // Its chatter about each call stays out of the test's output.
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        if (::posix_spawnp(&m_pid, python.c_str(), &actions, nullptr, argv.data(), envp.data()) != 0)
            m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~DbusMock()
    {
        if (m_pid <= 0)
            return;
        ::kill(m_pid, SIGTERM);
        for (int waited = 0; waited < 300; ++waited) {
            if (::waitpid(m_pid, nullptr, WNOHANG) == m_pid)
                return;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
    }
    DbusMock(const DbusMock&) = delete;
    DbusMock& operator=(const DbusMock&) = delete;

    bool started() const { return m_pid > 0; }

    // Waits until `name` is owned on `bus` (the mock is up), at most 10 s.
    static bool WaitForName(QDBusConnection bus, const QString& name)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < deadline) {
            if (bus.interface()->isServiceRegistered(name))
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }

private:
    pid_t m_pid = -1;
};

// A blocking call, for driving the mocks; the reply or the error.
inline QDBusMessage CallMock(QDBusConnection bus, const QString& service, const QString& path, const QString& interface,
                             const QString& method, const QList<QVariant>& arguments = {})
{
    QDBusMessage call = QDBusMessage::createMethodCall(service, path, interface, method);
    call.setArguments(arguments);
    return bus.call(call, QDBus::Block, 5000);
}

} // namespace varkel::test
