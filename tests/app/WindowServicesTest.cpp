#include "app/WindowServices.h"

#include "WindowTestSupport.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace varkel;
using namespace varkel::test;

namespace {

// A program of its own that runs for a while: the updater's stand-in.
QString WriteProgram(const QTemporaryDir& dir, const char* body)
{
    const QString path = dir.path() + QStringLiteral("/program");
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray("#!/bin/sh\n") + body + "\n");
    file.close();
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

} // namespace

// The updater is started and the window goes on: the call returns while the
// program still runs, and the end of the program is told later, through the
// event loop.
TEST(DesktopServices, StartsAProgramWithoutWaitingAndTellsWhenItEnded)
{
    EnsureApplication();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString marker = dir.path() + QStringLiteral("/ended");
    const QString program = WriteProgram(dir, ("sleep 1; touch '" + marker.toStdString() + "'").c_str());

    DesktopServices services;
    bool ended = false;
    ASSERT_TRUE(services.StartWatched(program, [&] { ended = true; }));
    EXPECT_FALSE(ended);
    ASSERT_TRUE(ProcessEventsUntil([&] { return ended; }));
    // Told only once the program had done its work.
    EXPECT_TRUE(QFile::exists(marker));
}

TEST(DesktopServices, AProgramThatCannotBeStartedIsReportedAndNeverEnds)
{
    EnsureApplication();
    DesktopServices services;
    bool ended = false;
    EXPECT_FALSE(services.StartWatched(QStringLiteral("/nonexistent/QD627_Update"), [&] { ended = true; }));
    QCoreApplication::processEvents();
    EXPECT_FALSE(ended);
}
