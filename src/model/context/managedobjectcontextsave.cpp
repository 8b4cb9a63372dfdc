/*
 * Moves a context's pending changes one level up: into the parent context if there is one,
 * otherwise into the record store. A child save copies its changes out, applies them on the parent
 * and then settles the child. A root save writes rows and journal entries in one store call,
 * settles, and tells children through queued merges. Apart from this, chosen values can be
 * detached, written in parts and ended while ordinary saves go on. The private lock guards the
 * shared lists and is released during store writes.
 */
#include "model/context/managedobjectcontext.h"

#include "foundation/log.h"
#include "foundation/mainthread.h"
#include "model/context/managedobjectcontext_p.h"
#include "model/store/recordstore.h"
#include "model/store/recordstore_p.h"

#include <algorithm>

namespace tavrel::model {

// --- saving ---

bool ManagedObjectContext::save(QString *error)
{
    // Journal removals count as work just for a context without a parent, since saveIntoStore
    // writes them. With a parent and no changes, the save returns true at once and the removals
    // stay queued.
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

// A save copies the callback under the lock and calls it without the lock. It gets the save's
// notification, and what it returns is written along with the rows.
void ManagedObjectContext::setSaveJournal(SaveJournal journal)
{
    std::lock_guard guard(d->lock);
    d->saveJournal = std::move(journal);
}

// New entries go to the end because a finished save erases as many from the front as it took.
// Nothing is written here; the next successful store save removes them.
void ManagedObjectContext::forgetJournalEntries(const std::vector<qint64> &entries)
{
    std::lock_guard guard(d->lock);
    d->journalRemovals.insert(d->journalRemovals.end(), entries.begin(), entries.end());
}

bool ManagedObjectContext::hasJournalRemovals() const
{
    std::lock_guard guard(d->lock);
    return !d->journalRemovals.empty();
}

// Takes no lock itself: endDetached calls it with the lock held. The binary search relies on
// detachValues having sorted sortedPks.
bool ManagedObjectContext::Private::isDetached(qint64 pk) const
{
    return std::any_of(detached.begin(), detached.end(), [pk](const std::shared_ptr<const DetachedValues> &set) {
        return std::binary_search(set->sortedPks.begin(), set->sortedPks.end(), pk);
    });
}

// Takes changed values of the given attributes out of the normal save and packs them for
// writeDetached. Clearing the changed flags keeps saveIntoStore from writing them too; endDetached
// must follow with the outcome. Returns null without a store, with no attributes or more than 64
// (one mask bit each), or if no record has a matching change.
std::shared_ptr<ManagedObjectContext::DetachedValues>
ManagedObjectContext::detachValues(const std::vector<BaseSchema *> &records, const std::vector<int> &attributes)
{
    auto out = std::make_shared<DetachedValues>();
    out->store = persistentStoreCoordinator();
    if (!out->store || attributes.empty() || attributes.size() > 64)
        return nullptr;
    out->attributes = attributes;
    const size_t width = attributes.size();
    std::lock_guard guard(d->lock);
    out->records.reserve(records.size());
    out->pks.reserve(records.size());
    out->kinds.reserve(records.size());
    out->masks.reserve(records.size());
    out->values.reserve(records.size() * width);
    for (BaseSchema *r : records) {
        // Only values of a stored record: an insertion or removal is the save's.
        if (!r || r->m_context != this || r->m_inserted || r->m_removed || r->m_fault.load() || !r->m_persisted.load())
            continue;
        // Bit j stands for attributes[j], not for the attribute's own index. With attributes {3,
        // 7} and only 7 changed, the mask is binary 10 and the row is an empty value followed by
        // the value of 7. An index outside the record leaves its bit clear, so later loops skip
        // it.
        std::uint64_t mask = 0;
        for (size_t j = 0; j < width; ++j) {
            const int i = attributes[j];
            if (i >= 0 && size_t(i) < r->m_values.size() && r->m_changed[size_t(i)])
                mask |= std::uint64_t(1) << j;
        }
        if (!mask)
            continue;
        for (size_t j = 0; j < width; ++j) {
            if (mask & (std::uint64_t(1) << j)) {
                out->values.push_back(r->m_values[size_t(attributes[j])]);
                r->m_changed[size_t(attributes[j])] = false;
            } else {
                // Placeholders keep every row at the same width, so value j of row k sits at k *
                // width + j.
                out->values.emplace_back();
            }
        }
        // A record with other changed attributes stays in the set, and the normal save writes
        // those.
        if (!r->m_changed.any())
            d->changed.erase(r);
        r->m_detachedValues = true;
        out->records.push_back(r);
        out->pks.push_back(r->m_id.pk);
        out->kinds.push_back(r->entity().kind());
        out->masks.push_back(mask);
    }
    if (out->records.empty())
        return nullptr;
    out->sortedPks = out->pks;
    if (!std::is_sorted(out->sortedPks.begin(), out->sortedPks.end()))
        std::sort(out->sortedPks.begin(), out->sortedPks.end());
    d->detached.push_back(out);
    return out;
}

// Writes the set in parts, each with its own store call: 5 rows in parts of 2 cover rows 0-1, 2-3
// and 4. A failure stops the loop with earlier parts already written; the values are then kept, so
// endDetached can flag them again.
bool ManagedObjectContext::writeDetached(DetachedValues &values, const std::vector<qint64> &journalRemovals,
                                         QString *error, std::size_t rowsPerPart)
{
    RecordStore::Impl &impl = values.store->impl();
    // A part size of 0 would keep begin from advancing and the loop would not end.
    const std::size_t part = std::max<std::size_t>(rowsPerPart, 1);
    const std::size_t width = values.attributes.size();
    const std::size_t count = values.records.size();
    std::size_t begin = 0;
    // Running the body before the test lets an empty set still make one call, which carries the
    // journal removals.
    do {
        const std::size_t end = std::min(count, begin + part);
        std::vector<StoreWrite> writes;
        writes.reserve(end - begin);
        for (std::size_t k = begin; k < end; ++k) {
            StoreWrite w{StoreWrite::Type::update, values.pks[k], values.kinds[k], {}, {}};
            for (std::size_t j = 0; j < width; ++j)
                if (values.masks[k] & (std::uint64_t(1) << j)) {
                    w.indexes.push_back(values.attributes[j]);
                    w.values.push_back(values.values[k * width + j]);
                }
            writes.push_back(std::move(w));
        }
        JournalWrite journal;
        // Removals go with the last part, so the journal entries stay until all rows are written.
        if (end == count)
            journal.remove = journalRemovals;
        QString message;
        if (!impl.write(writes, message, &journal)) {
            if (error)
                *error = message;
            return false;
        }
        begin = end;
        // A save that waits for the store (the main thread's) goes next.
        if (begin < count)
            impl.waitForWriters();
    } while (begin < count);
    // Freed here rather than where the detach is ended: only the keys are
    // read there once the store holds the values.
    values.values = {};
    values.records = {};
    values.pks = {};
    values.stored.store(true);
    values.kinds = {};
    values.masks = {};
    return true;
}

// Closes a detach. The set leaves the list first, so isDetached answers for the sets still open,
// and a record that another set also holds keeps its flag. On failure the changed flags come back
// for the next save.
void ManagedObjectContext::endDetached(const std::shared_ptr<DetachedValues> &values, bool written)
{
    if (!values)
        return;
    std::lock_guard guard(d->lock);
    std::erase(d->detached, values);
    // Looked up by key: a written set no longer holds its records.
    for (qint64 pk : values->sortedPks) {
        auto it = d->objects.find(pk);
        if (it != d->objects.end() && !d->isDetached(pk))
            it->second->m_detachedValues = false;
    }
    if (written)
        return;
    const std::size_t width = values->attributes.size();
    for (std::size_t k = 0; k < values->records.size(); ++k) {
        BaseSchema *r = values->records[k];
        if (r->m_removed || r->m_fault.load())
            continue;
        for (std::size_t j = 0; j < width; ++j) {
            if (!(values->masks[k] & (std::uint64_t(1) << j)))
                continue;
            const size_t i = size_t(values->attributes[j]);
            const QVariant &now = r->m_values[i];
            const QVariant &then = values->values[k * width + j];
            // Flag the attribute again if it still holds the detached value; a different one was
            // put in since and is not touched. Two nulls match, a null and a value do not.
            if (now.isNull() == then.isNull() && (now.isNull() || now == then)) {
                r->m_changed[i] = true;
                d->changed.insert(r);
            }
        }
    }
}

// Copies the pending changes without settling them. An inserted record carries its full value list
// and no indexes; others carry pairs: with attributes 0 and 4 changed, indexes is {0, 4} and
// values has two items.
std::vector<ChildChange> ManagedObjectContext::changesForParent() const
{
    std::vector<ChildChange> changes;
    std::lock_guard guard(d->lock);
    changes.reserve(d->changed.size());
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
    return changes;
}

// Settles the changes once the request holds them, along with full copies of the records' values.
// changesForParent takes the lock itself, so it runs before the guard here.
void ManagedObjectContext::handOver(ChildSave &request)
{
    request.handed = changesForParent();
    std::lock_guard guard(d->lock);
    for (BaseSchema *r : d->changed)
        request.inFlight.push_back({r->m_id.pk, r->entity().kind(), r->m_values, r->m_removed, r->m_persisted.load()});
    d->settleChanged(false);
}

void ManagedObjectContext::settleChangesForParent()
{
    std::lock_guard guard(d->lock);
    d->settleChanged(false);
}

void ManagedObjectContext::applyChildChanges(RecordStore *store, std::vector<ChildChange> &changes)
{
    std::vector<std::pair<BaseSchema *, QString>> notices;
    for (ChildChange &c : changes) {
        if (c.inserted && c.removed)
            continue;
        if (c.inserted) {
            std::lock_guard guard(d->lock);
            BaseSchema *record = nullptr;
            auto it = d->objects.find(c.pk);
            if (it != d->objects.end()) {
                record = it->second.get();
            } else {
                record = makeRecord(c.kind);
                record->m_context = this;
                record->m_id = ObjectID{store, c.pk};
                registerRecord(record);
            }
            record->m_values = std::move(c.values);
            // A record that has reached the store in the meantime counts as an update here.
            // Setting all changed flags then makes saveIntoStore write every attribute, as an
            // insert would.
            record->m_inserted = !c.persisted;
            record->m_changed.set();
            record->m_persisted = c.persisted;
            d->changed.insert(record);
            continue;
        }
        BaseSchema *record = existingObject(ObjectID{store, c.pk});
        if (!record)
            continue;
        // The fault is filled before the child's values go in, so that they end up on top of the
        // stored ones.
        if (record->m_fault.load())
            fulfillFault(record);
        std::lock_guard guard(d->lock);
        if (c.removed) {
            record->m_removed = true;
            d->changed.insert(record);
            continue;
        }
        // The child's changed properties win; the parent's other changes stay.
        for (size_t j = 0; j < c.indexes.size(); ++j) {
            const size_t i = size_t(c.indexes[j]);
            record->m_values[i] = std::move(c.values[j]);
            record->m_changed[i] = true;
            notices.emplace_back(record, record->entity().attributes()[i].name);
        }
        d->changed.insert(record);
    }
    // Sent after all changes are in and the lock is free, so an observer that reads the context
    // sees the finished state.
    for (const auto &[record, key] : notices)
        d->notify(record, key);
}

// Nothing reaches the store here: the changes become pending ones of the parent. They are settled
// in the child once the parent has them; without a store they stay pending.
bool ManagedObjectContext::saveIntoParent(QString *error)
{
    std::vector<ChildChange> changes = changesForParent();
    ManagedObjectContext *parent = m_parent.get();
    std::shared_ptr<RecordStore> store = persistentStoreCoordinator();
    if (!store) {
        if (error)
            *error = QStringLiteral("the context has no store");
        return false;
    }
    parent->performAndWait([&] { parent->applyChildChanges(store.get(), changes); });
    settleChangesForParent();
    return true;
}

// Collects rows and notification in one pass under the lock, writes without it, then locks again
// to settle. The written callback hears the outcome before didSave or storeSaveFailed is emitted;
// without a valid store it is not called.
bool ManagedObjectContext::saveIntoStore(QString *error, const std::function<void(bool)> &written)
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
        // Only detached values, which their owner writes: nothing to commit.
        if (d->changed.empty() && d->journalRemovals.empty()) {
            if (written)
                written(true);
            return true;
        }
        writes.reserve(d->changed.size());
        for (BaseSchema *r : d->changed) {
            const auto &attributes = r->entity().attributes();
            RecordChange change;
            change.objectID = r->m_id;
            change.entityName = r->entityName();
            change.uid = r->uid();
            // Inserted and removed since the last save: it yields neither a row nor a notice.
            if (r->m_inserted && r->m_removed)
                continue;
            if (r->m_inserted) {
                StoreWrite w{StoreWrite::Type::insert, r->m_id.pk, r->entity().kind(), {}, {}};
                w.allValues = &r->m_values;  // the records stay put until the write is done
                writes.push_back(std::move(w));
                change.changedKeys.reserve(qsizetype(attributes.size()));
                for (size_t i = 0; i < attributes.size(); ++i)
                    if (!r->m_values[i].isNull())
                        change.changedKeys.append(attributes[i].name);
                change.record = r;
                note.inserted.append(change);
                persisted.append(r->m_id.pk);
                continue;
            } else if (r->m_removed) {
                writes.push_back({StoreWrite::Type::remove, r->m_id.pk, r->entity().kind(), {}, {}});
                for (size_t i = 0; i < attributes.size(); ++i)
                    change.values.insert(attributes[i].name, r->m_values[i]);
                note.deleted.append(change);
            } else {
                StoreWrite w{StoreWrite::Type::update, r->m_id.pk, r->entity().kind(), {}, {}};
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
            values.insert(r->m_id.pk, change.values);
        }
    }
    JournalWrite journal;
    SaveJournal saveJournal;
    {
        std::lock_guard guard(d->lock);
        journal.remove = d->journalRemovals;
        saveJournal = d->saveJournal;
    }
    // Called with the lock released, so the callback can use the context. A save with just journal
    // removals has an empty note: no entry is added, and the store still gets the removals.
    if (saveJournal && !note.isEmpty())
        journal.add = saveJournal(note);
    QString message;
    if (!store->impl().write(writes, message, &journal)) {
        if (error)
            *error = message;
        {
            // The changes are not settled and the journal removals stay queued, so the next save
            // tries both again.
            std::lock_guard guard(d->lock);
            ++d->failedStoreSaves;
            d->lastStoreSaveError = message;
        }
        if (written)
            written(false);
        emit storeSaveFailed(message);
        return false;
    }
    note.journalEntry = journal.addedId;
    {
        // With 3 removals taken and 2 more queued during the write, the first 3 are erased and 2
        // remain.
        std::lock_guard guard(d->lock);
        d->settleChanged(true);
        // Removals asked for during the save wait for the next one.
        d->journalRemovals.erase(d->journalRemovals.begin(),
                                 d->journalRemovals.begin() + std::ptrdiff_t(journal.remove.size()));
    }
    // Children's copies of records that just reached the store now have a
    // store identity too, merging or not.
    std::vector<std::shared_ptr<ManagedObjectContext>> pendingChildren = d->liveChildren();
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
    if (written)
        written(true);
    if (!note.isEmpty()) {
        emit didSave(note);
        for (const std::shared_ptr<ManagedObjectContext> &child : d->liveChildren()) {
            if (!child->m_mergesFromParent)
                continue;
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

// Brings a parent's store save into this context without marking anything as changed. Insertions
// and records not held here are skipped, and a deletion is ignored for a record with pending
// changes of its own.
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
                if (i < 0 || record->m_changed[size_t(i)])
                    continue;  // this context's own change wins
                record->m_values[size_t(i)] = v.value(key);
                notices.emplace_back(record, key);
            }
        }
        for (const RecordChange &c : notification.deleted) {
            auto it = d->objects.find(c.objectID.pk);
            // The record is not added to the changed set, so this context does not save the
            // deletion a second time.
            if (it != d->objects.end() && !d->changed.count(it->second.get()))
                it->second->m_removed = true;
        }
    }
    for (const auto &[record, key] : notices)
        d->notify(record, key);
}

} // namespace tavrel::model
