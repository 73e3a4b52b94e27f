#pragma once

// What the focus tests against real desktops share: programs started for a
// test and stopped with it, a private session bus, the test client's windows,
// a bounded wait that keeps the test's own event loop running, and a count of
// what reaches a source while nothing happens.

#include "desktop/FocusSource.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QThread>
#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

#include <csignal>

namespace varkel::test {

// Runs the event loop until `done` holds or `bound` has passed.
inline bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds bound = std::chrono::seconds(15))
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > bound.count())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(10);
    }
    return true;
}

inline bool Installed(const QString& program)
{
    return !QStandardPaths::findExecutable(program).isEmpty();
}

// What a source has said, in order.
struct Changes {
    explicit Changes(FocusSource& source)
    {
        QObject::connect(&source, &FocusSource::focusedAppChanged, &source, [this](const QString& app) { apps << app; });
        QObject::connect(&source, &FocusSource::workingChanged, &source, [this](bool now) { working.push_back(now); });
    }
    QStringList apps;
    std::vector<bool> working;
};

// Programs a test starts; each is ended (SIGTERM, then SIGKILL) when the test ends.
class Children {
public:
    ~Children()
    {
        for (auto it = m_processes.rbegin(); it != m_processes.rend(); ++it)
            Stop(it->get());
    }

    QProcess* Start(const QString& program, const QStringList& arguments, const QProcessEnvironment& environment,
                    const QString& log = {})
    {
        auto process = std::make_unique<QProcess>();
        process->setProcessEnvironment(environment);
        if (!log.isEmpty())
            process->setStandardErrorFile(log);
        process->start(program, arguments);
        process->waitForStarted();
        m_processes.push_back(std::move(process));
        return m_processes.back().get();
    }

    static void Stop(QProcess* process)
    {
        if (process->state() == QProcess::NotRunning)
            return;
        process->terminate();
        if (!process->waitForFinished(3000)) {
            process->kill();
            process->waitForFinished();
        }
    }

private:
    std::vector<std::unique_ptr<QProcess>> m_processes;
};

// A session bus of the test's own; empty address when dbus-daemon is missing.
inline QString StartBus(Children& children, const QProcessEnvironment& environment)
{
    if (!Installed(QStringLiteral("dbus-daemon")))
        return {};
    QProcess* daemon = children.Start(QStringLiteral("dbus-daemon"),
                                      {QStringLiteral("--session"), QStringLiteral("--print-address"),
                                       QStringLiteral("--nofork"), QStringLiteral("--nopidfile")},
                                      environment);
    if (!daemon->waitForReadyRead(5000))
        return {};
    return QString::fromUtf8(daemon->readLine()).trimmed();
}

// The test client's window for `app`; returns once the window is up.
inline QProcess* StartClient(Children& children, const QString& app, const QProcessEnvironment& environment)
{
    QProcess* client = children.Start(QStringLiteral(FOCUS_TEST_CLIENT), {app}, environment);
    client->waitForReadyRead(10000);
    return client;
}

// Counts the events that reach `source` or any object under it while the
// event loop runs for `span`, and the timers it holds: following must cost
// nothing while the focus stays put.
class IdleWatch : public QObject {
public:
    static int EventsDuring(QObject* source, std::chrono::milliseconds span)
    {
        IdleWatch watch(source);
        QCoreApplication::instance()->installEventFilter(&watch);
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < span.count())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QCoreApplication::instance()->removeEventFilter(&watch);
        return watch.m_events + int(source->findChildren<QTimer*>().size());
    }

private:
    explicit IdleWatch(QObject* source) : m_source(source) { }

    bool eventFilter(QObject* receiver, QEvent* event) override
    {
        for (QObject* object = receiver; object; object = object->parent())
            if (object == m_source && event->type() != QEvent::ChildRemoved && event->type() != QEvent::DeferredDelete) {
                ++m_events;
                break;
            }
        return false;
    }

    QObject* m_source;
    int m_events = 0;
};

// A folder of the test's own under the runtime folder (mode 0700, as
// compositors demand), removed with it.
class RuntimeFolder {
public:
    RuntimeFolder()
    {
        const QString base = qEnvironmentVariable("XDG_RUNTIME_DIR", QDir::tempPath());
        m_path = base + QStringLiteral("/focus-test-%1-%2").arg(QCoreApplication::applicationPid()).arg(++s_count);
        QDir().mkpath(m_path);
        QFile::setPermissions(m_path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    ~RuntimeFolder() { QDir(m_path).removeRecursively(); }
    const QString& path() const { return m_path; }

private:
    static inline int s_count = 0;
    QString m_path;
};

} // namespace varkel::test
