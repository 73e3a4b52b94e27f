/*
 * Carries out the desktop work for the window: OK/Cancel and information boxes, the About box,
 * opening an address, and starting a program detached. For a started program, a Linux process
 * descriptor (pidfd) signals its exit. A socket notifier on the event loop then runs the caller's
 * callback, so the program is never reaped as the tool's child.
 */
#include "app/WindowServices.h"

#include "Version.h"
#include "controls/Drawing.h"
#include "controls/PictureNames.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QIcon>
#include <QMessageBox>
#include <QProcess>
#include <QSocketNotifier>
#include <QTimer>

#include <sys/syscall.h>
#include <unistd.h>
#include <QPushButton>
#include <QUrl>

namespace varkel {

Answer DesktopServices::AskOkCancel(QWidget* parent, const QString& caption, const QString& text)
{
    const auto button = QMessageBox::question(parent, caption, text, QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Ok);
    // Any result other than Ok counts as Cancel, including closing the box.
    return button == QMessageBox::Ok ? Answer::Ok : Answer::Cancel;
}

void DesktopServices::Inform(QWidget* parent, const QString& caption, const QString& text)
{
    QMessageBox::information(parent, caption, text, QMessageBox::Ok);
}

void DesktopServices::ShowAbout(QWidget* parent)
{
    QMessageBox box(parent);
    box.setWindowTitle(QCoreApplication::translate("WindowServices", "关于 Varkel"));
    box.setIconPixmap(QIcon(ResourceBitmapPath(bitmaps::kAppIcon)).pixmap(32, 32));
    box.setText(QCoreApplication::translate("WindowServices", "Varkel 1.0 版"));
    box.setInformativeText(QCoreApplication::translate("WindowServices", "QD627 游戏键盘设置工具 (%1)").arg(QString::fromLatin1(kVersion)));
    box.addButton(QCoreApplication::translate("WindowServices", "确定"), QMessageBox::AcceptRole);
    box.exec();
}

bool DesktopServices::StartWatched(const QString& program, std::function<void()> ended)
{
    // The program and nothing else: no arguments, no command interpreter.
    // Detached, so that it outlives the tool; a process descriptor tells
    // when it has ended, without making it our child.
    qint64 pid = 0;
    // A zero or negative pid cannot be watched, so the start counts as failed.
    if (!QProcess::startDetached(program, {}, QString(), &pid) || pid <= 0)
        return false;
    // The descriptor becomes readable once the process exits; flags 0 asks for no special
    // behaviour.
    const int descriptor = static_cast<int>(::syscall(SYS_pidfd_open, static_cast<pid_t>(pid), 0));
    if (descriptor < 0) {
        // Already gone (or no process descriptors here): it has ended for us.
        QTimer::singleShot(0, QCoreApplication::instance(), std::move(ended));
        return true;
    }
    auto* watch = new QSocketNotifier(descriptor, QSocketNotifier::Read, QCoreApplication::instance());
    // Disabling the notifier before deleteLater stops a second activation, so ended runs once and
    // the descriptor is closed once.
    QObject::connect(watch, &QSocketNotifier::activated, watch, [watch, descriptor, ended = std::move(ended)] {
        watch->setEnabled(false);
        watch->deleteLater();
        ::close(descriptor);
        ended();
    });
    return true;
}

void DesktopServices::OpenWebAddress(const QString& address)
{
    QDesktopServices::openUrl(QUrl::fromUserInput(address));
}

Shell& DesktopServices::shell() { return m_shell; }

} // namespace varkel
