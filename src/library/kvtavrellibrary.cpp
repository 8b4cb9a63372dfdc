#include "library/kvtavrellibrary.h"
#include "storage/storagecontract.h"
#include "library/kvtavrellibrary_p.h"

#include "library/clouddownload.h"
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

LibraryError storageError(const tavrel::storage::QzStorageException &e)
{
    return LibraryError(QStringLiteral("tavrel.storage.QzStorageError"), int(e.error()), e.description());
}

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
    m_searchDebouncer = std::make_unique<tavrel::foundation::QzDebouncer>(
        0.1, m_env.debounceTimer ? *m_env.debounceTimer : tavrel::foundation::QzDebouncerTimer::continuous());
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

template <class F>
void KVTavrelLibrary::onMain(F &&f)
{
    QMetaObject::invokeMethod(this, std::forward<F>(f), Qt::QueuedConnection);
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

// ---------------------------------------------------------------- loading

void KVTavrelLibrary::failAndClose(const LibraryError &error, const QString &logLine)
{
    if (!logLine.isEmpty())
        QZ_LOG_ERROR(logLine);
    qzPresentError(alerts(), error);
    emit loadFailed(error);
    close();
}

void KVTavrelLibrary::continueWithFinishRead()
{
    if (!actionsAllowed())
        return;
    m_life.enter(LibraryLifecycle::Stage::loading);
    try {
        finishRead();
    } catch (const LibraryError &e) {
        failAndClose(e, QStringLiteral("#lib finishRead failed: ") + e.description());
    } catch (const tavrel::storage::QzStorageException &e) {
        failAndClose(storageError(e), QStringLiteral("#lib finishRead failed: ") + e.description());
    } catch (const std::exception &e) {
        failAndClose(LibraryError(DocumentReadError::internalDatabase),
                     QStringLiteral("#lib finishRead failed: ") + QString::fromUtf8(e.what()));
    }
}

// The loading steps, in the order they must run. Each throws a LibraryError
// (or a storage failure) that continueWithFinishRead() presents before it
// closes the library; a later step never runs after a failed one.
void KVTavrelLibrary::finishRead()
{
    const QString prefix = QStringLiteral("#lib ") + logName();
    // 1. Only a library that can be written opens: a sealed one needs its key
    //    in the storage before a record is read or a file stored.
    checkWritable(prefix);
    // 2. The record store and the engine: the store may need rebuilding from
    //    the transaction files, which only the engine can do.
    openRecordStore(prefix);
    // 3. The engine joins the storage and the presenter: the asset counter
    //    first moves past files already stored, before anything stores one.
    //    The end of its first run is connected before it is handed the
    //    library, so that even a run that finds nothing new makes the library
    //    ready; only this library's own engine does.
    connectEngine(prefix);
    // 4. The commands posted to every library (save, count, currency) reach
    //    this one only once its records are there.
    observeCommands();
    // 5. The session, then the modules and triggers it is handed to; the
    //    import queue stays suspended until the window's main view opens it,
    //    so no import races the first sync.
    makeModules();
    // 6. The first sync run, and the work a new library left for it. Last:
    //    the run reaches back into everything made above.
    requestFirstSync(prefix);
}

void KVTavrelLibrary::checkWritable(const QString &prefix)
{
    if (!m_fileUrl) {
        QZ_LOG_ERROR(prefix + QStringLiteral(" read no fileURL"));
        throw LibraryError(DocumentReadError::invalidFormat);
    }
    // A library this device knows as sealed opens for writing only with its key.
    if (m_storage->isSealed() && !m_storage->encryptionKey())
        throw LibraryError(DocumentReadError::internalDatabase);
    QZ_LOG_INFO(prefix + QStringLiteral(" read doc will load"));
    QZ_LOG_USER_INFO(QStringLiteral("Loading library contents"));
    m_loadingStatus.setPhase(LoadingStatus::phaseSync);
}

void KVTavrelLibrary::openRecordStore(const QString &prefix)
{
    m_files = std::make_unique<LibraryFileStore>(m_storage);
    sync::QzSyncManager::Options options;
    options.libraryUrl = *m_fileUrl;
    options.files = m_files.get();
    options.dataFolder = m_env.dataFolder;
    options.deviceId = m_env.deviceId;
    options.duplicates = m_duplicates.get();
    options.debounceTimer = m_env.debounceTimer;
    options.defaults = m_env.defaults;
    // The session, and the engine's runs with it, end before the status goes.
    options.transactionFileProcessed = [status = &m_loadingStatus] { status->updateTransactionCount(); };

    m_loadingStatus.setPhase(LoadingStatus::phaseDatabase);
    try {
        m_session = sync::ModelSyncSession::open(options, m_workspace);
    } catch (const sync::ModelSyncSession::RebuildFailed &e) {
        QZ_LOG_ERROR(prefix + QStringLiteral(" local store after the rebuild: ") + e.message);
        throw LibraryError(DocumentReadError::internalDatabaseNoRepair);
    } catch (const tavrel::foundation::QzThrowException &e) {
        QZ_LOG_ERROR(prefix + QStringLiteral(" local store: ") + e.message);
        throw LibraryError(DocumentReadError::internalDatabase);
    } catch (const sync::SyncStoreError &e) {
        QZ_LOG_ERROR(prefix + QStringLiteral(" local store: ") + QString::fromUtf8(e.what()));
        throw LibraryError(DocumentReadError::internalDatabase);
    }
    if (m_session->rebuiltDamagedStore)
        QZ_LOG_INFO(QStringLiteral("Problem with existing database, fresh full sync."));
    QZ_LOG_INFO(QStringLiteral("databaseURL=") + QUrl::fromLocalFile(m_session->manager->localDatabasePath()).toString());
    m_core = std::make_unique<tavrel::model::QzCoreDataManager>(m_session->moc);
    // A background save the store refused (an import on a full disk) leaves
    // its changes in the main context only: the user learns of it once, and
    // the library counts as unsaved until a later save gets them stored.
    connect(m_session->moc.get(), &tavrel::model::ManagedObjectContext::storeSaveFailed, this, [this](const QString &message) {
        const bool first = !m_saveFailed;
        m_saveFailed = true;
        QZ_LOG_ERROR(QStringLiteral("#lib ") + logName() + QStringLiteral(" the store refused a save: ") + message);
        if (first && !m_savingForUser)
            qzPresentError(alerts(), saveFailedError(message));
    });
    connect(m_session->moc.get(), &tavrel::model::ManagedObjectContext::didSave, this, [this] { m_saveFailed = false; });
}

void KVTavrelLibrary::connectEngine(const QString &prefix)
{
    sync::QzSyncManager *manager = m_session->manager.get();
    // Inside the first run, before it posts qz_didFinishStartupSync: the
    // window shows the main view, then the library is ready, as those who
    // observe the notification expect.
    connect(manager, &sync::QzSyncManager::firstRunFinished, this, [this] {
        finishLoadingWindows();
        didFinishFirstSync();
    });
    m_assetIndex = std::make_shared<StatusAssetIndexSource>(manager);
    // The counter reaches the disk only with the status file: a run that ended
    // after storing assets (and the transactions naming them) but before the
    // status was written left files beyond it. New assets go after them all.
    if (const auto used = m_storage->lastNumberedIndex(QString(tavrel::storage::contract::assetsFolder), manager->config().localClientId))
        m_assetIndex->skipPast(*used);
    m_libraryAssets->setIndexSource(m_assetIndex);
    manager->setLibrary(shared_from_this());
    manager->setNotifier([](const QString &name, const QVariant &object) {
        tavrel::foundation::QzNotificationCenter::defaultCenter().post(name, object);
    });
    manager->addObservers();
    // The count grows with each file a run processes, shown at most twice a
    // second; a run's end shows its whole count.
    connect(manager, &sync::QzSyncManager::syncCompleted, this, [this] { m_loadingStatus.showTransactionCount(); });
    connect(m_presenter.get(), &tavrel::storage::QzSyncPresenter::libraryFolderDeleted, this, [this] {
        QZ_LOG_USER_WARNING(QStringLiteral("The library folder was deleted or moved; closing the library"));
        close();
    });
    QZ_LOG_INFO(prefix + QStringLiteral(" read doc load"));
}

void KVTavrelLibrary::observeCommands()
{
    std::weak_ptr<KVTavrelLibrary> weakSelf = std::static_pointer_cast<KVTavrelLibrary>(shared_from_this());
    auto &center = tavrel::foundation::QzNotificationCenter::defaultCenter();
    m_observers.push_back(center.addObserver(tavrel::foundation::qz_shouldSaveDocument, tavrel::foundation::QzNotificationQueue::main,
                                             [weakSelf](const tavrel::foundation::QzNotification &) {
                                                 if (const auto self = weakSelf.lock())
                                                     self->saveDocument();
                                             }));
    m_observers.push_back(center.addObserver(tavrel::foundation::qz_shouldCheckDocumentCount,
                                             tavrel::foundation::QzNotificationQueue::main,
                                             [weakSelf](const tavrel::foundation::QzNotification &) {
                                                 if (const auto self = weakSelf.lock())
                                                     self->handleDocumentsCount();
                                             }));
    m_observers.push_back(center.addObserver(tavrel::foundation::qz_didChangeCurrencyUsed,
                                             tavrel::foundation::QzNotificationQueue::main,
                                             [weakSelf](const tavrel::foundation::QzNotification &) {
                                                 if (const auto self = weakSelf.lock())
                                                     self->invalidateUsedCurrenciesCache();
                                             }));
}

void KVTavrelLibrary::makeModules()
{
    m_loadingStatus.setPhase(LoadingStatus::phaseModules);
    m_openSession = LibrarySession::create(std::static_pointer_cast<KVTavrelLibrary>(shared_from_this()),
                                           LibrarySession::Parts{m_session->moc, m_storage, m_libraryAssets, m_modelAssets,
                                                                 m_duplicates, m_importJournal, alerts(), m_env.exchangeRates});
    if (m_env.makeModules)
        m_modules = m_env.makeModules(*this);
    m_triggers = std::make_unique<sync::LibrarySyncTriggers>(
        *this, sync::LibrarySyncTriggers::Reopen{m_env.dataFolder, m_env.openLibrary}, m_env.defaults);
    startDuplicatesFill();
}

void KVTavrelLibrary::requestFirstSync(const QString &prefix)
{
    // Reset before the first run starts: it counts from its first file on.
    m_loadingStatus.reset(LoadingStatus::phaseLoading);
    m_session->manager->triggerSyncImmediate(QStringLiteral("Initial setup"));
    if (m_env.processPendingContent)
        m_env.processPendingContent(*this);
    QZ_LOG_INFO(prefix + QStringLiteral(" did read"));
}

void KVTavrelLibrary::startDuplicatesFill()
{
    // Reads asset texts only, in a private context off the main thread. A
    // close empties the cache after it: the fill ends there rather than
    // hold the close up for the rest of a large library.
    std::shared_ptr<tavrel::model::KVPrivateManagedObjectContext> child = m_session->moc->qzNewPrivateContext();
    m_fillThread = std::thread([this, child] {
        m_duplicates->fillCache(*child, [this] { return m_life.isClosing(); });
        child->performAndWait([] {});
    });
}

void KVTavrelLibrary::didFinishFirstSync()
{
    if (!actionsAllowed() || m_life.isReady())
        return;
    if (const std::shared_ptr<tavrel::model::ManagedObjectContext> context = moc()) {
        releaseInterruptedImports(*context);
        setCount(context->qzCount(tavrel::model::DocumentSchema::staticEntityName(), tavrel::model::qzPredicateActive()));
    }
    m_life.enter(LibraryLifecycle::Stage::ready);
    QZ_LOG_INFO(QStringLiteral("#lib ") + logName() + QStringLiteral(" did finish first sync, info = ")
                + libraryInfo());
    emit becameReady();
}

// Documents still busy were left by imports of an earlier run that never
// ended. One whose import never stored its file holds a title and a currency
// only, and would show as such on every installation for good: it goes (the
// removal syncs) and its source, where the journal knows it, is handed to the
// import again. Files those imports stored that no document names, and
// partial files of this installation's, are removed. The import queue does
// not run yet, so nothing here races an import of this run.
void KVTavrelLibrary::releaseInterruptedImports(tavrel::model::ManagedObjectContext &context)
{
    std::map<QString, ImportJournal::Entry> journal;
    if (m_importJournal)
        for (ImportJournal::Entry &entry : m_importJournal->entries())
            journal.emplace(entry.uid, std::move(entry));
    bool changed = false;
    QSet<QString> referenced;
    // The busy mark is this installation's only, and the first sync may have
    // read the document anew from its transaction: the journal names the
    // documents of unfinished imports as well.
    QList<tavrel::model::DocumentSchema *> unfinished =
        context.qzFetchRecords<tavrel::model::DocumentSchema>(tavrel::model::Predicate::format(QStringLiteral("busy == TRUE")));
    for (const auto &[uid, entry] : journal) {
        if (auto *doc = tavrel::model::DocumentSchema::qzGetRecord(&context, uid); doc && !unfinished.contains(doc))
            unfinished << doc;
        // Killed after noting its import and before its busy document
        // reached the store: nothing to remove, its source comes in again.
        else if (!doc && !entry.replaces && entry.source
                 && !tavrel::model::DocumentSchema::qzGetRecordIncludingDeleted(&context, uid))
            m_interruptedImportSources << *entry.source;
    }
    for (tavrel::model::DocumentSchema *doc : unfinished) {
        // Only the journal tells an import that never stored its file from a
        // document that has none by design.
        const auto it = journal.find(doc->uid());
        const bool unfinishedImport = it != journal.end() && !it->second.replaces;
        if (doc->asset().isEmpty() && unfinishedImport) {
            QZ_LOG_INFO(QStringLiteral("#lib Removing a document an interrupted import left without its file"));
            if (it->second.source)
                m_interruptedImportSources << *it->second.source;
            context.deleteObject(doc);
        } else {
            doc->setBusy(false);
        }
        changed = true;
    }
    if (changed)
        context.qzSaveAndHandleError();
    if (!journal.empty()) {
        // What the journal's documents name now; a document gone or removed
        // above names nothing.
        for (const auto &[uid, entry] : journal)
            if (const auto *doc = tavrel::model::DocumentSchema::qzGetRecordIncludingDeleted(&context, uid))
                referenced << doc->asset() << doc->assetOriginal();
        for (const auto &[uid, entry] : journal)
            for (const QString &asset : entry.storedAssets)
                if (!referenced.contains(asset) && m_libraryAssets)
                    m_libraryAssets->discardUnreferencedAsset(asset);
        m_importJournal->clear();
    }
    removePartialAssetFiles();
}

// A write that died leaves its temporary file beside the file it was to
// become, in this installation's own asset folder, where nothing else writes.
void KVTavrelLibrary::removePartialAssetFiles()
{
    const auto store = storage();
    const auto source = m_libraryAssets ? m_libraryAssets->indexSource() : nullptr;
    if (!store || !source || !store->url())
        return;
    QString folder;
    try {
        folder = store->fileUrl({QString(tavrel::storage::contract::assetsFolder), source->localClientId()});
    } catch (const std::exception &) {
        return;
    }
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (tavrel::storage::qzIsAtomicWriteTemporary(it.fileName()) && QFile::remove(path))
            QZ_LOG_INFO(QStringLiteral("#lib Removed a partial asset file an earlier run left"));
    }
}

QList<QUrl> KVTavrelLibrary::takeInterruptedImportSources()
{
    return std::exchange(m_interruptedImportSources, {});
}

void KVTavrelLibrary::finishLoadingWindows()
{
    if (m_windowController && actionsAllowed())
        m_windowController->finishLoading();
}

// ---------------------------------------------------------------- cloud download

bool KVTavrelLibrary::directoryNeedsCloudDownload(const QUrl &url) const
{
    if (m_cloudDownloadDone || !url.isLocalFile())
        return false;
    const std::shared_ptr<tavrel::storage::QzCloudDownloadState> state = tavrel::storage::QzAssetLoading::cloudDownloadState();
    return state && qzDirectoryNeedsCloudDownload(url.toLocalFile(), *state);
}

void KVTavrelLibrary::showCloudDownloadDialog()
{
    if (!actionsAllowed())
        return;
    const QString prefix = QStringLiteral("#lib ") + logName();
    const std::shared_ptr<tavrel::storage::QzCloudDownloadState> state = tavrel::storage::QzAssetLoading::cloudDownloadState();
    if (!m_fileUrl || !m_windowController || !state) {
        // Later: the engine's run is waiting for this call.
        onMain([this, prefix] {
            failAndClose(LibraryError(DocumentReadError::internalDatabase),
                         prefix + QStringLiteral(" no window controller for iCloud download"));
        });
        return;
    }
    QZ_LOG_USER_INFO(QStringLiteral("Downloading iCloud files for library"));
    if (m_download)
        m_download->abandon();
    m_download = std::make_shared<CloudDownload>(std::static_pointer_cast<KVTavrelLibrary>(shared_from_this()), this,
                                                 m_fileUrl->toLocalFile(), state);
    m_windowController->showCloudDownload(m_download);
    const std::shared_ptr<CloudDownload> download = m_download;
    onMain([download] { download->start(); });
}

void KVTavrelLibrary::cloudDownloadFinished(const CloudDownload *download)
{
    if (!actionsAllowed() || download != m_download.get() || download->owner() != this)
        return;
    QZ_LOG_INFO(QStringLiteral("#lib iCloud download complete, finishing library load"));
    // The first run stopped before it read anything. The set-up of a new
    // library (currency, settings, windows, ready) belongs to the first run
    // that applied the transactions, so the next run counts as the first.
    m_cloudDownloadDone = true;
    opCount.store(0);
    if (sync::QzSyncManager *manager = sync())
        manager->triggerSyncImmediate(QStringLiteral("Initial setup"));
}

void KVTavrelLibrary::cloudDownloadCancelled(const CloudDownload *download)
{
    if (download != m_download.get() || m_life.isClosed())
        return;
    QZ_LOG_USER_INFO(QStringLiteral("iCloud download cancelled, closing library"));
    QZ_LOG_INFO(QStringLiteral("#lib iCloud download cancelled by user"));
    close();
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
