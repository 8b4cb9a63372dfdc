#include "foundation/operationqueue.h"

#include <QThreadPool>

#include <algorithm>
#include <mutex>
#include <vector>

namespace tavrel::foundation {

namespace {

// A bounded queue's threads are its own: on the shared pool, an operation that
// finishes starts the next one before its thread is back, which wakes another
// thread, and work that keeps per-thread state (script contexts) then keeps it
// on far more threads than the queue ever runs at once.
//
// A queue's pool is never deleted but kept for the next bounded queue, as the
// shared pool lives for the whole process: deleting waits for the pool's
// threads, which from one of them would wait for itself and from the main
// thread could wait for an operation that waits for the main thread; and
// threads torn down as the process ends leave their per-thread state (the
// crypto library's among it) to the leak check half freed.
std::mutex &sparePoolsLock()
{
    static std::mutex lock;
    return lock;
}

std::vector<QThreadPool *> &sparePools()
{
    static auto *pools = new std::vector<QThreadPool *>;
    return *pools;
}

std::shared_ptr<QThreadPool> makeBoundedPool(int bound)
{
    QThreadPool *pool = nullptr;
    {
        std::lock_guard guard(sparePoolsLock());
        if (!sparePools().empty()) {
            pool = sparePools().back();
            sparePools().pop_back();
        }
    }
    if (!pool)
        pool = new QThreadPool;
    pool->setMaxThreadCount(bound);
    return std::shared_ptr<QThreadPool>(pool, [](QThreadPool *p) {
        std::lock_guard guard(sparePoolsLock());
        sparePools().push_back(p);
    });
}

} // namespace

struct QzOperationQueue::Impl : std::enable_shared_from_this<Impl>
{
    struct Entry
    {
        std::shared_ptr<QzOperation> op;
        quint64 seq = 0;
        int observerId = 0;
        bool started = false;
    };

    QString name;
    mutable std::mutex lock;
    std::condition_variable changed;
    std::vector<Entry> entries;
    quint64 nextSeq = 0;
    int running = 0;
    int maxConcurrent = -1;
    bool suspended = false;
    std::weak_ptr<QzOperation> barrier;
    std::shared_ptr<std::function<void(int)>> countObserver;
    // Set while the bound is positive; grows and shrinks with it.
    std::shared_ptr<QThreadPool> ownPool;

    void applyBound()
    {
        if (maxConcurrent <= 0)
            return;
        if (!ownPool)
            ownPool = makeBoundedPool(maxConcurrent);
        else
            ownPool->setMaxThreadCount(maxConcurrent);
    }

    void announceCount()
    {
        std::shared_ptr<std::function<void(int)>> observer;
        int count = 0;
        {
            std::lock_guard guard(lock);
            observer = countObserver;
            count = static_cast<int>(entries.size());
        }
        if (observer && *observer)
            (*observer)(count);
    }

    void schedule()
    {
        std::vector<std::shared_ptr<QzOperation>> toStart;
        std::shared_ptr<QThreadPool> pool;
        {
            std::lock_guard guard(lock);
            if (maxConcurrent > 0)
                pool = ownPool;
            while (!suspended && (maxConcurrent < 0 || running < maxConcurrent)) {
                Entry *best = nullptr;
                for (Entry &e : entries) {
                    if (e.started || !e.op->isReady())
                        continue;
                    if (!best || e.op->queuePriority() > best->op->queuePriority())
                        best = &e;
                }
                if (!best)
                    break;
                best->started = true;
                ++running;
                toStart.push_back(best->op);
            }
        }
        QThreadPool &threads = pool ? *pool : qzOperationThreadPool();
        for (auto &op : toStart)
            threads.start([op] { op->start(); });
    }

    void finished(QzOperation *op)
    {
        std::shared_ptr<QzOperation> keep;
        int observerId = 0;
        {
            std::lock_guard guard(lock);
            auto it = std::find_if(entries.begin(), entries.end(), [op](const Entry &e) { return e.op.get() == op; });
            if (it == entries.end())
                return;
            if (it->started)
                --running;
            keep = it->op;
            observerId = it->observerId;
            entries.erase(it);
        }
        keep->removeObserver(observerId);
        changed.notify_all();
        announceCount();
        schedule();
    }
};

QzOperationQueue::QzOperationQueue(const QString &name, int maxConcurrentOperationCount, bool suspended)
    : d(std::make_shared<Impl>())
{
    d->name = name;
    d->maxConcurrent = maxConcurrentOperationCount;
    d->suspended = suspended;
    d->applyBound();
}

QzOperationQueue::~QzOperationQueue()
{
    // Operations still here keep the queue's state alive through their
    // observers until they finish; a suspended queue would hold them forever.
    setSuspended(false);
}

void QzOperationQueue::addOperation(const std::shared_ptr<QzOperation> &operation)
{
    if (!operation)
        return;
    {
        std::lock_guard guard(d->lock);
        if (std::any_of(d->entries.begin(), d->entries.end(),
                        [&](const Impl::Entry &e) { return e.op == operation; }))
            return;
    }
    if (operation->isFinished())
        return;
    if (const std::shared_ptr<QzOperation> barrier = [&] {
            std::lock_guard guard(d->lock);
            return d->barrier.lock();
        }();
        barrier && barrier != operation && !barrier->isFinished())
        operation->addDependency(barrier);
    std::shared_ptr<Impl> impl = d;
    QzOperation *raw = operation.get();
    const int id = operation->addObserver([impl, raw](const QString &key, bool did) {
        if (!did)
            return;
        if (key == QLatin1String("isFinished") && raw->isFinished())
            impl->finished(raw);
        else if (key == QLatin1String("isReady"))
            impl->schedule();
    });
    {
        std::lock_guard guard(d->lock);
        d->entries.push_back(Impl::Entry{operation, d->nextSeq++, id, false});
    }
    // Started elsewhere and finished before its entry existed: nothing would
    // ever remove it, and waits on the queue would hang.
    if (operation->isFinished())
        d->finished(raw);
    d->announceCount();
    d->schedule();
}

std::shared_ptr<QzOperation> QzOperationQueue::addBarrierBlock(std::function<void()> block)
{
    auto barrier = std::make_shared<QzBlockOperation>(std::move(block));
    {
        std::lock_guard guard(d->lock);
        for (const auto &e : d->entries)
            barrier->addDependency(e.op);
    }
    addOperation(barrier);
    std::lock_guard guard(d->lock);
    d->barrier = barrier;
    return barrier;
}

std::shared_ptr<QzOperation> QzOperationQueue::addOperation(std::function<void()> block)
{
    auto op = std::make_shared<QzBlockOperation>(std::move(block));
    addOperation(op);
    return op;
}

void QzOperationQueue::addOperations(const std::vector<std::shared_ptr<QzOperation>> &operations,
                                     bool waitUntilFinished)
{
    for (const auto &op : operations)
        addOperation(op);
    if (waitUntilFinished)
        for (const auto &op : operations)
            if (op)
                op->waitUntilFinished();
}

void QzOperationQueue::setMaxConcurrentOperationCount(int count)
{
    {
        std::lock_guard guard(d->lock);
        d->maxConcurrent = count;
        d->applyBound();
    }
    d->schedule();
}

int QzOperationQueue::maxConcurrentOperationCount() const
{
    std::lock_guard guard(d->lock);
    return d->maxConcurrent;
}

void QzOperationQueue::setSuspended(bool suspended)
{
    {
        std::lock_guard guard(d->lock);
        d->suspended = suspended;
    }
    d->schedule();
}

bool QzOperationQueue::isSuspended() const
{
    std::lock_guard guard(d->lock);
    return d->suspended;
}

void QzOperationQueue::cancelAllOperations()
{
    for (const auto &op : operations())
        op->cancel();
}

void QzOperationQueue::waitUntilAllOperationsAreFinished()
{
    std::unique_lock lock(d->lock);
    qzWaitPumpingMain(lock, d->changed, [this] { return d->entries.empty(); });
}

bool QzOperationQueue::waitUntilAllOperationsAreFinished(std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    std::unique_lock lock(d->lock);
    qzWaitPumpingMain(lock, d->changed, [&] { return d->entries.empty(); }, deadline);
    return d->entries.empty();
}

void QzOperationQueue::setOperationCountObserver(std::function<void(int count)> observer)
{
    std::lock_guard guard(d->lock);
    d->countObserver = std::make_shared<std::function<void(int)>>(std::move(observer));
}

std::vector<std::shared_ptr<QzOperation>> QzOperationQueue::operations() const
{
    std::lock_guard guard(d->lock);
    std::vector<std::shared_ptr<QzOperation>> out;
    out.reserve(d->entries.size());
    for (const auto &e : d->entries)
        out.push_back(e.op);
    return out;
}

int QzOperationQueue::operationCount() const
{
    std::lock_guard guard(d->lock);
    return static_cast<int>(d->entries.size());
}

QString QzOperationQueue::name() const
{
    return d->name;
}

} // namespace tavrel::foundation
