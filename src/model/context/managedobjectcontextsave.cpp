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
    d->saveJournal = std::move(journal);
}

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

struct ManagedObjectContext::DetachedValues
{
    std::vector<StoreWrite> writes;
    std::shared_ptr<RecordStore> store;
};

std::shared_ptr<ManagedObjectContext::DetachedValues>
ManagedObjectContext::detachValues(const std::vector<BaseSchema *> &records, const std::vector<int> &attributes)
{
    auto out = std::make_shared<DetachedValues>();
    out->store = persistentStoreCoordinator();
    if (!out->store)
        return nullptr;
    std::lock_guard guard(d->lock);
    out->writes.reserve(records.size());
    for (BaseSchema *r : records) {
        // Only values of a stored record: an insertion or removal is the save's.
        if (!r || r->m_context != this || r->m_inserted || r->m_removed || r->m_fault.load() || !r->m_persisted.load())
            continue;
        StoreWrite w{StoreWrite::Type::update, r->m_id.pk, r->entity().kind(), {}, {}};
        for (int i : attributes) {
            if (i < 0 || size_t(i) >= r->entity().attributes().size() || !r->m_changed[size_t(i)])
                continue;
            w.indexes.push_back(i);
            w.values.push_back(r->m_values[size_t(i)]);
            r->m_changed[size_t(i)] = false;
        }
        if (w.indexes.empty())
            continue;
        if (!r->m_changed.any())
            d->changed.erase(r);
        ++d->detached[r->m_id.pk];
        out->writes.push_back(std::move(w));
    }
    if (out->writes.empty())
        return nullptr;
    return out;
}

bool ManagedObjectContext::writeDetached(const DetachedValues &values, const std::vector<qint64> &journalRemovals,
                                         QString *error, std::size_t rowsPerPart)
{
    RecordStore::Impl &impl = values.store->impl();
    const std::size_t part = std::max<std::size_t>(rowsPerPart, 1);
    std::size_t begin = 0;
    do {
        const std::size_t end = std::min(values.writes.size(), begin + part);
        const std::vector<StoreWrite> writes(values.writes.begin() + std::ptrdiff_t(begin),
                                             values.writes.begin() + std::ptrdiff_t(end));
        JournalWrite journal;
        if (end == values.writes.size())
            journal.remove = journalRemovals;
        QString message;
        if (!impl.write(writes, message, &journal)) {
            if (error)
                *error = message;
            return false;
        }
        begin = end;
        // A save that waits for the store (the main thread's) goes next.
        if (begin < values.writes.size())
            impl.waitForWriters();
    } while (begin < values.writes.size());
    return true;
}

void ManagedObjectContext::endDetached(const std::shared_ptr<DetachedValues> &values, bool written)
{
    if (!values)
        return;
    std::lock_guard guard(d->lock);
    for (const StoreWrite &w : values->writes) {
        if (auto it = d->detached.find(w.pk); it != d->detached.end() && --it->second <= 0)
            d->detached.erase(it);
        if (written)
            continue;
        auto it = d->objects.find(w.pk);
        if (it == d->objects.end() || it->second->m_removed || it->second->m_fault.load())
            continue;
        BaseSchema *r = it->second.get();
        for (size_t j = 0; j < w.indexes.size(); ++j) {
            const QVariant &now = r->m_values[size_t(w.indexes[j])];
            if (now.isNull() == w.values[j].isNull() && (now.isNull() || now == w.values[j])) {
                r->m_changed[size_t(w.indexes[j])] = true;
                d->changed.insert(r);
            }
        }
    }
}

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
            record->m_inserted = !c.persisted;
            record->m_changed.set();
            record->m_persisted = c.persisted;
            d->changed.insert(record);
            continue;
        }
        BaseSchema *record = existingObject(ObjectID{store, c.pk});
        if (!record)
            continue;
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
    for (const auto &[record, key] : notices)
        d->notify(record, key);
}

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
    if (saveJournal && !note.isEmpty())
        journal.add = saveJournal(note);
    QString message;
    if (!store->impl().write(writes, message, &journal)) {
        if (error)
            *error = message;
        {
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
            if (it != d->objects.end() && !d->changed.count(it->second.get()))
                it->second->m_removed = true;
        }
    }
    for (const auto &[record, key] : notices)
        d->notify(record, key);
}

} // namespace tavrel::model
