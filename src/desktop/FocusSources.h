#pragma once

#include "desktop/FocusSource.h"

#include <memory>

namespace varkel {

// The focus source this session offers, picked at run time: in a Wayland
// session a wlroots compositor's toplevel list, KWin's scripting or GNOME
// Shell's extension; in an X11 session the window manager's active window.
// Where none works, a source named "none" that says what is missing.
std::unique_ptr<FocusSource> PickFocusSource(QObject* parent = nullptr);

// Says what is missing when this session offers no way to learn the focused
// application; it never reports one.
class MissingFocusSource : public FocusSource {
    Q_OBJECT
public:
    MissingFocusSource(const QString& hint, QObject* parent = nullptr)
        : FocusSource(parent)
    {
        SetWorking(false, hint);
    }

    QString name() const override { return QStringLiteral("none"); }
};

// Where the KWin script is: beside an installed program, else in the data folders.
QString KWinScriptPath();

} // namespace varkel
