/*
 * Turns launch, open, link and quit requests into openings by the library controller and
 * submissions to the open library's import. Handed libraries open first; plain files collect in
 * m_waitingFiles, which importWaitingFiles empties once the current library has an import. Several
 * events schedule that call, so it has to be harmless when repeated. A failed opening leads back
 * to the library open before or to the first-launch window. Callbacks hold a guarded pointer to
 * the delegate and test it, as openings and timers finish later. Quitting closes the library
 * before any folder is deleted.
 */
#include "app/appdelegate.h"

#include "app/appdefaults.h"
#include "settings/qzdefaults.h"
#include "app/appurls.h"
#include "app/notificationresponses.h"

#include "create/demolibrary.h"
#include "web/librarywebservers.h"
#include "import/queue/importmodules.h"
#include "import/queue/importnotifier.h"
#include "import/queue/kvimport.h"

#include "foundation/log.h"
#include "foundation/notificationcenter.h"
#include "foundation/notificationnames.h"
#include "foundation/qzalert.h"
#include "foundation/qzmodifierkeys.h"
#include "foundation/qzstrings.h"
#include "foundation/userdefaults.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QTimer>

#include <cstdlib>
#include <utility>

namespace tavrel::app {

namespace {

// Null when no library is open or the open one has no import modules yet. The import belongs to
// those modules, so the pointer must be fetched again after anything that can close the library,
// as handleImportURL does after its question.
tavrel::import::KVImport *importOfCurrentLibrary()
{
    const auto library = tavrel::library::KVTavrelLibrary::currentLibrary();
    tavrel::import::ImportModules *modules = library ? tavrel::import::ImportModules::of(*library) : nullptr;
    return modules ? &modules->importModule() : nullptr;
}

tavrel::library::LibraryEnvironment environmentFor(const AppPaths &paths, tavrel::foundation::QzUserDefaults &defaults,
                                                  const AppServices &services)
{
    tavrel::library::LibraryEnvironment env;
    env.dataFolder = paths.dataFolder();
    // Not a plain read: deviceId makes and stores the id when there is none yet.
    env.deviceId = deviceId(defaults);
    env.defaults = &defaults;
    env.pdfText = services.pdfText;
    env.exportNames = services.exportNames;
    env.referenceRenderer = services.referenceNumbers;
    env.alerts = services.alerts;
    env.exchangeRates = services.exchangeRates;
    // A demo library's document files are drawn at its first opening.
    env.processPendingContent = tavrel::create::processPendingDemoContent;
    env.makeWebServer = tavrel::web::startLibraryWebServer;
    return env;
}

} // namespace

KVAppDelegate::KVAppDelegate(AppPaths paths, tavrel::foundation::QzUserDefaults &defaults, const AppServices &services,
                             QObject *parent)
    : QObject(parent), m_paths(std::move(paths)), m_defaults(defaults), m_keys(services.modifierKeys),
      m_notifications(std::make_unique<NotificationResponses>(*this))
{
    Q_ASSERT(services.pdfText && services.exportNames && services.webContent && m_keys);
    // The factory values go in before the ids are looked up and before the environment and the
    // controller get the same preferences object.
    registerAppDefaults(m_defaults);
    installationId(m_defaults);
    tavrel::library::LibraryEnvironment env = environmentFor(m_paths, m_defaults, services);
    // The lambdas below are kept by the environment and the modules and run later. This pointer
    // becomes null when the delegate is destroyed, so they test it and do not capture the bare
    // this.
    const QPointer<KVAppDelegate> self(this);
    env.openLibrary = [self](const QUrl &url) {
        if (self)
            self->openDocumentAtUrl(url);
    };
    // Each library's environment holds the keys: its import modules read them
    // for as long as it is open.
    env.makeModules = [self, keys = m_keys, web = services.webContent](tavrel::library::KVTavrelLibrary &library)
        -> std::unique_ptr<tavrel::library::LibraryModules> {
        // Evaluated when a library's modules are made, not when the lambda is. With the delegate
        // gone the last argument is true, the same as without the Shift mode.
        auto modules = std::make_unique<tavrel::import::ImportModules>(library, *keys, web, !(self && self->isShiftKeyMode()));
        // A library among the files handed to an import is opened instead.
        // The opening waits for the main queue's next turn: it closes the
        // library whose import is handing the files over.
        modules->importModule().setOpenLibrary([self](const QUrl &url) {
            // The delegate is also the timer's context object, so Qt drops the pending call if the
            // delegate is destroyed first.
            if (self)
                QTimer::singleShot(0, self.data(), [self, url] {
                    if (self)
                        self->openDocumentAtUrl(url);
                });
        });
        if (self)
            modules->importModule().setNotifier(tavrel::import::makeFreedesktopImportNotifier(
                [self](uint id, const QVariantMap &userInfo) {
                    if (self)
                        self->m_notifications->remember(id, userInfo);
                }));
        if (self)
            modules->importModule().setTrackedFolderOffer(
                {&self->m_defaults, [self](const QUrl &folder) {
                     // Without a hook to ask the user, the import gets a default-constructed
                     // answer.
                     return self && self->m_hooks.offerTrackedFolder ? self->m_hooks.offerTrackedFolder(folder)
                                                                     : tavrel::import::TrackedFolderAnswer{};
                 }});
        // Files handed in while the library had no import yet (a sealed one
        // waiting for its password) go into it once it has one, on the next
        // turn when the library holds it; its queue keeps them until the
        // library window is ready.
        if (self)
            QTimer::singleShot(0, self.data(), [self] {
                if (self)
                    self->importWaitingFiles();
            });
        return modules;
    };
    // The environment is moved away here, so all its callbacks have to be set before this line.
    m_controller = std::make_unique<KVLibraryController>(std::move(env), m_defaults);
    // A second trigger beside the one in makeModules. Whichever turn first finds an import takes
    // the waiting files; the other then finds the list empty and does nothing.
    connect(m_controller.get(), &KVLibraryController::documentOpened, this, [self] {
        QTimer::singleShot(0, self, [self] {
            if (self)
                self->importWaitingFiles();
        });
    });
}

// A terminate() that was cancelled or never called leaves m_terminated false, and the library is
// then closed here, while the controller still exists.
KVAppDelegate::~KVAppDelegate()
{
    if (!m_terminated)
        m_controller->closeAllDocumentsSynchronously();
}

void KVAppDelegate::setupApplication(const QStringList &handedPaths, const QList<QUrl> &handedURLs)
{
    QZ_LOG_INFO(QStringLiteral("setupApplication"));
    // Until this is set, applicationShouldOpenUntitledFile answers false, so a request that comes
    // too early cannot open the default library.
    m_setupDone = true;
    // The Shift key is sampled once, at launch; letting it go later does not change the mode.
    m_shiftKeyMode = m_keys->shift();
    // The plain copies a run handed out (the decrypted files of a sealed
    // library among them) go when it ends; a run that was killed left its
    // own, which nothing will ask for again.
    removeDirectory(m_paths.tmpFolder());
    QDir().mkpath(m_paths.tmpFolder());
    QDir().mkpath(m_paths.dataFolder());
    // Routed here only to learn whether a library is among the paths; openFiles routes the full
    // list again. With a library there the default one is not opened, as openFiles opens the
    // handed one. With only notes.pdf the default opening starts first, and the file waits for it.
    const HandedFiles routed = routeHandedFiles(handedPaths);
    if (routed.libraries.isEmpty()) {
        if (m_keys->option() && m_hooks.showOpenPanel)
            m_hooks.showOpenPanel();
        else
            openDefaultDocument();
    }
    if (!handedPaths.isEmpty())
        openFiles(handedPaths);
    if (!handedURLs.isEmpty())
        openURLs(handedURLs);
}

void KVAppDelegate::noteLaunchFinished(bool crashedLastTime)
{
    // The mark is stored once, by the first launch that does not follow a crash; after a crash it
    // stays as it was, and a later launch can still set it.
    if (crashedLastTime || m_defaults.boolForKey(keys::firstLaunchCheck))
        return;
    m_defaults.setValue(keys::firstLaunchCheck, true);
}

void KVAppDelegate::applicationWillResignActive()
{
    QZ_LOG_DEBUG(QStringLiteral("applicationWillResignActive"));
    tavrel::foundation::QzNotificationCenter::defaultCenter().post(tavrel::foundation::qz_shouldSaveDocument);
}

void KVAppDelegate::openDocumentAtUrl(const QUrl &url)
{
    const QPointer<KVAppDelegate> self(this);
    // Noted before the opening starts, because the opening closes this library; in the callback
    // its address could no longer be asked for.
    const std::optional<QUrl> previous = openLibraryURL();
    m_controller->openDocument(url, true, [self, previous, url](const OpenResult &result) {
        if (!self)
            return;
        if (result.library) {
            // As after the Open command: the library's window takes the
            // first-launch window's place.
            if (self->m_hooks.hideFirstLaunchWindow)
                self->m_hooks.hideFirstLaunchWindow();
            return;
        }
        self->presentOpeningError(result.error);
        self->recoverFromFailedOpening(previous, url);
    });
}

void KVAppDelegate::presentOpeningError(const std::optional<tavrel::library::LibraryError> &error)
{
    // An opening can fail without an error to show; the callers still go on to their recovery
    // step.
    if (!error || !m_hooks.presentLibraryError)
        return;
    // A read error says in words what is wrong with the library; any other
    // (a storage or file error on the way) only names its cause, which
    // then follows the sentence that the library could not be opened.
    if (error->domain() == QLatin1String(tavrel::library::LibraryError::readErrorDomain)) {
        m_hooks.presentLibraryError(*error);
        return;
    }
    // Domain and code are kept and only the words are rearranged. A description "Disk full" with
    // the suggestion "Free some space" becomes two lines below the general title; without a
    // suggestion the description stands alone.
    m_hooks.presentLibraryError(tavrel::library::LibraryError(
        error->domain(), error->code(), tavrel::foundation::qzLocalized(QStringLiteral("library.error.title")),
        error->recoverySuggestion().isEmpty() ? error->description()
                                              : error->description() + QStringLiteral("\n") + error->recoverySuggestion()));
}

std::optional<QUrl> KVAppDelegate::openLibraryURL() const
{
    if (!m_controller->hasDocument())
        return std::nullopt;
    return m_controller->currentDocument()->fileUrl();
}

// Called after an opening failed, to leave the user with a library or with the window that asks
// for one.
void KVAppDelegate::recoverFromFailedOpening(const std::optional<QUrl> &previous, const QUrl &failed)
{
    // A library that is open or queued by now takes precedence; opening the previous one would
    // push it aside.
    if (m_controller->hasDocument() || m_controller->queuedOpenings() > 0)
        return;
    // The opening closed the library that was open before it read the new
    // one; that one opens again, as the user left it.
    if (previous && previous->adjusted(QUrl::StripTrailingSlash) != failed.adjusted(QUrl::StripTrailingSlash)) {
        QZ_LOG_INFO(QStringLiteral("#open %1 failed; %2 opens again").arg(failed.toString(), previous->toString()));
        const QPointer<KVAppDelegate> self(this);
        m_controller->openDocument(*previous, true, [self, failed](const OpenResult &result) {
            if (!self || result.library)
                return;
            self->presentOpeningError(result.error);
            // Passing no previous library ends the chain: if this opening fails too, the next call
            // skips the branch above and shows the first-launch window instead of trying for ever.
            self->recoverFromFailedOpening(std::nullopt, failed);
        });
        return;
    }
    if (m_hooks.showFirstLaunchWindow)
        m_hooks.showFirstLaunchWindow();
}

// The newest entry of the recent list wins, and the stored address is read only when that list is
// empty. Stored text that is empty or no valid URL counts as no default, which leads to the
// first-launch window.
std::optional<QUrl> KVAppDelegate::defaultLibraryURL() const
{
    const QList<QUrl> recent = m_controller->recentDocumentURLs();
    if (!recent.isEmpty())
        return recent.first();
    const auto stored = m_defaults.stringForKey(keys::lastOpenDocumentURL);
    if (!stored)
        return std::nullopt;
    const QUrl url(*stored);
    if (!url.isValid() || url.isEmpty())
        return std::nullopt;
    return url;
}

// Runs the block only once a library is open: at once when one is open and nothing is opening,
// after the opening under way, or after opening the default library. If there is no default or the
// opening fails, the block is dropped, so callers must keep their own work elsewhere, as
// importIntoDefaultLibrary does with m_waitingFiles.
void KVAppDelegate::openDefaultDocumentAndDisplay(bool display, std::function<void()> block)
{
    QZ_LOG_INFO(QStringLiteral("#open openDefaultDocumentAndDisplay"));
    if (m_controller->hasDocument() || m_controller->currentlyOpening() > 0) {
        if (!block)
            return;
        // Even with a library open, a further opening may be about to replace it; the block then
        // waits for that one.
        if (m_controller->currentlyOpening() == 0) {
            block();
            return;
        }
        // Waits until the opening under way has ended, then finds the library
        // as the current one (or nothing, when the opening failed).
        const QPointer<KVAppDelegate> self(this);
        // The lambda has to disconnect itself, but its connection exists only after connect
        // returns, so both share this holder. Without the disconnect the block would run again at
        // each later opening.
        auto connection = std::make_shared<QMetaObject::Connection>();
        auto run = [self, block, connection] {
            QObject::disconnect(*connection);
            if (self && self->m_controller->hasDocument())
                block();
        };
        *connection = connect(m_controller.get(), &KVLibraryController::openingFinished, this, run);
        return;
    }
    const std::optional<QUrl> url = defaultLibraryURL();
    if (!url) {
        if (m_hooks.showFirstLaunchWindow)
            m_hooks.showFirstLaunchWindow();
        return;
    }
    const QPointer<KVAppDelegate> self(this);
    m_controller->openDocument(*url, display, [self, block](const OpenResult &result) {
        if (!self)
            return;
        if (result.library) {
            if (self->m_hooks.hideFirstLaunchWindow)
                self->m_hooks.hideFirstLaunchWindow();
            if (block)
                block();
            return;
        }
        self->presentOpeningError(result.error);
        if (self->m_hooks.showFirstLaunchWindow)
            self->m_hooks.showFirstLaunchWindow();
    });
}

void KVAppDelegate::reopen()
{
    QZ_LOG_INFO(QStringLiteral("#open reopen"));
    // The hook answers whether it found a window to raise; only without one does this go on as if
    // an untitled file were asked for.
    if (m_hooks.raiseVisibleWindow && m_hooks.raiseVisibleWindow())
        return;
    applicationShouldOpenUntitledFile();
}

bool KVAppDelegate::applicationShouldOpenUntitledFile()
{
    if (!m_setupDone)
        return false;
    openDefaultDocument();
    return true;
}

void KVAppDelegate::openURLs(const QList<QUrl> &urls)
{
    QStringList texts;
    for (const QUrl &url : urls)
        texts << url.toString();
    QZ_LOG_INFO(QStringLiteral("#open application openURLs [%1]").arg(texts.join(QStringLiteral(", "))));
    const SortedURLs sorted = sortHandedURLs(urls);
    // An application link ends the call once it is handled, and the file paths are looked at only
    // without one. A link not routed to the import goes to the support hook, if there is one.
    if (sorted.appURL) {
        if (routeAppURL(*sorted.appURL) == AppURLRoute::import)
            handleImportURL(*sorted.appURL);
        else if (m_hooks.handleSupportURL)
            m_hooks.handleSupportURL(*sorted.appURL);
        return;
    }
    if (!sorted.filePaths.isEmpty())
        openFiles(sorted.filePaths);
}

// Decodes the PDF carried by the link, asks the user, and submits it to the library that was open
// when the question appeared. Each early return drops the link for good; nothing is queued. The
// size in the question is rounded up: 1024 bytes show as 1 KB, and 1025 bytes as (1025 + 1023) /
// 1024 = 2 KB.
void KVAppDelegate::handleImportURL(const QUrl &url)
{
    // The limit is a preference with a factory value of 20 * 1024 * 1024 = 20971520, and it is
    // handed to the decoder, which gives back either a PDF or the reason for its refusal.
    const qint64 cap = m_defaults.integerForKey(keys::importURLMaxBytes);
    const ImportURLContent content = decodeImportURL(url, cap);
    if (!content.pdf) {
        QZ_LOG_WARNING(QStringLiteral("#open import link refused: ") + content.refusal);
        return;
    }
    tavrel::import::KVImport *import = importOfCurrentLibrary();
    if (!import) {
        QZ_LOG_WARNING(QStringLiteral("#open import link dropped: no library is open"));
        return;
    }
    // Any web page or program can hand over such a link: the user decides.
    const QString question = tr("Import a PDF document of %1 KB handed over by a link?")
                                 .arg((content.pdf->size() + 1023) / 1024);
    // Kept for the comparison after the question: the answer counts only for this library.
    const auto library = import->library();
    if (!library) {
        QZ_LOG_WARNING(QStringLiteral("#open import link dropped: the library closed"));
        return;
    }
    if (!tavrel::foundation::qzConfirm(*library->alerts(), question, tr("Only import it when you just asked for it yourself."))) {
        QZ_LOG_INFO(QStringLiteral("#open import link declined"));
        return;
    }
    // While the question waited, the library it named may have closed (quit,
    // another library handed over), and its import with it; another one
    // that opened meanwhile was not what the user agreed to.
    import = importOfCurrentLibrary();
    // The three tests cover different cases: the library closed, another one became current, or
    // the current one has no import.
    if (library->isClosed() || tavrel::library::KVTavrelLibrary::currentLibrary() != library || !import) {
        QZ_LOG_WARNING(QStringLiteral("#open import link dropped: the library closed while the question was open"));
        return;
    }
    auto session = std::make_shared<tavrel::import::KVImportSession>(import->modifierKeys());
    session->isManualMode = true;
    tavrel::import::ImportBatch batch;
    // Handed over as data with its type and not as a file address, so the batch names no source
    // file.
    batch.data.append({*content.pdf, QStringLiteral("com.adobe.pdf")});
    import->submit(batch, session);
}

// Opens a handed library or passes plain files to the import. With both, the library goes first,
// and the other files follow in a second call once its opening has ended.
void KVAppDelegate::openFiles(const QStringList &paths)
{
    QStringList quoted;
    for (const QString &path : paths)
        quoted << QLatin1Char('"') + path + QLatin1Char('"');
    QZ_LOG_INFO(QStringLiteral("#open FILENAMES [%1]").arg(quoted.join(QStringLiteral(", "))));
    const HandedFiles routed = routeHandedFiles(paths);
    if (!routed.libraries.isEmpty()) {
        const QPointer<KVAppDelegate> self(this);
        QStringList rest;
        for (const QUrl &url : routed.files)
            rest << url.toLocalFile();
        const std::optional<QUrl> previous = openLibraryURL();
        // One library is opened per call, the last in the list: of A, B and x.pdf, with A and B
        // libraries, B opens and x.pdf goes on as the rest.
        const QUrl library = routed.libraries.last();
        m_controller->openDocument(library, routed.display, [self, rest, previous, library](const OpenResult &result) {
            if (!self)
                return;
            if (!result.library) {
                self->presentOpeningError(result.error);
                self->recoverFromFailedOpening(previous, library);
            }
            if (result.library && self->m_hooks.hideFirstLaunchWindow)
                self->m_hooks.hideFirstLaunchWindow();
            // This also runs after a failed opening: the files then wait for the library that is
            // opening again, or for one the user picks. The rest holds no library, so the second
            // call takes the import branch and does not open another.
            if (!rest.isEmpty())
                QTimer::singleShot(0, self, [self, rest] {
                    if (self)
                        self->openFiles(rest);
                });
        });
        return;
    }
    if (!routed.files.isEmpty())
        importIntoDefaultLibrary(routed.files, routed.display);
}

void KVAppDelegate::importIntoDefaultLibrary(const QList<QUrl> &files, bool display)
{
    // The files wait until a library is open: without a default one the
    // first-launch window asks for a library, and they go into the one the
    // user opens there.
    m_waitingFiles += files;
    const QPointer<KVAppDelegate> self(this);
    // The block may run before this returns, later, or not at all. It only schedules
    // importWaitingFiles; the files themselves stay in the member list, so a dropped block loses
    // none of them.
    openDefaultDocumentAndDisplay(display, [self] {
        QTimer::singleShot(0, self, [self] {
            if (self)
                self->importWaitingFiles();
        });
    });
    // True when nothing is open and no opening is under way, so the files stay until the user
    // chooses a library. The list can hold files of earlier calls, and the count and the names
    // cover them too.
    if (!m_controller->hasDocument() && m_controller->currentlyOpening() == 0 && !m_waitingFiles.isEmpty()) {
        QZ_LOG_USER_INFO(QStringLiteral("%1 handed file(s) wait until a library is open").arg(m_waitingFiles.size()));
        // No library's log shows that line: the window asking for a library says it.
        QStringList names;
        for (const QUrl &file : std::as_const(m_waitingFiles))
            names << file.fileName();
        if (m_hooks.showWaitingFiles)
            m_hooks.showWaitingFiles(names);
    }
}

void KVAppDelegate::importWaitingFiles()
{
    // Without an import the list stays untouched, so a later trigger can still deliver it.
    if (m_waitingFiles.isEmpty() || !importOfCurrentLibrary())
        return;
    // The list is emptied before the import starts, so a second scheduled call, or one made during
    // the import, cannot hand in the same files twice.
    const QList<QUrl> files = std::exchange(m_waitingFiles, {});
    importHandedFiles(files);
}

// Sorts the files by how they are to be imported: GrandTotal lists, files to keep, and files to
// delete after the import. Packages are replaced by the files they contain.
KVAppDelegate::Batches KVAppDelegate::collectImportBatches(const QList<QUrl> &files)
{
    Batches batches;
    for (const QUrl &url : files) {
        switch (handedKind(url)) {
        case HandedKind::grandTotal:
            batches.grandTotal << url;
            break;
        case HandedKind::importPackage: {
            const ImportPackage package = readImportPackage(url.toLocalFile());
            // The break leaves only the switch, so an unreadable package is reported and the
            // remaining files are still sorted.
            if (!package.readable) {
                QZ_LOG_USER_WARNING(QStringLiteral("Failed to import package from %1: %2")
                                        .arg(QDir::toNativeSeparators(url.toLocalFile()), package.error));
                break;
            }
            if (!package.refused.isEmpty())
                QZ_LOG_WARNING(QStringLiteral("#open %1 entries of an import package left out: only its Files folder is read")
                                   .arg(package.refused.size()));
            if (package.note)
                batches.note = package.note;
            // Each file of a package is judged on its own, so one package can fill both lists.
            for (const QUrl &file : package.files)
                (isMoveFile(file) ? batches.move : batches.keep) << file;
            break;
        }
        case HandedKind::importJson:
            break;
        // A library that gets this far goes in like a plain file; the import hands it back through
        // the setOpenLibrary callback, which opens it.
        case HandedKind::library:
        case HandedKind::file:
            (isMoveFile(url) ? batches.move : batches.keep) << url;
            break;
        }
    }
    return batches;
}

// Submits the sorted files to the current library's import. The batches are independent: a
// GrandTotal file that fails is logged, and the others go on.
void KVAppDelegate::importHandedFiles(const QList<QUrl> &files)
{
    const Batches batches = collectImportBatches(files);
    tavrel::import::KVImport *import = importOfCurrentLibrary();
    if (!import) {
        QZ_LOG_WARNING(QStringLiteral("#open handed files dropped: the library has no import"));
        return;
    }
    for (const QUrl &url : batches.grandTotal) {
        QString error;
        // At most 32 * 1024 * 1024 = 33554432 bytes are allowed, and the top level must be a list.
        // Another type at the top is logged as "not an array", a failed read with the reader's own
        // error.
        const auto records = readPropertyListFile(url.toLocalFile(), 32 * 1024 * 1024, &error);
        if (records && records->typeId() == QMetaType::QVariantList) {
            import->importFromGrandTotal(*records);
            continue;
        }
        QZ_LOG_USER_WARNING(QStringLiteral("Failed to import from GrandTotal via %1: %2")
                                .arg(QDir::toNativeSeparators(url.toLocalFile()),
                                     records ? QStringLiteral("not an array") : error));
    }
    // Deleting after the import is set per session, not per file, so the files to keep and those
    // to move need a session each. An empty list submits nothing.
    const auto add = [&](const QList<QUrl> &urls, bool move) {
        if (urls.isEmpty())
            return;
        auto session = std::make_shared<tavrel::import::KVImportSession>(import->modifierKeys());
        session->isManualMode = true;
        session->deleteAfterImport = move;
        session->notes = batches.note;
        tavrel::import::ImportBatch batch;
        batch.urls = urls;
        batch.handedIn = true;
        import->submit(batch, session);
    };
    add(batches.keep, false);
    add(batches.move, true);
}

// A missing folder is logged and is no failure. A folder that cannot be removed only gives a
// warning, so the caller's remaining cleanup still runs.
void KVAppDelegate::removeDirectory(const QString &path)
{
    if (!QFileInfo::exists(path)) {
        QZ_LOG_INFO(QStringLiteral("removeDirectory: Folder does not exist at ") + path);
        return;
    }
    if (QDir(path).removeRecursively())
        QZ_LOG_INFO(QStringLiteral("removeDirectory: Removed folder at ") + path);
    else
        QZ_LOG_WARNING(QStringLiteral("removeDirectory: Error removing folder at ") + path);
}

// Returns false only when a library stayed open; the application must then go on, and nothing has
// been deleted yet. A close that reports failure but leaves no document does not stop the quit.
// After a completed run further calls return true without repeating the cleanup or the signal.
bool KVAppDelegate::terminate()
{
    if (m_terminated)
        return true;
    QZ_LOG_INFO(QStringLiteral("handleApplicationShouldTerminate: Starting termination process"));
    if (!m_waitingFiles.isEmpty())
        QZ_LOG_USER_WARNING(QStringLiteral("%1 handed file(s) were not imported: no library was opened").arg(m_waitingFiles.size()));
    // Returns only once the library has closed: its sync has written the
    // last transaction and status file, its store is closed.
    if (!m_controller->closeAllDocumentsSynchronously() && m_controller->hasDocument()) {
        // Kept open because its changes could not be saved: the application
        // goes on, so that they are not lost.
        QZ_LOG_WARNING(QStringLiteral("handleApplicationShouldTerminate: cancelled, a library was kept open"));
        return false;
    }
    QZ_LOG_INFO(QStringLiteral("performTerminationCleanup: Starting cleanup"));
    if (m_hooks.clearPasteboards)
        m_hooks.clearPasteboards();
    // Folders go only after the library has closed, since an open one still uses the data folder
    // from its environment.
    removeDirectory(m_paths.tmpFolder());
    // The data folder stays unless this preference is on; its factory value is off.
    if (tavrel::settings::QzDefaults(m_defaults).tempFolderCleanup()) {
        QZ_LOG_INFO(QStringLiteral("performTerminationCleanup: Cleaning up data folder (tempFolderCleanup enabled)"));
        removeDirectory(m_paths.dataFolder());
    }
    removeDirectory(m_paths.privateTempFolder);
    QZ_LOG_INFO(QStringLiteral("performTerminationCleanup: Cleanup completed"));
    QZ_LOG_INFO(QStringLiteral("handleApplicationShouldTerminate: Termination process completed"));
    // Set before the signal, so that a slot calling terminate() again returns at once.
    m_terminated = true;
    emit terminated();
    return true;
}

} // namespace tavrel::app
