/*
 * Plans runs with two debouncers, 0.5 s and 8 s, and cancels the long one whenever the short one
 * takes over. The caller reports each run through runStarting, which clears both timers and the
 * request, and runFinished, which picks the next delay.
 */
#include "sync/syncscheduler.h"

namespace tavrel::sync {

SyncScheduler::SyncScheduler(tavrel::foundation::QzDebouncerTimer &timer, Start start)
    : m_start(std::move(start)),
      m_lazy(std::make_unique<tavrel::foundation::QzDebouncer>(0.5, timer)),
      m_interval(std::make_unique<tavrel::foundation::QzDebouncer>(8.0, timer))
{
}

void SyncScheduler::remember(const QString &reason)
{
    m_requested = true;
    m_requestedReason = reason;
}

void SyncScheduler::runStarting()
{
    m_lazy->cancel();
    m_interval->cancel();
    m_requested = false;
    m_requestedReason.reset();
}

void SyncScheduler::runFinished()
{
    if (m_requested) {
        // foreignChange sets the request without storing a reason, hence the fallback text.
        const QString reason = m_requestedReason.value_or(QStringLiteral("Pending request"));
        m_interval->cancel();
        startSoon(reason);
        return;
    }
    // The callback captures a copy of the function, not the scheduler itself.
    const Start start = m_start;
    m_interval->debounce([start] { start(QStringLiteral("Interval")); });
}

void SyncScheduler::foreignChange(const QString &reason)
{
    m_requested = true;
    m_interval->cancel();
    startSoon(reason);
}

void SyncScheduler::startSoon(const QString &reason)
{
    const Start start = m_start;
    m_lazy->debounce([start, reason] { start(reason); });
}

void SyncScheduler::stop()
{
    m_requested = false;
    m_interval->dispose();
    m_lazy->dispose();
}

} // namespace tavrel::sync
