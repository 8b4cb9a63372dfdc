#include "library/kvtavrellibrary.h"

#include "library/clouddownload.h"
#include "library/currencies.h"
#include "library/importjournal.h"
#include "library/libraryfilestore.h"
#include "library/unlocksession.h"

#include "foundation/log.h"
#include "foundation/mainthread.h"
#include "foundation/notificationnames.h"
#include "foundation/qzalert.h"
#include "foundation/qzfiles.h"
#include "foundation/qzid.h"
#include "foundation/qzstrings.h"
#include "model/corepredicates.h"
#include "model/documentschema.h"
#include "model/documentvalues.h"
#include "model/kvprivatemanagedobjectcontext.h"
#include "model/localschema.h"
#include "model/managedobjectcontext.h"
#include "model/qzcoredatamanager.h"
#include "model/settingsrecords.h"
#include "model/settingsschema.h"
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
#include <QLocale>
#include <QMetaObject>
#include <QTimeZone>
#include <QUrlQuery>

#include <limits>
#include <map>
#include <utility>

namespace tavrel::library {

// The asset store's view of the sync status: this installation's client id
// and its asset counter, which only grows. The counter is let go before the
// engine at close; the ids stay, so the temporary copies can still be found.
class StatusAssetIndexSource final : public tavrel::storage::QzAssetIndexSource
{
public:
    explicit StatusAssetIndexSource(sync::QzSyncManager *manager)
        : m_manager(manager), m_client(manager->config().localClientId), m_workspace(manager->config().workspaceId)
    {
    }
    QString localClientId() const override { return m_client; }
    QString workspaceId() const override { return m_workspace; }
    qint64 takeNextAssetIndex() override
    {
        std::lock_guard guard(m_lock);
        // A closed library stores nothing: the store refuses a negative index.
        if (!m_manager)
            return -1;
        return m_manager->state().status.with([](sync::SyncStatus &status) { return qint64(status.localAssetIndex++); });
    }
    // Moves the counter past an index already used by a stored file.
    void skipPast(qint64 used)
    {
        std::lock_guard guard(m_lock);
        if (!m_manager)
            return;
        m_manager->state().status.with([used](sync::SyncStatus &status) {
            if (status.localAssetIndex > used)
                return;
            QZ_LOG_INFO(QStringLiteral("#assets Own assets up to %1 were not in the status, moving past them").arg(used));
            status.localAssetIndex = used + 1;
        });
    }
    void detach()
    {
        std::lock_guard guard(m_lock);
        m_manager = nullptr;
    }

private:
    std::mutex m_lock;
    sync::QzSyncManager *m_manager;
    const QString m_client;
    const QString m_workspace;
};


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

// The store's own words (e.g. the disk is full) tell the user what to mend.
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

} // namespace

std::shared_ptr<KVTavrelLibrary> KVTavrelLibrary::create(LibraryEnvironment environment)
{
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
    if (!m_closed)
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
    return !m_closed && !isClosing();
}

// ---------------------------------------------------------------- reading

void KVTavrelLibrary::setWindowController(std::shared_ptr<LibraryWindowController> controller)
{
    m_windowController = std::move(controller);
}

void KVTavrelLibrary::read(const QUrl &location)
{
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
    m_storage->setFileExtension(QStringLiteral(".dat"));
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
    if (info.workspaceId.isEmpty() || info.workspaceType != QLatin1String("tavrel2"))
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
    m_modelAssets = std::make_unique<tavrel::storage::QzModelLibraryAssets>(m_libraryAssets);
    m_importJournal = std::make_unique<ImportJournal>(deviceFolder + QStringLiteral("/importsInProgress.json"));
    m_info = info;

    if (info.encryption) {
        m_pendingEncryption = info.encryption;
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
    qzPresentError(error);
    emit loadFailed(error);
    close();
}

void KVTavrelLibrary::continueWithFinishRead()
{
    if (!actionsAllowed())
        return;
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

void KVTavrelLibrary::finishRead()
{
    const QString prefix = QStringLiteral("#lib ") + logName();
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

    std::weak_ptr<KVTavrelLibrary> weakSelf = std::static_pointer_cast<KVTavrelLibrary>(shared_from_this());
    auto &center = tavrel::foundation::QzNotificationCenter::defaultCenter();
    m_observers.push_back(center.addObserver(tavrel::foundation::qz_didFinishStartupSync, tavrel::foundation::QzNotificationQueue::main,
                                             [weakSelf](const tavrel::foundation::QzNotification &) {
                                                 if (const auto self = weakSelf.lock())
                                                     self->didFinishFirstSync();
                                             }));

    m_files = std::make_unique<LibraryFileStore>(m_storage);
    sync::QzSyncManager::Options options;
    options.libraryUrl = *m_fileUrl;
    options.files = m_files.get();
    options.dataFolder = m_env.dataFolder;
    options.deviceId = m_env.deviceId;
    options.duplicates = &m_duplicates;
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
            qzPresentError(saveFailedError(message));
    });
    connect(m_session->moc.get(), &tavrel::model::ManagedObjectContext::didSave, this, [this] { m_saveFailed = false; });
    sync::QzSyncManager *manager = m_session->manager.get();
    m_assetIndex = std::make_shared<StatusAssetIndexSource>(manager);
    // The counter reaches the disk only with the status file: a run that ended
    // after storing assets (and the transactions naming them) but before the
    // status was written left files beyond it. New assets go after them all.
    if (const auto used = m_storage->lastNumberedIndex(QStringLiteral("assets"), manager->config().localClientId))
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

    m_loadingStatus.setPhase(LoadingStatus::phaseModules);
    if (m_env.makeModules)
        m_modules = m_env.makeModules(*this);
    m_triggers = std::make_unique<sync::LibrarySyncTriggers>(
        *this, sync::LibrarySyncTriggers::Reopen{m_env.dataFolder, m_env.openLibrary}, m_env.defaults);
    startDuplicatesFill();
    // Reset before the first run starts: it counts from its first file on.
    m_loadingStatus.reset(LoadingStatus::phaseLoading);
    manager->triggerSyncImmediate(QStringLiteral("Initial setup"));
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
        m_duplicates.fillCache(*child, [this] { return m_closing.load(); });
        child->performAndWait([] {});
    });
}

void KVTavrelLibrary::didFinishFirstSync()
{
    if (!actionsAllowed() || m_ready)
        return;
    if (const std::shared_ptr<tavrel::model::ManagedObjectContext> context = moc()) {
        releaseInterruptedImports(*context);
        setCount(context->qzCount(tavrel::model::DocumentSchema::staticEntityName(), tavrel::model::qzPredicateActive()));
    }
    m_ready = true;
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
    for (const auto &[uid, entry] : journal)
        if (auto *doc = tavrel::model::DocumentSchema::qzGetRecord(&context, uid); doc && !unfinished.contains(doc))
            unfinished << doc;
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
        folder = store->fileUrl({QStringLiteral("assets"), source->localClientId()});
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
    if (download != m_download.get() || m_closed)
        return;
    QZ_LOG_USER_INFO(QStringLiteral("iCloud download cancelled, closing library"));
    QZ_LOG_INFO(QStringLiteral("#lib iCloud download cancelled by user"));
    close();
}

// ---------------------------------------------------------------- accessors

std::shared_ptr<tavrel::model::ManagedObjectContext> KVTavrelLibrary::moc() const
{
    return m_session ? m_session->moc : nullptr;
}

sync::ModelRecordStore *KVTavrelLibrary::recordStore() const
{
    return m_session ? m_session->store.get() : nullptr;
}

sync::QzSyncManager *KVTavrelLibrary::sync() const
{
    return m_session ? m_session->manager.get() : nullptr;
}

tavrel::storage::QzSyncPresenter *KVTavrelLibrary::presenter() const
{
    return m_presenter.get();
}

std::shared_ptr<tavrel::storage::QzStorage> KVTavrelLibrary::storage() const
{
    return m_storage;
}

tavrel::model::LibraryAssets *KVTavrelLibrary::assets()
{
    return m_modelAssets.get();
}

QString KVTavrelLibrary::pdfText(const QByteArray &pdf) const
{
    return m_env.pdfText ? m_env.pdfText->text(pdf) : QString();
}

std::optional<QString> KVTavrelLibrary::exportFileStem(const tavrel::model::DocumentSchema &doc) const
{
    return m_env.exportNames ? m_env.exportNames->render(doc) : std::nullopt;
}

std::optional<bool> KVTavrelLibrary::paymentDateSignificant() const
{
    std::lock_guard guard(m_settingsLock);
    if (!m_shared)
        return std::nullopt;
    return m_shared->sPaymentDateSignificant();
}

std::optional<QString> KVTavrelLibrary::settingsCurrency() const
{
    tavrel::model::SettingsSchema *settings = const_cast<KVTavrelLibrary *>(this)->settingsShare();
    if (!settings)
        return std::nullopt;
    const QString code = settings->sCurrency();
    return code.isNull() ? std::nullopt : std::optional<QString>(code);
}

template <class Record, class Fetch>
Record *KVTavrelLibrary::cachedSettings(Record *&slot, const char *name, Fetch fetch)
{
    const std::shared_ptr<tavrel::model::ManagedObjectContext> context = moc();
    {
        std::lock_guard guard(m_settingsLock);
        if (slot)
            return slot;
        if (!context) {
            QZ_LOG_WARNING(QStringLiteral("#lib ") + logName() + QLatin1Char(' ') + QLatin1String(name)
                           + QStringLiteral(" nil"));
            return nullptr;
        }
    }
    // Fetched outside the lock: the fetch runs on the context's thread, which
    // may itself be waiting for the lock.
    Record *record = tavrel::foundation::qzRunOnMainSync([&] { return fetch(context.get()); });
    std::lock_guard guard(m_settingsLock);
    if (!slot)
        slot = record;
    return slot;
}

tavrel::model::SettingsSchema *KVTavrelLibrary::settingsShare()
{
    return cachedSettings(m_shared, "settingsShare", &tavrel::model::qzSettingsSingleton);
}

tavrel::model::LocalSchema *KVTavrelLibrary::settingsLocal()
{
    return cachedSettings(m_local, "settingsLocal", &tavrel::model::qzLocalSingleton);
}

// ---------------------------------------------------------------- currencies

QString KVTavrelLibrary::currency() const
{
    const std::shared_ptr<tavrel::model::ManagedObjectContext> context = moc();
    const std::shared_ptr<tavrel::model::AppWorkspace> workspace = context ? context->workspace() : nullptr;
    return workspace ? workspace->defaultCurrency() : QStringLiteral("USD");
}

QStringList KVTavrelLibrary::usedCurrencies()
{
    if (m_usedCurrencies)
        return *m_usedCurrencies;
    const std::shared_ptr<tavrel::model::ManagedObjectContext> context = moc();
    if (!context)
        return {};
    tavrel::model::FetchRequest request(tavrel::model::DocumentSchema::staticEntityName());
    request.resultType = tavrel::model::FetchResultType::dictionary;
    request.propertiesToFetch = {QStringLiteral("currencyCode")};
    request.propertiesToGroupBy = {QStringLiteral("currencyCode")};
    request.predicate = tavrel::model::Predicate::format(
        QStringLiteral("(deleted_ <> TRUE AND archived <> TRUE) AND currencyCode <> %@ AND confirmed == TRUE"),
        {currency()});
    QStringList codes;
    for (const QVariantMap &row : context->qzFetchDictionaries(request)) {
        const QVariant code = row.value(QStringLiteral("currencyCode"));
        if (code.typeId() == QMetaType::QString && !codes.contains(code.toString()))
            codes << code.toString();
    }
    codes.sort();
    m_usedCurrencies = codes;
    return codes;
}

void KVTavrelLibrary::invalidateUsedCurrenciesCache()
{
    m_usedCurrencies.reset();
}

QList<QVariantMap> KVTavrelLibrary::supportedCurrencies()
{
    QList<QVariantMap> entries;
    const auto entry = [](const QString &name) { return QVariantMap{{QStringLiteral("name"), name}}; };
    entries << entry(currency());
    for (const QString &code : usedCurrencies())
        entries << entry(code);
    entries << entry(QString::fromLatin1(qzCurrencySeparator));
    for (const QString &code : qzSupportedCurrencyCodes())
        entries << entry(code);
    return entries;
}

// ---------------------------------------------------------------- actions

void KVTavrelLibrary::setSearchString(const QString &text)
{
    const QString value = text.isNull() ? QString(QLatin1String("")) : text;
    if (value == m_searchString)
        return;
    m_searchString = value;
    emit searchStringChanged(m_searchString);
    m_searchDebouncer->debounce(
        [] { tavrel::foundation::QzNotificationCenter::defaultCenter().post(tavrel::foundation::qz_didChangeSearchString); });
}

void KVTavrelLibrary::doAddSearchTerm(const QString &term)
{
    if (term.isEmpty())
        return;
    setSearchString(m_searchString.isEmpty() ? term : m_searchString + QLatin1Char(' ') + term);
}

void KVTavrelLibrary::setCount(std::int64_t count)
{
    if (count == m_count) {
        QZ_LOG_DEBUG(QStringLiteral("Document count = unchanged"));
        return;
    }
    m_count = count;
    QZ_LOG_USER_INFO(QStringLiteral("Document count is now %1").arg(count));
    tavrel::foundation::QzNotificationCenter::defaultCenter().post(tavrel::foundation::qz_didChangeDocumentCount,
                                                           QVariant::fromValue(qlonglong(count)));
    emit countChanged(count);
}

void KVTavrelLibrary::handleDocumentsCount()
{
    // Until the first sync has finished, which counts them once: a rebuild
    // stores its records in parts, and a count after each would read the
    // whole store again every time.
    if (!actionsAllowed() || !m_ready)
        return;
    const std::shared_ptr<tavrel::model::ManagedObjectContext> context = moc();
    setCount(context ? context->qzCount(tavrel::model::DocumentSchema::staticEntityName(), tavrel::model::qzPredicateActive()) : 0);
}

std::optional<QString> KVTavrelLibrary::doNewEntry()
{
    const std::shared_ptr<tavrel::model::ManagedObjectContext> context = moc();
    if (!actionsAllowed() || !m_ready || !context)
        return std::nullopt;
    tavrel::model::DocumentSchema *doc = tavrel::model::qzNewDocument(context.get());
    if (!doc)
        return std::nullopt;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    doc->setDate(now);
    doc->setImportGroupDate(now);
    context->qzSaveAndHandleError();
    const QString uid = doc->uid();
    emit entryCreated(uid);
    return uid;
}

int KVTavrelLibrary::doTrashDeletePermanentlyAll()
{
    const std::shared_ptr<tavrel::model::ManagedObjectContext> context = moc();
    if (!actionsAllowed() || !context)
        return 0;
    if (!tavrel::foundation::qzConfirm(tavrel::foundation::qzLocalized(QStringLiteral("trash.alertTitle")),
                               tavrel::foundation::qzLocalized(QStringLiteral("trash.alertMessage"))))
        return 0;
    if (!actionsAllowed())
        return 0;
    // Removed from the store for good, records and duplicate entries alike;
    // the removal lines tell every installation to remove them too (one that
    // does not know such lines keeps them as deleted).
    const QList<tavrel::model::DocumentSchema *> trash =
        context->qzFetchRecords<tavrel::model::DocumentSchema>(tavrel::model::qzPredicateArchived());
    for (tavrel::model::DocumentSchema *doc : trash) {
        m_duplicates.removeDuplicates(doc->uid());
        context->deleteObject(doc);
    }
    if (!saveDocument())
        return 0;
    handleDocumentsCount();
    return int(trash.size());
}

QString KVTavrelLibrary::description() const
{
    const std::shared_ptr<tavrel::model::ManagedObjectContext> context = moc();
    if (!context)
        return QStringLiteral("<KVTavrelLibrary>");
    const auto countOf = [&](const QString &entity) { return context->qzCount(entity); };
    return QStringLiteral("<KVTavrelLibrary docs=%1 contacts=%2 categories=%3 tags=%4>")
        .arg(countOf(QStringLiteral("DocumentSchema")))
        .arg(countOf(QStringLiteral("ContactSchema")))
        .arg(countOf(QStringLiteral("CategorySchema")))
        .arg(countOf(QStringLiteral("TagSchema")));
}

QString KVTavrelLibrary::libraryInfo() const
{
    QStringList lines;
    lines << QStringLiteral("dbEntriesCount = %1").arg(m_count);
    lines << QStringLiteral("observedFoldersCount = %1").arg(m_modules ? m_modules->observedFolderCount() : 0);
    if (m_fileUrl) {
        const QString path = m_fileUrl->toLocalFile();
        const QFileInfo info(path);
        if (const QDateTime created = info.birthTime(); created.isValid())
            lines << QStringLiteral("fsCDate = ") + dateText(created);
        qint64 total = 0;
        QDirIterator it(path, QDir::Files | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            it.next();
            total += it.fileInfo().size();
        }
        lines << QStringLiteral("fsSize = ") + QLocale::c().formattedDataSize(total, 1, QLocale::DataSizeSIFormat);
        lines << QStringLiteral("fsPackage = ") + (tavrel::foundation::qzIsPackage(*m_fileUrl) ? "true" : "false");
    }
    if (m_storage) {
        try {
            const tavrel::storage::SyncInfoFile info = tavrel::storage::readInfoFile(*m_storage);
            lines << QStringLiteral("infoApiVersion = %1").arg(info.apiVersion);
            lines << QStringLiteral("infoCreateDate = ")
                         + dateText(QDateTime::fromSecsSinceEpoch(info.createDate, Qt::UTC));
            lines << QStringLiteral("infoEnc = ")
                         + (info.encryption && info.encryption->algorithm ? *info.encryption->algorithm
                                                                          : QStringLiteral("plain"));
        } catch (const std::exception &) {
        }
    }
    return lines.join(QLatin1Char('\n'));
}

// ---------------------------------------------------------------- saving

bool KVTavrelLibrary::hasUnsavedChanges() const
{
    if (m_saveFailed)
        return true;
    // The engine stamps the versions of saved records once their file is
    // stored and saves them itself: they are no edit of the user's.
    if (const sync::ModelRecordStore *store = recordStore())
        return store->hasLocalChanges();
    const std::shared_ptr<tavrel::model::ManagedObjectContext> context = moc();
    return context && context->hasChanges();
}

bool KVTavrelLibrary::saveDocument()
{
    const bool committed = m_windowController ? m_windowController->commitEditing() : true;
    const std::shared_ptr<tavrel::model::ManagedObjectContext> context = moc();
    if (!context) {
        m_saveFailed = false;
        return true;
    }
    if (!committed) {
        // The edit is still in its field: the document stays unsaved, so
        // closing asks again instead of dropping it.
        QZ_LOG_ERROR(QStringLiteral("KVTavrelLibrary:save(_:) unable to commit editing before saving"));
        m_saveFailed = true;
        qzPresentError(LibraryError(QStringLiteral("tavrel.library.save"), 1,
                                    tavrel::foundation::qzLocalized(QStringLiteral("library.error.saveCommit"))));
        return false;
    }
    m_savingForUser = true;
    const bool saved = context->qzSaveAndHandleError();
    m_savingForUser = false;
    if (!saved) {
        m_saveFailed = true;
        qzPresentError(saveFailedError(context->lastStoreSaveError()));
        return false;
    }
    m_saveFailed = false;
    return true;
}

QString KVTavrelLibrary::nextReferenceNumber()
{
    tavrel::model::SettingsSchema *settings = settingsShare();
    const std::shared_ptr<tavrel::model::ManagedObjectContext> context = moc();
    if (!settings || !context || !m_env.referenceRenderer)
        return QString(QLatin1String(""));
    const QString stored = settings->sTemplateReference();
    if (stored.isEmpty())
        return QString(QLatin1String(""));
    // Another installation may have handed out numbers this device's counter
    // has not seen yet: skip every number the synced library already holds.
    std::int64_t counter = settings->sReferenceCounter();
    const QDateTime now = QDateTime::currentDateTime();
    for (int skipped = 0; skipped < 100000; ++skipped) {
        const std::optional<QString> text =
            m_env.referenceRenderer(stored, {{QStringLiteral("counter"), QVariant::fromValue(qlonglong(counter))},
                                             {QStringLiteral("today"), now}});
        const QString rendered = text ? text->simplified() : QString();
        if (rendered.isEmpty())
            return QString(QLatin1String(""));
        const qint64 holders = context->qzCount(
            tavrel::model::DocumentSchema::staticEntityName(),
            tavrel::model::Predicate::format(QStringLiteral("reference == %@ AND deleted_ <> TRUE"), {rendered}));
        if (holders == 0 || counter == std::numeric_limits<std::int64_t>::max()) {
            m_referenceCounterInUse = counter;
            return rendered;
        }
        ++counter;
    }
    return QString(QLatin1String(""));
}

void KVTavrelLibrary::updateNextReferenceNumber()
{
    if (tavrel::model::SettingsSchema *settings = settingsShare()) {
        // The number handed out is the one last rendered, which may lie past
        // the stored counter when numbers held elsewhere were skipped.
        const std::int64_t given =
            std::max<std::int64_t>(settings->sReferenceCounter(), m_referenceCounterInUse.value_or(0));
        if (given < std::numeric_limits<std::int64_t>::max())
            settings->setSReferenceCounter(given + 1);
    }
    if (const std::shared_ptr<tavrel::model::ManagedObjectContext> context = moc())
        context->qzSaveAndHandleError();
    m_referenceCounterInUse.reset();
    emit nextReferenceNumberChanged();
}

// ---------------------------------------------------------------- closing

bool KVTavrelLibrary::windowShouldClose()
{
    if (!m_modules || m_modules->importOperationCount() < 1)
        return true;
    onMain([] { tavrel::foundation::qzPresentErrorAlert(tavrel::foundation::qzLocalized(QStringLiteral("l.closeButImport"))); });
    return false;
}

bool KVTavrelLibrary::canClose()
{
    QZ_LOG_INFO(QStringLiteral("#lib ") + logName() + QStringLiteral(" canClose() called"));
    saveDocument();
    return !hasUnsavedChanges();
}

void KVTavrelLibrary::close()
{
    if (m_closed || m_closing)
        return;
    m_closing = true;
    const QString prefix = QStringLiteral("#lib ") + logName();
    QZ_LOG_INFO(prefix + QStringLiteral(" close()"));
    beginClosing();
    if (m_download) {
        m_download->abandon();
        m_download.reset();
    }
    if (const std::shared_ptr<tavrel::model::ManagedObjectContext> context = moc())
        context->qzSaveAndHandleError();
    auto &center = tavrel::foundation::QzNotificationCenter::defaultCenter();
    for (const auto &token : m_observers)
        center.removeObserver(token);
    m_observers.clear();
    if (sync::QzSyncManager *manager = sync())
        manager->shutdown();
    if (m_modules) {
        m_modules->cancelImports();
        if (!m_modules->waitForImports(m_env.importDeadline))
            QZ_LOG_WARNING(prefix + QStringLiteral(" imports still running at close"));
        m_modules->detach();
        m_modules.reset();
    }
    if (m_userLogHandler) {
        tavrel::foundation::QzLogHub::shared().removeHandler(m_userLogHandler.get());
        m_userLogHandler.reset();
    }
    if (m_fillThread.joinable())
        m_fillThread.join();
    if (m_core)
        m_core->close(m_env.storeDeadline);
    {
        std::lock_guard guard(m_settingsLock);
        m_shared = nullptr;
        m_local = nullptr;
    }
    m_duplicates.removeAllDuplicates();
    if (m_assetIndex)
        m_assetIndex->detach();
    m_session.reset();
    m_core.reset();
    if (m_libraryAssets)
        m_libraryAssets->removeTemporaryCopies();
    if (m_presenter)
        m_presenter->stopPresenting();
    if (m_windowController)
        m_windowController->closeWindow();
    {
        std::lock_guard guard(g_currentLock);
        if (const auto current = g_current.lock(); !current || current.get() == this)
            g_current.reset();
    }
    m_workspace->setLibrary(nullptr);
    m_closed = true;
    QZ_LOG_INFO(prefix + QStringLiteral(" did close"));
    emit closed();
}

std::shared_ptr<KVTavrelLibrary> KVTavrelLibrary::currentLibrary()
{
    std::lock_guard guard(g_currentLock);
    return g_current.lock();
}

// ---------------------------------------------------------------- errors

QString qzErrorDetail(const LibraryError &error)
{
    QString message = error.description();
    if (!error.recoverySuggestion().isEmpty())
        message += QStringLiteral("\n\n") + error.recoverySuggestion();
    return QStringLiteral("Domain: %1, Code: %2\n%3").arg(error.domain()).arg(error.code()).arg(message);
}

QUrl qzSupportUrl(const QUrl &site, const QString &detail)
{
    QUrl url = site;
    url.setPath(url.path() + QStringLiteral("/support"));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("error"), QString::fromLatin1(QUrl::toPercentEncoding(detail)));
    url.setQuery(query.query(QUrl::FullyEncoded), QUrl::StrictMode);
    return url;
}

void qzPresentError(const LibraryError &error)
{
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [error] {
            QZ_LOG_WARNING(QStringLiteral("qzPresenError: ") + error.description());
            const QString detail = qzErrorDetail(error);
            QZ_LOG_WARNING(QStringLiteral("#library Error: ") + detail);
            QString message = error.description();
            if (!error.recoverySuggestion().isEmpty())
                message += QStringLiteral("\n\n") + error.recoverySuggestion();
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [message] { tavrel::foundation::qzAlertPresenter()->presentError(tavrel::foundation::QzUserError{message}); },
                Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
}

} // namespace tavrel::library
