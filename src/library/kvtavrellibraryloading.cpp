#include "library/kvtavrellibrary.h"
#include "storage/storagecontract.h"
#include "library/kvtavrellibrary_p.h"

#include "library/clouddownload.h"
#include "library/importjournal.h"
#include "library/libraryfilestore.h"
#include "library/librarysession.h"
#include "library/libraryupkeep.h"
#include "library/statusassetindexsource.h"

#include "foundation/librarychanges.h"
#include "foundation/log.h"
#include "foundation/notificationnames.h"
#include "foundation/qzalert.h"
#include "foundation/qzfiles.h"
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

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QSet>
#include <QMetaObject>

#include <map>
#include <utility>

namespace tavrel::library {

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
    // The sync engine announces each saved set on the centre; a library
    // keeps its count and its currencies up from what the set changed.
    m_observers.push_back(center.addObserver(tavrel::foundation::qz_didUpdateRecords,
                                             tavrel::foundation::QzNotificationQueue::main,
                                             [weakSelf](const tavrel::foundation::QzNotification &note) {
                                                 const auto self = weakSelf.lock();
                                                 if (!self || !note.object.canConvert<tavrel::foundation::LibraryChanges>())
                                                     return;
                                                 const LibraryUpkeep upkeep =
                                                     LibraryUpkeep::of(note.object.value<tavrel::foundation::LibraryChanges>());
                                                 if (upkeep.countDocuments)
                                                     self->scheduleDocumentsCount();
                                                 if (upkeep.readCurrenciesUsed)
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

} // namespace tavrel::library
