#pragma once

#include <QtGlobal>

#include <chrono>
#include <functional>
#include <map>
#include <mutex>

namespace tavrel::foundation {

// Seconds as a timer span; negative or non-finite spans count as zero.
std::chrono::nanoseconds qzDebounceInterval(double seconds);

// The clock and the one-shot timers debouncers wait on. Callbacks run on the
// main thread, never under the timer's lock, so they may schedule or cancel.
class QzDebouncerTimer
{
public:
    virtual ~QzDebouncerTimer() = default;
    virtual std::chrono::nanoseconds now() const = 0;
    // Runs `fire` once now() has reached `deadline`; the id is never 0.
    virtual quint64 schedule(std::chrono::nanoseconds deadline, std::function<void()> fire) = 0;
    // A timer that has not fired yet never fires after this returns.
    virtual void cancel(quint64 id) = 0;

    // The process-wide timers on the continuous clock (it keeps counting
    // while the computer sleeps), firing through the main event loop.
    static QzDebouncerTimer &continuous();
};

// Timers on a clock that moves only when told; for tests. advance() runs the
// due callbacks on the calling thread, earliest deadline first.
class QzManualDebouncerTimer final : public QzDebouncerTimer
{
public:
    std::chrono::nanoseconds now() const override;
    quint64 schedule(std::chrono::nanoseconds deadline, std::function<void()> fire) override;
    void cancel(quint64 id) override;
    void advance(std::chrono::nanoseconds by);
    std::size_t pending() const;

private:
    mutable std::mutex m_lock;
    std::chrono::nanoseconds m_now{0};
    quint64 m_nextId = 1;
    std::multimap<std::chrono::nanoseconds, std::pair<quint64, std::function<void()>>> m_timers;
};

} // namespace tavrel::foundation
