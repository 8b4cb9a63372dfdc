/*
 * Hands out asset numbers from the counter in the sync status until it is detached. One mutex
 * guards the manager pointer, so detach() waits for a call in progress and later calls find null.
 */
#include "library/statusassetindexsource.h"

#include "foundation/log.h"
#include "sync/qzsyncmanager.h"
#include "sync/syncstatus.h"

namespace tavrel::library {

// The manager must not be null here, as both ids are read through it.
StatusAssetIndexSource::StatusAssetIndexSource(sync::QzSyncManager *manager)
    : m_manager(manager), m_client(manager->config().localClientId), m_workspace(manager->config().workspaceId)
{
}

qint64 StatusAssetIndexSource::takeNextAssetIndex()
{
    std::lock_guard guard(m_lock);
    // A closed library stores nothing: the store refuses a negative index.
    if (!m_manager)
        return -1;
    // A counter at 7 gives 7 and is left at 8.
    return m_manager->state().status.with([](sync::SyncStatus &status) { return qint64(status.localAssetIndex++); });
}

void StatusAssetIndexSource::skipPast(qint64 used)
{
    std::lock_guard guard(m_lock);
    if (!m_manager)
        return;
    m_manager->state().status.with([used](sync::SyncStatus &status) {
        // The counter never goes back: at 8, a used 5 changes nothing and a used 8 makes it 9.
        if (status.localAssetIndex > used)
            return;
        QZ_LOG_INFO(QStringLiteral("#assets Own assets up to %1 were not in the status, moving past them").arg(used));
        status.localAssetIndex = used + 1;
    });
}

void StatusAssetIndexSource::detach()
{
    std::lock_guard guard(m_lock);
    m_manager = nullptr;
}

} // namespace tavrel::library
