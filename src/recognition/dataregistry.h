#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

#include <optional>
#include <shared_mutex>

namespace tavrel::recognition {

// Byte buffers handed to scripts by identifier, which the scripts pull in
// chunks instead of as one huge script value. One registry per process;
// identifiers must be unique across all script contexts (callers use fresh
// record uids). Entries stay until someone removes them.
class DataRegistry
{
public:
    static DataRegistry &shared();

    void store(const QByteArray &data, const QString &identifier);
    // The chunk as base64 text; nothing for a missing identifier, a negative
    // offset or length, or an offset at or past the end.
    std::optional<QString> getChunk(const QString &identifier, qint64 offset, qint64 length) const;
    std::optional<QByteArray> getChunkBytes(const QString &identifier, qint64 offset, qint64 length) const;
    std::optional<qint64> size(const QString &identifier) const;
    void remove(const QString &identifier);

private:
    DataRegistry() = default;
    mutable std::shared_mutex m_lock;
    QHash<QString, QByteArray> m_dataStore;
};

} // namespace tavrel::recognition
