#pragma once

// A session bus of the test's own: dbus-daemon started for the test and
// stopped with it. The user's bus is never used.
//
// The daemon is started with posix_spawn, not QProcess: Qt starts children
// in a way ThreadSanitizer cannot follow, after which it no longer sees the
// test's own locks and reports races that are none. The service's tests run
// under ThreadSanitizer too.

#include <QStandardPaths>
#include <QString>

#include <chrono>
#include <csignal>
#include <string>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace varkel::test {

class PrivateBus {
public:
    PrivateBus()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty())
            return;
        int out[2];
        if (::pipe2(out, O_CLOEXEC) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        // Not the test's own stderr: a daemon left behind by a test that was
        // stopped would hold the test runner's pipe open, and the runner waits.
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        char name[] = "dbus-daemon", session[] = "--session", print[] = "--print-address", nofork[] = "--nofork",
             nopid[] = "--nopidfile";
        char* argv[] = {name, session, print, nofork, nopid, nullptr};
        if (::posix_spawnp(&m_pid, name, &actions, nullptr, argv, environ) != 0)
            m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        if (m_pid > 0)
            m_address = QString::fromStdString(FirstLine(out[0])).trimmed();
        ::close(out[0]);
    }
    ~PrivateBus()
    {
        if (m_pid <= 0)
            return;
        ::kill(m_pid, SIGTERM);
        for (int waited = 0; waited < 500; ++waited) {
            if (::waitpid(m_pid, nullptr, WNOHANG) == m_pid)
                return;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
    }
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;

    // Empty when dbus-daemon is missing or did not start.
    const QString& address() const { return m_address; }

private:
    // What the daemon prints first (its address), waiting at most 5 s.
    static std::string FirstLine(int fd)
    {
        std::string line;
        pollfd readable {fd, POLLIN, 0};
        char c = 0;
        while (::poll(&readable, 1, 5000) > 0 && ::read(fd, &c, 1) == 1 && c != '\n')
            line += c;
        return line;
    }

    pid_t m_pid = -1;
    QString m_address;
};

} // namespace varkel::test
