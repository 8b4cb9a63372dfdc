/*
 * Keeps asset bytes in a mutex-guarded QCache, which drops the least recently used entries when it
 * is full.
 */
#include "storage/qzassetcache.h"

namespace tavrel::storage {

// 100 entries; every entry costs 1, as the bytes are not weighed.
QzAssetCache::QzAssetCache() : m_cache(100) {}

std::optional<QByteArray> QzAssetCache::data(const QString &assetUrl) const
{
    std::lock_guard guard(m_lock);
    // Copied under the lock, because an insert from another thread could delete the object.
    if (const QByteArray *bytes = m_cache.object(assetUrl))
        return *bytes;
    return std::nullopt;
}

void QzAssetCache::insert(const QString &assetUrl, const QByteArray &bytes)
{
    std::lock_guard guard(m_lock);
    m_cache.insert(assetUrl, new QByteArray(bytes));
}

void QzAssetCache::clear()
{
    std::lock_guard guard(m_lock);
    m_cache.clear();
}

} // namespace tavrel::storage
