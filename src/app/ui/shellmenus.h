#pragma once

#include <QApplication>
#include <QList>
#include <QMainWindow>
#include <QMenuBar>
#include <QString>
#include <QUrl>

#include <utility>

#include <functional>
#include <optional>

namespace tavrel::app {
class KVAppDelegate;
class UpdateChecker;
} // namespace tavrel::app

namespace tavrel::foundation {
class QzURLOpener;
}

namespace tavrel::app::ui {

// The application object: an exception that escapes an event handler is
// reported and ends the process; going on after it could write half-done
// state into a library.
class OrvApplication : public QApplication
{
    Q_OBJECT

public:
    OrvApplication(int &argc, char **argv);
    bool notify(QObject *receiver, QEvent *event) override;
};

// A command of the document list as the list answers for its selection.
struct ListMenuState
{
    bool enabled = false;
    bool hidden = false;
    std::optional<bool> checked;
};

// The menus of the shell's commands in a library window: open, import from
// a scanner, quit, the about window, update check, support and the log
// file; the crash and error commands only when "Debug" is on.
struct ShellCommands
{
    std::function<void()> newLibrary;
    std::function<void()> newLibraryFolder;
    std::function<void()> openLibrary;
    // The library the program opens at its start, and a new demo library.
    std::function<void()> openDefaultLibrary;
    std::function<void()> newDemoLibrary;
    // Files and folders the user chooses, handed to the open library's import.
    std::function<void()> importFiles;
    // The library's edits made lasting and handed to the sync.
    std::function<void()> saveLibrary;
    std::function<void()> saveCopy;
    std::function<void()> saveCopyToFolder;
    std::function<void()> importFromScanner;
    std::function<void()> importFromScannerWithFileMode;
    // The export and the report of the list's documents; the export also
    // through the options window.
    std::function<void()> exportDocuments;
    std::function<void()> exportWithOptions;
    std::function<void()> reportDocuments;
    // The search field of the window, ready for typing.
    std::function<void()> findInLibrary;
    // A run of the library's sync now, and its local store built anew from
    // the sync files.
    std::function<void()> syncNow;
    std::function<void()> rebuildFromSyncFiles;
    std::function<void()> quit;
    // The application settings window.
    std::function<void()> showSettings;
    std::function<void()> checkForUpdates;
    std::function<void()> checkForBetaUpdates;
    std::function<void()> support;
    // The help page's part on searching.
    std::function<void()> searchHelp;
    // The web pages of the Help menu: English title and address.
    QList<std::pair<QString, QUrl>> links;
    // Whether the crash and error commands show, asked each time the Help
    // menu opens; without it they follow the run's "Debug".
    std::function<bool()> showDebugCommands;
    std::function<void()> showAbout;
    // The document list shown in the window answers for its commands in the
    // main menu ("doConfirm:", …) each time a menu opens, and runs them;
    // nothing: no list is shown, and they are off.
    std::function<std::optional<ListMenuState>(const QString &action)> validateListAction;
    std::function<void(const QString &action)> performListAction;
};
// The log file opens through links, which outlives the window.
void installShellMenus(QMainWindow &window, const ShellCommands &commands,
                       const tavrel::foundation::QzURLOpener &links);
// The menus of a window shown while no library is open: the libraries, the
// settings, Quit and Help.
void installStartMenus(QMenuBar &bar, const ShellCommands &commands, const tavrel::foundation::QzURLOpener &links);

} // namespace tavrel::app::ui
