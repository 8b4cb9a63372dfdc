#pragma once

#include "storage/qzlibraryassets.h"

#include <QString>

#include <mutex>

namespace tavrel::sync {
class QzSyncManager;
}

namespace tavrel::library {

// The asset store's view of the sync status: this installation's client id
// and its asset counter, which only grows. The counter is let go before the
// engine at close; the ids stay, so the temporary copies can still be found.
class StatusAssetIndexSource final : public tavrel::storage::QzAssetIndexSource
{
public:
    explicit StatusAssetIndexSource(sync::QzSyncManager *manager);
    QString localClientId() const override { return m_client; }
    QString workspaceId() const override { return m_workspace; }
    qint64 takeNextAssetIndex() override;
    // Moves the counter past an index already used by a stored file.
    void skipPast(qint64 used);
    void detach();

private:
    std::mutex m_lock;
    sync::QzSyncManager *m_manager;
    const QString m_client;
    const QString m_workspace;
};

} // namespace tavrel::library
