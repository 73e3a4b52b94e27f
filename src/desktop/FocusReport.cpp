/*
 * Serves the focus report object on a bus connection. Registration exports the adaptor made in the
 * constructor. Report refuses bus callers that CallerCheck turns away and emits reported for the
 * rest. ReportedFocusSource creates and registers the object, and only on success forwards each
 * report to its OnReport.
 */
#include "desktop/FocusReport.h"

#include "desktop/FocusReport1Adaptor.h"
#include "service/KeyboardService.h"

#include <QDBusError>

#include <unistd.h>

namespace varkel {

FocusReport::FocusReport(CallerCheck callers, QObject* parent)
    : QObject(parent)
    , m_callers(std::move(callers))
{
    // The adaptor is a child of this object and is destroyed with it.
    new FocusReport1Adaptor(this);
}

FocusReport::~FocusReport()
{
    // The connection is found again by the name stored in Register, and only when registration
    // succeeded.
    if (!m_busName.isEmpty())
        QDBusConnection(m_busName).unregisterObject(QString::fromLatin1(kObjectPath));
}

bool FocusReport::Register(QDBusConnection bus)
{
    if (!bus.isConnected() || !bus.registerObject(QString::fromLatin1(kObjectPath), this))
        return false;
    m_busName = bus.name();
    return true;
}

ReportedFocusSource::ReportedFocusSource(QDBusConnection bus, QObject* parent)
    : FocusSource(parent)
{
    // The check compares callers with this process's user and with the user that
    // KeyboardService::UidOnBus reports for the bus.
    auto* report = new FocusReport(CallerCheck(::getuid(), KeyboardService::UidOnBus(bus)), this);
    if (!report->Register(bus)) {
        SetWorking(false, QStringLiteral("The session bus is not reachable, or another part of the program already takes focus reports."));
        return;
    }
    m_takesReports = true;
    connect(report, &FocusReport::reported, this, [this](const QString& app) { OnReport(app); });
}

void FocusReport::Report(const QString& app)
{
    // Calls made directly in the program, not over the bus, skip the caller check.
    if (calledFromDBus()) {
        if (const QString refusal = m_callers.Refusal(message().service()); !refusal.isEmpty()) {
            sendErrorReply(QDBusError::AccessDenied, refusal);
            return;
        }
    }
    emit reported(app);
}

} // namespace varkel
