#pragma once

#include "foundation/debouncertimer.h"

#include <functional>
#include <memory>

namespace tavrel::foundation {

// Coalesces a burst of triggers into one run of the newest action, `interval`
// seconds after the last trigger. Triggers may come from any thread. A
// trigger while the action runs waits for the run to end and then a full
// interval. The action never runs under the lock, so it may trigger, cancel
// or dispose this same debouncer.
//
// A delayed run happens on the main thread, or, for work that must not run
// there, on a pool thread. On the main thread, a pending action never runs
// after the debouncer is destroyed. On a pool thread a run that is due still
// happens after the owner let go of the debouncer: destruction does not
// dispose it, so owners call dispose() when they are torn down.
class QzDebouncer
{
public:
    enum class RunOn { mainThread, poolThread };

    explicit QzDebouncer(double interval, QzDebouncerTimer &timer = QzDebouncerTimer::continuous(),
                         RunOn runOn = RunOn::mainThread);
    ~QzDebouncer();
    QzDebouncer(const QzDebouncer &) = delete;
    QzDebouncer &operator=(const QzDebouncer &) = delete;

    // Stores the action and restarts the interval; returns at once.
    void debounce(std::function<void()> action);
    // Stores the action, drops a pending timer and runs the newest action now
    // on the calling thread, returning when it has finished. It does not wait
    // for a run in progress: the two may overlap.
    void debounceAndWait(std::function<void()> action);
    // Drops the pending run and action; the debouncer stays usable.
    void cancel();
    // As cancel(), and every later trigger is ignored.
    void dispose();

    struct State;

private:
    std::shared_ptr<State> d;
};

} // namespace tavrel::foundation
