#pragma once

#include "desktop/FocusReport.h"

#include <QDBusConnection>

namespace varkel {

// KDE Plasma: a small KWin script (installed with the program) is loaded
// through KWin's scripting object; on every window activation it calls our
// FocusReport object with the window's class. The script is unloaded again
// when the source goes.
class KWinFocusSource : public ReportedFocusSource {
    Q_OBJECT
public:
    static constexpr const char* kPluginName = "varkel-focus";

    // `script` is the script file to load; `bus` the tool's session bus
    // connection, which must own the tool's bus name for the script to reach it.
    KWinFocusSource(QDBusConnection bus, const QString& script, QObject* parent = nullptr);
    ~KWinFocusSource() override;

    QString name() const override { return QStringLiteral("kwin"); }

private:
    void Load();
    void Unload();
    void OnReport(const QString& app) override;

    QDBusConnection m_bus;
    QString m_script;
    static constexpr int kRetriesAfterStart = 20;
    int m_retriesLeft = 0; // while a KWin that has just appeared readies its scripting
    bool m_loaded = false;
};

} // namespace varkel
