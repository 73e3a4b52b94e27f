#pragma once

#include <QCoreApplication>

#include <chrono>
#include <functional>

namespace varkel::test {

// The one application object of the test program; made on first use.
inline void EnsureApplication()
{
    if (QCoreApplication::instance())
        return;
    static int argc = 1;
    static char name[] = "devicelink_tests";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* application = new QCoreApplication(argc, argv);
    (void)application;
}

// Runs the event loop until `done` holds. The bound only keeps a broken test
// from hanging; no test depends on how long anything takes.
inline bool ProcessEventsUntil(const std::function<bool()>& done, std::chrono::milliseconds bound = std::chrono::seconds(20))
{
    const auto deadline = std::chrono::steady_clock::now() + bound;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 10);
    }
    return true;
}

} // namespace varkel::test

namespace varkel::test {

// As the first member of a fixture: the application exists before any Qt
// object of the fixture is made.
struct ApplicationFirst {
    ApplicationFirst() { EnsureApplication(); }
};

} // namespace varkel::test
