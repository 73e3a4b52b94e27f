#pragma once

#include <QObject>
#include <QString>

namespace varkel {

// Where the name of the focused application comes from on this desktop: the
// active window's class on X11, a toplevel's app id on Wayland (wlroots
// compositors directly, KWin through a script, GNOME Shell through an
// extension). Each desktop's route is one source behind this interface,
// picked at run time; following listens to whichever was picked.
class FocusSource : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // The route's short name, as `follow status` shows it: "x11", "wlroots", "kwin", "gnome".
    virtual QString name() const = 0;

    // False while this desktop's route does not deliver (GNOME without the
    // extension enabled, a script KWin refused); hint() then says what to do.
    virtual bool working() const { return m_working; }
    virtual QString hint() const { return m_hint; }

    // The focused application as last reported; empty when none is known.
    virtual QString focusedApp() const { return m_app; }

signals:
    // Emitted on every change of the focused application, without settling:
    // the follower waits for the focus to stay put.
    void focusedAppChanged(const QString& app);
    void workingChanged(bool working);

protected:
    // What each route tells of itself. A route that stops working takes its
    // focused application with it: nothing is known of the focus until it works again.
    void SetWorking(bool working, const QString& hint);
    // Tells the new focused application when it differs from the last one.
    void SetFocusedApp(const QString& app);

private:
    bool m_working = false;
    QString m_hint;
    QString m_app;
};

} // namespace varkel
