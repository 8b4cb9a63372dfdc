/*
 * Keeps the live records of one context in a map by row key, filled by insertion, from an
 * ancestor's copy or from a store row. A changed value goes straight into the record's slot and
 * puts the record into the changed set, and the save helpers check the store before they call
 * save(). A record may be a fault whose values are read later, often a page at a time. The fetch
 * and save helpers hop to the context's queue themselves and turn errors into warnings.
 */
#include "model/context/managedobjectcontext.h"

#include <QCoreApplication>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <map>
#include <memory_resource>
#include <unordered_map>
#include <unordered_set>

#include "foundation/log.h"
#include "foundation/mainthread.h"
#include "model/context/kvprivatemanagedobjectcontext.h"
#include "model/context/kvundomanager.h"
#include "model/predicates/predicatesupport.h"
#include "model/store/recordstore.h"
#include "model/store/recordstore_p.h"
#include "model/store/serialqueue.h"
#include "model/context/managedobjectcontext_p.h"

namespace tavrel::model {


// Only a private-queue context gets a SerialQueue; for the main queue d->queue stays null, so
// every use of it must first look at m_type.
ManagedObjectContext::ManagedObjectContext(ConcurrencyType type) : m_type(type), d(std::make_unique<Private>())
{
    if (type == ConcurrencyType::privateQueue)
        d->queue = std::make_unique<SerialQueue>();
    // The static initialiser registers the type once per process, which Qt needs before a
    // SaveNotification can travel through a queued connection.
    static const int registered = qRegisterMetaType<tavrel::model::SaveNotification>();
    Q_UNUSED(registered);
}

ManagedObjectContext::~ManagedObjectContext()
{
    // Work queued on this context keeps it alive; by now the queue is idle.
    d->queue.reset();
}

void ManagedObjectContext::setParentContext(std::shared_ptr<ManagedObjectContext> parent)
{
    m_parent = std::move(parent);
    if (m_parent) {
        std::lock_guard guard(m_parent->d->childrenLock);
        // weak_from_this() is empty unless a shared_ptr already owns this context, so a parent
        // cannot be set from a constructor. The list holds the child weakly while the child holds
        // its parent strongly, which avoids an ownership cycle.
        m_parent->d->children.push_back(weak_from_this());
    }
}

std::shared_ptr<RecordStore> ManagedObjectContext::persistentStoreCoordinator() const
{
    if (m_store)
        return m_store;
    return m_parent ? m_parent->persistentStoreCoordinator() : nullptr;
}

void ManagedObjectContext::setPersistentStoreCoordinator(std::shared_ptr<RecordStore> store)
{
    m_store = std::move(store);
}

void ManagedObjectContext::setUndoManager(std::shared_ptr<KVUndoManager> undoManager)
{
    m_undoManager = std::move(undoManager);
}

std::shared_ptr<AppWorkspace> ManagedObjectContext::workspace() const
{
    // Here the parent goes first, unlike in the store lookup: a workspace set on a child is not
    // read while that child has a parent.
    if (m_parent)
        return m_parent->workspace();
    return m_workspace;
}

void ManagedObjectContext::setWorkspace(std::shared_ptr<AppWorkspace> workspace)
{
    m_workspace = std::move(workspace);
}

// --- queue ---

void ManagedObjectContext::perform(std::function<void()> work)
{
    // The posted lambdas capture self, so the context lives at least until its queued work has
    // run.
    std::shared_ptr<ManagedObjectContext> self = shared_from_this();
    if (m_type == ConcurrencyType::privateQueue) {
        d->queue->post([self, work = std::move(work)] { work(); });
        return;
    }
    QCoreApplication *app = QCoreApplication::instance();
    // Without an application object there is no event loop to post to, so the work runs at once on
    // the calling thread.
    if (!app) {
        work();
        return;
    }
    QMetaObject::invokeMethod(app, [self, work = std::move(work)] { work(); }, Qt::QueuedConnection);
}

bool ManagedObjectContext::performAndWait(const std::function<void()> &work)
{
    if (m_type == ConcurrencyType::privateQueue) {
        d->queue->runSync(work);
        return true;
    }
    // Served by the main thread's waits for other threads too, so a worker
    // waiting here never holds up a main thread that waits for it.
    return tavrel::foundation::qzCallOnMainBlocking(work);
}

bool ManagedObjectContext::isOnQueue() const
{
    if (m_type == ConcurrencyType::privateQueue)
        return d->queue->isCurrent();
    return tavrel::foundation::qzIsMainThread();
}

// --- records ---

BaseSchema *ManagedObjectContext::makeRecord(EntityKind kind)
{
    std::lock_guard guard(d->lock);
    return BaseSchema::make(kind, d->recordArena);
}

// The map takes ownership, and a record already under that key would be replaced, leaving pointers
// to it dangling. insertNewObject() calls this with the lock held, so the mutex has to be
// recursive.
BaseSchema *ManagedObjectContext::registerRecord(BaseSchema *record)
{
    std::lock_guard guard(d->lock);
    d->objects[record->m_id.pk].reset(record);
    return record;
}

BaseSchema *ManagedObjectContext::insertNewObject(EntityKind kind, const QString &uid)
{
    std::shared_ptr<RecordStore> store = persistentStoreCoordinator();
    if (!store || !store->hasValidStores()) {
        QZ_LOG_WARNING(QStringLiteral("#model Cannot insert a record: the context has no store"));
        return nullptr;
    }
    if (kind == EntityKind::base) {
        QZ_LOG_WARNING(QStringLiteral("#model BaseSchema is abstract; insert a record of a concrete kind"));
        return nullptr;
    }
    BaseSchema *record = makeRecord(kind);
    record->m_context = this;
    // The key is allocated now, not at the save, so the ObjectID can serve the map and the undo
    // steps at once.
    record->m_id = ObjectID{store.get(), store->impl().allocatePk()};
    record->m_inserted = true;
    record->m_values.resize(record->entity().attributes().size());
    // The uid goes straight into its slot before awakeFromInsert() runs, flagged as changed but
    // without an undo step or observer call.
    if (!uid.isEmpty()) {
        record->m_values[size_t(BaseSchema::a_uid)] = uid;
        record->m_changed[size_t(BaseSchema::a_uid)] = true;
    }
    record->awakeFromInsert();
    {
        std::lock_guard guard(d->lock);
        registerRecord(record);
        // recordWillChange() takes an inserted record for one already tracked and does not add it,
        // so it has to enter the set here.
        d->changed.insert(record);
    }
    if (m_undoManager && m_undoManager->isUndoRegistrationEnabled())
        m_undoManager->registerInsert(this, record->m_id, kind);
    return record;
}

BaseSchema *ManagedObjectContext::insertNewObject(QStringView entityName, const QString &uid)
{
    const EntityDescription *entity = EntityDescription::named(entityName);
    if (!entity) {
        QZ_LOG_WARNING(QStringLiteral("#model No entity named '%1'").arg(entityName));
        return nullptr;
    }
    return insertNewObject(entity->kind(), uid);
}

void ManagedObjectContext::deleteObject(BaseSchema *record)
{
    if (!record || record->m_context != this || record->isDeleted())
        return;
    record->prepareForDeletion();
    std::vector<QVariant> values;
    {
        std::lock_guard guard(d->lock);
        if (record->m_removed)
            return;
        if (record->m_fault.load())
            fulfillFault(record);  // its last values go out with the announcement
        // Only a mark: the record stays in the map, where existingObject() answers null for it and
        // reviveRemoved() can still bring it back before the removal is saved.
        record->m_removed = true;
        d->changed.insert(record);
        if (m_undoManager && m_undoManager->isUndoRegistrationEnabled())
            values.assign(record->m_values.begin(), record->m_values.end());
    }
    if (m_undoManager && m_undoManager->isUndoRegistrationEnabled())
        m_undoManager->registerDelete(this, record->m_id, record->entity().kind(), values);
}

BaseSchema *ManagedObjectContext::reviveRemoved(const ObjectID &id)
{
    std::lock_guard guard(d->lock);
    auto it = d->objects.find(id.pk);
    if (it == d->objects.end() || !it->second->m_removed)
        return nullptr;
    BaseSchema *record = it->second.get();
    record->m_removed = false;
    // The set may still need the record for another reason. One that was edited and then deleted
    // stays in it after the revival, with its edit; one that was only deleted leaves, so it no
    // longer counts as a change.
    if (!record->m_inserted && !record->m_changed.any())
        d->changed.erase(record);
    return record;
}

void ManagedObjectContext::recordWillChange(BaseSchema *record, int index, const QVariant &oldValue,
                                            const QVariant &newValue, bool notify)
{
    const QVariant previous = oldValue;  // oldValue may be the slot itself
    {
        std::lock_guard guard(d->lock);
        // A record with changes is in the changed set already.
        const bool tracked = record->m_inserted || record->m_removed || record->m_changed.any();
        record->m_values[size_t(index)] = newValue;
        // tracked must be worked out before this flag is set: afterwards m_changed.any() is true
        // in any case, and a record's first change would never bring it into the changed set.
        record->m_changed[size_t(index)] = true;
        if (!tracked)
            d->changed.insert(record);
    }
    // Without notify the value is stored and counts as a change, but neither undo nor the
    // observers hear of it.
    if (!notify)
        return;
    if (m_undoManager && m_undoManager->isUndoRegistrationEnabled())
        m_undoManager->registerChange(this, record->m_id, index, previous, newValue);
    d->notify(record, record->entity().attributes()[size_t(index)].name);
}

void ManagedObjectContext::announceValueChange(BaseSchema *record, const QString &key)
{
    if (record && record->m_context == this)
        d->notify(record, key);
}

// Looks in three places, nearest first: this context, its ancestors, then the store. What is found
// further out is copied into a new record owned by this context, so the next call with the same id
// finds it in the map.
BaseSchema *ManagedObjectContext::existingObject(const ObjectID &id)
{
    std::shared_ptr<RecordStore> store = persistentStoreCoordinator();
    // The map is keyed by the row key alone, so an id from another store must be turned away here
    // or it could hit an unrelated record.
    if (id.isNull() || !store || id.store != store.get())
        return nullptr;
    {
        std::lock_guard guard(d->lock);
        auto it = d->objects.find(id.pk);
        if (it != d->objects.end())
            return it->second->m_removed ? nullptr : it->second.get();
    }
    // An ancestor may hold it with unsaved changes, or have just inserted it.
    for (ManagedObjectContext *a = m_parent.get(); a; a = a->m_parent.get()) {
        std::lock_guard guard(a->d->lock);
        auto it = a->d->objects.find(id.pk);
        if (it == a->d->objects.end())
            continue;
        const BaseSchema *source = it->second.get();
        if (source->m_removed)
            return nullptr;
        if (source->m_fault.load())
            break;  // unchanged there: the store has its values
        // The copy carries the ancestor's current values but no change flags, so an edit pending
        // in the ancestor does not count as this context's own.
        BaseSchema *record = makeRecord(source->entity().kind());
        record->m_context = this;
        record->m_id = id;
        record->m_values = source->m_values;
        record->m_persisted = source->m_persisted.load();
        return registerRecord(record);
    }
    StoreRow row;
    QString error;
    if (!store->impl().loadRow(id.pk, row, error))
        return nullptr;
    BaseSchema *record = makeRecord(row.kind);
    record->m_context = this;
    record->m_id = id;
    record->m_values = std::move(row.values);
    record->m_persisted = true;
    return registerRecord(record);
}

void ManagedObjectContext::fulfillFault(BaseSchema *record)
{
    std::lock_guard guard(d->lock);
    if (!record->m_fault.load())
        return;
    constexpr int page = 256;
    std::vector<qint64> pks;
    // A fault from a fetch fills its whole page of that fetch in one query. With index 300 in a
    // batch of 400, first is 300 / 256 * 256 = 256 and last is min(512, 400) = 400, so the keys at
    // 256 to 399 are read, apart from records already loaded or not in the map.
    if (record->m_batch) {
        const std::vector<qint64> &batch = record->m_batch->pks;
        const int first = (record->m_batchIndex / page) * page;
        const int last = std::min<int>(first + page, int(batch.size()));
        for (int i = first; i < last; ++i) {
            auto it = d->objects.find(batch[size_t(i)]);
            if (it != d->objects.end() && it->second->m_fault.load())
                pks.push_back(batch[size_t(i)]);
        }
    }
    if (pks.empty())
        pks.push_back(record->m_id.pk);
    fillFaults(pks);
    if (record->m_fault.load()) {
        // Gone from the store since the fetch (or the store is closed): it reads as empty.
        QZ_LOG_WARNING(QStringLiteral("#model Record %1 is no longer in the store").arg(record->m_id.pk));
        record->m_values.assign(record->entity().attributes().size(), QVariant());
        record->m_batch.reset();
        // Clearing the fault even without a row keeps later accesses from asking the store again.
        // This store comes last, with release order, so a thread that sees the flag down also sees
        // the values.
        record->m_fault.store(false, std::memory_order_release);
    }
}

void ManagedObjectContext::fulfillFaults(const QList<BaseSchema *> &records)
{
    std::lock_guard guard(d->lock);
    std::vector<qint64> pks;
    for (const BaseSchema *record : records)
        if (record && record->m_context == this && record->m_fault.load())
            pks.push_back(record->m_id.pk);
    if (!pks.empty())
        fillFaults(pks);
    // Those the store no longer has are filled on their first access, as
    // any fault is.
}

// With the lock held: the faults among pks take their rows' values.
void ManagedObjectContext::fillFaults(const std::vector<qint64> &pks)
{
    std::shared_ptr<RecordStore> store = persistentStoreCoordinator();
    std::vector<StoreRow> rows;
    QString error;
    if (store && store->hasValidStores()) {
        SqlFilter filter;
        QStringList marks;
        for (qint64 pk : pks) {
            marks.append(QStringLiteral("?"));
            filter.parameters.append(pk);
        }
        filter.sql = QStringLiteral("pk IN (%1)").arg(marks.join(u','));
        // Asking for the base entity lets one query serve faults of different kinds. Records for
        // which no row comes back stay faults, which fulfillFault() checks for afterwards.
        store->impl().select(EntityDescription::of(EntityKind::base), filter, QStringLiteral("pk ASC"), 0, 0, rows,
                             error);
    }
    for (StoreRow &row : rows) {
        auto it = d->objects.find(row.pk);
        // Loaded records are skipped so that a stored row cannot overwrite unsaved edits; the kind
        // must match because the slots are laid out by the entity's attributes.
        if (it == d->objects.end() || !it->second->m_fault.load() || it->second->entity().kind() != row.kind)
            continue;
        BaseSchema *r = it->second.get();
        r->m_values = std::move(row.values);
        r->m_batch.reset();
        r->m_fault.store(false, std::memory_order_release);
    }
}

// --- helpers that log instead of failing ---

std::shared_ptr<KVPrivateManagedObjectContext> ManagedObjectContext::qzNewPrivateContext()
{
    auto child = std::make_shared<KVPrivateManagedObjectContext>();
    child->setParentContext(shared_from_this());
    child->setMergePolicy(MergePolicy::propertyObjectTrump);
    return child;
}

namespace {
// The store checks every logged save makes first; false after one warning.
bool storeReadyForSave(const std::shared_ptr<RecordStore> &store)
{
    if (!store) {
        QZ_LOG_WARNING(QStringLiteral("CoreData: Cannot save - no persistent store coordinator"));
        return false;
    }
    if (!store->hasValidStores()) {
        QZ_LOG_WARNING(QStringLiteral("CoreData: Cannot save - persistent store coordinator has no valid stores"));
        return false;
    }
    return true;
}
} // namespace

// Needs a non-null store, which storeReadyForSave() has established for both callers. Having no
// changes counts as success; operation only names the caller in the warning.
bool ManagedObjectContext::loggedSave(const std::shared_ptr<RecordStore> &store, const char *operation)
{
    if (!hasChanges())
        return true;
    // The library may have taken the store down meanwhile.
    if (!store->hasValidStores()) {
        QZ_LOG_WARNING(QStringLiteral("CoreData: Stores removed between check and save - aborting"));
        return false;
    }
    QString error;
    if (!save(&error)) {
        QZ_LOG_WARNING(QStringLiteral("CoreData: Failed to %1: ").arg(QLatin1String(operation)) + error);
        return false;
    }
    return true;
}

bool ManagedObjectContext::qzSaveAndHandleError()
{
    bool result = true;
    performAndWait([&] {
        std::shared_ptr<RecordStore> store = persistentStoreCoordinator();
        result = storeReadyForSave(store) && loggedSave(store, "qzSaveAndHandleError");
    });
    return result;
}

bool ManagedObjectContext::qzPerformAndWaitAndSave(const std::function<void()> &work)
{
    bool result = true;
    performAndWait([&] {
        std::shared_ptr<RecordStore> store = persistentStoreCoordinator();
        if (!storeReadyForSave(store)) {
            result = false;
            return;
        }
        // Runs only with a usable store, so no edits are made that could not be saved.
        // loggedSave() looks at the store again because it may have closed during the work, and it
        // also saves what was pending before.
        work();
        result = loggedSave(store, "qzPerformAndWaitAndSave");
    });
    return result;
}

QList<BaseSchema *> ManagedObjectContext::qzFetch(QStringView entityName, const Predicate &predicate)
{
    FetchRequest request(entityName.toString());
    request.predicate = predicate;
    QList<BaseSchema *> result;
    performAndWait([&] {
        QString error;
        result = execute(request, &error);
        if (!error.isEmpty())
            QZ_LOG_WARNING(QStringLiteral("CoreData Error during qzFetch(predicate): ") + error);
    });
    return result;
}

void ManagedObjectContext::qzFetchEach(QStringView entityName, const Predicate &predicate,
                                       const std::function<void(const BaseSchema &)> &onRecord)
{
    FetchRequest request(entityName.toString());
    request.predicate = predicate;
    performAndWait([&] {
        QString error;
        if (!executeEach(request, onRecord, &error))
            QZ_LOG_WARNING(QStringLiteral("CoreData Error during qzFetchEach(predicate): ") + error);
    });
}

QList<BaseSchema *> ManagedObjectContext::qzFetch(QStringView entityName,
                                                  const std::function<void(FetchRequest &)> &setupBlock)
{
    FetchRequest request(entityName.toString());
    // Filled in on the caller's thread before the hop to the queue; an empty function leaves a
    // plain fetch of the entity.
    if (setupBlock)
        setupBlock(request);
    QList<BaseSchema *> result;
    performAndWait([&] {
        QString error;
        result = execute(request, &error);
        if (!error.isEmpty())
            QZ_LOG_WARNING(QStringLiteral("CoreData Error during fetch(setupBlock): ") + error);
    });
    return result;
}

QList<BaseSchema *> ManagedObjectContext::qzFetchRequest(const FetchRequest &request)
{
    QList<BaseSchema *> result;
    performAndWait([&] {
        QString error;
        result = execute(request, &error);
        if (!error.isEmpty())
            QZ_LOG_WARNING(QStringLiteral("CoreData Error during qzFetchRequest: ") + error);
    });
    return result;
}

QList<QVariantMap> ManagedObjectContext::qzFetchDictionaries(const FetchRequest &request)
{
    QList<QVariantMap> result;
    performAndWait([&] {
        QString error;
        result = executeDictionaries(request, &error);
        if (!error.isEmpty())
            QZ_LOG_WARNING(QStringLiteral("CoreData Error during qzFetchRequest: ") + error);
    });
    return result;
}

qint64 ManagedObjectContext::qzCount(QStringView entityName, const Predicate &predicate)
{
    FetchRequest request(entityName.toString());
    request.predicate = predicate;
    request.includesSubentities = false;
    qint64 result = 0;
    performAndWait([&] {
        QString error;
        const qint64 n = count(request, &error);
        // count() reports failure as a negative number; result then stays 0, so to the caller a
        // failure looks like no matches.
        if (n < 0) {
            QZ_LOG_WARNING(QStringLiteral("CoreData Error during qzCount: ") + error);
            return;
        }
        result = n;
    });
    return result;
}

int ManagedObjectContext::addValueObserver(ValueObserver observer)
{
    std::lock_guard guard(d->observerLock);
    // Tokens only count up, so a removed one is not handed out again and a late second removal
    // cannot hit another observer.
    const int token = d->nextObserver++;
    d->observers.emplace(token, std::move(observer));
    d->observerCount = int(d->observers.size());
    return token;
}

void ManagedObjectContext::removeValueObserver(int token)
{
    std::lock_guard guard(d->observerLock);
    d->observers.erase(token);
    d->observerCount = int(d->observers.size());
}

} // namespace tavrel::model
