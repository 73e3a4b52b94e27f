// Every dialog is transient for the main window that opened it: the window
// system (a Wayland compositor included) opens it over that window and keeps
// the two together.

#include "WindowTestSupport.h"
#include "app/DialogStacking.h"
#include "app/profiles/ConfigureDlg.h"

#include <QDialog>
#include <QGuiApplication>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <functional>

using namespace varkel;

namespace {

class DialogParentTest : public test::MainWindowTest {
protected:
    // Runs `open`; once a modal dialog is up, notes the window it is
    // transient for and closes it. Null when none came up.
    static const QWindow* TransientParentOfWhat(const std::function<void()>& open)
    {
        const QWindow* parent = nullptr;
        bool seen = false;
        QTimer poll;
        poll.setInterval(10);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            QWidget* modal = QApplication::activeModalWidget();
            if (!modal || !modal->isVisible() || !modal->windowHandle())
                return;
            seen = true;
            parent = modal->windowHandle()->transientParent();
            poll.stop();
            if (auto* dialog = qobject_cast<QDialog*>(modal))
                dialog->reject();
            else
                modal->close();
        });
        poll.start();
        open();
        poll.stop();
        EXPECT_TRUE(seen) << "no dialog came up";
        return parent;
    }
};

} // namespace

TEST_F(DialogParentTest, EveryDialogIsTransientForTheMainWindow)
{
    CVarkelDlg& main = Start();
    const QWindow* mainWindow = main.windowHandle();
    ASSERT_NE(mainWindow, nullptr);

    EXPECT_EQ(TransientParentOfWhat([&] { Click(main, KeyCentre(63)); }), mainWindow) << "the key window";
    EXPECT_EQ(TransientParentOfWhat([&] { Click(main, {100, 159}); }), mainWindow) << "the macro manager";
    EXPECT_EQ(TransientParentOfWhat([&] { Click(main, {50, 620}); }), mainWindow) << "the profile manager";
    DesktopServices services;
    EXPECT_EQ(TransientParentOfWhat([&] { services.Inform(&main, QStringLiteral("Varkel"), QStringLiteral("?")); }), mainWindow)
        << "a message box";
    EXPECT_EQ(TransientParentOfWhat([&] { (void)services.AskOkCancel(&main, QStringLiteral("Varkel"), QStringLiteral("?")); }),
              mainWindow)
        << "a question";
    DesktopProfileChoosers choosers;
    EXPECT_EQ(TransientParentOfWhat([&] { (void)choosers.Open(&main, QDir::homePath()); }), mainWindow) << "a file chooser";
}

// A click on the main window while a modal dialog is up gives the focus to the
// main window for a moment; the dialog takes it back, which a compositor that
// raises the focused window (sway) answers by raising the dialog again.
TEST_F(DialogParentTest, TheModalDialogTakesTheFocusBackFromTheWindowItBlocks)
{
    KeepModalDialogsOnTop();
    CVarkelDlg& main = Start();
    QDialog dialog(&main);
    dialog.setWindowModality(Qt::ApplicationModal);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));

    std::vector<const QWindow*> focused;
    const QMetaObject::Connection noting =
        QObject::connect(qGuiApp, &QGuiApplication::focusWindowChanged, [&](QWindow* w) { focused.push_back(w); });
    main.windowHandle()->requestActivate();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !focused.empty() && focused.back() == dialog.windowHandle(); }, 2000));
    QObject::disconnect(noting);
    ASSERT_FALSE(focused.empty());
    EXPECT_NE(std::find(focused.begin(), focused.end(), main.windowHandle()), focused.end())
        << "the main window never had the focus: nothing was tried";
    EXPECT_EQ(QGuiApplication::focusWindow(), dialog.windowHandle());

    // Without a modal dialog the main window keeps the focus it is given.
    dialog.hide();
    main.windowHandle()->requestActivate();
    EXPECT_TRUE(QTest::qWaitFor([&] { return QGuiApplication::focusWindow() == main.windowHandle(); }, 2000));
}
