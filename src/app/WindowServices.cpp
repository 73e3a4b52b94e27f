#include "app/WindowServices.h"

#include "Version.h"
#include "controls/Drawing.h"
#include "controls/PictureNames.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QIcon>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QUrl>

namespace varkel {

Answer DesktopServices::AskOkCancel(QWidget* parent, const QString& caption, const QString& text)
{
    const auto button = QMessageBox::question(parent, caption, text, QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Ok);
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

void DesktopServices::RunAndWait(const QString& program)
{
    // The program and nothing else: no arguments, no command interpreter.
    // The window does not react while it runs, as with any modal step.
    QProcess process;
    process.setProgram(program);
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.start();
    if (!process.waitForStarted(-1))
        return;
    process.waitForFinished(-1);
}

void DesktopServices::OpenWebAddress(const QString& address)
{
    QDesktopServices::openUrl(QUrl::fromUserInput(address));
}

Shell& DesktopServices::shell() { return m_shell; }

} // namespace varkel
