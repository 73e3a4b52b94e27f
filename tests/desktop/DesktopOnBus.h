#pragma once

// What the tests against KWin and GNOME Shell share: the compositor started on
// a session bus of the test's own, where its helper (the KWin script, the
// shell's extension) reports to the test, which stands in for the program
// under the program's bus name; and the environment that puts the test
// client's windows on that compositor.

#include "DesktopHarness.h"

#include "service/KeyboardService.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QFileInfo>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include <initializer_list>
#include <optional>
#include <string>

namespace varkel::test {

class DesktopOnBus : public testing::Test {
protected:
    // What differs from one compositor to the next.
    struct Desktop {
        QString name; // as messages name it: "KWin"
        QString program;
        QStringList arguments;
        QString display; // the Wayland socket it serves
        QString service; // the name it takes on the session bus
        QString readyObject; // as messages name it: "scripting object"
        QDBusMessage readyCall; // answered once that object is there
    };

    DesktopOnBus()
    {
        m_environment = QProcessEnvironment::systemEnvironment();
        m_environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime.path());
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            m_environment.remove(QString::fromLatin1(name));
    }

    void TearDown() override
    {
        if (m_bus)
            QDBusConnection::disconnectFromBus(m_busName);
    }

    // Skips the test when one of `tools` is missing; `install` says how to get them.
    void SkipUnlessInstalled(std::initializer_list<const char*> tools, const char* install)
    {
        for (const char* tool : tools)
            if (!Installed(QString::fromLatin1(tool)))
                GTEST_SKIP() << tool << " is not installed (" << install << ")";
    }

    // The session bus that the compositor and its clients are started on.
    void StartSessionBus()
    {
        m_session = StartBus(m_children, m_environment);
        ASSERT_FALSE(m_session.isEmpty()) << "dbus-daemon did not start";
        m_environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_session);
    }

    // Starts the compositor on the session bus and returns once it serves:
    // it names itself on the bus a moment before its objects answer.
    void StartDesktop(const Desktop& desktop)
    {
        m_log = m_runtime.path() + QLatin1Char('/') + QFileInfo(desktop.program).fileName() + QStringLiteral(".log");
        m_desktop = m_children.Start(desktop.program, desktop.arguments, m_environment, m_log);

        m_busName = QStringLiteral("desktop-focus-test-%1").arg(++s_count);
        m_bus.emplace(QDBusConnection::connectToBus(m_session, m_busName));
        ASSERT_TRUE(m_bus->isConnected());
        ASSERT_TRUE(WaitUntil([&] { return m_bus->interface()->isServiceRegistered(desktop.service).value(); }, std::chrono::seconds(30)))
            << desktop.name.toStdString() << " did not appear on the bus:\n" << Log();
        ASSERT_TRUE(WaitUntil([&] { return m_bus->call(desktop.readyCall).type() == QDBusMessage::ReplyMessage; },
                              std::chrono::seconds(30)))
            << desktop.name.toStdString() << "'s " << desktop.readyObject.toStdString() << " did not appear:\n" << Log();
        // The test stands in for the program, under the program's bus name.
        ASSERT_TRUE(m_bus->registerService(QString::fromLatin1(KeyboardService::kServiceName)));

        m_clients = m_environment;
        m_clients.insert(QStringLiteral("WAYLAND_DISPLAY"), desktop.display);
        m_clients.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("wayland"));
    }

    // Two windows of different app ids on the desktop: the focus goes to
    // each as it opens and back to the first when the second closes; then,
    // while the focus stays put, following costs nothing.
    void FollowsTwoWindows(FocusSource& source, const Changes& changes)
    {
        StartClient(m_children, QStringLiteral("varkel.test.First"), m_clients);
        ASSERT_TRUE(WaitUntil([&] { return source.focusedApp() == QStringLiteral("varkel.test.First"); }))
            << changes.apps.join(QLatin1Char(',')).toStdString() << "\n" << Log();
        QProcess* second = StartClient(m_children, QStringLiteral("varkel.test.Second"), m_clients);
        ASSERT_TRUE(WaitUntil([&] { return source.focusedApp() == QStringLiteral("varkel.test.Second"); })) << Log();
        // Closing the focused window hands the focus back to the first.
        Children::Stop(second);
        ASSERT_TRUE(WaitUntil([&] { return source.focusedApp() == QStringLiteral("varkel.test.First"); })) << Log();

        WaitUntil([] { return false; }, std::chrono::milliseconds(300));
        EXPECT_EQ(IdleWatch::EventsDuring(&source, std::chrono::milliseconds(1500)), 0);
    }

    // The end of the compositor's log, for failure messages.
    std::string Log() const
    {
        QFile log(m_log);
        return log.open(QIODevice::ReadOnly) ? log.readAll().right(4000).toStdString() : std::string();
    }

    RuntimeFolder m_runtime;
    Children m_children;
    QProcessEnvironment m_environment, m_clients;
    std::optional<QDBusConnection> m_bus;
    QProcess* m_desktop = nullptr;

private:
    static inline int s_count = 0;
    QString m_session, m_log, m_busName;
};

} // namespace varkel::test
