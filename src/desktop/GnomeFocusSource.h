#pragma once

#include "desktop/FocusSource.h"

#include <QDBusConnection>
#include <QVariantMap>

namespace varkel {

class FocusReport;

// GNOME Shell: a small extension, installed with the program, calls our
// FocusReport object with the focused window's application id. The shell
// tells through its Extensions interface whether the extension is enabled;
// until it is, the source does not work and says how to enable it.
class GnomeFocusSource : public FocusSource {
    Q_OBJECT
public:
    static constexpr const char* kExtensionUuid = "varkel-focus@varkel.github.io";

    explicit GnomeFocusSource(QDBusConnection bus, QObject* parent = nullptr);

    QString name() const override { return QStringLiteral("gnome"); }
    bool working() const override { return m_working; }
    QString hint() const override { return m_hint; }
    QString focusedApp() const override { return m_app; }

    // What the shell's extension info (GetExtensionInfo, ExtensionStateChanged)
    // means for following: empty when the extension runs, otherwise what to do.
    static QString HintForExtension(const QVariantMap& info);

private slots:
    void OnExtensionStateChanged(const QString& uuid, const QVariantMap& info);

private:
    void AskShell();
    void SetWorking(bool working, const QString& hint);
    void OnReport(const QString& app);

    QDBusConnection m_bus;
    FocusReport* m_report = nullptr;
    bool m_answered = false; // the shell has told the extension's state
    bool m_working = false;
    QString m_hint;
    QString m_app;
};

} // namespace varkel
