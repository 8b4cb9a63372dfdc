#include "sync/syncoperation.h"

#include "foundation/log.h"
#include "foundation/mainthread.h"
#include "foundation/notificationcenter.h"
#include "foundation/notificationnames.h"
#include "model/context/appworkspace.h"
#include "model/context/kvprivatemanagedobjectcontext.h"
#include "model/store/recordstore.h"
#include "sync/modelrecordstore.h"
#include "sync/qzsyncmanager.h"
#include "sync/synclibrary.h"

namespace tavrel::sync {

SyncOperation::SyncOperation(std::shared_ptr<SyncLibrary> lib, QString id, std::int64_t number)
    : library(std::move(lib)), operationId(std::move(id)), operationNumber(number)
{
    setName(QStringLiteral("sync ") + operationId);
}

std::optional<QDateTime> SyncOperation::startedAt() const
{
    std::lock_guard guard(m_lock);
    return m_startedAt;
}

bool SyncOperation::libraryClosing() const
{
    // The engine's own flag counts too: a manager that was shut down must
    // not have a run save into a library it no longer serves.
    if (library->isClosing())
        return true;
    QzSyncManager *manager = library->sync();
    return manager && manager->state().closing.load();
}

void SyncOperation::mainAsync()
{
    {
        std::lock_guard guard(m_lock);
        m_startedAt = QDateTime::currentDateTimeUtc();
    }
    const QString prefix = QStringLiteral("#sync Operation ") + operationId;
    if (libraryClosing()) {
        QZ_LOG_INFO(prefix + QStringLiteral(": Library is closing, abort"));
        return;
    }
    const std::shared_ptr<tavrel::model::ManagedObjectContext> moc = library->moc();
    if (!moc) {
        QZ_LOG_WARNING(prefix + QStringLiteral(": No MOC available"));
        return;
    }
    const bool firstRun = operationNumber <= 0;
    if (firstRun) {
        if (const std::optional<QUrl> url = library->fileUrl(); url && library->directoryNeedsCloudDownload(*url)) {
            QZ_LOG_USER_INFO(QStringLiteral("iCloud downloads needed, showing download dialog before sync"));
            tavrel::foundation::qzRunOnMainSync([this] { library->showCloudDownloadDialog(); });
            return;
        }
    }

    std::shared_ptr<tavrel::model::KVPrivateManagedObjectContext> child = moc->qzNewPrivateContext();
    child->setUndoManager(nullptr);
    child->setMergePolicy(tavrel::model::MergePolicy::propertyObjectTrump);

    QzSyncManager *manager = library->sync();
    bool wasFreshBuild = false;
    // Made, used and dropped on the child's queue, like the records it wraps.
    std::unique_ptr<ModelRecordStore> childStore;
    // On the child's queue: the child's changes go into the main context,
    // the engine's writes announced first, so that nothing applied travels
    // back as a local edit.
    const auto mergeIntoMain = [&] {
        ModelRecordStore::EngineWrites writes = childStore->takeEngineWrites();
        tavrel::foundation::qzRunOnMainSync([&] {
            if (ModelRecordStore *mainStore = library->recordStore())
                mainStore->expectMerge(writes);
        });
        ++manager->isRemoteChangesMode;
        QString error;
        if (!child->save(&error))
            QZ_LOG_WARNING(QStringLiteral("#sync Save error: ") + error);
        --manager->isRemoteChangesMode;
    };
    // Between files of a rebuild: the main context stores what was merged
    // on the main thread while this thread applies the next files. The main
    // thread takes the next hand-over, and the final one, only after that
    // store: a record must not be handed over as new again while its first
    // store is under way.
    const auto saveApplied = [&] {
        if (libraryClosing() || !child->hasChanges())
            return;
        mergeIntoMain();
        std::weak_ptr<tavrel::model::ManagedObjectContext> weakMoc = moc;
        std::shared_ptr<SyncLibrary> lib = library;
        tavrel::foundation::qzRunOnMainAsync(manager, [weakMoc, lib] {
            const std::shared_ptr<tavrel::model::ManagedObjectContext> parent = weakMoc.lock();
            const std::shared_ptr<tavrel::model::RecordStore> store = parent ? parent->persistentStoreCoordinator() : nullptr;
            if (!lib->isClosing() && store && store->hasValidStores() && parent->hasChanges()) {
                // The indexes are built once, when the last part is stored.
                store->beginBulkLoad();
                QString error;
                if (!parent->save(&error))
                    QZ_LOG_WARNING(QStringLiteral("#sync Applied changes could not be stored yet: ") + error);
            }
            if (ModelRecordStore *mainStore = lib->recordStore())
                mainStore->endMerge();
        });
    };
    if (manager) {
        wasFreshBuild = manager->freshBuild();
        child->performAndWait([&] {
            childStore = std::make_unique<ModelRecordStore>(child, manager->state().schema ? *manager->state().schema
                                                                                         : SyncSchema::standard());
            m_applied = manager->applyRemoteChanges(*childStore, saveApplied);
        });
    }
    const auto dropChild = [&] { child->performAndWait([&] { childStore.reset(); }); };

    if (libraryClosing()) {
        QZ_LOG_INFO(prefix + QStringLiteral(": Library is closing after applyRemoteChanges, abort"));
        if (manager)
            manager->abandonApply();
        dropChild();
        return;
    }

    if (manager) {
        ModelRecordStore *mainStore = library->recordStore();
        const bool hasChanges = child->performAndWaitResult([&] { return child->hasChanges(); });
        if (hasChanges) {
            child->performAndWait(mergeIntoMain);
            child->qzSaveToParent();
        }
        // The status may claim this run's transactions only once the store
        // holds what they brought: the main context saved with nothing left.
        tavrel::foundation::qzRunOnMainSync([&] {
            if (mainStore)
                mainStore->endMerge();
            if (const std::shared_ptr<tavrel::model::RecordStore> store = moc->persistentStoreCoordinator()) {
                QString error;
                if (!store->endBulkLoad(&error))
                    QZ_LOG_WARNING(QStringLiteral("#sync The store's indexes could not be built: ") + error);
            }
            manager->finishApply(!moc->hasChanges());
        });
    }
    dropChild();

    if ((firstRun || wasFreshBuild) && !libraryClosing())
        tavrel::foundation::qzRunOnMainSync([this] { library->migrateSettings(); });
    if (firstRun && !libraryClosing())
        tavrel::foundation::qzRunOnMainSync([this] { completeInitialSetup(); });
}

void SyncOperation::completeInitialSetup()
{
    // An empty currency is no currency: a library must never end up with an
    // empty default currency.
    std::optional<QString> currency = library->settingsCurrency();
    if (currency && currency->isEmpty())
        currency.reset();
    if (!currency)
        QZ_LOG_WARNING(QStringLiteral("Settings currency empty, using system default"));
    if (const std::shared_ptr<tavrel::model::ManagedObjectContext> moc = library->moc()) {
        if (const std::shared_ptr<tavrel::model::AppWorkspace> workspace = moc->workspace()) {
            QString code = currency.value_or(QString());
            if (code.isEmpty())
                code = library->localeCurrencyCode();
            if (code.isEmpty())
                code = QStringLiteral("USD");
            workspace->setDefaultCurrency(code);
        }
    }
    if (QzSyncManager *manager = library->sync())
        emit manager->firstRunFinished();
    QZ_LOG_USER_INFO(QStringLiteral("Library initial setup complete"));
    tavrel::foundation::QzNotificationCenter::defaultCenter().post(tavrel::foundation::qz_didFinishStartupSync);
}

} // namespace tavrel::sync
