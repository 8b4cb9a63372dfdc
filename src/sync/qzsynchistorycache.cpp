#include "sync/syncstate.h"

namespace tavrel::sync {

void setWriter(QJsonObject &history, const QString &key, const QString &writer, const QString &localClientId)
{
    QJsonObject writers = history.value(QLatin1String(kWritersKey)).toObject();
    if (writer == localClientId)
        writers.remove(key);
    else
        writers.insert(key, writer);
    if (writers.isEmpty())
        history.remove(QLatin1String(kWritersKey));
    else
        history.insert(QLatin1String(kWritersKey), writers);
}

SyncEntryHistory QzSyncHistoryCache::entry(const QString &uid, std::int64_t version, const QJsonObject &history) const
{
    std::lock_guard guard(m_lock);
    const auto it = m_cache.find(uid);
    if (it != m_cache.end())
        return it->second;
    return SyncEntryHistory{version, 0, history};
}

void QzSyncHistoryCache::store(const QString &uid, const SyncEntryHistory &entry)
{
    std::lock_guard guard(m_lock);
    m_cache[uid] = entry;
}

void QzSyncHistoryCache::remove(const QString &uid)
{
    std::lock_guard guard(m_lock);
    m_cache.erase(uid);
}

} // namespace tavrel::sync
