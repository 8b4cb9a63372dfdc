/*
 * Brackets a run between beginApply and either finishApply or abandonApply, holding a snapshot of
 * four status fields and the freshBuild flag meanwhile. The snapshot outlives finishApply(false);
 * a later finishApply(true), claimAfterSave or abandonApply drops it. As long as it is held,
 * statusForDisk lays it over the copied status.
 */
#include "sync/syncrunkeeper.h"

#include <QtGlobal>

#include <utility>

namespace tavrel::sync {

void SyncRunKeeper::beginApply()
{
    std::lock_guard guard(m_lock);
    m_applying = true;
    // Still set after finishApply(false). If the store holds index 5 and an unsaved run read on to
    // 8, the next run starts at 8 but the snapshot stays at 5, so abandoning goes back to 5.
    if (!m_storedProgress) {
        const SyncStatus status = m_state.status.copy();
        m_storedProgress = RemoteProgress{status.remoteClientIndex, status.remoteClientHash, status.pendingChanges,
                                          status.initialSyncComplete, m_state.freshBuild};
    }
}

void SyncRunKeeper::finishApply(bool stored)
{
    std::lock_guard guard(m_lock);
    m_applying = false;
    m_statusDeferred = false;
    if (stored)
        m_storedProgress.reset();
}

bool SyncRunKeeper::abandonApply()
{
    // Put back under the lock: a status written meanwhile must not see the
    // kept progress gone and the run's own still in place.
    std::lock_guard guard(m_lock);
    m_applying = false;
    // Read and cleared in one step, so the next run starts with nothing deferred.
    const bool deferred = std::exchange(m_statusDeferred, false);
    if (m_storedProgress) {
        m_state.status.with([&](SyncStatus &s) {
            s.remoteClientIndex = m_storedProgress->remoteClientIndex;
            s.remoteClientHash = m_storedProgress->remoteClientHash;
            s.pendingChanges = m_storedProgress->pendingChanges;
            s.initialSyncComplete = m_storedProgress->initialSyncComplete;
        });
        m_state.freshBuild = m_storedProgress->freshBuild;
        m_storedProgress.reset();
    }
    return deferred;
}

bool SyncRunKeeper::deferWhileApplying()
{
    std::lock_guard guard(m_lock);
    if (!m_applying)
        return false;
    m_statusDeferred = true;
    return true;
}

bool SyncRunKeeper::claimAfterSave()
{
    std::lock_guard guard(m_lock);
    // Refused during a run because the snapshot is then what abandonApply would restore.
    if (m_applying || !m_storedProgress)
        return false;
    m_storedProgress.reset();
    return true;
}

SyncStatus SyncRunKeeper::statusForDisk() const
{
    SyncStatus status = m_state.status.copy();
    std::lock_guard guard(m_lock);
    // A run applies only with the progress it started from kept.
    Q_ASSERT(!m_applying || m_storedProgress);
    if (m_storedProgress) {
        status.remoteClientIndex = m_storedProgress->remoteClientIndex;
        status.remoteClientHash = m_storedProgress->remoteClientHash;
        status.pendingChanges = m_storedProgress->pendingChanges;
        status.initialSyncComplete = m_storedProgress->initialSyncComplete;
    }
    return status;
}

} // namespace tavrel::sync
