#include "model/context/managedobjectcontext.h"

#include <algorithm>
#include <memory_resource>

#include "foundation/log.h"
#include "model/context/managedobjectcontext_p.h"
#include "model/predicates/predicatesupport.h"
#include "model/store/recordstore.h"
#include "model/store/recordstore_p.h"

namespace tavrel::model {

namespace {

int compareForSort(const BaseSchema &a, const BaseSchema &b, const QList<SortDescriptor> &sort)
{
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
            c = predicatesupport::compareValues(attribute ? attribute->kind : AttributeKind::text, x, y, 0).value_or(0);
        }
        if (c != 0)
            return s.ascending ? c : -c;
    }
    return 0;
}

// The entity a fetch names, and whether the store can be read; the reason
// when not.
QString fetchTarget(const FetchRequest &request, const std::shared_ptr<RecordStore> &store,
                    const EntityDescription *&entity)
{
    entity = EntityDescription::named(request.entityName);
    if (!entity)
        return QStringLiteral("no entity named '%1'").arg(request.entityName);
    if (!store || !store->hasValidStores())
        return QStringLiteral("the context has no store");
    return QString();
}

} // namespace

// --- fetching ---

struct ManagedObjectContext::Pending
{
    struct Overlay
    {
        EntityKind kind = EntityKind::base;
        std::vector<QVariant> values;
        bool removed = false;
        bool persisted = false;
    };
    std::unordered_map<qint64, Overlay> overlay; // the ancestors' changes
    std::unordered_set<qint64> own;
    std::unordered_set<EntityKind> ownKinds;
    bool empty() const { return overlay.empty() && own.empty(); }
    // Whether any of them can change what a fetch of entity selects. The
    // settings records (this device's and the library's) are read by no
    // predicate of another kind: their unsaved changes (the opening writes
    // some) leave a fetch of documents to the store alone, which then gives
    // faults instead of every row read and sorted in memory.
    bool bearsOn(const EntityDescription &entity) const
    {
        const auto bears = [&](EntityKind kind) {
            return entity.isBase() || kind == entity.kind()
                   || (kind != EntityKind::local && kind != EntityKind::settings);
        };
        for (const auto &entry : overlay)
            if (bears(entry.second.kind))
                return true;
        return std::any_of(ownKinds.begin(), ownKinds.end(), bears);
    }
    bool contains(qint64 pk) const { return own.count(pk) || overlay.count(pk); }
};

ManagedObjectContext::Pending ManagedObjectContext::pendingChanges() const
{
    Pending pending;
    // This context's hand-overs are looked at before its parent: one the
    // parent takes in meanwhile is then found there (or, written, in the
    // store) instead of in neither.
    std::vector<std::shared_ptr<ChildSave>> handed;
    {
        std::lock_guard guard(d->lock);
        d->dropEnteredHandOvers();
        handed = d->handedInFlight;
    }
    // Unsaved changes of the ancestors, nearest last so it wins.
    std::vector<ManagedObjectContext *> ancestors;
    for (ManagedObjectContext *a = m_parent.get(); a; a = a->m_parent.get())
        ancestors.push_back(a);
    for (auto it = ancestors.rbegin(); it != ancestors.rend(); ++it) {
        std::lock_guard guard((*it)->d->lock);
        for (BaseSchema *r : (*it)->d->changed)
            pending.overlay[r->m_id.pk] = Pending::Overlay{r->entity().kind(), r->m_values, r->m_removed, r->m_persisted.load()};
    }
    for (const std::shared_ptr<ChildSave> &h : handed)
        for (const ChildSave::InFlight &r : h->inFlight)
            pending.overlay[r.pk] = Pending::Overlay{r.kind, r.values, r.removed, r.persisted};
    std::lock_guard guard(d->lock);
    for (BaseSchema *r : d->changed) {
        pending.own.insert(r->m_id.pk);
        pending.ownKinds.insert(r->entity().kind());
    }
    return pending;
}

QList<BaseSchema *> ManagedObjectContext::pendingMatches(const EntityDescription &entity, const FetchRequest &request,
                                                         const Pending &pending)
{
    std::shared_ptr<RecordStore> store = persistentStoreCoordinator();
    QList<BaseSchema *> result;
    std::unordered_set<qint64> candidates = pending.own;
    for (const auto &[pk, o] : pending.overlay)
        candidates.insert(pk);
    for (qint64 pk : candidates) {
        BaseSchema *record = nullptr;
        {
            std::lock_guard guard(d->lock);
            auto it = d->objects.find(pk);
            if (it != d->objects.end()) {
                record = it->second.get();
            } else {
                const Pending::Overlay &o = pending.overlay.at(pk);
                if (o.removed)
                    continue;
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

QList<BaseSchema *> ManagedObjectContext::execute(const FetchRequest &request, QString *error)
{
    QString message;
    auto fail = [&](const QString &m) {
        if (error)
            *error = m;
        return QList<BaseSchema *>();
    };
    const EntityDescription *entity = nullptr;
    std::shared_ptr<RecordStore> store = persistentStoreCoordinator();
    if (const QString why = fetchTarget(request, store, entity); !why.isEmpty())
        return fail(why);
    RecordStore::Impl &impl = store->impl();
    SqlFilter filter;
    QString orderBy;
    if (!RecordStore::Impl::compileFilter(*entity, request.includesSubentities, request.predicate, filter, message)
        || !RecordStore::Impl::compileOrder(*entity, request.sortDescriptors, orderBy, message))
        return fail(message);

    const Pending changes = pendingChanges();
    const bool pending = !changes.empty() && changes.bearsOn(*entity);

    // With unsaved changes that bear on the fetch, the store still gives
    // the rest as faults, in its order, and the changed records that now
    // match are put in their places: the list of a large library is not
    // read and sorted in memory while an import saves.
    const bool faults = request.returnsObjectsAsFaults;
    const int limit = pending ? 0 : request.fetchLimit;
    const int offset = pending ? 0 : request.fetchOffset;
    std::vector<StoreRow> rows;
    auto batch = std::make_shared<FaultBatch>();
    if (faults && !entity->isBase()) {
        // Every row is of the fetched kind: the keys alone make the faults,
        // read straight into the batch they later fill from.
        if (!impl.selectKeys(filter, orderBy, limit, offset, batch->pks, nullptr, message))
            return fail(message);
        // Their uids are read when first asked for, by the same query, and
        // matched by key: rows saved since then are read as any fault is.
        const std::weak_ptr<RecordStore> weakStore = store;
        batch->readUids = [weakStore, filter, orderBy, limit, offset](const FaultBatch &keys, std::vector<QVariant> &out) {
            const std::shared_ptr<RecordStore> from = weakStore.lock();
            if (!from || !from->hasValidStores())
                return;
            // Sized for the rows the batch knows: a list of a whole library
            // grown by doubling kept up to twice the room for as long as
            // its faults live.
            std::vector<qint64> pks;
            std::vector<QVariant> uids;
            pks.reserve(keys.pks.size());
            uids.reserve(keys.pks.size());
            QString error;
            if (!from->impl().selectKeys(filter, orderBy, limit, offset, pks, &uids, error))
                return;
            if (pks == keys.pks) {
                out = std::move(uids);
                return;
            }
            std::unordered_map<qint64, size_t> at;
            at.reserve(keys.pks.size());
            for (size_t i = 0; i < keys.pks.size(); ++i)
                at.emplace(keys.pks[i], i);
            out.assign(keys.pks.size(), QVariant());
            for (size_t i = 0; i < pks.size(); ++i)
                if (const auto found = at.find(pks[i]); found != at.end())
                    out[found->second] = std::move(uids[i]);
        };
    } else if (!impl.select(*entity, filter, orderBy, limit, offset, rows, message, faults,
                            faults ? &batch->uids : nullptr)) {
        return fail(message);
    }
    if (faults) {
        const bool keysOnly = !entity->isBase();
        if (!keysOnly) {
            batch->pks.reserve(rows.size());
            for (const StoreRow &row : rows)
                batch->pks.push_back(row.pk);
        }
        std::shared_ptr<const FaultBatch> shared = batch;
        const size_t n = batch->pks.size();
        QList<BaseSchema *> result;
        result.reserve(qsizetype(n));
        {
            std::lock_guard guard(d->lock);
            d->objects.reserve(d->objects.size() + n);
            int index = 0;
            for (size_t i = 0; i < n; ++i) {
                const qint64 pk = batch->pks[i];
                if (pending && changes.contains(pk)) {
                    ++index;
                    continue;  // judged below on its current values
                }
                const EntityKind kind = keysOnly ? entity->kind() : rows[i].kind;
                // One hash look-up per row: a list of 100k rows pays it 100k times.
                auto [it, added] = d->objects.try_emplace(pk);
                if (!added) {
                    if (!it->second->m_removed)
                        result.append(it->second.get());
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
        }
        if (!pending)
            return result;
        QList<BaseSchema *> changed = pendingMatches(*entity, request, changes);
        const auto before = [&](const BaseSchema *a, const BaseSchema *b) {
            const int c = compareForSort(*a, *b, request.sortDescriptors);
            if (c != 0)
                return c < 0;
            const bool descending = !request.sortDescriptors.isEmpty() && !request.sortDescriptors.back().ascending;
            return descending ? a->m_id.pk > b->m_id.pk : a->m_id.pk < b->m_id.pk;
        };
        std::stable_sort(changed.begin(), changed.end(), before);
        // Each changed record goes after those of the store it does not
        // come before: a few comparisons each, which read only the records
        // they meet.
        qsizetype from = 0;
        for (BaseSchema *record : changed) {
            const auto at = std::upper_bound(result.begin() + from, result.end(), record,
                                             [&](const BaseSchema *r, const BaseSchema *x) { return before(r, x); });
            from = qsizetype(at - result.begin());
            result.insert(from, record);
            ++from;
        }
        if (request.fetchOffset > 0)
            result.remove(0, std::min<qsizetype>(request.fetchOffset, result.size()));
        if (request.fetchLimit > 0 && result.size() > request.fetchLimit)
            result.resize(request.fetchLimit);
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
                if (existing->m_removed)
                    continue;
                // An unchanged record takes the store's values.
                if (!existing->hasChanges() && existing->entity().kind() == row.kind
                    && !d->isDetached(row.pk)) {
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
    std::stable_sort(result.begin(), result.end(), [&](const BaseSchema *a, const BaseSchema *b) {
        const int c = compareForSort(*a, *b, request.sortDescriptors);
        if (c != 0)
            return c < 0;
        const bool descending = !request.sortDescriptors.isEmpty() && !request.sortDescriptors.back().ascending;
        return descending ? a->m_id.pk > b->m_id.pk : a->m_id.pk < b->m_id.pk;
    });
    if (request.fetchOffset > 0)
        result.remove(0, std::min<qsizetype>(request.fetchOffset, result.size()));
    if (request.fetchLimit > 0 && result.size() > request.fetchLimit)
        result.resize(request.fetchLimit);
    return result;
}

bool ManagedObjectContext::executeEach(const FetchRequest &request,
                                       const std::function<void(const BaseSchema &)> &onRecord, QString *error)
{
    QString message;
    auto fail = [&](const QString &m) {
        if (error)
            *error = m;
        return false;
    };
    const EntityDescription *entity = nullptr;
    std::shared_ptr<RecordStore> store = persistentStoreCoordinator();
    if (const QString why = fetchTarget(request, store, entity); !why.isEmpty())
        return fail(why);
    if (!request.returnsObjectsAsFaults || !pendingChanges().empty()) {
        // Unsaved changes are judged on their values as they stand, and a
        // loaded fetch refreshes the records it holds: both are the fetch's.
        const QList<BaseSchema *> records = execute(request, &message);
        if (!message.isEmpty())
            return fail(message);
        for (const BaseSchema *record : records)
            onRecord(*record);
        return true;
    }
    RecordStore::Impl &impl = store->impl();
    SqlFilter filter;
    QString orderBy;
    std::vector<StoreRow> keys;
    if (!RecordStore::Impl::compileFilter(*entity, request.includesSubentities, request.predicate, filter, message)
        || !RecordStore::Impl::compileOrder(*entity, request.sortDescriptors, orderBy, message)
        || !impl.select(*entity, filter, orderBy, request.fetchLimit, request.fetchOffset, keys, message, true))
        return fail(message);

    // One record per kind takes the values of each row in turn; they end
    // with the call, their storage with the arena.
    std::pmr::monotonic_buffer_resource arena;
    std::vector<RecordPtr> scratch(EntityDescription::all().size());
    const auto scratchOf = [&](EntityKind kind) {
        RecordPtr &slot = scratch[size_t(kind)];
        if (!slot) {
            slot.reset(BaseSchema::make(kind, arena));
            slot->m_context = this;
            slot->m_persisted.store(true, std::memory_order_relaxed);
        }
        return slot.get();
    };
    // A page as a fault fills its neighbours: one query for the rows the
    // context does not hold loaded.
    constexpr size_t page = 256;
    std::vector<const BaseSchema *> held;
    std::vector<StoreRow> rows;
    for (size_t begin = 0; begin < keys.size(); begin += page) {
        const size_t end = std::min(begin + page, keys.size());
        held.assign(end - begin, nullptr);
        std::vector<bool> skipped(end - begin, false);
        SqlFilter missing;
        QStringList marks;
        {
            std::lock_guard guard(d->lock);
            for (size_t i = begin; i < end; ++i) {
                const auto it = d->objects.find(keys[i].pk);
                if (it != d->objects.end()) {
                    const BaseSchema *record = it->second.get();
                    if (record->m_removed) {
                        skipped[i - begin] = true;
                        continue;
                    }
                    if (!record->m_fault.load()) {
                        held[i - begin] = record;
                        continue;
                    }
                }
                marks.append(QStringLiteral("?"));
                missing.parameters.append(keys[i].pk);
            }
        }
        rows.clear();
        if (!marks.isEmpty()) {
            missing.sql = QStringLiteral("pk IN (%1)").arg(marks.join(u','));
            QString readError;
            impl.select(EntityDescription::of(EntityKind::base), missing, QStringLiteral("pk ASC"), 0, 0, rows,
                        readError);
        }
        for (size_t i = begin; i < end; ++i) {
            if (skipped[i - begin])
                continue;
            if (const BaseSchema *record = held[i - begin]) {
                onRecord(*record);
                continue;
            }
            const qint64 pk = keys[i].pk;
            const auto row = std::lower_bound(rows.begin(), rows.end(), pk,
                                              [](const StoreRow &r, qint64 key) { return r.pk < key; });
            BaseSchema *record = scratchOf(keys[i].kind);
            record->m_id = ObjectID{store.get(), pk};
            if (row != rows.end() && row->pk == pk && row->kind == keys[i].kind) {
                record->m_values = std::move(row->values);
            } else {
                // Gone from the store since the keys were read: it reads as
                // empty, as the fault of a fetch would.
                QZ_LOG_WARNING(QStringLiteral("#model Record %1 is no longer in the store").arg(pk));
                record->m_values.assign(record->entity().attributes().size(), QVariant());
            }
            onRecord(*record);
        }
    }
    return true;
}

QList<QVariantMap> ManagedObjectContext::executeDictionaries(const FetchRequest &request, QString *error)
{
    QString message;
    QList<QVariantMap> out;
    const EntityDescription *entity = EntityDescription::named(request.entityName);
    std::shared_ptr<RecordStore> store = persistentStoreCoordinator();
    SqlFilter filter;
    QString orderBy;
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
        const bool pending = hasChangesOf(entity->name());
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
            one.sql = QStringLiteral("(") + filter.sql + QStringLiteral(") AND pk = ?");
            one.parameters.append(QVariant());
            bool counted = store->impl().count(filter, n, message);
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
    // Detached values are not in the store yet either, until their write ends.
    return !d->changed.empty()
           || std::any_of(d->detached.begin(), d->detached.end(),
                          [](const std::shared_ptr<const DetachedValues> &set) { return !set->stored.load(); });
}

bool ManagedObjectContext::hasChangesOf(QStringView entityName) const
{
    const EntityDescription *entity = EntityDescription::named(entityName.toString());
    if (!entity)
        return false;
    // Only unsaved records of the kinds counted make the store's count
    // stale: the settings a load writes must not turn the count of every
    // document into a fetch of every document.
    const auto concerns = [entity](const std::unordered_set<BaseSchema *> &changed) {
        return entity->isBase() ? !changed.empty()
                                : std::any_of(changed.begin(), changed.end(),
                                              [entity](BaseSchema *r) { return &r->entity() == entity; });
    };
    for (const ManagedObjectContext *c = this; c; c = c->m_parent.get()) {
        std::lock_guard guard(c->d->lock);
        if (concerns(c->d->changed))
            return true;
    }
    return false;
}

int ManagedObjectContext::compareInFetchOrder(const BaseSchema &a, const BaseSchema &b, const QList<SortDescriptor> &sort)
{
    if (const int c = compareForSort(a, b, sort); c != 0)
        return c;
    const qint64 x = a.m_id.pk, y = b.m_id.pk;
    const int byKey = x < y ? -1 : (x > y ? 1 : 0);
    return !sort.isEmpty() && !sort.back().ascending ? -byKey : byKey;
}

std::size_t ManagedObjectContext::loadedRecordCount() const
{
    std::lock_guard guard(d->lock);
    std::size_t loaded = 0;
    for (const auto &[pk, record] : d->objects)
        if (!record->m_fault.load() && !record->m_removed)
            ++loaded;
    return loaded;
}

std::vector<BaseSchema *> ManagedObjectContext::changedObjects() const
{
    std::lock_guard guard(d->lock);
    return {d->changed.begin(), d->changed.end()};
}

} // namespace tavrel::model
