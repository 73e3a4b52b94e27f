#pragma once

#include "desktop/FocusSource.h"
#include "service/CallerCheck.h"

#include <QDBusConnection>
#include <QDBusContext>
#include <QObject>
#include <QString>

namespace varkel {

// The bus object that the desktop's own helpers (the KWin script, the GNOME
// Shell extension) call with the focused application. It lives on the tool's
// connection, under the tool's bus name; callers other than the tool's own
// user are refused.
class FocusReport : public QObject, protected QDBusContext {
    Q_OBJECT
public:
    static constexpr const char* kObjectPath = "/io/github/varkel/FocusReport";
    static constexpr const char* kInterface = "io.github.varkel.FocusReport1";

    FocusReport(CallerCheck callers, QObject* parent = nullptr);
    ~FocusReport() override;

    // False when the bus is not connected or the path is already served.
    [[nodiscard]] bool Register(QDBusConnection bus);

public slots:
    void Report(const QString& app);

signals:
    void reported(const QString& app);

private:
    CallerCheck m_callers;
    QString m_busName; // the connection it is registered on, to leave it on destruction
};

// A focus source fed by a helper of the desktop's own through a FocusReport
// object on the tool's connection `bus`, which takes reports only from the
// bus's own user.
class ReportedFocusSource : public FocusSource {
    Q_OBJECT
public:
    ReportedFocusSource(QDBusConnection bus, QObject* parent);

protected:
    // False when the report object could not be registered; the hint says so.
    bool takesReports() const { return m_takesReports; }

private:
    virtual void OnReport(const QString& app) = 0;

    bool m_takesReports = false;
};

} // namespace varkel
