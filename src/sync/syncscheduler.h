#pragma once

#include "foundation/debouncer.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace tavrel::sync {

// When the next sync run of one library starts. One run at a time: a
// trigger while a run is in flight is remembered and answered by one
// follow-up run 0.5 s after that run ends; otherwise the next run follows
// 8 s after the last. A change in another installation's transaction folder
// asks for a run 0.5 s later, and the interval waits behind it. Main thread.
class SyncScheduler
{
public:
    // Starts a run now, with the reason for the log.
    using Start = std::function<void(const QString &reason)>;

    SyncScheduler(tavrel::foundation::QzDebouncerTimer &timer, Start start);

    // A trigger came while a run was in flight.
    void remember(const QString &reason);
    // A run is about to start: it answers whatever was pending.
    void runStarting();
    // The run in flight ended: plans the next.
    void runFinished();
    // Another installation wrote into the transaction folder.
    void foreignChange(const QString &reason);
    // No run is planned from here on.
    void stop();

    bool requested() const { return m_requested; }
    const std::optional<QString> &requestedReason() const { return m_requestedReason; }

private:
    void startSoon(const QString &reason);

    Start m_start;
    std::unique_ptr<tavrel::foundation::QzDebouncer> m_lazy;
    std::unique_ptr<tavrel::foundation::QzDebouncer> m_interval;
    bool m_requested = false;
    std::optional<QString> m_requestedReason;
};

} // namespace tavrel::sync
