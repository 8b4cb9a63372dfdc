/*
 * Gives a network manager a cache of two levels, memory before disk. Lookups try the memory first
 * and fall back to the disk, whose bodies are then copied into memory; new replies are collected
 * in a buffer between prepare and insert and then go to both. m_memory, m_order and m_memoryBytes
 * describe the same set of entries and have to change together.
 */
#include "app/urlcache.h"

#include <QAbstractNetworkCache>
#include <QBuffer>
#include <QHash>
#include <QList>
#include <QNetworkAccessManager>
#include <QNetworkDiskCache>
#include <QStandardPaths>

#include <memory>

namespace tavrel::app {

namespace {

// The disk cache with the most recently used replies in memory before it: a
// reply read again is answered without touching the disk, and one the disk
// lost (its folder cleaned away) is still known while it stays in memory.
// Entries larger than the memory part are kept on disk only.
class TieredURLCache : public QAbstractNetworkCache
{
public:
    TieredURLCache(const QString &folder, QObject *parent) : QAbstractNetworkCache(parent), m_disk(new QNetworkDiskCache(this))
    {
        m_disk->setCacheDirectory(folder);
        m_disk->setMaximumCacheSize(kURLCacheDiskBytes);
    }

    QNetworkCacheMetaData metaData(const QUrl &url) override
    {
        // Only data() brings an entry from disk into memory; asking for its metadata does not.
        if (const auto it = m_memory.constFind(url); it != m_memory.constEnd()) {
            touch(url);
            return it->metaData;
        }
        return m_disk->metaData(url);
    }

    void updateMetaData(const QNetworkCacheMetaData &metaData) override
    {
        if (auto it = m_memory.find(metaData.url()); it != m_memory.end())
            it->metaData = metaData;
        m_disk->updateMetaData(metaData);
    }

    QIODevice *data(const QUrl &url) override
    {
        if (const auto it = m_memory.constFind(url); it != m_memory.constEnd()) {
            touch(url);
            return bufferOf(it->bytes);
        }
        // The disk's device is read whole and freed here; the caller gets a separate buffer over
        // the bytes.
        std::unique_ptr<QIODevice> stored(m_disk->data(url));
        if (!stored)
            return nullptr;
        const QByteArray bytes = stored->readAll();
        remember(m_disk->metaData(url), bytes);
        return bufferOf(bytes);
    }

    bool remove(const QUrl &url) override
    {
        // Forgotten before the return so that both levels are always cleared; testing inMemory
        // first in the || would skip the disk.
        const bool inMemory = forget(url);
        return m_disk->remove(url) || inMemory;
    }

    qint64 cacheSize() const override { return m_disk->cacheSize(); }

    QIODevice *prepare(const QNetworkCacheMetaData &metaData) override
    {
        // A null device tells Qt not to store the reply, for instance when its headers forbid
        // saving.
        if (!metaData.isValid() || !metaData.url().isValid() || !metaData.saveToDisk())
            return nullptr;
        auto *buffer = new QBuffer(this);
        buffer->open(QIODevice::ReadWrite);
        m_pending.insert(buffer, metaData);
        return buffer;
    }

    void insert(QIODevice *device) override
    {
        // Only devices handed out by prepare are in m_pending, which also makes the cast to
        // QBuffer below valid.
        const auto it = m_pending.find(device);
        if (it == m_pending.end())
            return;
        const QNetworkCacheMetaData metaData = *it;
        m_pending.erase(it);
        auto *buffer = static_cast<QBuffer *>(device);
        const QByteArray bytes = buffer->data();
        buffer->deleteLater();
        // The disk may decline the entry; it is still remembered in memory.
        if (QIODevice *stored = m_disk->prepare(metaData)) {
            stored->write(bytes);
            m_disk->insert(stored);
        }
        remember(metaData, bytes);
    }

    void clear() override
    {
        m_memory.clear();
        m_order.clear();
        m_memoryBytes = 0;
        m_disk->clear();
    }

private:
    struct Entry
    {
        QNetworkCacheMetaData metaData;
        QByteArray bytes;
    };

    QIODevice *bufferOf(const QByteArray &bytes)
    {
        // Has no parent: the caller owns the buffer, as QAbstractNetworkCache::data() requires.
        auto *buffer = new QBuffer;
        buffer->setData(bytes);
        buffer->open(QIODevice::ReadOnly);
        return buffer;
    }

    // Moves url to the most recently used end. Call it only for entries in m_memory: an address in
    // m_order alone would never be removed by forget, and the eviction loop in remember would not
    // end.
    void touch(const QUrl &url)
    {
        m_order.removeOne(url);
        m_order.append(url);
    }

    void remember(const QNetworkCacheMetaData &metaData, const QByteArray &bytes)
    {
        const QUrl url = metaData.url();
        // The old entry goes first, so its bytes are not counted twice and an oversized
        // replacement leaves no outdated copy. The new entry is last in the order and within the
        // limit, so it survives eviction: 3 MiB held plus 2 MiB new drops the older and keeps 2
        // MiB.
        forget(url);
        if (!metaData.isValid() || bytes.size() > kURLCacheMemoryBytes)
            return;
        m_memory.insert(url, {metaData, bytes});
        m_order.append(url);
        m_memoryBytes += bytes.size();
        // The least recently used leave first.
        while (m_memoryBytes > kURLCacheMemoryBytes && !m_order.isEmpty())
            forget(m_order.first());
    }

    bool forget(const QUrl &url)
    {
        const auto it = m_memory.find(url);
        if (it == m_memory.end())
            return false;
        m_memoryBytes -= it->bytes.size();
        m_memory.erase(it);
        m_order.removeOne(url);
        return true;
    }

    QNetworkDiskCache *m_disk;
    QHash<QUrl, Entry> m_memory;
    QList<QUrl> m_order;
    qint64 m_memoryBytes = 0;
    QHash<QIODevice *, QNetworkCacheMetaData> m_pending;
};

} // namespace

QString urlCacheFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + QStringLiteral("/urls");
}

void useURLCache(QNetworkAccessManager &manager, const QString &folder)
{
    // The manager takes ownership of the cache and deletes any cache it had before.
    manager.setCache(new TieredURLCache(folder, &manager));
}

} // namespace tavrel::app
