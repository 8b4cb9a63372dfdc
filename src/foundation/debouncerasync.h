#pragma once

#include "foundation/debouncertimer.h"

#include <functional>
#include <memory>
#include <mutex>

namespace tavrel::foundation {

// A debouncer for work that must not run on the main thread: a delayed run
// takes a pool thread; debounceAndWait() runs the newest action at once on
// the calling thread. Its state lives in State, shared with pending timers:
// destroying the debouncer does not dispose it, so owners call dispose()
// when they are torn down.
class QzDebouncerAsync
{
public:
    class State : public std::enable_shared_from_this<State>
    {
    public:
        State(std::chrono::nanoseconds interval, QzDebouncerTimer &timer) : m_interval(interval), m_timer(timer) {}

        // Stores the action and restarts the interval; returns at once.
        void debounce(std::function<void()> action);
        // Stores the action, drops a pending timer and runs the newest action
        // now, returning when it has finished. It does not wait for a run in
        // progress: the two may overlap.
        void debounceAndWait(std::function<void()> action);
        void dispose();

    private:
        void scheduleLocked();
        void runPendingAction();

        const std::chrono::nanoseconds m_interval;
        QzDebouncerTimer &m_timer;
        std::mutex m_lock;
        quint64 m_task = 0;
        bool m_isDisposed = false;
        bool m_isRunning = false;
        std::function<void()> m_lastAction;
    };

    explicit QzDebouncerAsync(double interval, QzDebouncerTimer &timer = QzDebouncerTimer::continuous());
    ~QzDebouncerAsync();
    QzDebouncerAsync(const QzDebouncerAsync &) = delete;
    QzDebouncerAsync &operator=(const QzDebouncerAsync &) = delete;

    State &state() { return *m_state; }
    void dispose() { m_state->dispose(); }

private:
    std::shared_ptr<State> m_state;
};

} // namespace tavrel::foundation
