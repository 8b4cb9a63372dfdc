#pragma once

// What the context's source files (and the private context's saves into
// it) share: its private state, the deleter of records that live in its
// arena, and the line of child saves waiting for its queue.

#include <QString>

#include <atomic>
#include <functional>
#include <future>
#include <map>
#include <memory_resource>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "model/context/managedobjectcontext.h"
#include "model/store/serialqueue.h"

namespace tavrel::model {

// A record lives in its context's arena: ending it runs the destructor only,
// the storage goes with the arena.
struct RecordDeleter
{
    void operator()(BaseSchema *record) const { record->~BaseSchema(); }
};
using RecordPtr = std::unique_ptr<BaseSchema, RecordDeleter>;


// What a child's save carries into its parent for one record: every value
// of a record the parent's store has not seen yet, the changed ones of any
// other.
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

// A child context's save waiting for its parent's queue
// (KVPrivateManagedObjectContext::qzSaveToParent); told whether its
// changes reached the parent's store.
struct ChildSave
{
    KVPrivateManagedObjectContext *child = nullptr;
    // A hand-over carries the child's changes, copied when it was made: the
    // child goes on at once and may be gone by the parent's turn.
    std::optional<std::vector<ChildChange>> handed;
    // Until the parent holds a hand-over's records, the child's fetches see
    // them as its own: they are in neither the store nor the parent yet.
    struct InFlight
    {
        qint64 pk;
        EntityKind kind;
        std::vector<QVariant> values;
        bool removed;
        bool persisted;
    };
    std::vector<InFlight> inFlight;
    std::atomic<bool> entered{false};
    // Told to a save that waits (not a hand-over: nobody waits for it).
    std::promise<bool> outcome;
    // Or, for a save whose caller goes on meanwhile, called with the
    // outcome on the parent's queue instead.
    std::function<void(bool saved)> then;
    void tell(bool saved)
    {
        if (then)
            std::exchange(then, nullptr)(saved);
        else
            outcome.set_value(saved);
    }
    ChildSave() = default;
    ChildSave(const ChildSave &) = delete;
    ChildSave &operator=(const ChildSave &) = delete;
    // Dropped untold (the parent went first), it failed: its caller must
    // not be left waiting, as a waiting one learns from the broken promise.
    ~ChildSave()
    {
        if (then)
            then(false);
    }
};

// Kept flat, one slot per record and attribute: a large save detaches the
// stamps of every record it made on the main thread, where one allocation per
// record would cost more than the detach itself. The store's writes are made
// from it part by part on the writing thread.
struct ManagedObjectContext::DetachedValues
{
    std::shared_ptr<RecordStore> store;
    std::vector<int> attributes;
    std::vector<BaseSchema *> records;
    std::vector<qint64> pks;
    std::vector<EntityKind> kinds;
    // Bit j: attributes[j] is detached in that record.
    std::vector<std::uint64_t> masks;
    std::vector<QVariant> values;  // records × attributes
    std::vector<qint64> sortedPks;
    // Set once the store holds the values: from then on they are no change
    // the context has to save, though the records keep them until the end.
    std::atomic<bool> stored{false};
};

struct ManagedObjectContext::Private
{
    mutable std::recursive_mutex lock;
    int failedStoreSaves = 0;
    QString lastStoreSaveError;
    // A list fetch makes a hundred thousand records at once. Taken from an
    // arena, and their registry entries from a pool, they cost no malloc
    // each, and dropping them leaves no heap of small free chunks that the
    // next large allocation would first have to sort. Records are never freed
    // before their context (removed ones are kept, see below), so the arena
    // never needs to give storage back. Both come before what lives in them.
    std::pmr::monotonic_buffer_resource recordArena;
    std::pmr::unsynchronized_pool_resource registryPool;
    std::pmr::unordered_map<qint64, RecordPtr> objects{&registryPool};
    std::unordered_set<BaseSchema *> changed;
    // Records removed by a save; kept so that pointers callers still hold do
    // not dangle, freed with the context.
    std::vector<RecordPtr> removed;
    std::unique_ptr<SerialQueue> queue;
    std::mutex childrenLock;
    std::vector<std::weak_ptr<ManagedObjectContext>> children;
    std::mutex observerLock;
    std::map<int, ValueObserver> observers;
    int nextObserver = 1;
    std::atomic<int> observerCount{0};
    SaveJournal saveJournal;
    std::vector<qint64> journalRemovals;
    // Detaches not ended yet: the store may lack their values, so a fetch
    // keeps them in their records (isDetached()).
    std::vector<std::shared_ptr<const DetachedValues>> detached;
    bool isDetached(qint64 pk) const;
    // This context's hand-overs not yet taken in by its parent (under lock).
    std::vector<std::shared_ptr<ChildSave>> handedInFlight;
    // Child saves waiting for one turn of this context's queue, in the order
    // they came; a turn is posted when the first of them arrives and writes
    // all that are waiting by then.
    std::mutex childSavesLock;
    std::vector<std::shared_ptr<ChildSave>> childSaves;
    bool childSaveTurnPosted = false;

    // Those the parent has taken in are found there, or written in the
    // store, from now on (under lock).
    void dropEnteredHandOvers()
    {
        std::erase_if(handedInFlight, [](const std::shared_ptr<ChildSave> &h) { return h->entered.load(); });
    }

    void notify(BaseSchema *record, const QString &key)
    {
        if (observerCount.load(std::memory_order_relaxed) == 0)
            return;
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
            if (r->m_removed) {
                auto it = objects.find(r->m_id.pk);
                if (it != objects.end()) {
                    removed.push_back(std::move(it->second));
                    objects.erase(it);
                }
                continue;
            }
            r->m_inserted = false;
            if (persisted)
                r->m_persisted = true;
            r->m_changed.reset();
        }
        changed.clear();
    }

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

} // namespace tavrel::model
