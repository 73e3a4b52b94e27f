#pragma once

#include "platform/DesktopShell.h"

#include <QString>

#include <functional>

class QWidget;

namespace varkel {

enum class Answer { Ok, Cancel };

// What the windows ask of the desktop: message boxes, the About box, starting
// the updater, the browser and the shell of PC actions. The program uses
// DesktopServices; tests put a fake in its place so that nothing waits for a
// person and nothing is started.
class WindowServices {
public:
    virtual ~WindowServices() = default;

    // A modal message box with OK and Cancel.
    virtual Answer AskOkCancel(QWidget* parent, const QString& caption, const QString& text) = 0;
    // A modal message box with OK.
    virtual void Inform(QWidget* parent, const QString& caption, const QString& text) = 0;
    // The About box, modal.
    virtual void ShowAbout(QWidget* parent) = 0;
    // Starts the program without arguments and returns at once: the window
    // keeps painting and answering while it runs. `ended` is called on the
    // user-interface thread once the program has ended. Ending the tool does
    // not end the program (a firmware update is never cut short). False, and
    // no call, when it cannot be started.
    virtual bool StartWatched(const QString& program, std::function<void()> ended) = 0;
    // Opens the address in the web browser (or, for a file, its viewer); not waited for.
    virtual void OpenWebAddress(const QString& address) = 0;
    // Runs PC actions.
    virtual Shell& shell() = 0;
};

// The real desktop.
class DesktopServices final : public WindowServices {
public:
    Answer AskOkCancel(QWidget* parent, const QString& caption, const QString& text) override;
    void Inform(QWidget* parent, const QString& caption, const QString& text) override;
    void ShowAbout(QWidget* parent) override;
    bool StartWatched(const QString& program, std::function<void()> ended) override;
    void OpenWebAddress(const QString& address) override;
    Shell& shell() override;

private:
    DesktopShell m_shell;
};

} // namespace varkel
