// The least any Qt Core + Qt D-Bus client does: it starts, connects to the
// session bus and ends. ServiceCtlBench times it beside varkelctl's status
// through the service, whose floor it is.

#include <QCoreApplication>
#include <QDBusConnection>

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    return QDBusConnection::sessionBus().isConnected() ? 0 : 1;
}
