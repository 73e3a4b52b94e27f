#pragma once

#include "desktop/FocusReport.h"

#include <QDBusConnection>
#include <QVariantMap>

namespace varkel {

// GNOME Shell: a small extension, installed with the program, calls our
// FocusReport object with the focused window's application id. The shell
// tells through its Extensions interface whether the extension is enabled;
// until it is, the source does not work and says how to enable it.
class GnomeFocusSource : public ReportedFocusSource {
    Q_OBJECT
public:
    static constexpr const char* kExtensionUuid = "varkel-focus@varkel.github.io";

    explicit GnomeFocusSource(QDBusConnection bus, QObject* parent = nullptr);

    QString name() const override { return QStringLiteral("gnome"); }

    // What the shell's extension info (GetExtensionInfo, ExtensionStateChanged)
    // means for following: empty when the extension runs, otherwise what to do.
    static QString HintForExtension(const QVariantMap& info);

private slots:
    void OnExtensionStateChanged(const QString& uuid, const QVariantMap& info);

private:
    void AskShell();
    void OnReport(const QString& app) override;

    QDBusConnection m_bus;
    bool m_answered = false; // the shell has told the extension's state
};

} // namespace varkel
