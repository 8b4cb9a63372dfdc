/*
 * Delays an action until triggers have paused for the interval, then runs it on a pool thread. A
 * timer callback checks that it is still current and queues runPendingAction(), which takes the
 * newest action under the lock and calls it without the lock. A trigger during a run only stores
 * its action, and the end of that run schedules it.
 */
#include "foundation/debouncerasync.h"

#include "foundation/log.h"
#include "foundation/operationqueueoperation.h"

#include <QThreadPool>

namespace tavrel::foundation {

QzDebouncerAsync::QzDebouncerAsync(double interval, QzDebouncerTimer &timer)
    : m_state(std::make_shared<State>(qzDebounceInterval(interval), timer))
{
}

QzDebouncerAsync::~QzDebouncerAsync()
{
    QZ_LOG_DEBUG(QStringLiteral("#deinit qzDebouncer"));
}

void QzDebouncerAsync::State::scheduleLocked()
{
    // The pending timer holds the state strongly: a run that is due still
    // happens after the owner let go of the debouncer.
    auto self = shared_from_this();
    // The id is known only once schedule() returns. The caller holds m_lock until the cell is
    // filled, so an early callback waits at the lock and then compares the right id.
    auto cell = std::make_shared<quint64>(0);
    m_task = m_timer.schedule(m_timer.now() + m_interval, [self, cell] {
        {
            std::lock_guard guard(self->m_lock);
            if (*cell != self->m_task)
                return; // cancelled or replaced while on its way
            self->m_task = 0;
        }
        // Timer callbacks run on the main thread, so the action is passed on to the pool.
        qzOperationThreadPool().start([self] { self->runPendingAction(); });
    });
    *cell = m_task;
}

void QzDebouncerAsync::State::debounce(std::function<void()> action)
{
    std::lock_guard guard(m_lock);
    if (m_isDisposed)
        return;
    m_lastAction = std::move(action);
    if (m_isRunning)
        return;
    if (m_task)
        m_timer.cancel(m_task);
    scheduleLocked();
}

void QzDebouncerAsync::State::debounceAndWait(std::function<void()> action)
{
    {
        std::lock_guard guard(m_lock);
        if (!m_isDisposed) {
            m_lastAction = std::move(action);
            if (!m_isRunning && m_task) {
                m_timer.cancel(m_task);
                m_task = 0;
            }
        }
    }
    // Called after the guard is gone, since runPendingAction() locks the same non-recursive mutex.
    runPendingAction();
}

void QzDebouncerAsync::State::runPendingAction()
{
    std::function<void()> action;
    {
        std::lock_guard guard(m_lock);
        if (m_isDisposed || !m_lastAction)
            return;
        action = std::move(m_lastAction);
        // A moved-from std::function has an unspecified value; clearing it makes the later
        // emptiness tests reliable.
        m_lastAction = nullptr;
        m_isRunning = true;
    }
    action();
    std::lock_guard guard(m_lock);
    m_isRunning = false;
    if (m_lastAction && !m_isDisposed && !m_task)
        scheduleLocked();
}

void QzDebouncerAsync::State::dispose()
{
    std::lock_guard guard(m_lock);
    m_isDisposed = true;
    if (m_task)
        m_timer.cancel(m_task);
    m_task = 0;
    m_lastAction = nullptr;
}

} // namespace tavrel::foundation
