#include "sync/qzsyncmanager.h"
#include "storage/storagecontract.h"
#include "sync/synccontract.h"

#include "foundation/log.h"
#include "foundation/mainthread.h"
#include "foundation/notificationcenter.h"
#include "foundation/notificationnames.h"
#include "foundation/qzid.h"
#include "foundation/userdefaults.h"
#include "model/context/managedobjectcontext.h"
#include "model/store/recordstore.h"
#include "storage/qzlibraryassets.h"
#include "storage/qzsyncpresenter.h"
#include "sync/changeline.h"
#include "sync/damagedfiles.h"
#include "sync/modelrecordstore.h"
#include "sync/syncfilestore.h"
#include "sync/synclibrary.h"
#include "sync/syncoperation.h"
#include "sync/synctransaction.h"
#include "sync/transactionreader.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QPointer>

#include <thread>

namespace tavrel::sync {

namespace {

// The part of the info file the engine needs; read leniently, since the
// storage has checked the whole file when it opened the library.
struct InfoFile
{
    QString workspaceId;
    std::int64_t apiVersion = 5;
};

std::optional<InfoFile> parseInfoFile(const QByteArray &bytes)
{
    const QJsonObject object = QJsonDocument::fromJson(bytes).object();
    if (!object.value(QLatin1String("workspaceId")).isString())
        return std::nullopt;
    InfoFile info;
    info.workspaceId = object.value(QLatin1String("workspaceId")).toString();
    info.apiVersion = object.value(QLatin1String("apiVersion")).toInteger(5);
    return info;
}

std::optional<InfoFile> readInfo(SyncFileStore *files)
{
    if (!files)
        return std::nullopt;
    try {
        const auto bytes = files->readStored({QString(tavrel::storage::contract::infoFile)});
        if (!bytes)
            return std::nullopt;
        return parseInfoFile(*bytes);
    } catch (const SyncStoreError &) {
        return std::nullopt;
    }
}

[[noreturn]] void fail(const QString &message)
{
    QZ_LOG_ERROR(message);
    throw tavrel::foundation::QzThrowException{message};
}

} // namespace

// The presenter holds its delegate weakly; the manager owns this one.
class QzSyncManager::PresenterDelegate final : public tavrel::storage::QzSyncPresenterDelegate
{
public:
    explicit PresenterDelegate(QzSyncManager *manager) : m_manager(manager) {}
    void presenterDidChange(const QString &name, const std::optional<QString> &url) override
    {
        m_manager->presenterDidChange(name, url);
    }

private:
    QzSyncManager *m_manager;
};

QString QzSyncManager::statusFileName()
{
    return QStringLiteral("status-%1.json").arg(kDatabaseVersion);
}

QString QzSyncManager::databaseFileName()
{
    return QStringLiteral("database-%1.sqlite").arg(kDatabaseVersion);
}

QzSyncManager::QzSyncManager(const Options &options, QObject *parent) : QObject(parent)
{
    if (options.libraryUrl.isEmpty())
        fail(QStringLiteral("Library URL is nil"));
    const QString urlText = options.libraryUrl.toString(QUrl::FullyEncoded);
    QZ_LOG_INFO(QStringLiteral("#sync init ") + urlText);
    const auto info = readInfo(options.files);
    if (!info)
        fail(QStringLiteral("Library does not contain an info file"));
    m_state.files = options.files;
    m_state.duplicates = options.duplicates;
    m_state.deviceId = options.deviceId;
    m_state.transactionFileProcessed = options.transactionFileProcessed;
    m_state.config.workspaceId = info->workspaceId;
    m_state.config.deviceFolderPath =
        options.dataFolder + QLatin1Char('/') + tavrel::storage::qzLocationHash(info->workspaceId, options.libraryUrl);
    m_state.config.statusFilePath = m_state.config.deviceFolderPath + QLatin1Char('/') + statusFileName();

    loadOrCreateStatus(tavrel::storage::qzLocationUrlText(options.libraryUrl), info->apiVersion,
                       options.forceRebuild, options.databaseExists);
    m_state.config.localClientId = m_state.status.copy().localClientId;
    m_state.status.with([&](SyncStatus &s) {
        if (!s.localPreviousHash)
            s.localPreviousHash = m_state.files->infoFileChecksum();
    });
    m_transactionsPath = m_state.files->filePath({QString(tavrel::storage::contract::transactionsFolder)});
    m_localChangesPath = m_state.files->filePath({QString(tavrel::storage::contract::transactionsFolder), m_state.config.localClientId});

    m_collector = std::make_unique<ChangeCollector>(m_state);
    // Both on the write queue, or on the thread that writes in its place;
    // the store outlives the writes (it is let go after shutdown()).
    m_collector->willStoreJournal = [this](const std::vector<std::int64_t> &entries, std::int64_t index) {
        if (ModelRecordStore *store = journalStore())
            store->markJournal(entries, index);
    };
    m_collector->storedJournal = [this](const std::vector<std::int64_t> &entries) {
        std::lock_guard guard(m_journalLock);
        m_journalStored.insert(m_journalStored.end(), entries.begin(), entries.end());
    };
    m_defaults = options.defaults ? options.defaults : &tavrel::foundation::QzUserDefaults::standard();
    tavrel::foundation::QzDebouncerTimer &timer =
        options.debounceTimer ? *options.debounceTimer : tavrel::foundation::QzDebouncerTimer::continuous();
    QPointer<QzSyncManager> self(this);
    m_scheduler = std::make_unique<SyncScheduler>(timer, [self](const QString &reason) {
        if (self)
            self->triggerSyncExecute(reason);
    });
    m_presenterDelegate = std::make_shared<PresenterDelegate>(this);
    // The library document and the windows observe it on the centre.
    m_notifier = [](const tavrel::foundation::LibraryChanges &changes) {
        tavrel::foundation::QzNotificationCenter::defaultCenter().post(tavrel::foundation::qz_didUpdateRecords,
                                                                       QVariant::fromValue(changes));
    };
    QZ_LOG_INFO(QStringLiteral("#sync init ready url=%1, firstRun=%2, workspaceId=%3")
                    .arg(urlText, m_state.freshBuild ? "true" : "false", info->workspaceId));
}

QzSyncManager::~QzSyncManager()
{
    // A run still queued or running uses this manager through its library;
    // a queued write uses it directly.
    if (m_syncQueue.operationCount() > 0)
        m_syncQueue.waitUntilAllOperationsAreFinished();
    m_writeQueue.waitUntilAllOperationsAreFinished();
}

QString QzSyncManager::localDatabasePath() const
{
    return m_state.config.deviceFolderPath + QLatin1Char('/') + databaseFileName();
}

void QzSyncManager::loadOrCreateStatus(const QString &libraryUrlText, std::int64_t apiVersion, bool forceRebuild,
                                       const std::function<bool(const QString &)> &databaseExists)
{
    const QString databasePath = m_state.config.deviceFolderPath + QLatin1Char('/') + databaseFileName();
    const bool hasDatabase = databaseExists ? databaseExists(databasePath) : QFile::exists(databasePath);
    QJsonObject stored;
    auto status = readSyncStatus(m_state.config.statusFilePath, &stored);
    bool rebuild = forceRebuild;
    if (!status) {
        rebuild = true;
    } else {
        if (status->databaseVersion != kDatabaseVersion) {
            QZ_LOG_INFO(QStringLiteral("#sync Database format changed from %1 to %2").arg(status->databaseVersion).arg(kDatabaseVersion));
            rebuild = true;
        }
        if (!hasDatabase) {
            QZ_LOG_INFO(QStringLiteral("#sync Database does not exist, creating"));
            rebuild = true;
        }
        if (!status->initialSyncComplete.value_or(false)) {
            QZ_LOG_INFO(QStringLiteral("#sync Initial sync not completed, rebuilding"));
            rebuild = true;
        }
    }
    if (!rebuild) {
        // Older versions recorded the URL without the "/" its folder's name
        // was hashed with; the status found in that folder is this URL's.
        status->libraryUrl = libraryUrlText;
        m_state.status.set(*status);
        m_state.config.localClientId = status->localClientId;
        repairLocalProgress();
        const SyncStatus repaired = m_state.status.copy();
        if (repaired.localPreviousHash) {
            std::optional<QString> expected;
            try {
                if (repaired.localIndex > 0) {
                    if (const auto file = m_state.files->readTransactionFile(repaired.localClientId, repaired.localIndex - 1))
                        expected = file->second;
                } else {
                    expected = m_state.files->infoFileChecksum();
                }
            } catch (const SyncStoreError &) {
                expected.reset();
            }
            if (expected != repaired.localPreviousHash && repaired.localIndex > 0
                && isDamagedFile(*m_state.files, repaired.localClientId, repaired.localIndex - 1,
                                 *repaired.localPreviousHash)) {
                // A sync client damaged the last file this installation
                // stored. The store still holds what it carried, and a new
                // client would leave it unsaid: the file is restated like
                // any damaged own file, chained to the hash it was stored
                // with.
                QZ_LOG_INFO(QStringLiteral("#sync Own file %1 is damaged, keeping the store to restate it")
                                .arg(repaired.localIndex - 1));
            } else if (expected != repaired.localPreviousHash) {
                QZ_LOG_INFO(QStringLiteral("#sync Library checksum mismatch: stored=%1, expected=%2 - rebuilding")
                                .arg(*repaired.localPreviousHash, expected.value_or(QStringLiteral("nil"))));
                rebuild = true;
                m_ownReplay.clear();
            }
        }
        if (!rebuild) {
            m_state.freshBuild = false;
            m_statusWriter.knowOnDisk(stored);
            return;
        }
    }
    QZ_LOG_USER_INFO(QStringLiteral("Rebuilding sync database"));
    QZ_LOG_INFO(QStringLiteral("Force rebuild"));
    // The old store is moved aside rather than deleted in place, so that a
    // store file still open elsewhere is not pulled from under it; it is
    // removed once the rebuilt store has opened (removeReplacedStores()).
    QDir folder(m_state.config.deviceFolderPath);
    if (folder.exists()) {
        const QString aside = m_state.config.deviceFolderPath + contract::replacedSuffix
                              + QString::number(QDateTime::currentMSecsSinceEpoch());
        if (QDir().rename(m_state.config.deviceFolderPath, aside)) {
            m_replacedFolders.append(aside);
            m_replacedStore = ReplacedStore{aside + QLatin1Char('/') + databaseFileName(),
                                            status ? std::optional(status->localClientId) : std::nullopt};
        } else
            folder.removeRecursively();
    }
    m_state.status.set(SyncStatus::makeNew(QUrl(libraryUrlText), apiVersion));
    m_state.freshBuild = true;
}

void QzSyncManager::repairLocalProgress()
{
    // Files of this client beyond the recorded index were stored after the
    // status was last written (the process ended in between): move past them
    // and apply them again once the store is attached.
    SyncStatus status = m_state.status.copy();
    const std::int64_t recorded = status.localIndex;
    while (true) {
        std::optional<std::pair<QByteArray, QString>> file;
        try {
            file = m_state.files->readTransactionFile(status.localClientId, status.localIndex);
        } catch (const SyncStoreError &) {
            file.reset();
        }
        if (!file)
            break;
        m_ownReplay.emplace_back(status.localIndex, file->first);
        status.localPreviousHash = file->second;
        ++status.localIndex;
    }
    if (status.localIndex != recorded) {
        QZ_LOG_INFO(QStringLiteral("#sync Own files %1 to %2 were not in the status, moving past them")
                        .arg(recorded)
                        .arg(status.localIndex - 1));
        m_state.status.set(status);
    }
}

void QzSyncManager::removeReplacedStores()
{
    for (const QString &aside : std::as_const(m_replacedFolders))
        QDir(aside).removeRecursively();
    m_replacedFolders.clear();
    // Earlier openings may have left some behind (a crash before this point,
    // or a version that kept them).
    const QFileInfo device(m_state.config.deviceFolderPath);
    const QString prefix = device.fileName() + contract::replacedSuffix;
    QDir parent = device.dir();
    for (const QString &name : parent.entryList({prefix + QLatin1Char('*')}, QDir::Dirs | QDir::NoDotAndDotDot))
        QDir(parent.filePath(name)).removeRecursively();
}

void QzSyncManager::handleChangeSet(const ChangeSet &changes)
{
    const ModelRecordStore *store = journalStore();
    const bool onlyStamps = store && !store->holdsEngineWrites();
    std::int64_t timestamp = 0;
    auto lines = m_collector->collectLocalChanges(changes, m_notifier, &timestamp);
    std::vector<std::int64_t> journal;
    if (changes.journalEntry != 0)
        journal.push_back(changes.journalEntry);
    if (!lines.empty() || m_collector->hasUnsentChanges()) {
        queueWrite(std::move(lines), timestamp, std::move(journal), &changes, onlyStamps);
    } else if (!journal.empty()) {
        // Nothing in the set travels.
        if (ModelRecordStore *store = journalStore())
            store->forgetJournal(journal);
    }
}

void QzSyncManager::queueWrite(std::vector<QJsonObject> lines, std::int64_t timestamp,
                               std::vector<std::int64_t> journal, const ChangeSet *stamped, bool onlyStamps)
{
    // Only a store that keeps the stamps back until their file is stored
    // (connectStore()) lets the main thread go on while the file is written.
    // Any other caller waits for its file, as everyone does once shut down
    // (the main loop may not turn again): its save then persists the stamps.
    // That write runs on a thread of its own, so nothing else runs on the
    // waiting thread meanwhile, and the coordinated storage, which refuses
    // writes on the main thread, takes it.
    if (m_shutDown || !m_storeHoldsStamps || !tavrel::foundation::qzIsMainThread()) {
        if (m_writeQueue.operationCount() > 0)
            m_writeQueue.waitUntilAllOperationsAreFinished();
        std::thread writer([&] { m_collector->writeTransaction(lines, timestamp, journal); });
        writer.join();
        // The save that called in persists the stamps next, and with them
        // these entries leave the journal.
        forgetStoredJournal();
        return;
    }
    m_statusWriter.fileQueued();
    // The stamps of a large set would make the save that persists them
    // (main thread) write and announce every record again: they go into the
    // store right after their file, on the write queue, in parts that let
    // the main thread's saves in between.
    ModelRecordStore *store = journalStore();
    ModelRecordStore::Stamps stamps;
    if (stamped && store && m_context == static_cast<SyncContext *>(store))
        stamps = store->detachStamps(*stamped, onlyStamps);
    // The destructor waits for this queue, so the operation may use `this`.
    m_writeQueue.addOperation([this, store, stamps, lines = std::move(lines), timestamp, journal = std::move(journal)] {
        const bool stored = m_collector->writeTransaction(lines, timestamp, journal);
        if (stamps) {
            bool written = false;
            if (stored) {
                // The entries whose files are stored leave with the stamps.
                std::vector<std::int64_t> entries;
                {
                    std::lock_guard guard(m_journalLock);
                    entries.swap(m_journalStored);
                }
                QString error;
                written = store->writeStamps(stamps, entries, &error);
                if (!written) {
                    QZ_LOG_WARNING(QStringLiteral("#sync Sync versions could not be stored: ") + error);
                    std::lock_guard guard(m_journalLock);
                    m_journalStored.insert(m_journalStored.begin(), entries.begin(), entries.end());
                }
            }
            std::lock_guard guard(m_journalLock);
            m_stampsEnded.emplace_back(stamps, written);
        }
        m_statusWriter.fileStored();
        tavrel::foundation::qzRunOnMainAsync(this, [this] {
            // Once shut down, shutdown() has persisted them.
            if (!m_shutDown)
                persistStoredWrites();
        });
    });
}

void QzSyncManager::endStoredStamps()
{
    std::vector<std::pair<ModelRecordStore::Stamps, bool>> ended;
    {
        std::lock_guard guard(m_journalLock);
        ended.swap(m_stampsEnded);
    }
    ModelRecordStore *store = journalStore();
    for (const auto &[stamps, written] : ended)
        if (store)
            store->endStamps(stamps, written);
}

void QzSyncManager::persistStoredWrites()
{
    // Stamps the write queue could not store count as changes again, for
    // the save below.
    endStoredStamps();
    // A save after the files were stored may have persisted their stamps
    // already; the change sets those files carried still leave the journal
    // here, or the next opening reads every one of them again.
    bool journalStored = false;
    {
        std::lock_guard guard(m_journalLock);
        journalStored = !m_journalStored.empty();
    }
    if (m_statusWriter.fileInFlight() || (!m_statusWriter.stampsPending() && !journalStored))
        return;
    // Dropped in the commit that persists their stamps.
    forgetStoredJournal();
    if (!m_context) {
        storeSaved();
        return;
    }
    const bool saved = m_context->save(ChangeOrigin::local);
    if (!saved)
        return;
    // Whatever a finished run left unsaved in the context is stored now, so
    // the status may claim that run's progress.
    const bool claimed = m_runs.claimAfterSave();
    // A context that reports its saves has written the status already,
    // though not with the progress claimed just now.
    if (m_statusWriter.stampsPending() || claimed)
        storeSaved();
}

void QzSyncManager::storeSaved()
{
    // A file still being stored: its stamps, and the status, follow it.
    if (m_statusWriter.fileInFlight())
        return;
    m_statusWriter.stampsPersisted();
    // A run's own changes are saved while it applies, and its finish writes
    // the status right after: writing it here as well would only repeat the
    // progress stored before the run.
    if (m_runs.deferWhileApplying())
        return;
    saveStatusToDisk();
}

void QzSyncManager::waitForWrites()
{
    // Persisting the stamps may save user edits that queue another file.
    do {
        m_writeQueue.waitUntilAllOperationsAreFinished();
        persistStoredWrites();
    } while (m_statusWriter.fileInFlight());
}

int QzSyncManager::applyRemoteChanges(SyncContext &context, const std::function<void()> &saveApplied)
{
    m_runs.beginApply();
    TransactionReader reader(m_state, context);
    const int applied = reader.applyRemoteChanges(saveApplied);
    if (!m_state.closing.load() && m_state.freshBuild) {
        QZ_LOG_INFO(QStringLiteral("#sync #read Fresh build complete"));
        m_state.freshBuild = false;
        m_state.status.with([](SyncStatus &s) { s.initialSyncComplete = true; });
    }
    return applied;
}

void QzSyncManager::finishApply(bool stored)
{
    // Lines a failed write kept go out now rather than with the next edit.
    if (m_collector->hasUnsentChanges())
        queueWrite({}, QDateTime::currentSecsSinceEpoch());
    m_runs.finishApply(stored);
    saveStatusToDisk();
}

void QzSyncManager::abandonApply()
{
    const bool deferred = m_runs.abandonApply();
    // A save made while the run applied left the status to the run's finish.
    if (!deferred)
        return;
    if (tavrel::foundation::qzIsMainThread()) {
        saveStatusToDisk();
        return;
    }
    tavrel::foundation::qzRunOnMainAsync(this, [this] { saveStatusToDisk(); });
}

int QzSyncManager::runSync()
{
    if (!m_context || m_state.closing.load())
        return 0;
    const int applied = applyRemoteChanges(*m_context);
    if (m_state.closing.load()) {
        abandonApply();
        return applied;
    }
    finishApply(m_context->save(ChangeOrigin::remote));
    return applied;
}

void QzSyncManager::triggerSyncExecute(const QString &reason)
{
    if (m_shutDown)
        return;
    if (m_syncQueue.operationCount() > 0) {
        QZ_LOG_DEBUG(QStringLiteral("#sync Skip (already in progress)"));
        m_scheduler->remember(reason);
        return;
    }
    QZ_LOG_DEBUG(QStringLiteral("#sync Execute: ") + reason);
    const std::shared_ptr<SyncLibrary> library = m_library.lock();
    if (!library)
        return;
    auto operation = std::make_shared<SyncOperation>(library, tavrel::foundation::qzNewId().left(6), library->opCount++);
    QPointer<QzSyncManager> self(this);
    std::weak_ptr<SyncOperation> weakOperation = operation;
    operation->setCompletionBlock([self, weakOperation] {
        const std::shared_ptr<SyncOperation> finished = weakOperation.lock();
        tavrel::foundation::qzRunOnMainSync([&] {
            if (self)
                self->runCompleted(finished.get());
        });
    });
    m_scheduler->runStarting();
    m_syncQueue.addOperation(operation);
}

void QzSyncManager::triggerSyncImmediate(const std::optional<QString> &reason)
{
    triggerSyncExecute(reason.value_or(QStringLiteral("Immediate")));
}

void QzSyncManager::runCompleted(SyncOperation *operation)
{
    if (operation) {
        if (const auto started = operation->startedAt())
            QZ_LOG_INFO(QStringLiteral("#sync Completed in %1ms")
                            .arg(started->msecsTo(QDateTime::currentDateTimeUtc())));
    }
    m_scheduler->runFinished();
    emit syncCompleted(operation ? operation->appliedChanges() : 0);
}

void QzSyncManager::presenterDidChange(const QString &eventName, const std::optional<QString> &url)
{
    QPointer<QzSyncManager> self(this);
    tavrel::foundation::qzRunOnMainAsync(this, [self, eventName, url] {
        if (!self || self->m_defaults->boolForKey(QStringLiteral("SyncIgnoreFileChanges")) || !url || url->isEmpty())
            return;
        // The presenter names items by path; a URL must be a file URL.
        const QUrl itemUrl = url->startsWith(QLatin1Char('/')) ? QUrl::fromLocalFile(*url) : QUrl(*url);
        if (!itemUrl.isLocalFile())
            return;
        const QString path = QDir::cleanPath(itemUrl.toLocalFile());
        const QString &transactions = self->m_transactionsPath;
        const QString &own = self->m_localChangesPath;
        if (path != transactions && !path.startsWith(transactions + QLatin1Char('/')))
            return;
        if (path == own || path.startsWith(own + QLatin1Char('/')))
            return;
        self->m_scheduler->foreignChange(eventName + QStringLiteral(" at ") + *url);
    });
}

void QzSyncManager::addObservers()
{
    const std::shared_ptr<SyncLibrary> library = m_library.lock();
    const std::shared_ptr<tavrel::model::ManagedObjectContext> moc = library ? library->moc() : nullptr;
    if (!moc || !moc->persistentStoreCoordinator() || !library->recordStore()) {
        QZ_LOG_DEBUG(QStringLiteral("Skip observer setup - no persistent store"));
        return;
    }
    connectStore(*library->recordStore());
    if (tavrel::storage::QzSyncPresenter *presenter = library->presenter()) {
        presenter->setDelegate(m_presenterDelegate);
        presenter->startPresenting();
    }
}

bool QzSyncManager::saveStatusToDisk()
{
    // Once the store holds the stamps of every stored file (see the writer).
    if (!m_statusWriter.mayWrite())
        return true;
    return m_statusWriter.write(m_runs.statusForDisk());
}

void QzSyncManager::shutdown()
{
    if (m_shutDown)
        return;
    // No run starts from here on; one in progress stops at its next check
    // and ends before the status is written, so the status it leaves is the
    // store's. Writes still pending are stored first: a write or status save
    // lost here would make the next opening reuse an index.
    m_shutDown = true;
    m_state.closing.store(true);
    m_syncQueue.waitUntilAllOperationsAreFinished();
    if (m_collector->hasUnsentChanges())
        queueWrite({}, QDateTime::currentSecsSinceEpoch());
    waitForWrites();
    saveStatusToDisk();
    m_scheduler->stop();
    const std::shared_ptr<SyncLibrary> library = m_library.lock();
    if (tavrel::storage::QzSyncPresenter *presenter = library ? library->presenter() : nullptr) {
        presenter->stopPresenting();
        presenter->setDelegate({});
    }
    m_context = nullptr;
}

} // namespace tavrel::sync
