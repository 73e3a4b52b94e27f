// The KWin source against a virtual KWin that the test starts on a private
// session bus, with the script the program installs; two windows of
// different app ids, the focus moving as KWin activates one after the other.
#include "DesktopOnBus.h"

#include "desktop/KWinFocusSource.h"

#include <QDBusMessage>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace varkel {
namespace {

using test::Children;
using test::WaitUntil;

const QString kScript = QStringLiteral(VARKEL_SOURCE_DIR "/resources/kwin/varkel-focus.js");
const QString kSocket = QStringLiteral("varkel-kwin-test");

QDBusMessage IsScriptLoaded(const QString& plugin)
{
    QDBusMessage ask = QDBusMessage::createMethodCall(QStringLiteral("org.kde.KWin"), QStringLiteral("/Scripting"),
                                                      QStringLiteral("org.kde.kwin.Scripting"), QStringLiteral("isScriptLoaded"));
    ask.setArguments({plugin});
    return ask;
}

class KWinFocus : public test::DesktopOnBus {
protected:
    void SetUp() override
    {
        SkipUnlessInstalled({"kwin_wayland", "dbus-daemon"}, "scripts/deps.sh installs kwin-wayland and dbus-daemon");
        if (IsSkipped())
            return;
        m_environment.insert(QStringLiteral("KWIN_COMPOSE"), QStringLiteral("Q"));
        ASSERT_NO_FATAL_FAILURE(StartSessionBus());

        // Debian's binary carries a file capability that a container cannot
        // grant, and exec fails on it; a copy carries none.
        const QString kwin = m_runtime.path() + QStringLiteral("/kwin_wayland");
        ASSERT_TRUE(QFile::copy(QFileInfo(QStandardPaths::findExecutable(QStringLiteral("kwin_wayland"))).canonicalFilePath(), kwin));
        QFile::setPermissions(kwin, QFile::ReadOwner | QFile::ExeOwner);
        ASSERT_NO_FATAL_FAILURE(StartDesktop({
            .name = QStringLiteral("KWin"),
            .program = kwin,
            .arguments = {QStringLiteral("--virtual"), QStringLiteral("--no-lockscreen"), QStringLiteral("--socket"), kSocket,
                          QStringLiteral("--width"), QStringLiteral("1024"), QStringLiteral("--height"), QStringLiteral("768")},
            .display = kSocket,
            .service = QStringLiteral("org.kde.KWin"),
            .readyObject = QStringLiteral("scripting object"),
            .readyCall = IsScriptLoaded(QStringLiteral("none")),
        }));
    }

    bool ScriptLoaded()
    {
        return m_bus->call(IsScriptLoaded(QString::fromLatin1(KWinFocusSource::kPluginName))).arguments().value(0).toBool();
    }
};

TEST_F(KWinFocus, FollowsActivationThroughTheScriptAndUnloadsIt)
{
    {
        KWinFocusSource source(*m_bus, kScript);
        ASSERT_TRUE(source.working()) << source.hint().toStdString() << "\n" << Log();
        EXPECT_TRUE(ScriptLoaded());
        const test::Changes changes(source);
        ASSERT_NO_FATAL_FAILURE(FollowsTwoWindows(source, changes));
    }
    EXPECT_FALSE(ScriptLoaded()); // taken out of KWin when the source goes
}

TEST_F(KWinFocus, StopsWorkingWhenKWinGoes)
{
    KWinFocusSource source(*m_bus, kScript);
    ASSERT_TRUE(source.working()) << source.hint().toStdString() << "\n" << Log();
    Children::Stop(m_desktop);
    ASSERT_TRUE(WaitUntil([&] { return !source.working(); }));
    EXPECT_FALSE(source.hint().isEmpty());
}

} // namespace
} // namespace varkel
