#pragma once

#include "foundation/qzthreadsafe.h"
#include "sync/syncrecordstore.h"
#include "sync/syncschema.h"
#include "sync/syncstatus.h"

#include <QHash>
#include <QJsonObject>
#include <QString>

#include <atomic>
#include <functional>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <set>

namespace tavrel::sync {

class SyncFileStore;

// Where one library lives for the engine on this device.
struct SyncConfig
{
    QString workspaceId;
    QString localClientId;
    QString statusFilePath;
    QString deviceFolderPath;
};

// One record's sync state: its version and its field history.
struct SyncEntryHistory
{
    std::int64_t version = 0;
    double timestamp = 0;
    FieldHistory history;
};

class QzSyncHistoryCache
{
public:
    // The cached entry, else one made from the record's stored state (not stored).
    SyncEntryHistory entry(const QString &uid, std::int64_t version, const QJsonObject &history) const;
    // The two halves of that, so a caller that may drop the cached entry
    // looks it up once.
    std::optional<SyncEntryHistory> find(const QString &uid) const;
    static SyncEntryHistory fromRecord(const SyncRecord &record);
    void store(const QString &uid, const SyncEntryHistory &entry);
    void remove(const QString &uid);

private:
    mutable std::mutex m_lock;
    // Hashed: a rebuild looks up and fills one entry per record.
    QHash<QString, SyncEntryHistory> m_cache;
};

// The library's duplicates cache (asset key → document uid), kept current by
// the engine when assets or deletion flags change. Owned by the library.
class SyncDuplicates
{
public:
    virtual ~SyncDuplicates() = default;
    virtual void setDuplicate(const std::optional<QString> &assetUrl, const QString &uid) = 0;
    virtual void updateDuplicate(const std::optional<QString> &oldAssetUrl, const std::optional<QString> &newAssetUrl,
                                 const QString &uid) = 0;
    virtual void removeDuplicates(const QString &uid) = 0;
};

// What the reader, the applier and the writer of one library share.
struct SyncState
{
    SyncConfig config;
    QString deviceId;
    foundation::QzThreadSafe<SyncStatus> status;
    QzSyncHistoryCache historyCache;
    const SyncSchema *schema = &SyncSchema::standard();
    SyncFileStore *files = nullptr;
    SyncDuplicates *duplicates = nullptr;
    std::atomic<bool> closing{false};
    // Damaged files of other installations the user was told of in this
    // opening ("client.index"); the reader's alone, on the sync queue.
    std::set<QString> reportedDamagedFiles;
    bool freshBuild = false;
    // Told once for each transaction file of another installation that a
    // run has processed, on the run's thread.
    std::function<void()> transactionFileProcessed;
    // A rebuild hands what it has applied on to be stored after a file that
    // brings it this many changes past the last hand-over, so the store is
    // written while the next files are applied. The last part is stored
    // after the applying is done, so parts are small; each costs a commit.
    int rebuildSaveInterval = 2000;
};

} // namespace tavrel::sync
