#pragma once

#include "sync/qzthreadsafe.h"
#include "sync/syncschema.h"
#include "sync/syncstatus.h"

#include <QHash>
#include <QJsonObject>
#include <QString>

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>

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

// Per history key (an internal attribute name, or "field.subkey" for an
// entry of a merged field; writer and reader use the same keys): the version
// at which the value held here was set, and which installation set it when
// that is not this one. Stored in the record as a JSON object of key →
// version with the writers under "_writers".
class FieldHistory
{
public:
    struct Stamp
    {
        std::int64_t version = 0;
        QString writer; // empty: this installation
    };
    static FieldHistory fromJson(const QJsonObject &json);
    QJsonObject toJson() const;

    // Only integral versions count; anything else is no history.
    const Stamp *find(const QString &key) const;
    void set(const QString &key, std::int64_t version, const QString &writer, const QString &localClientId);
    bool contains(const QString &key) const { return m_stamps.contains(key); }

private:
    QHash<QString, Stamp> m_stamps;
};

// One record's sync state: its version and its field history.
struct SyncEntryHistory
{
    std::int64_t version = 0;
    double timestamp = 0;
    FieldHistory history;
};

inline constexpr const char *kWritersKey = "_writers";

class QzSyncHistoryCache
{
public:
    // The cached entry, else one made from the record's stored state (not stored).
    SyncEntryHistory entry(const QString &uid, std::int64_t version, const QJsonObject &history) const;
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
    QzThreadSafe<SyncStatus> status;
    QzSyncHistoryCache historyCache;
    const SyncSchema *schema = &SyncSchema::standard();
    SyncFileStore *files = nullptr;
    SyncDuplicates *duplicates = nullptr;
    std::atomic<bool> closing{false};
    bool freshBuild = false;
};

} // namespace tavrel::sync
