#pragma once

// What the end-to-end tests share: the application object QProcess needs, a
// bounded wait for what the program under test does, and a tool run to its end.

#include <QByteArray>
#include <QCoreApplication>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <thread>

namespace varkel::test {

inline void EnsureApplication()
{
    static int argc = 1;
    static char name[] = "varkel_e2e_tests";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance())
        new QCoreApplication(argc, argv);
}

// Polls `done` until it holds or `bound` has passed.
inline bool PollUntil(const std::function<bool()>& done, std::chrono::milliseconds bound = std::chrono::seconds(20))
{
    const auto deadline = std::chrono::steady_clock::now() + bound;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(40));
    }
    return true;
}

struct ProcessOutcome {
    int exitCode = -1; // -1: it crashed or did not end in time
    QByteArray output; // its standard output
};

// Runs a tool to its end; one that hangs is killed after `bound`.
inline ProcessOutcome RunToEnd(const QString& program, const QStringList& arguments,
                               std::chrono::milliseconds bound = std::chrono::seconds(30))
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(static_cast<int>(bound.count()))) {
        process.kill();
        process.waitForFinished();
        return {};
    }
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1, process.readAllStandardOutput()};
}

} // namespace varkel::test
