#include "Version.h"
#include "app/AppIdentity.h"
#include "app/CommandLine.h"
#include "app/DialogStacking.h"
#include "app/Translation.h"
#include "app/VarkelApp.h"
#include "app/WindowServices.h"
#include "config/Folders.h"
#include "controls/Fonts.h"

#include <QApplication>
#include <QLocale>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace {

std::string WireLogFromEnvironment()
{
    const char* value = std::getenv("VARKEL_WIRE_LOG");
    return value ? value : "";
}

// Answers --help and --version; true when the program is done.
bool Answered(const varkel::ParsedCommandLine& parsed)
{
    using Action = varkel::ParsedCommandLine::Action;
    if (parsed.action == Action::Help) {
        std::fputs(varkel::CommandLineHelp().c_str(), stdout);
        return true;
    }
    if (parsed.action == Action::Version) {
        std::printf("varkel %s\n", varkel::kVersion);
        return true;
    }
    return false;
}

} // namespace

int main(int argc, char** argv)
{
    // --help and --version work without a display: they are answered before
    // the application connects to one. Anything else is judged after Qt has
    // taken its own arguments (such as -platform).
    if (Answered(varkel::ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc), {})))
        return 0;

    QApplication app(argc, argv);
    // Before the first window: a Wayland window takes its app id when it is created.
    varkel::NameTheApplication();
    varkel::KeepModalDialogsOnTop();
    // Hidden in the notification area the program goes on.
    QApplication::setQuitOnLastWindowClosed(false);

    std::vector<std::string> arguments;
    const QStringList given = QCoreApplication::arguments();
    for (qsizetype i = 1; i < given.size(); ++i)
        arguments.push_back(given[i].toStdString());
    const varkel::ParsedCommandLine parsed = varkel::ParseCommandLine(arguments, WireLogFromEnvironment());
    if (Answered(parsed))
        return 0;
    if (parsed.action == varkel::ParsedCommandLine::Action::Error) {
        std::fprintf(stderr, "varkel: %s\nTry varkel --help.\n", parsed.error.c_str());
        return 2;
    }

    const varkel::Language language = varkel::ChooseLanguage(
        parsed.options.language, QLocale::system().uiLanguages().value(0).toStdString());
    if (!varkel::InstallTranslation(language))
        std::fputs("varkel: the English translation is missing; the window stays Chinese\n", stderr);

    varkel::RegisterFontSubstitutions();
    varkel::DesktopServices services;
    varkel::CVarkelApp::Environment environment = varkel::CVarkelApp::SystemEnvironment();
    environment.pictureRoot = varkel::PictureRoot(varkel::PictureLanguageFolder(language));
    varkel::CVarkelApp varkel(parsed.options, services, std::move(environment));
    switch (varkel.InitInstance()) {
    case varkel::CVarkelApp::Start::Running: break;
    case varkel::CVarkelApp::Start::AlreadyRunning: return 0;
    case varkel::CVarkelApp::Start::FileUnusable: return 2; // a file named on the command line, as for a wrong option
    }
    return QApplication::exec();
}
