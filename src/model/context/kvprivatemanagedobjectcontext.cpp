#include "model/context/kvprivatemanagedobjectcontext.h"

#include "foundation/log.h"
#include "model/context/managedobjectcontext_p.h"
#include "model/store/recordstore.h"

#include <functional>
#include <future>
#include <utility>

namespace tavrel::model {

namespace {

// One turn of the parent's queue. Dropped without running (the queue went
// away, the application quit before its events were delivered), it fails
// the saves that waited for it rather than leaving their threads waiting.
class ChildSaveTurn
{
public:
    ChildSaveTurn(std::function<void()> run, std::function<void()> dropped)
        : m_run(std::move(run)), m_dropped(std::move(dropped))
    {
    }
    ChildSaveTurn(const ChildSaveTurn &) = delete;
    ChildSaveTurn &operator=(const ChildSaveTurn &) = delete;
    ~ChildSaveTurn()
    {
        if (!m_ran)
            m_dropped();
    }
    void operator()()
    {
        m_ran = true;
        m_run();
    }

private:
    std::function<void()> m_run;
    std::function<void()> m_dropped;
    bool m_ran = false;
};

} // namespace

KVPrivateManagedObjectContext::KVPrivateManagedObjectContext()
    : ManagedObjectContext(ConcurrencyType::privateQueue)
{
}

KVPrivateManagedObjectContext::KVPrivateManagedObjectContext(ConcurrencyType type) : ManagedObjectContext(type) {}

bool KVPrivateManagedObjectContext::qzSaveToParent()
{
    return saveToParent(true);
}

bool KVPrivateManagedObjectContext::qzHandToParent()
{
    return saveToParent(false);
}

bool KVPrivateManagedObjectContext::saveToParent(bool waitForStore)
{
    // The save waits in the parent's line of child saves (a hand-over only
    // takes its place there and goes on); the parent's next
    // turn merges every child waiting by then, in the order they came, and
    // writes them to the store in one transaction: imports that finish
    // while the main thread is busy share its next write (one commit, one
    // change set for the sync, one journal entry) instead of queueing for
    // one each. This context's queue is the caller's (or waits on it), so
    // nothing else touches its records while the parent's queue reads them.
    std::shared_ptr<ManagedObjectContext> parent = parentContext();
    if (!parent)
        return false;
    bool saved = false;
    performAndWait([&] {
        auto request = std::make_shared<ChildSave>();
        std::future<bool> outcome;
        if (waitForStore) {
            request->child = this;
            outcome = request->outcome.get_future();
        } else {
            if (!persistentStoreCoordinator())
                return;
            // A hand-over does not wait for the parent's queue at all: its
            // changes are copied now and this context's records count as
            // saved, as they would once the parent had taken them.
            handOver(*request);
            std::lock_guard guard(d->lock);
            d->dropEnteredHandOvers();
            d->handedInFlight.push_back(request);
            saved = true;
        }
        queueChildSave(*parent, request);
        if (!waitForStore)
            return;
        try {
            saved = outcome.get();
        } catch (const std::future_error &) {
            saved = false;
        }
    });
    return saved;
}

void KVPrivateManagedObjectContext::qzSaveToParentThen(std::function<void(bool saved)> saved)
{
    std::shared_ptr<ManagedObjectContext> parent = parentContext();
    if (!parent) {
        saved(false);
        return;
    }
    performAndWait([&] {
        auto request = std::make_shared<ChildSave>();
        request->child = this;
        request->then = std::move(saved);
        queueChildSave(*parent, request);
    });
}

void KVPrivateManagedObjectContext::queueChildSave(ManagedObjectContext &parent, const std::shared_ptr<ChildSave> &request)
{
    bool post = false;
    {
        std::lock_guard guard(parent.d->childSavesLock);
        parent.d->childSaves.push_back(request);
        post = !std::exchange(parent.d->childSaveTurnPosted, true);
    }
    if (parent.isOnQueue()) {
        // Those that came before are written first, in the same turn.
        saveWaitingChildren(parent);
    } else if (post) {
        const std::weak_ptr<ManagedObjectContext> weakParent = parent.shared_from_this();
        auto turn = std::make_shared<ChildSaveTurn>(
            [weakParent] {
                if (auto p = weakParent.lock())
                    saveWaitingChildren(*p);
            },
            [weakParent] {
                if (auto p = weakParent.lock())
                    failWaitingChildren(*p);
            });
        parent.perform([turn] { (*turn)(); });
    }
}

std::vector<std::shared_ptr<ChildSave>> KVPrivateManagedObjectContext::takeWaitingChildren(ManagedObjectContext &parent)
{
    std::vector<std::shared_ptr<ChildSave>> waiting;
    std::lock_guard guard(parent.d->childSavesLock);
    waiting.swap(parent.d->childSaves);
    parent.d->childSaveTurnPosted = false;
    return waiting;
}

void KVPrivateManagedObjectContext::failWaitingChildren(ManagedObjectContext &parent)
{
    for (const std::shared_ptr<ChildSave> &request : takeWaitingChildren(parent)) {
        QZ_LOG_WARNING(QStringLiteral("CoreData: Cannot save - parent context or persistent store coordinator not available"));
        request->entered = true;
        request->tell(false);
    }
}

void KVPrivateManagedObjectContext::saveWaitingChildren(ManagedObjectContext &parent)
{
    const std::vector<std::shared_ptr<ChildSave>> waiting = takeWaitingChildren(parent);
    if (waiting.empty())
        return;
    std::shared_ptr<RecordStore> store = parent.persistentStoreCoordinator();
    if (!store || !store->hasValidStores()) {
        for (const std::shared_ptr<ChildSave> &request : waiting) {
            QZ_LOG_WARNING(store ? QStringLiteral("CoreData: Cannot save - persistent store coordinator has no valid stores")
                                 : QStringLiteral("CoreData: Cannot save - parent context or persistent store coordinator not available"));
            request->entered = true;
            request->tell(false);
        }
        return;
    }
    std::vector<char> saved(waiting.size(), 1);
    QString error;
    for (size_t i = 0; i < waiting.size(); ++i) {
        if (waiting[i]->handed) {
            parent.applyChildChanges(store.get(), *waiting[i]->handed);
            waiting[i]->entered = true;
            continue;
        }
        KVPrivateManagedObjectContext &child = *waiting[i]->child;
        error.clear();
        if (child.hasChanges() && !child.save(&error)) {
            QZ_LOG_WARNING(QStringLiteral("CoreData: Failed to save private context: ") + error);
            saved[i] = 0;
        }
    }
    // The parent saves what it holds even when a child's save failed. Its
    // write holds every child's changes: when it fails, none of them reached
    // the store, and each waiting save learns so, as soon as the write is
    // done: what the save's observers do next (the sync collecting the
    // changes) is nothing the waiting saves depend on.
    bool told = false;
    const auto tell = [&](bool written) {
        told = true;
        if (!written)
            saved.assign(saved.size(), 0);
        for (size_t i = 0; i < waiting.size(); ++i)
            if (!waiting[i]->handed)
                waiting[i]->tell(saved[i] != 0);
    };
    if (parent.hasChanges()) {
        error.clear();
        const bool written = parent.parentContext() ? parent.save(&error) : parent.saveIntoStore(&error, tell);
        if (!written) {
            QZ_LOG_WARNING(QStringLiteral("CoreData: Failed to save parent context: ") + error);
            if (!told)
                saved.assign(saved.size(), 0);
        }
    }
    if (!told)
        tell(true);
}

} // namespace tavrel::model
