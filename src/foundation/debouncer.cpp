#include "foundation/debouncer.h"

#include "foundation/log.h"

#include <mutex>

namespace tavrel::foundation {

struct QzDebouncer::State : std::enable_shared_from_this<State>
{
    QzDebouncerTimer *timer = nullptr;
    std::chrono::nanoseconds interval{0};
    std::mutex lock;
    quint64 task = 0; // the pending timer, 0 for none
    bool isDisposed = false;
    bool isRunning = false;
    std::function<void()> lastAction;

    void scheduleLocked()
    {
        std::weak_ptr<State> weak = weak_from_this();
        // The id is only known after schedule() returns; the callback reads
        // it from a shared cell, under the lock, so a stale firing can tell
        // it was replaced.
        auto cell = std::make_shared<quint64>(0);
        task = timer->schedule(timer->now() + interval, [weak, cell] {
            if (auto self = weak.lock())
                self->runPendingAction(cell);
        });
        *cell = task;
    }

    void cancelLocked()
    {
        if (task)
            timer->cancel(task);
        task = 0;
        lastAction = nullptr;
    }

    void runPendingAction(const std::shared_ptr<quint64> &firedTask)
    {
        std::function<void()> action;
        {
            std::lock_guard guard(lock);
            if (*firedTask != task)
                return; // cancelled or replaced while the callback was on its way
            task = 0;
            if (isDisposed || !lastAction)
                return;
            action = std::move(lastAction);
            lastAction = nullptr;
            isRunning = true;
        }
        action();
        std::lock_guard guard(lock);
        isRunning = false;
        if (lastAction && !isDisposed && !task)
            scheduleLocked();
    }
};

QzDebouncer::QzDebouncer(double interval, QzDebouncerTimer &timer) : d(std::make_shared<State>())
{
    d->timer = &timer;
    d->interval = qzDebounceInterval(interval);
}

QzDebouncer::~QzDebouncer()
{
    QZ_LOG_DEBUG(QStringLiteral("#deinit qzDebouncer"));
    std::lock_guard guard(d->lock);
    d->cancelLocked();
    d->isDisposed = true;
}

void QzDebouncer::debounce(std::function<void()> action)
{
    std::lock_guard guard(d->lock);
    if (d->isDisposed)
        return;
    d->lastAction = std::move(action);
    if (d->isRunning)
        return; // rescheduled when the run ends
    if (d->task)
        d->timer->cancel(d->task);
    d->scheduleLocked();
}

void QzDebouncer::cancel()
{
    std::lock_guard guard(d->lock);
    d->cancelLocked();
}

void QzDebouncer::dispose()
{
    std::lock_guard guard(d->lock);
    d->isDisposed = true;
    d->cancelLocked();
}

} // namespace tavrel::foundation
