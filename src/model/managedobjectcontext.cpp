/*
 * Keeps records in memory for one context, fetches them from a SQL store and saves their changes.
 * Each context has a registry of records by primary key and a set of changed ones. Fetches combine
 * the store's rows with the unsaved changes of this context and its ancestors. A save goes one
 * level up: a child hands its changes to its parent, and the root writes to the store, announces
 * it and lets its children merge. Contexts must be owned by a shared pointer, since queued work
 * and the parent link rely on it.
 */
#include "model/managedobjectcontext.h"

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
#include "model/kvprivatemanagedobjectcontext.h"
#include "model/kvundomanager.h"
#include "model/predicatesupport.h"
#include "model/recordstore.h"
#include "model/recordstore_p.h"
#include "model/serialqueue.h"

namespace tavrel::model {

namespace {

// A record as some ancestor context holds it with unsaved changes.
int compareForSort(const BaseSchema &a, const BaseSchema &b, const QList<SortDescriptor> &sort)
{
    // The first key that differs decides, and 0 means equal in every key. The attribute is looked
    // up in both records because a fetch of the base entity may mix kinds and one of them may lack
    // the key.
    for (const SortDescriptor &s : sort) {
        const AttributeDescription *attribute = a.entity().attribute(s.key);
        if (!attribute)
            attribute = b.entity().attribute(s.key);
        const QVariant x = a.value(s.key), y = b.value(s.key);
        int c = 0;
        if (x.isNull() || y.isNull()) {
            c = x.isNull() == y.isNull() ? 0 : (x.isNull() ? -1 : 1);  // nil first, as the store sorts
        } else if (attribute && attribute->kind == AttributeKind::text
                   && s.comparison == SortDescriptor::Comparison::localizedCaseInsensitive) {
            c = predicatesupport::localizedCompare(x.toString(), y.toString());
        } else {
            // Values that cannot be compared count as equal, which leaves the decision to the next
            // key.
            c = predicatesupport::compareValues(attribute ? attribute->kind : AttributeKind::text, x, y, 0).value_or(0);
        }
        // The sign flip covers nil too: a nil comes first in ascending order and last in
        // descending order.
        if (c != 0)
            return s.ascending ? c : -c;
    }
    return 0;
}

// A record lives in its context's arena: ending it runs the destructor only,
// the storage goes with the arena.
struct RecordDeleter
{
    void operator()(BaseSchema *record) const { record->~BaseSchema(); }
};
using RecordPtr = std::unique_ptr<BaseSchema, RecordDeleter>;

} // namespace

// The state behind a context. The main lock covers the registry, the changed set, the save errors
// and the journal; children and observers have locks of their own.
struct ManagedObjectContext::Private
{
    // Recursive because methods that hold it call others that take it again, such as
    // insertNewObject with registerRecord or deleteObject with fulfillFault.
    mutable std::recursive_mutex lock;
    // Counts failed store writes over the life of the context. A later successful save resets
    // neither the count nor the error text.
    int failedStoreSaves = 0;
    QString lastStoreSaveError;
    // A list fetch makes a hundred thousand records at once. Taken from an
    // arena, and their registry entries from a pool, they cost no malloc
    // each, and dropping them leaves no heap of small free chunks that the
    // next large allocation would first have to sort. Records are never freed
    // before their context (removed ones are kept, see below), so the arena
    // never needs to give storage back. Both come before what lives in them.
    std::pmr::monotonic_buffer_resource recordArena;
    // Neither the pool nor the arena is synchronised, so records and registry entries must be made
    // with the lock held.
    std::pmr::unsynchronized_pool_resource registryPool;
    std::pmr::unordered_map<qint64, RecordPtr> objects{&registryPool};
    // Records with something to save: inserted, altered or marked as removed. The pointers do not
    // own; the registry does.
    std::unordered_set<BaseSchema *> changed;
    // Records removed by a save; kept so that pointers callers still hold do
    // not dangle, freed with the context.
    std::vector<RecordPtr> removed;
    // Set for private-queue contexts only; the others use the main thread.
    std::unique_ptr<SerialQueue> queue;
    std::mutex childrenLock;
    // Weak, because a child holds its parent strongly and strong links both ways would keep both
    // alive for ever.
    std::vector<std::weak_ptr<ManagedObjectContext>> children;
    std::mutex observerLock;
    std::map<int, ValueObserver> observers;
    int nextObserver = 1;
    // Lets notify return without taking a lock while nobody observes, which matters as it runs for
    // each notifying change.
    std::atomic<int> observerCount{0};
    SaveJournal saveJournal;
    // Journal entries to be removed with the next store write.
    std::vector<qint64> journalRemovals;

    void notify(BaseSchema *record, const QString &key)
    {
        if (observerCount.load(std::memory_order_relaxed) == 0)
            return;
        // Observers are called on a copy and outside the lock, so they may add or remove observers
        // themselves. One that is removed meanwhile can still receive this call.
        std::vector<ValueObserver> copy;
        {
            std::lock_guard guard(observerLock);
            for (const auto &[token, o] : observers)
                copy.push_back(o);
        }
        for (const ValueObserver &o : copy)
            o(record, key);
    }

    // After a save (the caller holds lock): removed records leave the
    // registry, kept alive in `removed`; the others have nothing pending, and
    // reached the store when persisted is true.
    void settleChanged(bool persisted)
    {
        for (BaseSchema *r : changed) {
            // The record moves out of the registry but is not destroyed. From here on its key is
            // unknown to this context, and reviveRemoved no longer finds it.
            if (r->m_removed) {
                auto it = objects.find(r->m_id.pk);
                if (it != objects.end()) {
                    removed.push_back(std::move(it->second));
                    objects.erase(it);
                }
                continue;
            }
            // No longer inserted, even if only the parent has it so far: a further save then sends
            // just the changed properties, not a second insert.
            r->m_inserted = false;
            if (persisted)
                r->m_persisted = true;
            r->m_changed.reset();
        }
        changed.clear();
    }

    // Returns strong pointers, so the children stay alive while the caller works through them, and
    // drops expired entries in the same pass.
    std::vector<std::shared_ptr<ManagedObjectContext>> liveChildren()
    {
        std::lock_guard guard(childrenLock);
        std::vector<std::shared_ptr<ManagedObjectContext>> out;
        std::erase_if(children, [&](const std::weak_ptr<ManagedObjectContext> &w) {
            auto c = w.lock();
            if (c)
                out.push_back(c);
            return !c;
        });
        return out;
    }
};

ManagedObjectContext::ManagedObjectContext(ConcurrencyType type) : m_type(type), d(std::make_unique<Private>())
{
    if (type == ConcurrencyType::privateQueue)
        d->queue = std::make_unique<SerialQueue>();
    // The metatype is registered once, so that save notifications can travel through queued signal
    // connections.
    static const int registered = qRegisterMetaType<tavrel::model::SaveNotification>();
    Q_UNUSED(registered);
}

ManagedObjectContext::~ManagedObjectContext()
{
    // Work queued on this context keeps it alive; by now the queue is idle.
    d->queue.reset();
}

// The child must already be owned by a shared pointer: otherwise weak_from_this() gives an empty
// reference, and the parent would not reach the child when it saves.
void ManagedObjectContext::setParentContext(std::shared_ptr<ManagedObjectContext> parent)
{
    m_parent = std::move(parent);
    if (m_parent) {
        std::lock_guard guard(m_parent->d->childrenLock);
        m_parent->d->children.push_back(weak_from_this());
    }
}

std::shared_ptr<RecordStore> ManagedObjectContext::persistentStoreCoordinator() const
{
    // A store set on the context itself wins; otherwise the nearest ancestor with one supplies it.
    // The result is null when the chain has none.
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
    // The parent's workspace takes precedence, so a whole chain uses that of its root, and one set
    // on a child is not returned while it has a parent.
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
    // The strong reference travels with the work and keeps the context alive until it has run.
    std::shared_ptr<ManagedObjectContext> self = shared_from_this();
    if (m_type == ConcurrencyType::privateQueue) {
        d->queue->post([self, work = std::move(work)] { work(); });
        return;
    }
    QCoreApplication *app = QCoreApplication::instance();
    // Without an application object there is no event loop to queue to, so the work runs at once
    // on the calling thread.
    if (!app) {
        work();
        return;
    }
    // Queued even when called on the main thread, so perform returns before the work has run.
    QMetaObject::invokeMethod(app, [self, work = std::move(work)] { work(); }, Qt::QueuedConnection);
}

void ManagedObjectContext::performAndWait(const std::function<void()> &work)
{
    if (m_type == ConcurrencyType::privateQueue) {
        d->queue->runSync(work);
        return;
    }
    // On the main thread the work is called directly: a blocking queued call to one's own thread
    // would deadlock.
    if (tavrel::foundation::qzIsMainThread()) {
        work();
        return;
    }
    // Capturing work by reference is fine here since the call blocks until it is done. The main
    // thread must not be waiting for the calling thread.
    QMetaObject::invokeMethod(QCoreApplication::instance(), [&work] { work(); }, Qt::BlockingQueuedConnection);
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
    // The new record lies in the arena but belongs to nobody until it is put into the registry.
    std::lock_guard guard(d->lock);
    return BaseSchema::make(kind, d->recordArena);
}

BaseSchema *ManagedObjectContext::registerRecord(BaseSchema *record)
{
    std::lock_guard guard(d->lock);
    // The registry takes ownership. A record already under this key would be destroyed and
    // pointers to it would dangle, so this is meant for keys not yet registered.
    d->objects[record->m_id.pk].reset(record);
    return record;
}

// Creates a record that exists only in memory until the save, though with its final key. It
// returns null, with a warning, when there is no valid store or the kind is the abstract base.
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
    // The key comes from the store's allocator right away, so the record's identity is the same
    // before and after saving, and the same in parent contexts.
    record->m_id = ObjectID{store.get(), store->impl().allocatePk()};
    record->m_inserted = true;
    // One slot per attribute, so that attribute indexes are valid before the first access.
    record->m_values.resize(record->entity().attributes().size());
    if (!uid.isEmpty()) {
        // The uid is written straight into its slot, without notification or undo entry, and
        // before awakeFromInsert so that the hook already finds it.
        record->m_values[size_t(BaseSchema::a_uid)] = uid;
        record->m_changed[size_t(BaseSchema::a_uid)] = true;
    }
    // m_inserted is set by now, so changes made in this hook through recordWillChange count as
    // tracked; the record enters the changed set just below.
    record->awakeFromInsert();
    {
        std::lock_guard guard(d->lock);
        registerRecord(record);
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

// Only marks the record; its row stays in the store until the root saves. Null, a record of
// another context and one already deleted are ignored.
void ManagedObjectContext::deleteObject(BaseSchema *record)
{
    if (!record || record->m_context != this || record->isDeleted())
        return;
    record->prepareForDeletion();
    std::vector<QVariant> values;
    {
        std::lock_guard guard(d->lock);
        // Checked again under the lock, because the record may have been removed during
        // prepareForDeletion, which runs without it.
        if (record->m_removed)
            return;
        if (record->m_fault.load())
            fulfillFault(record);  // its last values go out with the announcement
        record->m_removed = true;
        d->changed.insert(record);
        // The values are copied while the lock is held and handed to the undo manager after its
        // release.
        if (m_undoManager && m_undoManager->isUndoRegistrationEnabled())
            values.assign(record->m_values.begin(), record->m_values.end());
    }
    if (m_undoManager && m_undoManager->isUndoRegistrationEnabled())
        m_undoManager->registerDelete(this, record->m_id, record->entity().kind(), values);
}

// Takes back a deletion that has not been saved yet. After a save the record has left the registry
// and the result is null.
BaseSchema *ManagedObjectContext::reviveRemoved(const ObjectID &id)
{
    std::lock_guard guard(d->lock);
    auto it = d->objects.find(id.pk);
    if (it == d->objects.end() || !it->second->m_removed)
        return nullptr;
    BaseSchema *record = it->second.get();
    record->m_removed = false;
    // With the mark gone, a record that is neither inserted nor altered has nothing to save and
    // leaves the changed set, so the context does not look dirty.
    if (!record->m_inserted && !record->m_changed.any())
        d->changed.erase(record);
    return record;
}

// Stores the new value itself, despite its name, and marks the attribute as changed. The index
// must be a valid attribute index of the record.
void ManagedObjectContext::recordWillChange(BaseSchema *record, int index, const QVariant &oldValue,
                                            const QVariant &newValue, bool notify)
{
    const QVariant previous = oldValue;  // oldValue may be the slot itself
    {
        std::lock_guard guard(d->lock);
        // A record with changes is in the changed set already.
        const bool tracked = record->m_inserted || record->m_removed || record->m_changed.any();
        record->m_values[size_t(index)] = newValue;
        record->m_changed[size_t(index)] = true;
        if (!tracked)
            d->changed.insert(record);
    }
    // A silent change is saved like any other but reaches neither the undo manager nor the
    // observers.
    if (!notify)
        return;
    // Undo manager and observers are called after the lock is released, so they can read or change
    // records in turn.
    if (m_undoManager && m_undoManager->isUndoRegistrationEnabled())
        m_undoManager->registerChange(this, record->m_id, index, previous, newValue);
    d->notify(record, record->entity().attributes()[size_t(index)].name);
}

void ManagedObjectContext::announceValueChange(BaseSchema *record, const QString &key)
{
    // Calls the observers for a key without touching values or the changed set; records of other
    // contexts are ignored.
    if (record && record->m_context == this)
        d->notify(record, key);
}

// Searches in order of freshness: this context, then the ancestors from the nearest up, then the
// store. A record found further away is copied into this context, so the pointer returned belongs
// here.
BaseSchema *ManagedObjectContext::existingObject(const ObjectID &id)
{
    std::shared_ptr<RecordStore> store = persistentStoreCoordinator();
    if (id.isNull() || !store || id.store != store.get())
        return nullptr;
    {
        std::lock_guard guard(d->lock);
        auto it = d->objects.find(id.pk);
        // A record marked as removed here gives null at once; searching on would bring it back
        // from the store, where its row may still exist.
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
        // Likewise, a deletion pending in an ancestor hides the row that the store still has.
        if (source->m_removed)
            return nullptr;
        if (source->m_fault.load())
            break;  // unchanged there: the store has its values
        BaseSchema *record = makeRecord(source->entity().kind());
        record->m_context = this;
        record->m_id = id;
        // The values are copied without marking attributes as changed, so a mere look-up gives
        // this context nothing to save.
        record->m_values = source->m_values;
        record->m_persisted = source->m_persisted.load();
        return registerRecord(record);
    }
    StoreRow row;
    QString error;
    // A missing row and a failed read look the same to the caller: both give null.
    if (!store->impl().loadRow(id.pk, row, error))
        return nullptr;
    BaseSchema *record = makeRecord(row.kind);
    record->m_context = this;
    record->m_id = id;
    record->m_values = std::move(row.values);
    record->m_persisted = true;
    return registerRecord(record);
}

// Loads the values of a record that a fetch created with its key only. Its neighbours from the
// same fetch are loaded too, so scrolling through a list costs one query per page instead of one
// per record.
void ManagedObjectContext::fulfillFault(BaseSchema *record)
{
    std::lock_guard guard(d->lock);
    // Another thread may have filled the record while this one waited for the lock.
    if (!record->m_fault.load())
        return;
    constexpr int page = 256;
    std::vector<qint64> pks;
    if (record->m_batch) {
        const std::vector<qint64> &batch = *record->m_batch;
        // Pages are aligned to multiples of 256: index 300 in a batch of 400 loads positions 256
        // to 399.
        const int first = (record->m_batchIndex / page) * page;
        const int last = std::min<int>(first + page, int(batch.size()));
        for (int i = first; i < last; ++i) {
            auto it = d->objects.find(batch[size_t(i)]);
            // Neighbours that already have values are left out, so changes made to them are not
            // overwritten.
            if (it != d->objects.end() && it->second->m_fault.load())
                pks.push_back(batch[size_t(i)]);
        }
    }
    // A record without a batch is loaded alone.
    if (pks.empty())
        pks.push_back(record->m_id.pk);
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
        // One placeholder per key, so three keys give "pk IN (?,?,?)" with three parameters in the
        // same order.
        filter.sql = QStringLiteral("pk IN (%1)").arg(marks.join(u','));
        store->impl().select(EntityDescription::of(EntityKind::base), filter, QStringLiteral("pk ASC"), 0, 0, rows,
                             error);
    }
    for (StoreRow &row : rows) {
        auto it = d->objects.find(row.pk);
        // Rows are accepted only for records that are still faults and of the same kind, since the
        // slots are laid out by kind.
        if (it == d->objects.end() || !it->second->m_fault.load() || it->second->entity().kind() != row.kind)
            continue;
        BaseSchema *r = it->second.get();
        r->m_values = std::move(row.values);
        r->m_batch.reset();
        // Cleared last and with release order: a thread that then sees the record as loaded also
        // sees the values written before.
        r->m_fault.store(false, std::memory_order_release);
    }
    if (record->m_fault.load()) {
        // Gone from the store since the fetch (or the store is closed): it reads as empty.
        QZ_LOG_WARNING(QStringLiteral("#model Record %1 is no longer in the store").arg(record->m_id.pk));
        record->m_values.assign(record->entity().attributes().size(), QVariant());
        record->m_batch.reset();
        record->m_fault.store(false, std::memory_order_release);
    }
}

// --- fetching ---

struct ManagedObjectContext::Pending
{
    // A copy of one changed record of an ancestor, taken under that ancestor's lock, so it can be
    // used after the lock is released.
    struct Overlay
    {
        EntityKind kind = EntityKind::base;
        std::vector<QVariant> values;
        bool removed = false;
        bool persisted = false;
    };
    std::unordered_map<qint64, Overlay> overlay; // the ancestors' changes
    // Keys alone are enough here, as the values are in this context's own registry.
    std::unordered_set<qint64> own;
    bool empty() const { return overlay.empty() && own.empty(); }
    bool contains(qint64 pk) const { return own.count(pk) || overlay.count(pk); }
};

// Takes a snapshot of what the store does not know yet, seen from this context.
ManagedObjectContext::Pending ManagedObjectContext::pendingChanges() const
{
    Pending pending;
    // Unsaved changes of the ancestors, nearest last so it wins.
    std::vector<ManagedObjectContext *> ancestors;
    for (ManagedObjectContext *a = m_parent.get(); a; a = a->m_parent.get())
        ancestors.push_back(a);
    // Runs from the root towards this context, so for a key changed in both parent and grandparent
    // the parent's entry overwrites the other.
    for (auto it = ancestors.rbegin(); it != ancestors.rend(); ++it) {
        std::lock_guard guard((*it)->d->lock);
        for (BaseSchema *r : (*it)->d->changed)
            pending.overlay[r->m_id.pk] = Pending::Overlay{r->entity().kind(), r->m_values, r->m_removed, r->m_persisted.load()};
    }
    std::lock_guard guard(d->lock);
    for (BaseSchema *r : d->changed)
        pending.own.insert(r->m_id.pk);
    return pending;
}

// Tests the changed records in memory against the request, since the store would judge them by
// outdated values. Sorting, offset and limit are left to the caller.
QList<BaseSchema *> ManagedObjectContext::pendingMatches(const EntityDescription &entity, const FetchRequest &request,
                                                         const Pending &pending)
{
    std::shared_ptr<RecordStore> store = persistentStoreCoordinator();
    QList<BaseSchema *> result;
    // Own changes and the ancestors' changes form one set of keys, so a record changed in both is
    // tested once.
    std::unordered_set<qint64> candidates = pending.own;
    for (const auto &[pk, o] : pending.overlay)
        candidates.insert(pk);
    for (qint64 pk : candidates) {
        BaseSchema *record = nullptr;
        {
            std::lock_guard guard(d->lock);
            auto it = d->objects.find(pk);
            if (it != d->objects.end()) {
                // This context's own copy wins over the ancestor's snapshot.
                record = it->second.get();
            } else {
                const Pending::Overlay &o = pending.overlay.at(pk);
                if (o.removed)
                    continue;
                // An ancestor's record not yet known here is registered with its unsaved values.
                // It is not marked as changed, because the change belongs to the ancestor.
                record = makeRecord(o.kind);
                record->m_context = this;
                record->m_id = ObjectID{store.get(), pk};
                record->m_values = o.values;
                record->m_persisted = o.persisted;
                d->objects[pk].reset(record);
            }
        }
        if (record->m_removed)
            continue;
        // A fetch of the base entity takes every kind if subentities are included; a fetch of a
        // concrete entity takes exactly its own kind.
        const bool kindMatches = entity.isBase() ? (request.includesSubentities || record->entity().isBase())
                                                 : record->entity().kind() == entity.kind();
        if (!kindMatches)
            continue;
        // Keys the record's kind lacks make a base fetch's predicate fail in the
        // store; in memory they read as nil, which is the same selection.
        if (request.predicate.evaluate(*record))
            result.append(record);
    }
    return result;
}

// Runs a fetch in one of two ways. With nothing unsaved, the store's answer stands and may be
// returned as faults. Otherwise the changed records are taken out of the store's answer, judged in
// memory, and the whole is sorted and cut here. A failure gives an empty list and fills error; on
// success error is left untouched.
QList<BaseSchema *> ManagedObjectContext::execute(const FetchRequest &request, QString *error)
{
    QString message;
    auto fail = [&](const QString &m) {
        if (error)
            *error = m;
        return QList<BaseSchema *>();
    };
    const EntityDescription *entity = EntityDescription::named(request.entityName);
    if (!entity)
        return fail(QStringLiteral("no entity named '%1'").arg(request.entityName));
    std::shared_ptr<RecordStore> store = persistentStoreCoordinator();
    if (!store || !store->hasValidStores())
        return fail(QStringLiteral("the context has no store"));
    RecordStore::Impl &impl = store->impl();
    SqlFilter filter;
    QString orderBy;
    if (!RecordStore::Impl::compileFilter(*entity, request.includesSubentities, request.predicate, filter, message)
        || !RecordStore::Impl::compileOrder(*entity, request.sortDescriptors, orderBy, message))
        return fail(message);

    const Pending changes = pendingChanges();
    const bool pending = !changes.empty();

    // Faults are possible only without unsaved changes, as merging needs values to sort by. For
    // the same reason limit and offset go to the store only in that case: with a limit of 10 and
    // one of the first ten rows no longer matching, an eleventh row is needed.
    const bool faults = request.returnsObjectsAsFaults && !pending;
    std::vector<StoreRow> rows;
    auto batch = std::make_shared<std::vector<qint64>>();
    if (faults && !entity->isBase()) {
        // Every row is of the fetched kind: the keys alone make the faults,
        // read straight into the batch they later fill from.
        if (!impl.selectKeys(filter, orderBy, request.fetchLimit, request.fetchOffset, *batch, message))
            return fail(message);
    } else if (!impl.select(*entity, filter, orderBy, pending ? 0 : request.fetchLimit,
                            pending ? 0 : request.fetchOffset, rows, message, faults)) {
        return fail(message);
    }
    if (faults) {
        // For a concrete entity the batch already holds the keys; for the base entity they come
        // from the rows, which also tell the kind of each record.
        const bool keysOnly = !entity->isBase();
        if (!keysOnly) {
            batch->reserve(rows.size());
            for (const StoreRow &row : rows)
                batch->push_back(row.pk);
        }
        // All new faults of this fetch share one list of keys, from which fulfillFault picks its
        // page.
        std::shared_ptr<const std::vector<qint64>> shared = batch;
        const size_t n = batch->size();
        QList<BaseSchema *> result;
        result.reserve(qsizetype(n));
        std::lock_guard guard(d->lock);
        // Reserved in one go, so the registry does not rehash again and again while a long list is
        // added.
        d->objects.reserve(d->objects.size() + n);
        int index = 0;
        for (size_t i = 0; i < n; ++i) {
            const qint64 pk = (*batch)[i];
            const EntityKind kind = keysOnly ? entity->kind() : rows[i].kind;
            // One hash look-up per row: a list of 100k rows pays it 100k times.
            auto [it, added] = d->objects.try_emplace(pk);
            if (!added) {
                // A known record is returned as it is, so one key has one object per context; one
                // marked as removed is left out.
                if (!it->second->m_removed)
                    result.append(it->second.get());
                // The index advances for known records as well, since it must match the record's
                // position in the batch.
                ++index;
                continue;
            }
            // The lock is held and no other thread sees the record before it
            // is released: no second lock, no fenced stores per record.
            BaseSchema *record = BaseSchema::make(kind, d->recordArena);
            it->second.reset(record);
            record->m_context = this;
            record->m_id = ObjectID{store.get(), pk};
            record->m_persisted.store(true, std::memory_order_relaxed);
            record->m_batch = shared;
            record->m_batchIndex = index++;
            record->m_fault.store(true, std::memory_order_relaxed);
            result.append(record);
        }
        return result;
    }

    QList<BaseSchema *> result;
    result.reserve(qsizetype(rows.size()));
    {
        std::lock_guard guard(d->lock);
        for (StoreRow &row : rows) {
            if (pending && changes.contains(row.pk))
                continue;  // judged below on its current values
            auto it = d->objects.find(row.pk);
            if (it != d->objects.end()) {
                BaseSchema *existing = it->second.get();
                // Hidden although its row is still in the store.
                if (existing->m_removed)
                    continue;
                // An unchanged record takes the store's values.
                if (!existing->hasChanges() && existing->entity().kind() == row.kind) {
                    // A record with changes of its own keeps its values; overwriting them here
                    // would lose unsaved edits.
                    existing->m_values = std::move(row.values);
                    existing->m_batch.reset();
                    existing->m_fault = false;
                }
                result.append(existing);
                continue;
            }
            BaseSchema *record = makeRecord(row.kind);
            record->m_context = this;
            record->m_id = ObjectID{store.get(), row.pk};
            record->m_values = std::move(row.values);
            record->m_persisted = true;
            d->objects[row.pk].reset(record);
            result.append(record);
        }
    }
    if (!pending)
        return result;

    result.append(pendingMatches(*entity, request, changes));
    // The merged list is sorted anew because the changed records were simply appended.
    std::stable_sort(result.begin(), result.end(), [&](const BaseSchema *a, const BaseSchema *b) {
        const int c = compareForSort(*a, *b, request.sortDescriptors);
        if (c != 0)
            return c < 0;
        // Ties are settled by key in the direction of the last sort descriptor, which gives a
        // definite order: keys 4 and 9 come as 9, 4 when it is descending, and as 4, 9 otherwise
        // or without descriptors.
        const bool descending = !request.sortDescriptors.isEmpty() && !request.sortDescriptors.back().ascending;
        return descending ? a->m_id.pk > b->m_id.pk : a->m_id.pk < b->m_id.pk;
    });
    // Offset first, then limit: of 25 results, offset 20 and limit 10 leave 5. An offset beyond
    // the end gives an empty list.
    if (request.fetchOffset > 0)
        result.remove(0, std::min<qsizetype>(request.fetchOffset, result.size()));
    if (request.fetchLimit > 0 && result.size() > request.fetchLimit)
        result.resize(request.fetchLimit);
    return result;
}

// Reads from the store only, so unsaved changes in this context or its ancestors do not show in
// the result.
QList<QVariantMap> ManagedObjectContext::executeDictionaries(const FetchRequest &request, QString *error)
{
    QString message;
    QList<QVariantMap> out;
    const EntityDescription *entity = EntityDescription::named(request.entityName);
    std::shared_ptr<RecordStore> store = persistentStoreCoordinator();
    SqlFilter filter;
    QString orderBy;
    // The first failing step leaves its text in message, and the later ones are skipped by the
    // short-circuit.
    if (!entity)
        message = QStringLiteral("no entity named '%1'").arg(request.entityName);
    else if (!store || !store->hasValidStores())
        message = QStringLiteral("the context has no store");
    else if (RecordStore::Impl::compileFilter(*entity, request.includesSubentities, request.predicate, filter, message)
             && RecordStore::Impl::compileOrder(*entity, request.sortDescriptors, orderBy, message)
             && store->impl().selectDictionaries(*entity, request, filter, orderBy, out, message))
        return out;
    if (error)
        *error = message;
    return {};
}

// Returns -1 on failure, which keeps an error apart from a count of 0.
qint64 ManagedObjectContext::count(const FetchRequest &request, QString *error)
{
    QString message;
    const EntityDescription *entity = EntityDescription::named(request.entityName);
    std::shared_ptr<RecordStore> store = persistentStoreCoordinator();
    SqlFilter filter;
    if (!entity)
        message = QStringLiteral("no entity named '%1'").arg(request.entityName);
    else if (!store || !store->hasValidStores())
        message = QStringLiteral("the context has no store");
    else if (RecordStore::Impl::compileFilter(*entity, request.includesSubentities, request.predicate, filter,
                                              message)) {
        // Only unsaved records of the kinds counted make the store's count
        // stale: the settings a load writes must not turn the count of every
        // document into a fetch of every document.
        const auto concerns = [entity](const std::unordered_set<BaseSchema *> &changed) {
            // The base entity covers every kind, so any changed record concerns it; a concrete
            // entity looks for a changed record of its own.
            return entity->isBase() ? !changed.empty()
                                    : std::any_of(changed.begin(), changed.end(),
                                                  [entity](BaseSchema *r) { return &r->entity() == entity; });
        };
        bool pending = false;
        {
            std::lock_guard guard(d->lock);
            pending = concerns(d->changed);
        }
        for (ManagedObjectContext *a = m_parent.get(); a && !pending; a = a->m_parent.get()) {
            std::lock_guard guard(a->d->lock);
            pending = concerns(a->d->changed);
        }
        qint64 n = 0;
        if (!pending) {
            if (store->impl().count(filter, n, message))
                return n;
        } else {
            // Unsaved changes count as they stand, the selection a fetch
            // gives: the store's count without the changed records, and the
            // changed ones that match now. Fetching every record instead made
            // each count while imports save cost as much as listing the whole
            // library.
            const Pending changes = pendingChanges();
            SqlFilter one = filter;
            // The store's filter narrowed to one key. The brackets keep an OR inside the filter
            // from escaping the added condition, and the last parameter is replaced for each key.
            one.sql = QStringLiteral("(") + filter.sql + QStringLiteral(") AND pk = ?");
            one.parameters.append(QVariant());
            bool counted = store->impl().count(filter, n, message);
            // Takes a changed record out of the total if the store had counted it. For example,
            // 100 stored matches with two changed records among them give 98; if one of these
            // still matches in memory, the result is 99.
            const auto discount = [&](qint64 pk) {
                qint64 stored = 0;
                one.parameters.last() = QVariant::fromValue(pk);
                counted = counted && store->impl().count(one, stored, message);
                n -= stored;
            };
            for (qint64 pk : changes.own)
                discount(pk);
            for (const auto &entry : changes.overlay)
                if (!changes.own.count(entry.first))
                    discount(entry.first);
            if (counted) {
                n += pendingMatches(*entity, request, changes).size();
                // Clamped at 0, for an offset larger than the number of matches.
                if (request.fetchOffset > 0)
                    n = std::max<qint64>(0, n - request.fetchOffset);
                if (request.fetchLimit > 0)
                    n = std::min<qint64>(n, request.fetchLimit);
                return n;
            }
        }
    }
    if (error)
        *error = message;
    return -1;
}

bool ManagedObjectContext::hasChanges() const
{
    std::lock_guard guard(d->lock);
    return !d->changed.empty();
}

std::vector<BaseSchema *> ManagedObjectContext::changedObjects() const
{
    std::lock_guard guard(d->lock);
    // Copied from an unordered set, so the order is not defined.
    return {d->changed.begin(), d->changed.end()};
}

// --- saving ---

bool ManagedObjectContext::save(QString *error)
{
    // A root context also writes when only journal removals are waiting; a child has no store
    // write of its own, so they do not count there.
    if (!hasChanges() && (m_parent || !hasJournalRemovals()))
        return true;
    return m_parent ? saveIntoParent(error) : saveIntoStore(error);
}

int ManagedObjectContext::failedStoreSaves() const
{
    std::lock_guard guard(d->lock);
    return d->failedStoreSaves;
}

QString ManagedObjectContext::lastStoreSaveError() const
{
    std::lock_guard guard(d->lock);
    return d->lastStoreSaveError;
}

void ManagedObjectContext::setSaveJournal(SaveJournal journal)
{
    std::lock_guard guard(d->lock);
    // The callback gets the notification of each store save that has record changes and returns
    // what is to be journaled with it.
    d->saveJournal = std::move(journal);
}

void ManagedObjectContext::forgetJournalEntries(const std::vector<qint64> &entries)
{
    std::lock_guard guard(d->lock);
    // Only queued here. The entries go with the next store save and stay queued if that write
    // fails.
    d->journalRemovals.insert(d->journalRemovals.end(), entries.begin(), entries.end());
}

bool ManagedObjectContext::hasJournalRemovals() const
{
    std::lock_guard guard(d->lock);
    return !d->journalRemovals.empty();
}

namespace {
// A change detached from the child's records, so the parent's queue does not have to touch them.
// For an inserted record values holds every attribute and indexes is empty; otherwise values[j]
// belongs to attribute indexes[j].
struct ChildChange
{
    qint64 pk;
    EntityKind kind;
    bool inserted;
    bool removed;
    bool persisted;
    std::vector<int> indexes;
    std::vector<QVariant> values;
};
} // namespace

// Copies the changes under this context's lock, applies them on the parent's queue and then marks
// them as settled. The store is not written; that takes a save of the parent.
bool ManagedObjectContext::saveIntoParent(QString *error)
{
    std::vector<ChildChange> changes;
    {
        std::lock_guard guard(d->lock);
        for (BaseSchema *r : d->changed) {
            ChildChange c{r->m_id.pk, r->entity().kind(), r->m_inserted, r->m_removed, r->m_persisted.load(), {}, {}};
            if (r->m_inserted) {
                c.values = r->m_values;
            } else {
                for (size_t i = 0; i < r->entity().attributes().size(); ++i)
                    if (r->m_changed[i]) {
                        c.indexes.push_back(int(i));
                        c.values.push_back(r->m_values[i]);
                    }
            }
            changes.push_back(std::move(c));
        }
    }
    ManagedObjectContext *parent = m_parent.get();
    std::shared_ptr<RecordStore> store = persistentStoreCoordinator();
    if (!store) {
        if (error)
            *error = QStringLiteral("the context has no store");
        return false;
    }
    parent->performAndWait([&] {
        std::vector<std::pair<BaseSchema *, QString>> notices;
        for (ChildChange &c : changes) {
            // Created and deleted within this context, so the parent has never heard of it.
            if (c.inserted && c.removed)
                continue;
            if (c.inserted) {
                std::lock_guard guard(parent->d->lock);
                BaseSchema *record = nullptr;
                auto it = parent->d->objects.find(c.pk);
                if (it != parent->d->objects.end()) {
                    // The parent may know the key already; its object is then reused so that
                    // pointers to it stay valid.
                    record = it->second.get();
                } else {
                    record = parent->makeRecord(c.kind);
                    record->m_context = parent;
                    record->m_id = ObjectID{store.get(), c.pk};
                    parent->registerRecord(record);
                }
                record->m_values = std::move(c.values);
                // If the store already has the record, it counts in the parent as altered, not
                // inserted, and the next store save updates its row.
                record->m_inserted = !c.persisted;
                record->m_changed.set();
                record->m_persisted = c.persisted;
                parent->d->changed.insert(record);
                continue;
            }
            BaseSchema *record = parent->existingObject(ObjectID{store.get(), c.pk});
            // The parent no longer has the record, so the child's change to it is dropped.
            if (!record)
                continue;
            // Must come before the child's values are applied: the slots of a fault are not
            // loaded, and a later load would overwrite what was written here.
            if (record->m_fault.load())
                parent->fulfillFault(record);
            std::lock_guard guard(parent->d->lock);
            if (c.removed) {
                record->m_removed = true;
                parent->d->changed.insert(record);
                continue;
            }
            // The child's changed properties win; the parent's other changes stay.
            for (size_t j = 0; j < c.indexes.size(); ++j) {
                const size_t i = size_t(c.indexes[j]);
                record->m_values[i] = std::move(c.values[j]);
                record->m_changed[i] = true;
                notices.emplace_back(record, record->entity().attributes()[i].name);
            }
            parent->d->changed.insert(record);
        }
        // Observers run once all changes are in place and the parent's lock is free, so they see
        // the finished state.
        for (const auto &[record, key] : notices)
            parent->d->notify(record, key);
    });
    std::lock_guard guard(d->lock);
    // False, because the records have reached the parent but not yet the store.
    d->settleChanged(false);
    return true;
}

// Gathers writes and notification from the changed set, asks the journal for its entry, writes,
// and only after success settles the records and informs children and listeners. On failure the
// changes stay pending, so a later save can try again.
bool ManagedObjectContext::saveIntoStore(QString *error)
{
    std::shared_ptr<RecordStore> store = persistentStoreCoordinator();
    if (!store || !store->hasValidStores()) {
        if (error)
            *error = QStringLiteral("the context has no store");
        return false;
    }
    std::vector<StoreWrite> writes;
    SaveNotification note;
    QHash<qint64, QVariantMap> values;
    QList<qint64> persisted;
    {
        std::lock_guard guard(d->lock);
        writes.reserve(d->changed.size());
        for (BaseSchema *r : d->changed) {
            const auto &attributes = r->entity().attributes();
            RecordChange change;
            change.objectID = r->m_id;
            change.entityName = r->entityName();
            change.uid = r->uid();
            // Never reached the store, so there is no row to delete and nothing to announce.
            if (r->m_inserted && r->m_removed)
                continue;
            if (r->m_inserted) {
                StoreWrite w{StoreWrite::Type::insert, r->m_id.pk, r->entity().kind(), {}, {}};
                w.allValues = &r->m_values;  // the records stay put until the write is done
                writes.push_back(std::move(w));
                change.changedKeys.reserve(qsizetype(attributes.size()));
                // For a new record the attributes that have a value count as changed.
                for (size_t i = 0; i < attributes.size(); ++i)
                    if (!r->m_values[i].isNull())
                        change.changedKeys.append(attributes[i].name);
                change.record = r;
                note.inserted.append(change);
                persisted.append(r->m_id.pk);
                continue;
            } else if (r->m_removed) {
                writes.push_back({StoreWrite::Type::remove, r->m_id.pk, r->entity().kind(), {}, {}});
                // A deletion carries the record's last values, since listeners cannot read them
                // from the store any more.
                for (size_t i = 0; i < attributes.size(); ++i)
                    change.values.insert(attributes[i].name, r->m_values[i]);
                note.deleted.append(change);
            } else {
                StoreWrite w{StoreWrite::Type::update, r->m_id.pk, r->entity().kind(), {}, {}};
                // Only altered attributes are written, so the other columns of the row keep what
                // they hold.
                for (size_t i = 0; i < r->entity().attributes().size(); ++i)
                    if (r->m_changed[i]) {
                        w.indexes.push_back(int(i));
                        w.values.push_back(r->m_values[i]);
                        change.changedKeys.append(attributes[i].name);
                        change.values.insert(attributes[i].name, r->m_values[i]);
                    }
                writes.push_back(std::move(w));
                change.record = r;
                note.updated.append(change);
            }
            // Kept by key for the merge into the children, which must not read this context's
            // records from their own queues.
            values.insert(r->m_id.pk, change.values);
        }
    }
    JournalWrite journal;
    SaveJournal saveJournal;
    {
        std::lock_guard guard(d->lock);
        journal.remove = d->journalRemovals;
        // The callback is copied so it can run without the lock.
        saveJournal = d->saveJournal;
    }
    // A save that only removes journal entries has no changes to describe and adds no entry.
    if (saveJournal && !note.isEmpty())
        journal.add = saveJournal(note);
    QString message;
    // Records and journal go to the store in the same call.
    if (!store->impl().write(writes, message, &journal)) {
        if (error)
            *error = message;
        {
            std::lock_guard guard(d->lock);
            ++d->failedStoreSaves;
            d->lastStoreSaveError = message;
        }
        // Emitted after the lock is released, so a listener may call back into the context.
        emit storeSaveFailed(message);
        return false;
    }
    note.journalEntry = journal.addedId;
    {
        std::lock_guard guard(d->lock);
        // New requests are appended at the end, so the entries just written are the first ones:
        // with three written and one added meanwhile, only the last remains.
        d->settleChanged(true);
        // Removals asked for during the save wait for the next one.
        d->journalRemovals.erase(d->journalRemovals.begin(),
                                 d->journalRemovals.begin() + std::ptrdiff_t(journal.remove.size()));
    }
    // Children's copies of records that just reached the store now have a
    // store identity too, merging or not.
    std::vector<std::shared_ptr<ManagedObjectContext>> pendingChildren = d->liveChildren();
    // Walks down through all generations, as grandchildren may hold copies too. One context is
    // locked at a time.
    while (!pendingChildren.empty()) {
        std::shared_ptr<ManagedObjectContext> child = pendingChildren.back();
        pendingChildren.pop_back();
        {
            std::lock_guard guard(child->d->lock);
            for (qint64 pk : persisted) {
                auto it = child->d->objects.find(pk);
                if (it != child->d->objects.end())
                    it->second->m_persisted = true;
            }
        }
        for (auto &grandchild : child->d->liveChildren())
            pendingChildren.push_back(grandchild);
    }
    if (!note.isEmpty()) {
        emit didSave(note);
        for (const std::shared_ptr<ManagedObjectContext> &child : d->liveChildren()) {
            // Only direct children that asked for merging get the new values.
            if (!child->m_mergesFromParent)
                continue;
            // The record pointers belong to this context and must not be used on a child's queue,
            // so the child's copy of the notification has them cleared.
            SaveNotification forChild = note;
            for (RecordChange &c : forChild.inserted)
                c.record = nullptr;
            for (RecordChange &c : forChild.updated)
                c.record = nullptr;
            std::weak_ptr<ManagedObjectContext> weak = child;
            child->perform([weak, forChild, values, persisted] {
                if (auto c = weak.lock())
                    c->mergeFromParent(forChild, values, persisted);
            });
        }
    }
    return true;
}

// Brings saved values into records this context already holds; records it does not know are left
// for a later fetch.
void ManagedObjectContext::mergeFromParent(const SaveNotification &notification,
                                           const QHash<qint64, QVariantMap> &values, const QList<qint64> &persisted)
{
    Q_UNUSED(persisted);
    std::vector<std::pair<BaseSchema *, QString>> notices;
    {
        std::lock_guard guard(d->lock);
        for (const RecordChange &c : notification.updated) {
            auto it = d->objects.find(c.objectID.pk);
            if (it == d->objects.end())
                continue;
            BaseSchema *record = it->second.get();
            if (record->m_fault.load())
                continue;  // reads the saved values when first used
            const QVariantMap &v = values.value(c.objectID.pk);
            for (const QString &key : c.changedKeys) {
                const int i = record->entity().indexOf(key);
                // A key the entity lacks gives -1 and is skipped as well.
                if (i < 0 || record->m_changed[size_t(i)])
                    continue;  // this context's own change wins
                // The attribute is not marked as changed, so the merged value is not saved back to
                // the parent.
                record->m_values[size_t(i)] = v.value(key);
                notices.emplace_back(record, key);
            }
        }
        for (const RecordChange &c : notification.deleted) {
            auto it = d->objects.find(c.objectID.pk);
            // A record with unsaved changes here survives the deletion. Others are marked without
            // entering the changed set, since the row is already gone and needs no second delete.
            if (it != d->objects.end() && !d->changed.count(it->second.get()))
                it->second->m_removed = true;
        }
    }
    // Observers are told after the lock is released, when all values are merged.
    for (const auto &[record, key] : notices)
        d->notify(record, key);
}

// --- helpers that log instead of failing ---

std::shared_ptr<KVPrivateManagedObjectContext> ManagedObjectContext::qzNewPrivateContext()
{
    // The child holds this context strongly, while this context knows it only weakly, so the
    // caller must keep the returned pointer.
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

// The store must not be null, which the callers check through storeReadyForSave. Having nothing to
// save counts as success.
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
        // The short-circuit keeps loggedSave from being reached with a null store. The result can
        // be captured by reference since performAndWait blocks.
        result = storeReadyForSave(store) && loggedSave(store, "qzSaveAndHandleError");
    });
    return result;
}

bool ManagedObjectContext::qzPerformAndWaitAndSave(const std::function<void()> &work)
{
    bool result = true;
    performAndWait([&] {
        std::shared_ptr<RecordStore> store = persistentStoreCoordinator();
        // Checked before the work: if the store is not ready, the work does not run at all and the
        // result is false.
        if (!storeReadyForSave(store)) {
            result = false;
            return;
        }
        work();
        result = loggedSave(store, "qzPerformAndWaitAndSave");
    });
    return result;
}

// Runs on the context's queue and waits. A failure is logged and gives an empty list, which the
// caller cannot tell from no matches.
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

QList<BaseSchema *> ManagedObjectContext::qzFetch(QStringView entityName,
                                                  const std::function<void(FetchRequest &)> &setupBlock)
{
    FetchRequest request(entityName.toString());
    // The setup runs on the calling thread, before the fetch moves to the context's queue.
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
    // Subentities are left out, unlike in a request that sets the flag.
    request.includesSubentities = false;
    qint64 result = 0;
    performAndWait([&] {
        QString error;
        const qint64 n = count(request, &error);
        // The error value -1 is turned into 0 for the caller, so only the log shows that the count
        // failed.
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
    // Tokens count upwards and are not reused, so an old token cannot remove a newer observer.
    const int token = d->nextObserver++;
    d->observers.emplace(token, std::move(observer));
    d->observerCount = int(d->observers.size());
    return token;
}

void ManagedObjectContext::removeValueObserver(int token)
{
    std::lock_guard guard(d->observerLock);
    // An unknown token has no effect.
    d->observers.erase(token);
    d->observerCount = int(d->observers.size());
}

} // namespace tavrel::model
