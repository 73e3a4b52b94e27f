#include "app/VarkelApp.h"

#include "app/VarkelDlg.h"
#include "app/WebAddress.h"
#include "app/WindowServices.h"
#include "config/FileIo.h"
#include "config/Folders.h"
#include "config/SettingsFiles.h"
#include "controls/Drawing.h"
#include "controls/PictureNames.h"
#include "macro/MacroFile.h"
#include "device/HidapiBackend.h"
#include "device/HotplugMonitor.h"
#include "device/SimulatedBackend.h"
#include "device/SimulatedKeyboard.h"
#include "device/WireLog.h"
#include "session/ImageCheck.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcApp, "varkel.app", QtInfoMsg)

namespace varkel {

CVarkelApp::Environment CVarkelApp::SystemEnvironment()
{
    Environment environment;
    environment.programFolder = ProgramFolder();
    environment.stateFolder = StateFolder();
    return environment;
}

CVarkelApp::CVarkelApp(StartOptions options, WindowServices& services, Environment environment)
    : m_options(std::move(options))
    , m_services(services)
    , m_environment(std::move(environment))
    , m_lock(m_environment.instanceName)
{
}

CVarkelApp::~CVarkelApp() = default;

CVarkelApp::Start CVarkelApp::InitInstance()
{
    const InstanceLock::Result locked = m_lock.acquire();
    if (!m_lock.fallbackReason().empty())
        qCWarning(lcApp, "%s", m_lock.fallbackReason().c_str());
    switch (locked) {
    case InstanceLock::Result::HeldByAnother:
        m_services.Inform(nullptr, QStringLiteral("Varkel"), QStringLiteral("The Profile is running."));
        return Start::AlreadyRunning;
    case InstanceLock::Result::Unavailable:
        qCWarning(lcApp, "No single-instance lock could be taken (%s); starting unguarded", m_lock.path().c_str());
        break;
    case InstanceLock::Result::Acquired: break;
    }
    // Saves that were killed half-way left their temporary files behind:
    // the state files' and the profiles'.
    RemoveStaleTemporaries(m_environment.stateFolder + kKeymapFileName);
    RemoveStaleTemporaries(m_environment.stateFolder + kMacroFileName);
    RemoveStaleTemporariesIn(m_environment.stateFolder + kProfileFolderName);

    if (!MakeBackend())
        return Start::FileUnusable;
    if (m_options.simulate && !m_keyboard) {
        // The simulated keyboard is driven by another process, perhaps of
        // another user or runtime folder: two must never interleave on it.
        m_services.Inform(nullptr, QStringLiteral("Varkel"), QStringLiteral("The Profile is running."));
        return Start::AlreadyRunning;
    }
    CVarkelDlg::Setup setup;
    setup.programFolder = m_environment.programFolder;
    setup.pictureRoot = m_environment.pictureRoot;
    setup.stateFolder = m_environment.stateFolder;
    for (const std::string& file : {m_options.simulateFile, m_options.wireLog}) {
        if (!file.empty())
            setup.ownFiles.push_back(file);
    }
    setup.backend = m_loggedBackend ? static_cast<DeviceBackend*>(m_loggedBackend.get()) : m_backend.get();
    setup.monitor = m_monitor.get();
    setup.services = &m_services;
    setup.pauses = m_environment.pauses;
    setup.webAddress = HelpWebAddress(m_environment.programFolder);
    setup.trayAvailable = m_environment.trayAvailable;
    const std::string pictureFolder = (setup.pictureRoot.empty() ? setup.programFolder : setup.pictureRoot) + "png/";
    if (QFileInfo::exists(QString::fromStdString(pictureFolder) + ToQString(pictures::mainwnd::kBackground)))
        qCDebug(lcApp, "pictures in %s", pictureFolder.c_str());
    else
        qCWarning(lcApp, "no pictures in %s: the window is drawn without them", pictureFolder.c_str());
    m_dialog = std::make_unique<CVarkelDlg>(std::move(setup));
    QObject::connect(m_dialog.get(), &CVarkelDlg::ended, QCoreApplication::instance(), &QCoreApplication::quit,
                     Qt::QueuedConnection);
    if (m_dialog->OnInitDialog())
        m_dialog->show();
    return Start::Running;
}

bool CVarkelApp::MakeBackend()
{
    if (m_options.simulate) {
        SimulatedKeyboardFile opened =
            OpenSimulatedKeyboard(m_options.simulateFile, {m_environment.stateFolder + kKeymapFileName,
                                                           m_environment.stateFolder + kMacroFileName});
        if (opened.status == SimulatedKeyboardFile::Status::Unusable) {
            // A keyboard in memory instead would take the user's changes and
            // lose them, and keymap.bin would follow it.
            m_services.Inform(nullptr, QStringLiteral("Varkel"),
                              QCoreApplication::translate("CVarkelApp",
                                                          "%1 cannot be used as the simulated keyboard: it %2. It is left "
                                                          "alone and Varkel does not start; name another file or none.")
                                  .arg(QString::fromStdString(m_options.simulateFile),
                                       QString::fromStdString(opened.problem)));
            return false;
        }
        if (opened.status == SimulatedKeyboardFile::Status::Busy)
            return true;
        m_keyboard = std::move(opened.keyboard);
        if (m_options.simFirmware)
            m_keyboard->setFirmwareVersion(*m_options.simFirmware);
        // Plugged in at start.
        auto simulated = std::make_unique<SimulatedDeviceBackend>(*m_keyboard, KeyboardPresence::Plugged);
        m_monitor = std::make_unique<BackendHotplugMonitor>(*simulated);
        m_backend = std::move(simulated);
    } else {
        m_backend = std::make_unique<HidapiBackend>();
        m_monitor = std::make_unique<UdevHotplugMonitor>();
    }
    if (!m_options.wireLog.empty()) {
        std::vector<std::string> ownFiles {m_environment.stateFolder + kKeymapFileName,
                                           m_environment.stateFolder + kMacroFileName};
        if (!m_options.simulateFile.empty())
            ownFiles.push_back(m_options.simulateFile);
        m_wireLog = std::make_unique<WireLog>(m_options.wireLog, ownFiles);
        if (m_wireLog->isOpen()) {
            m_wireLog->setFailureHandler([path = m_options.wireLog](const std::string& reason) {
                qCWarning(lcApp, "The wire log %s stopped: a line could not be written (%s)", path.c_str(), reason.c_str());
            });
            m_loggedBackend = std::make_unique<LoggedDeviceBackend>(*m_backend, *m_wireLog);
        } else {
            qCWarning(lcApp, "Cannot open the wire log %s: it %s; going on without it", m_options.wireLog.c_str(),
                      m_wireLog->problem().c_str());
        }
    }
    return true;
}

} // namespace varkel
