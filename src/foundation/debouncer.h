#pragma once

#include "foundation/debouncertimer.h"

#include <functional>
#include <memory>

namespace tavrel::foundation {

// Coalesces a burst of triggers into one run of the newest action on the main
// thread, `interval` seconds after the last trigger. Triggers may come from
// any thread. A trigger while the action runs waits for the run to end and
// then a full interval. The action never runs under the lock, so it may
// trigger, cancel or dispose this same debouncer. After the debouncer is
// destroyed a pending action never runs.
class QzDebouncer
{
public:
    explicit QzDebouncer(double interval, QzDebouncerTimer &timer = QzDebouncerTimer::continuous());
    ~QzDebouncer();
    QzDebouncer(const QzDebouncer &) = delete;
    QzDebouncer &operator=(const QzDebouncer &) = delete;

    void debounce(std::function<void()> action);
    // Drops the pending run and action; the debouncer stays usable.
    void cancel();
    // As cancel(), and every later trigger is ignored.
    void dispose();

    struct State;

private:
    std::shared_ptr<State> d;
};

} // namespace tavrel::foundation
