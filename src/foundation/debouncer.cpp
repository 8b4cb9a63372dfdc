#include "foundation/debouncer.h"

#include "foundation/log.h"
#include "foundation/operationqueueoperation.h"

#include <QThreadPool>

#include <mutex>

namespace tavrel::foundation {

struct QzDebouncer::State : std::enable_shared_from_this<State>
{
    QzDebouncerTimer *timer = nullptr;
    std::chrono::nanoseconds interval{0};
    RunOn runOn = RunOn::mainThread;
    std::mutex lock;
    quint64 task = 0; // the pending timer, 0 for none
    bool isDisposed = false;
    bool isRunning = false;
    std::function<void()> lastAction;

    void scheduleLocked()
    {
        // The id is only known after schedule() returns; the callback reads
        // it from a shared cell, under the lock, so a stale firing can tell
        // it was replaced.
        auto cell = std::make_shared<quint64>(0);
        std::function<void()> fire;
        if (runOn == RunOn::poolThread) {
            // The pending timer holds the state strongly: a run that is due
            // still happens after the owner let go of the debouncer.
            fire = [self = shared_from_this(), cell] { self->fired(cell); };
        } else {
            fire = [weak = weak_from_this(), cell] {
                if (auto self = weak.lock())
                    self->fired(cell);
            };
        }
        task = timer->schedule(timer->now() + interval, std::move(fire));
        *cell = task;
    }

    void cancelLocked()
    {
        if (task)
            timer->cancel(task);
        task = 0;
        lastAction = nullptr;
    }

    // The action to run now, marked as running; none when disposed or idle.
    std::function<void()> takeActionLocked()
    {
        if (isDisposed || !lastAction)
            return nullptr;
        auto action = std::move(lastAction);
        lastAction = nullptr;
        isRunning = true;
        return action;
    }

    void run(const std::function<void()> &action)
    {
        if (!action)
            return;
        action();
        std::lock_guard guard(lock);
        isRunning = false;
        if (lastAction && !isDisposed && !task)
            scheduleLocked();
    }

    void runPendingAction()
    {
        std::function<void()> action;
        {
            std::lock_guard guard(lock);
            action = takeActionLocked();
        }
        run(action);
    }

    void fired(const std::shared_ptr<quint64> &firedTask)
    {
        std::function<void()> action;
        {
            std::lock_guard guard(lock);
            if (*firedTask != task)
                return; // cancelled or replaced while the callback was on its way
            task = 0;
            if (runOn == RunOn::mainThread)
                action = takeActionLocked();
        }
        if (runOn == RunOn::poolThread)
            qzOperationThreadPool().start([self = shared_from_this()] { self->runPendingAction(); });
        else
            run(action);
    }
};

QzDebouncer::QzDebouncer(double interval, QzDebouncerTimer &timer, RunOn runOn) : d(std::make_shared<State>())
{
    d->timer = &timer;
    d->interval = qzDebounceInterval(interval);
    d->runOn = runOn;
}

QzDebouncer::~QzDebouncer()
{
    QZ_LOG_DEBUG(QStringLiteral("#deinit qzDebouncer"));
    if (d->runOn == RunOn::poolThread)
        return; // see the class comment: the owner disposes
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

void QzDebouncer::debounceAndWait(std::function<void()> action)
{
    {
        std::lock_guard guard(d->lock);
        if (!d->isDisposed) {
            d->lastAction = std::move(action);
            if (!d->isRunning && d->task) {
                d->timer->cancel(d->task);
                d->task = 0;
            }
        }
    }
    d->runPendingAction();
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
