#pragma once

#include "sync/syncstate.h"

#include <QMap>
#include <QString>

#include <mutex>
#include <optional>
#include <vector>

namespace tavrel::sync {

// Which run of one library is applying, and the remote progress the store
// holds while its changes are not all stored. A run applies off the main
// thread while the user keeps saving; what the status may claim of remote
// files is the progress kept here, not the one the run is reading ahead
// with. Any thread; one lock guards it all.
class SyncRunKeeper
{
public:
    explicit SyncRunKeeper(SyncState &state) : m_state(state) {}

    // A run starts applying. The progress of the status is kept unless an
    // earlier run's save did not reach the store: then the older one stays.
    void beginApply();
    // The run's changes were saved; `stored`: the store holds them all, so
    // the status may claim what it read.
    void finishApply(bool stored);
    // The run's changes were dropped: the status goes back to the progress
    // kept, so the next opening reads those files again. True when a save
    // during the run left the status write to the run's end.
    bool abandonApply();
    // A save reached the store during a run: its end writes the status, and
    // writing it now would repeat the progress kept. False when no run
    // applies.
    bool deferWhileApplying();
    // A save after the run stored what it left unsaved: the status may claim
    // that run's progress now. False while a run applies or nothing is kept.
    bool claimAfterSave();
    // The status as the disk may have it: the kept progress in place of the
    // run's own.
    SyncStatus statusForDisk() const;

private:
    struct RemoteProgress
    {
        QMap<QString, std::int64_t> remoteClientIndex;
        std::optional<QMap<QString, QString>> remoteClientHash;
        QMap<QString, std::vector<PendingChangeData>> pendingChanges;
        std::optional<bool> initialSyncComplete;
        bool freshBuild = false;
    };

    SyncState &m_state;
    mutable std::mutex m_lock;
    std::optional<RemoteProgress> m_storedProgress;
    bool m_applying = false;
    bool m_statusDeferred = false;
};

} // namespace tavrel::sync
