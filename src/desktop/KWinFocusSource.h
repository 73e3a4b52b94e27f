#pragma once

#include "desktop/FocusSource.h"

#include <QDBusConnection>

namespace varkel {

class FocusReport;

// KDE Plasma: a small KWin script (installed with the program) is loaded
// through KWin's scripting object; on every window activation it calls our
// FocusReport object with the window's class. The script is unloaded again
// when the source goes.
class KWinFocusSource : public FocusSource {
    Q_OBJECT
public:
    static constexpr const char* kPluginName = "varkel-focus";

    // `script` is the script file to load; `bus` the tool's session bus
    // connection, which must own the tool's bus name for the script to reach it.
    KWinFocusSource(QDBusConnection bus, const QString& script, QObject* parent = nullptr);
    ~KWinFocusSource() override;

    QString name() const override { return QStringLiteral("kwin"); }
    bool working() const override { return m_working; }
    QString hint() const override { return m_hint; }
    QString focusedApp() const override { return m_app; }

private:
    void Load();
    void Unload();
    void SetWorking(bool working, const QString& hint);
    void OnReport(const QString& app);

    QDBusConnection m_bus;
    QString m_script;
    FocusReport* m_report = nullptr;
    static constexpr int kRetriesAfterStart = 20;
    int m_retriesLeft = 0; // while a KWin that has just appeared readies its scripting
    bool m_loaded = false;
    bool m_working = false;
    QString m_hint;
    QString m_app;
};

} // namespace varkel
