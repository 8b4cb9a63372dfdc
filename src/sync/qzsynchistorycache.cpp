#include "sync/syncstate.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace tavrel::sync {

FieldHistory FieldHistory::fromJson(const QJsonObject &json)
{
    FieldHistory history;
    const QJsonObject writers = json.value(QLatin1String(kWritersKey)).toObject();
    for (auto it = json.begin(); it != json.end(); ++it) {
        const QJsonValue v = it.value();
        if (!v.isDouble() || v.toDouble() != std::trunc(v.toDouble()))
            continue;
        history.m_stamps.insert(it.key(), Stamp{v.toInteger(), writers.value(it.key()).toString()});
    }
    return history;
}

QJsonObject FieldHistory::toJson() const
{
    // Members in key order: each insert then lands at the end of the object
    // instead of shifting the ones after it.
    std::vector<const QString *> keys;
    keys.reserve(size_t(m_stamps.size()));
    for (auto it = m_stamps.begin(); it != m_stamps.end(); ++it)
        keys.push_back(&it.key());
    std::sort(keys.begin(), keys.end(), [](const QString *a, const QString *b) { return *a < *b; });
    QJsonObject json;
    QJsonObject writers;
    for (const QString *key : keys) {
        const Stamp &stamp = *m_stamps.constFind(*key);
        json.insert(*key, qint64(stamp.version));
        if (!stamp.writer.isEmpty())
            writers.insert(*key, stamp.writer);
    }
    if (!writers.isEmpty())
        json.insert(QLatin1String(kWritersKey), writers);
    return json;
}

const FieldHistory::Stamp *FieldHistory::find(const QString &key) const
{
    const auto it = m_stamps.constFind(key);
    return it == m_stamps.constEnd() ? nullptr : &*it;
}

void FieldHistory::set(const QString &key, std::int64_t version, const QString &writer, const QString &localClientId)
{
    m_stamps.insert(key, Stamp{version, writer == localClientId ? QString() : writer});
}

SyncEntryHistory QzSyncHistoryCache::entry(const QString &uid, std::int64_t version, const QJsonObject &history) const
{
    std::lock_guard guard(m_lock);
    const auto it = m_cache.constFind(uid);
    if (it != m_cache.constEnd())
        return *it;
    return SyncEntryHistory{version, 0, FieldHistory::fromJson(history)};
}

void QzSyncHistoryCache::store(const QString &uid, const SyncEntryHistory &entry)
{
    std::lock_guard guard(m_lock);
    m_cache.insert(uid, entry);
}

void QzSyncHistoryCache::remove(const QString &uid)
{
    std::lock_guard guard(m_lock);
    m_cache.remove(uid);
}

} // namespace tavrel::sync
