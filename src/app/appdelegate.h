#pragma once

#include "app/apppaths.h"
#include "app/appservices.h"
#include "app/handedfiles.h"
#include "app/librarycontroller.h"

#include <QList>
#include <QObject>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <memory>

namespace tavrel::foundation {
class QzModifierKeySource;
class QzUserDefaults;
}
namespace tavrel::import {
struct TrackedFolderAnswer;
}

namespace tavrel::app {

class NotificationResponses;

// What the shell needs from the widget side; each empty one does nothing.
struct ShellHooks
{
    std::function<void()> showFirstLaunchWindow;
    std::function<void()> hideFirstLaunchWindow;
    // Alt held at launch: the user picks the library instead of the default one.
    std::function<void()> showOpenPanel;
    std::function<void(const tavrel::library::LibraryError &error)> presentLibraryError;
    std::function<void(const QUrl &url)> handleSupportURL;
    // Clears the clipboard and selection when they hold the application's own data.
    std::function<void()> clearPasteboards;
    // Brings a visible window of the application to the front and activates
    // it; false when none is visible.
    std::function<bool()> raiseVisibleWindow;
    // Asks whether a folder the user handed in is to be tracked from now on.
    std::function<tavrel::import::TrackedFolderAnswer(const QUrl &folder)> offerTrackedFolder;
    // Tells the user, while no library is open, of the handed files that
    // wait for one (their names).
    std::function<void(const QStringList &names)> showWaitingFiles;
};

// The application's spine: the launch, the default library, the files and
// URLs handed in, and the termination. Main thread.
class KVAppDelegate : public QObject
{
    Q_OBJECT

public:
    KVAppDelegate(AppPaths paths, tavrel::foundation::QzUserDefaults &defaults, const AppServices &services,
                  QObject *parent = nullptr);
    ~KVAppDelegate() override;

    KVLibraryController &libraryController() { return *m_controller; }
    // Clicks on the notifications of imports and reminders.
    NotificationResponses &notificationResponses() { return *m_notifications; }
    tavrel::foundation::QzUserDefaults &defaults() { return m_defaults; }
    const AppPaths &paths() const { return m_paths; }
    ShellHooks &hooks() { return m_hooks; }
    bool setupDone() const { return m_setupDone; }
    // Shift held while the application set up: observed folders stay still
    // for the whole run.
    bool isShiftKeyMode() const { return m_shiftKeyMode; }

    // Opens the library and shows it; a failure is presented to the user.
    // What a library asks for when it must be opened anew.
    void openDocumentAtUrl(const QUrl &url);

    // The launch after the hooks are in place: opens the library given on
    // the command line, else the default one, else the first-launch window.
    void setupApplication(const QStringList &handedPaths = {}, const QList<QUrl> &handedURLs = {});
    // The launch has finished: the first one that does not follow a crash
    // is noted in "FirstLaunchCheck".
    void noteLaunchFinished(bool crashedLastTime);
    // The application stops being the active one: the open library saves.
    void applicationWillResignActive();

    // Runs the work once a library is open or being opened; opens the
    // default library first when none is. Dropped when none can be opened.
    void openDefaultDocumentAndDisplay(bool display, std::function<void()> block);
    void openDefaultDocument() { openDefaultDocumentAndDisplay(true, {}); }
    std::optional<QUrl> defaultLibraryURL() const;

    // The application was started again with nothing to hand over: the user
    // wants to see it. A visible window comes to the front; with none the
    // default library opens as at launch.
    void reopen();
    // False during the launch, which opens the default library itself;
    // afterwards opens it and answers true.
    bool applicationShouldOpenUntitledFile();

    void openURLs(const QList<QUrl> &urls);
    void openFiles(const QStringList &paths);
    void handleImportURL(const QUrl &url);

    // Saves and closes every library, waits until they have closed, then
    // clears the temporary folders. The application may exit afterwards.
    // False, with nothing cleared, when the user kept a library open whose
    // changes could not be saved: the application must go on.
    bool terminate();
    bool isTerminated() const { return m_terminated; }

    // The files of one hand-over, as batches for the import: those marked for
    // moving away in one batch, the rest in another, so that a moved file
    // never takes the others with it.
    struct Batches
    {
        QList<QUrl> keep;
        QList<QUrl> move;
        std::optional<QString> note;
        QList<QUrl> grandTotal;
    };
    static Batches collectImportBatches(const QList<QUrl> &files);

signals:
    void terminated();

private:
    void importIntoDefaultLibrary(const QList<QUrl> &files, bool display);
    // Imports the handed files kept while no library was open, once one is.
    void importWaitingFiles();
    void importHandedFiles(const QList<QUrl> &files);
    // After an opening failed: the library that was open before comes back,
    // else the first-launch window, so that the user is never left without
    // a window.
    void recoverFromFailedOpening(const std::optional<QUrl> &previous, const QUrl &failed);
    std::optional<QUrl> openLibraryURL() const;
    void presentOpeningError(const std::optional<tavrel::library::LibraryError> &error);
    void removeDirectory(const QString &path);

    AppPaths m_paths;
    tavrel::foundation::QzUserDefaults &m_defaults;
    // Read at launch, and by the import batches of every library it opens.
    std::shared_ptr<const tavrel::foundation::QzModifierKeySource> m_keys;
    std::unique_ptr<KVLibraryController> m_controller;
    std::unique_ptr<NotificationResponses> m_notifications;
    ShellHooks m_hooks;
    // Files handed over while no library was open: imported into the next
    // library that opens.
    QList<QUrl> m_waitingFiles;
    bool m_setupDone = false;
    bool m_shiftKeyMode = false;
    bool m_terminated = false;
};

} // namespace tavrel::app
