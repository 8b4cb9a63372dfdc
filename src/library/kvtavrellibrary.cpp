#include "library/kvtavrellibrary.h"
#include "storage/storagecontract.h"
#include "library/kvtavrellibrary_p.h"

#include "library/clouddownload.h"
#include "library/handedkey.h"
#include "library/importjournal.h"
#include "library/libraryfilestore.h"
#include "library/librarysession.h"
#include "library/statusassetindexsource.h"
#include "library/unlocksession.h"

#include "foundation/log.h"
#include "foundation/mainthread.h"
#include "foundation/notificationnames.h"
#include "foundation/qzalert.h"
#include "foundation/qzfiles.h"
#include "foundation/qzid.h"
#include "foundation/qzstrings.h"
#include "model/predicates/corepredicates.h"
#include "model/records/documentschema.h"
#include "model/context/kvprivatemanagedobjectcontext.h"
#include "model/context/managedobjectcontext.h"
#include "model/store/qzcoredatamanager.h"
#include "storage/assetinfo.h"
#include "storage/qzassetloadingstate.h"
#include "storage/qzfileio.h"
#include "storage/qzstorage.h"
#include "storage/qzlibraryassets.h"
#include "storage/qzmodelglue.h"
#include "storage/qzstoragefilecoordinator.h"
#include "storage/qzsyncpresenter.h"
#include "sync/librarysynctriggers.h"
#include "sync/modelrecordstore.h"
#include "sync/qzsyncmanager.h"
#include "sync/syncstatus.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QMetaObject>
#include <QTimeZone>

#include <map>
#include <utility>

namespace tavrel::library {

namespace {

// Touched on the main thread only, when a library object is made.
std::int64_t g_instanceCounter = 0;

std::mutex g_currentLock;
std::weak_ptr<KVTavrelLibrary> g_current;

// What the coordinated storage needs of the document: its folder and presenter.
class StorageHandle final : public tavrel::storage::QzLibraryHandle
{
public:
    StorageHandle(QString path, std::shared_ptr<tavrel::storage::QzSyncPresenter> presenter)
        : m_path(std::move(path)), m_presenter(std::move(presenter))
    {
    }
    std::optional<QString> fileURL() const override { return m_path; }
    std::shared_ptr<tavrel::storage::QzSyncPresenter> presenter() const override { return m_presenter; }

private:
    QString m_path;
    std::shared_ptr<tavrel::storage::QzSyncPresenter> m_presenter;
};

bool isInside(const QString &path, const QString &folder)
{
    const QString root = QDir::cleanPath(folder);
    const QString cleaned = QDir::cleanPath(path);
    return !root.isEmpty() && cleaned.startsWith(root + QLatin1Char('/')) && !cleaned.contains(QLatin1String("/../"));
}

} // namespace

LibraryError saveFailedError(const QString &storeMessage)
{
    QString text = tavrel::foundation::qzLocalized(QStringLiteral("library.error.saveFailed"));
    if (!storeMessage.isEmpty())
        text += QStringLiteral(" (") + storeMessage + QLatin1Char(')');
    return LibraryError(QStringLiteral("tavrel.library.save"), 2, text);
}

QString dateText(const QDateTime &date)
{
    return date.toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss +0000"));
}

LibraryError storageError(const tavrel::storage::QzStorageException &e)
{
    using tavrel::storage::QzStorageError;
    const QString domain = QStringLiteral("tavrel.storage.QzStorageError");
    // Where the user can act on it, the failure says in words what happened
    // and what to do; its case goes to the log. The file system's own words
    // on a file it could not read or write name the file, and follow.
    QString key;
    QString detail;
    switch (e.error()) {
    case QzStorageError::ioFailed:
        key = QStringLiteral("library.error.fileUnreadable");
        detail = e.detail();
        break;
    case QzStorageError::decodeFailed:
        key = QStringLiteral("library.error.infoDamaged");
        break;
    case QzStorageError::encryptionRemoved:
        key = QStringLiteral("library.error.encryptionRemoved");
        break;
    default:
        return LibraryError(domain, int(e.error()), e.description());
    }
    QString reason = tavrel::foundation::qzLocalized(key);
    if (!detail.isEmpty())
        reason += QLatin1Char('\n') + detail;
    return LibraryError(domain, int(e.error()), reason, tavrel::foundation::qzLocalized(key + QStringLiteral(".recovery")));
}

std::shared_ptr<KVTavrelLibrary> KVTavrelLibrary::create(LibraryEnvironment environment)
{
    // Opened without a person to ask (a script, a headless run): nothing is
    // shown and no question is agreed to.
    if (!environment.alerts)
        environment.alerts = std::make_shared<tavrel::foundation::QzScriptedAlertPresenter>();
    // A sync run or an unlock attempt may hold the last reference on its own
    // thread; the document, its record context and its timers live on the
    // main thread and go there.
    return std::shared_ptr<KVTavrelLibrary>(new KVTavrelLibrary(std::move(environment)), [](KVTavrelLibrary *library) {
        if (tavrel::foundation::qzIsMainThread())
            delete library;
        else
            QMetaObject::invokeMethod(QCoreApplication::instance(), [library] { delete library; }, Qt::QueuedConnection);
    });
}

KVTavrelLibrary::KVTavrelLibrary(LibraryEnvironment environment)
    : m_env(std::move(environment)), m_libInstanceCount(g_instanceCounter++), m_uid(tavrel::foundation::qzNewId().right(20))
{
    QZ_LOG_INFO(QStringLiteral("#lib init ") + logName());
    m_userLogHandler = std::make_shared<tavrel::foundation::UserLogHandler>(&m_userLog);
    tavrel::foundation::QzLogHub::shared().addHandler(m_userLogHandler);
}

KVTavrelLibrary::~KVTavrelLibrary()
{
    QZ_LOG_INFO(QStringLiteral("#lib #open #deinit ") + logName());
    if (!m_life.isClosed())
        close();
    // The full rebuild reopens the location when the triggers go.
    m_triggers.reset();
}

QString KVTavrelLibrary::logName() const
{
    return QString::number(m_libInstanceCount) + QLatin1Char('.') + m_uid;
}

QString KVTavrelLibrary::displayName() const
{
    if (!m_fileUrl)
        return QStringLiteral("Tavrel");
    const QString name = QFileInfo(m_fileUrl->toLocalFile()).fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot > 0 ? name.left(dot) : name;
}

bool KVTavrelLibrary::actionsAllowed() const
{
    return !m_life.isClosing();
}

// ---------------------------------------------------------------- reading

void KVTavrelLibrary::setWindowController(std::shared_ptr<LibraryWindowController> controller)
{
    m_windowController = std::move(controller);
}

void KVTavrelLibrary::read(const QUrl &location)
{
    m_life.enter(LibraryLifecycle::Stage::reading);
    try {
        readLocation(location);
    } catch (const tavrel::storage::QzStorageException &e) {
        QZ_LOG_ERROR(QStringLiteral("#lib ") + logName() + QStringLiteral(" read failed: ") + e.description());
        const LibraryError error = storageError(e);
        emit readFailed(error);
        throw error;
    } catch (const LibraryError &e) {
        emit readFailed(e);
        throw;
    }
}

void KVTavrelLibrary::readLocation(const QUrl &location)
{
    const QString prefix = QStringLiteral("#lib ") + logName();
    if (location.isEmpty() || !location.isLocalFile()) {
        QZ_LOG_ERROR(prefix + QStringLiteral(" read no fileURL"));
        throw LibraryError(DocumentReadError::invalidFormat);
    }
    m_fileUrl = location;
    const QString rawPath = location.toLocalFile();
    const QString path = tavrel::foundation::qzGetNormalizedPath(rawPath).value_or(rawPath);

    QString shown = path;
    const QString cloud = QStringLiteral("com~apple~CloudDocs");
    const QString home = QDir::homePath();
    if (const qsizetype at = path.indexOf(cloud); at >= 0)
        shown = QStringLiteral("iCloud Drive") + path.mid(at + cloud.size());
    else if (path.startsWith(home))
        shown = QChar(0x02DC) + path.mid(home.size());
    QZ_LOG_USER_INFO(QStringLiteral("Opening library at ") + shown);

    m_presenter = std::make_shared<tavrel::storage::QzSyncPresenter>(path);
    m_storageHandle = std::make_shared<StorageHandle>(path, m_presenter);
    m_storage = std::make_shared<tavrel::storage::QzStorageFileCoordinator>();
    m_storage->setFileExtension(QString(tavrel::storage::contract::numberedFileExtension));
    m_storage->setLibrary(m_storageHandle);
    {
        std::lock_guard guard(g_currentLock);
        g_current = std::static_pointer_cast<KVTavrelLibrary>(shared_from_this());
    }
    // Its records find their library through their workspace.
    m_workspace->setLibrary(std::static_pointer_cast<KVTavrelLibrary>(shared_from_this()));
    QZ_LOG_INFO(prefix + QStringLiteral(" read ") + location.toString() + QStringLiteral(" tavrel.library"));

    const QFileInfo oldStore(QDir(path).filePath(QStringLiteral("Database.sqlite")));
    if (oldStore.exists() && oldStore.isFile() && !oldStore.isDir()) {
        if (m_env.askToMigrate)
            m_env.askToMigrate(location);
        throw LibraryError(DocumentReadError::shouldNotOpen);
    }

    const tavrel::storage::SyncInfoFile info = tavrel::storage::readInfoFile(*m_storage);
    QZ_LOG_USER_INFO(QStringLiteral("info.json:\napiVersion = %1\ncreateDate = %2\nworkspaceId = %3\nencryption = %4")
                         .arg(info.apiVersion)
                         .arg(dateText(QDateTime::fromSecsSinceEpoch(info.createDate, Qt::UTC)))
                         .arg(info.workspaceId)
                         .arg(info.encryption && info.encryption->algorithm ? *info.encryption->algorithm
                                                                             : QStringLiteral("none")));
    if (info.workspaceId.isEmpty() || info.workspaceType != tavrel::storage::contract::workspaceType)
        throw LibraryError(DocumentReadError::invalidFormat);
    if (info.apiVersion >= 6)
        throw LibraryError(DocumentReadError::newerVersionRequired);
    // The workspace id names this device's data and temporary folders of the
    // library, which are moved aside or removed later: only a uid may do that.
    if (!tavrel::storage::qzIsValidClientId(info.workspaceId)) {
        QZ_LOG_ERROR(prefix + QStringLiteral(" read workspace id is no uid"));
        throw LibraryError(DocumentReadError::invalidFormat);
    }
    const QString deviceFolder =
        m_env.dataFolder + QLatin1Char('/') + tavrel::storage::qzLocationHash(info.workspaceId, location);
    m_libraryAssets = std::make_shared<tavrel::storage::QzLibraryAssets>(path);
    m_libraryAssets->setStorage(m_storage);
    const std::optional<QString> tmpFolder = m_libraryAssets->computeTmpFolderUrl();
    if (!isInside(deviceFolder, m_env.dataFolder)
        || (tmpFolder && !isInside(*tmpFolder, tavrel::storage::QzLibraryAssets::syncTmpFolderUrl()))) {
        QZ_LOG_ERROR(prefix + QStringLiteral(" read library folders leave the device folders"));
        throw LibraryError(DocumentReadError::invalidFormat);
    }
    m_modelAssets = std::make_shared<tavrel::storage::QzModelLibraryAssets>(m_libraryAssets);
    m_importJournal = std::make_shared<ImportJournal>(deviceFolder + QStringLiteral("/importsInProgress.json"));
    m_info = info;

    if (info.encryption) {
        m_pendingEncryption = info.encryption;
        m_life.enter(LibraryLifecycle::Stage::unlocking);
        // Just written here with the password the user typed: opened with
        // its key, as the prompt would after the same password.
        if (qzUnlockWithHandedKey(*m_storage, path, *info.encryption)) {
            onMain([this] {
                if (!actionsAllowed())
                    return;
                m_pendingEncryption.reset();
                continueWithFinishRead();
            });
            return;
        }
        onMain([this] { unlockLibrary(); });
    } else {
        onMain([this] { continueWithFinishRead(); });
    }
}

// ---------------------------------------------------------------- unlocking

void KVTavrelLibrary::unlockLibrary()
{
    if (!actionsAllowed())
        return;
    const QString prefix = QStringLiteral("#lib ") + logName();
    QZ_LOG_USER_INFO(QStringLiteral("Library is encrypted, requesting password"));
    QZ_LOG_INFO(prefix + QStringLiteral(" unlock library requested"));
    if (!m_windowController) {
        failAndClose(LibraryError(DocumentReadError::internalDatabase), prefix + " no window controller for unlock");
        return;
    }
    if (!m_pendingEncryption) {
        failAndClose(LibraryError(DocumentReadError::internalDatabase), prefix + " no pending encryption for unlock");
        return;
    }
    auto session = std::make_shared<UnlockSession>(
        std::static_pointer_cast<KVTavrelLibrary>(shared_from_this()), *m_pendingEncryption);
    m_windowController->showUnlockPrompt(session);
}

bool KVTavrelLibrary::tryUnlock(const QString &password, const tavrel::storage::SyncEncryptionInfo &encryption)
{
    if (isClosing())
        return false;
    const std::shared_ptr<tavrel::storage::QzStorage> store = m_storage;
    if (!store) {
        QZ_LOG_ERROR(QStringLiteral("#lib ") + logName() + QStringLiteral(" no storage during unlock"));
        onMain([this] { failAndClose(LibraryError(DocumentReadError::internalDatabase), QString()); });
        return false;
    }
    if (!store->tryUnlock(password, encryption))
        return false;
    onMain([this] {
        if (!actionsAllowed())
            return;
        m_pendingEncryption.reset();
        continueWithFinishRead();
    });
    return true;
}

// ---------------------------------------------------------------- closing

std::shared_ptr<tavrel::foundation::QzAlertPresenter> KVTavrelLibrary::alerts() const
{
    return m_env.alerts;
}

bool KVTavrelLibrary::windowShouldClose()
{
    if (!m_modules || m_modules->importOperationCount() < 1)
        return true;
    onMain([presenter = alerts()] {
        tavrel::foundation::qzPresentErrorAlert(*presenter, tavrel::foundation::qzLocalized(QStringLiteral("l.closeButImport")));
    });
    return false;
}

bool KVTavrelLibrary::canClose()
{
    QZ_LOG_INFO(QStringLiteral("#lib ") + logName() + QStringLiteral(" canClose() called"));
    saveDocument();
    return !hasUnsavedChanges();
}

// The steps of closing, in the order they must run; each is skipped when
// its object was never made, so a library whose loading stopped halfway
// closes the same way.
std::optional<int> KVTavrelLibrary::webServerPort() const
{
    return m_webServer ? m_webServer->port() : std::nullopt;
}

std::optional<QString> KVTavrelLibrary::webServerAddress() const
{
    if (!m_webServer || !m_webServer->port())
        return std::nullopt;
    return m_webServer->address();
}

bool KVTavrelLibrary::startWebServer(QString *error)
{
    if (!m_webServer) {
        if (!m_env.makeWebServer || m_life.isClosing()) {
            *error = QStringLiteral("This library has no local web server");
            return false;
        }
        // Made once: a later export finds a failed server as it was left,
        // and every export of this opening hands out the same addresses.
        m_webServer = m_env.makeWebServer(*this);
    }
    if (m_webServer->port())
        return true;
    *error = m_webServer->failure();
    return false;
}

void KVTavrelLibrary::announceClose()
{
    if (m_closeAnnounced || m_life.isClosing())
        return;
    m_closeAnnounced = true;
    emit willClose(m_env.storeDeadline);
}

void KVTavrelLibrary::close()
{
    if (m_life.isClosing())
        return;
    // 0. The windows' own work still reaches an open library. Finishing it
    //    runs the main loop, in which the library may have closed already.
    announceClose();
    if (m_life.isClosing())
        return;
    // 1. Closing is marked before anything is let go: a sync run, an import
    //    and the duplicates fill check it between their steps and stop.
    m_life.enter(LibraryLifecycle::Stage::closing);
    const QString prefix = QStringLiteral("#lib ") + logName();
    QZ_LOG_INFO(prefix + QStringLiteral(" close()"));
    beginClosing();
    if (m_openSession)
        m_openSession->close();
    // 2. A download under way would finish into a library that is going.
    if (m_download) {
        m_download->abandon();
        m_download.reset();
    }
    // 3. The user's last edits are saved while the engine still takes them,
    //    so they reach a transaction file.
    if (const std::shared_ptr<tavrel::model::ManagedObjectContext> context = moc())
        context->qzSaveAndHandleError();
    // 4. No command posted from here on reaches the library.
    auto &center = tavrel::foundation::QzNotificationCenter::defaultCenter();
    for (const auto &token : m_observers)
        center.removeObserver(token);
    m_observers.clear();
    //    Nor does a request of the web server: it reads the store and the
    //    stored files, which go below.
    if (m_webServer) {
        m_webServer->stop();
        m_webServer.reset();
    }
    // 5. The engine ends its run and stores its pending files and the status
    //    while the store is still open.
    if (sync::QzSyncManager *manager = sync())
        manager->shutdown();
    // 6. Imports are cut off and waited for (bounded): they write into the
    //    store and the storage, which go next.
    if (m_modules) {
        m_modules->cancelImports();
        if (!m_modules->waitForImports(m_env.importDeadline))
            QZ_LOG_WARNING(prefix + QStringLiteral(" imports still running at close"));
        m_modules->detach();
        m_modules.reset();
    }
    // 7. The user log takes no more lines of a library that is going.
    if (m_userLogHandler) {
        tavrel::foundation::QzLogHub::shared().removeHandler(m_userLogHandler.get());
        m_userLogHandler.reset();
    }
    // 8. The duplicates fill reads from a private context of the store: it
    //    ends (it saw the closing mark) before the store closes.
    if (m_fillThread.joinable())
        m_fillThread.join();
    // 9. The store closes once the operations in flight on it are done
    //    (bounded); the cached settings records and duplicates go with it.
    if (m_core)
        m_core->close(m_env.storeDeadline);
    {
        std::lock_guard guard(m_settingsLock);
        m_shared = nullptr;
        m_local = nullptr;
    }
    m_duplicates->removeAllDuplicates();
    // 10. The asset counter lives in the engine's status: it is let go before
    //     the engine, so a late store is refused instead of reaching it.
    if (m_assetIndex)
        m_assetIndex->detach();
    m_session.reset();
    m_core.reset();
    // 11. Temporary copies of assets may hold a sealed library's files in
    //     clear; the presenter stops watching the folder.
    if (m_libraryAssets)
        m_libraryAssets->removeTemporaryCopies();
    if (m_presenter)
        m_presenter->stopPresenting();
    // 12. The window goes last, after everything it shows.
    if (m_windowController)
        m_windowController->closeWindow();
    // 13. Nothing finds this library as the current one, nor its records
    //     through their workspace.
    {
        std::lock_guard guard(g_currentLock);
        if (const auto current = g_current.lock(); !current || current.get() == this)
            g_current.reset();
    }
    m_workspace->setLibrary(nullptr);
    m_life.enter(LibraryLifecycle::Stage::closed);
    QZ_LOG_INFO(prefix + QStringLiteral(" did close"));
    emit closed();
}

std::shared_ptr<KVTavrelLibrary> KVTavrelLibrary::currentLibrary()
{
    std::lock_guard guard(g_currentLock);
    return g_current.lock();
}

} // namespace tavrel::library
