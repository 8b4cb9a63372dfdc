#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QUrl>

#include <functional>
#include <memory>

namespace tavrel::app {
struct AppServices;
class KVAppDelegate;
class ScriptingService;
} // namespace tavrel::app

namespace tavrel::foundation {
class QzAlertPresenter;
class QzURLOpener;
}

namespace tavrel::import {
class ScannerWindow;
}

namespace tavrel::library::ui {
class DropReader;
}

namespace tavrel::settings::ui {
class AppSettingsWindow;
}

namespace tavrel::app::ui {

class FirstLaunchWindow;
struct ShellCommands;

// The application's services with the ones the desktop provides: links open
// in the user's default programs, the modifier keys are the window system's.
AppServices makeDesktopAppServices();

// Tells the browser engine the web application's scheme; before the
// application object is made.
void registerWebSchemes();

// Installs every hook that needs the window system (alerts, modifier keys,
// library windows, the first-launch window, the clipboard, the window
// grab) and keeps the shell's windows.
class ShellUi : public QObject
{
    Q_OBJECT

public:
    // services outlives the shell.
    ShellUi(KVAppDelegate &delegate, ScriptingService &service, const AppServices &services, QObject *parent = nullptr);

    // What the menus of a library window run.
    std::function<void()> quit;
    std::function<void()> checkForUpdates;
    std::function<void()> checkForBetaUpdates;
    // Where the demo library plugs in: opens its create panel (a folder when
    // asked); the first-launch window's demo offer runs it.
    std::function<void(bool isFolder)> createDemoLibrary;
    ~ShellUi() override;

    void install();
    bool firstLaunchVisible() const;
    // The library window, else the first-launch window, as PNG.
    bool grabFrontWindow(const QString &path) const;
    // Offers once to put the desktop entry of an installed program into the
    // user's applications folder, once no opening needs the user.
    void offerDesktopEntry();
    // After a crash: asks once whether reports may ever leave the computer.
    void askCrashReportConsent();
    void collectSupportPackage();
    // The application settings window, made on first use and kept until the
    // program ends.
    void doShowAppSettings();
    tavrel::settings::ui::AppSettingsWindow *settingsWindow() const;
    // Shows the scanner window, made on first use and kept: the device list
    // and the chosen settings stay for the next scan.
    // The scanner window in memory mode or in file mode; a window of the
    // other mode is closed and made anew.
    void doImportFromScanner(bool fileMode = false);
    // How a library the user creates gets opened.
    std::function<void(const QUrl &)> libraryOpener();
    // How links open.
    const tavrel::foundation::QzURLOpener &links() const;
    // The services' presenter; the process-wide one when they bring none.
    std::shared_ptr<tavrel::foundation::QzAlertPresenter> alerts() const;

private:
    // The commands of the menus of every window, a library open or not.
    ShellCommands applicationCommands();

    KVAppDelegate &m_delegate;
    ScriptingService &m_service;
    const AppServices &m_services;
    // What every library window takes when something is dropped on it.
    const std::shared_ptr<const tavrel::library::ui::DropReader> m_drops;
    QPointer<FirstLaunchWindow> m_firstLaunch;
    QPointer<tavrel::import::ScannerWindow> m_scannerWindow;
    QPointer<tavrel::settings::ui::AppSettingsWindow> m_settingsWindow;
    // While the desktop-entry offer waits for the opening under way.
    QList<QMetaObject::Connection> m_desktopEntryWait;
};

} // namespace tavrel::app::ui
