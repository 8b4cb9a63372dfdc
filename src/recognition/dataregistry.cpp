/*
 * Keeps byte buffers in a hash under string identifiers and hands out copies of parts of them.
 * Readers share the lock and run side by side, while store and remove take it exclusively. Log
 * lines are written after the lock is released, so logging holds up no other thread.
 */
#include "recognition/dataregistry.h"

#include "foundation/log.h"

#include <mutex>

namespace tavrel::recognition {

DataRegistry &DataRegistry::shared()
{
    // Never deleted, so the registry stays usable for code that still runs while the process
    // exits.
    static DataRegistry *registry = new DataRegistry;
    return *registry;
}

void DataRegistry::store(const QByteArray &data, const QString &identifier)
{
    {
        std::unique_lock lock(m_lock);
        // An identifier already in use gets the new bytes in place of the old.
        m_dataStore.insert(identifier, data);
    }
    QZ_LOG_DEBUG(QStringLiteral("#js Stored data object '%1' (%2 bytes)").arg(identifier).arg(data.size()));
}

std::optional<QByteArray> DataRegistry::getChunkBytes(const QString &identifier, qint64 offset, qint64 length) const
{
    std::shared_lock lock(m_lock);
    const auto it = m_dataStore.constFind(identifier);
    // An empty buffer has no valid offset, not even 0, whereas a length of 0 inside a buffer gives
    // an empty chunk.
    if (it == m_dataStore.cend() || offset < 0 || length < 0 || offset >= it->size()) {
        lock.unlock();
        QZ_LOG_WARNING(QStringLiteral("#js Invalid chunk request for '%1': offset=%2, length=%3").arg(identifier).arg(offset).arg(length));
        return std::nullopt;
    }
    // Compared against what is left rather than summed, so a huge length
    // cannot overflow offset + length.
    const qint64 available = it->size() - offset;
    // With 10 bytes, offset 8 and length 5, 2 bytes are left, so end is 10 and the chunk is 2
    // bytes long.
    const qint64 end = length >= available ? it->size() : offset + length;
    QByteArray chunk = it->mid(offset, end - offset);
    lock.unlock();
    QZ_LOG_DEBUG(QStringLiteral("#js Retrieved chunk from '%1': %2-%3 (%4 bytes)").arg(identifier).arg(offset).arg(end).arg(end - offset));
    return chunk;
}

std::optional<QString> DataRegistry::getChunk(const QString &identifier, qint64 offset, qint64 length) const
{
    const auto bytes = getChunkBytes(identifier, offset, length);
    if (!bytes)
        return std::nullopt;
    return QString::fromLatin1(bytes->toBase64());
}

std::optional<qint64> DataRegistry::size(const QString &identifier) const
{
    std::shared_lock lock(m_lock);
    const auto it = m_dataStore.constFind(identifier);
    if (it == m_dataStore.cend())
        return std::nullopt;
    return it->size();
}

void DataRegistry::remove(const QString &identifier)
{
    {
        std::unique_lock lock(m_lock);
        m_dataStore.remove(identifier);
    }
    QZ_LOG_DEBUG(QStringLiteral("#js Removed data object '%1'").arg(identifier));
}

} // namespace tavrel::recognition
