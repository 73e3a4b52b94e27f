#pragma once

// A screen reader in process: accessibility turned on as a screen reader on
// the bus turns it on, and what it is told kept for the test to check.

#include <QAccessible>
#include <QString>
#include <QtGui/private/qguiapplication_p.h>
#include <qpa/qplatformaccessibility.h>
#include <qpa/qplatformintegration.h>

#include <algorithm>
#include <vector>

namespace varkel::test {

// What a screen reader is told while the log lives: each event, with the
// name of its object and, for a value change, the value.
class ScreenReaderLog {
public:
    struct Told {
        QAccessible::Event type;
        QString name;
        QString value;
    };
    ScreenReaderLog() : m_wasActive(QAccessible::isActive())
    {
        s_log = this;
        QAccessible::installUpdateHandler(&Record);
        // Accessibility on, as a screen reader on the bus turns it on.
        SetActive(true);
    }
    ~ScreenReaderLog()
    {
        SetActive(m_wasActive);
        QAccessible::installUpdateHandler(nullptr);
        s_log = nullptr;
    }
    ScreenReaderLog(const ScreenReaderLog&) = delete;
    ScreenReaderLog& operator=(const ScreenReaderLog&) = delete;

    // Whether it was told that; an empty name or value matches any.
    bool Heard(QAccessible::Event type, const QString& name = {}, const QString& value = {}) const
    {
        return std::ranges::any_of(told, [&](const Told& t) {
            return t.type == type && (name.isEmpty() || t.name == name) && (value.isEmpty() || t.value == value);
        });
    }
    void Clear() { told.clear(); }

    std::vector<Told> told;

private:
    static void SetActive(bool active)
    {
        if (QPlatformAccessibility* platform = QGuiApplicationPrivate::platformIntegration()->accessibility())
            platform->setActive(active);
    }
    static void Record(QAccessibleEvent* event)
    {
        QAccessibleInterface* iface = event->accessibleInterface();
        Told t {event->type(), iface ? iface->text(QAccessible::Name) : QString(), QString()};
        if (event->type() == QAccessible::ValueChanged)
            t.value = static_cast<QAccessibleValueChangeEvent*>(event)->value().toString();
        if (s_log)
            s_log->told.push_back(t);
    }
    static inline ScreenReaderLog* s_log = nullptr;
    bool m_wasActive;
};

} // namespace varkel::test
