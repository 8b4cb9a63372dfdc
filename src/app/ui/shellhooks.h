#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <memory>

namespace tavrel::app {
struct AppServices;
class KVAppDelegate;
class ScriptingService;
class UpdateChecker;
class CrashReportSender;
} // namespace tavrel::app

namespace tavrel::foundation {
class QzAlertPresenter;
class QzURLOpener;
}

namespace tavrel::import {
class ScannerWindow;
}

namespace tavrel::library {
class KVTavrelLibrary;
class LibraryWindowController;
} // namespace tavrel::library

namespace tavrel::library::ui {
class DropReader;
struct WindowServices;
}

namespace tavrel::settings::ui {
class AppSettingsWindow;
}

namespace tavrel::app::ui {

class FirstLaunchWindow;
class TestControls;
struct ShellCommands;

// The application's services with the ones the desktop provides: links open
// in the user's default programs, the modifier keys are the window system's.
// The tests' controls swap theirs in.
AppServices makeDesktopAppServices(const TestControls *controls = nullptr);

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

    // The tests' controls, when given, swap the windows' panels and drive the
    // windows over D-Bus; they outlive the shell.
    void install(TestControls *controls = nullptr);
    bool firstLaunchVisible() const;
    // The library window, else the first-launch window, as PNG.
    bool grabFrontWindow(const QString &path) const;
    // Offers once to put the desktop entry of an installed program into the
    // user's applications folder, once no opening needs the user.
    void offerDesktopEntry();
    // The menus' update checks run on updates, and their answers are shown:
    // a newer version, also one a periodic check found, and for a check
    // the user asked for, that there is none or why the check failed.
    // updates outlives the shell.
    void useUpdateChecker(UpdateChecker &updates);
    // What the last runs reported goes now through sender: every report when
    // the user chose to send them all, none when the user chose to send
    // none, else each only once the user said yes to it ("OK with comment"
    // also opens the support form). A report the user said no to is removed.
    // sender outlives the shell.
    void reviewCrashReports(CrashReportSender &sender);
    // Collects the support attachments and hands them to the user's mail
    // program in a new message (the folder is shown when there is none);
    // after a problem the message asks what led to it. The open library's
    // log and the selected documents go along only when asked from within
    // the program (withLibrary): a support link may come from any web page.
    void collectSupportPackage(bool afterProblem = false, bool withLibrary = true);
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
    // Where the library the user works in lives, which a created library may
    // not take; asked as the user confirms the create panel.
    std::function<std::optional<QString>()> openLibraryPlace() const;
    // How links open.
    const tavrel::foundation::QzURLOpener &links() const;
    // The services' presenter; the process-wide one when they bring none.
    std::shared_ptr<tavrel::foundation::QzAlertPresenter> alerts() const;

private:
    // The commands of the menus of every window, a library open or not.
    ShellCommands applicationCommands();
    // What every library window's screens are handed.
    tavrel::library::ui::WindowServices windowServices();
    // The window of a library that opened, shown or minimised.
    std::shared_ptr<tavrel::library::LibraryWindowController>
    makeLibraryWindow(const std::shared_ptr<tavrel::library::KVTavrelLibrary> &library, bool display);

    KVAppDelegate &m_delegate;
    ScriptingService &m_service;
    const AppServices &m_services;
    // What every library window takes when something is dropped on it.
    const std::shared_ptr<const tavrel::library::ui::DropReader> m_drops;
    std::unique_ptr<tavrel::library::ui::WindowServices> m_windowServices;
    QPointer<FirstLaunchWindow> m_firstLaunch;
    QPointer<tavrel::import::ScannerWindow> m_scannerWindow;
    QPointer<tavrel::settings::ui::AppSettingsWindow> m_settingsWindow;
    // While the desktop-entry offer waits for the opening under way.
    QList<QMetaObject::Connection> m_desktopEntryWait;
    // The reports still to be asked about, and the answers given this run
    // by problem: a problem is asked about once.
    QStringList m_reportsToAsk;
    QHash<QString, bool> m_problemAnswers;
    void askAboutNextReport(CrashReportSender &sender);
};

} // namespace tavrel::app::ui
