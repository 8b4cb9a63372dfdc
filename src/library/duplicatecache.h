#pragma once

#include "sync/syncstate.h"

#include <QByteArray>
#include <QHash>
#include <QString>

#include <functional>
#include <mutex>
#include <optional>

namespace tavrel::model {
class ManagedObjectContext;
}

namespace tavrel::library {

// Which document already holds a file's bytes, by byte count and checksum.
// Lookups reserve the bytes they were asked about, so two imports of the same
// file running at once see each other; an import that ends without storing
// the file releases its reservation, else the bytes would count as a
// duplicate of nothing until the library closes. Empty files are never
// entered or reserved: every empty file would otherwise be a "duplicate".
// Any thread; every map access is under one lock.
class DuplicateCache final : public sync::SyncDuplicates
{
public:
    // SyncDuplicates: kept current by the engine from written and applied changes.
    void setDuplicate(const std::optional<QString> &assetUrl, const QString &uid) override;
    void updateDuplicate(const std::optional<QString> &oldAssetUrl, const std::optional<QString> &newAssetUrl,
                         const QString &uid) override;
    void removeDuplicates(const QString &uid) override;

    struct Lookup
    {
        // The document (or an import in flight) holding the bytes; none when new.
        std::optional<QString> uid;
        // Set when this lookup reserved the bytes; hand it to release() when
        // the import fails.
        std::optional<QString> reservation;
    };
    Lookup findOrReserve(qint64 size, const QString &checksum);
    Lookup findDuplicate(const QByteArray &data);
    // Nothing, and nothing reserved, when the file cannot be read.
    Lookup findDuplicate(const QString &filePath);
    // Drops a reservation that no document took over; a key meanwhile taken
    // by a document stays.
    void release(qint64 size, const QString &checksum, const QString &reservation);

    // Adds every not-deleted document's asset and original asset; ends
    // early, the cache partly filled, once `stop` holds.
    void fillCache(tavrel::model::ManagedObjectContext &moc, const std::function<bool()> &stop = {});
    void removeAllDuplicates();
    int count() const;

private:
    struct AssetKey
    {
        qint64 size = 0;
        QString checksum;
        bool operator==(const AssetKey &) const = default;
    };
    friend size_t qHash(const AssetKey &key, size_t seed) noexcept { return qHashMulti(seed, key.size, key.checksum); }
    static std::optional<AssetKey> validKey(const std::optional<QString> &assetUrl, bool warn);

    mutable std::mutex m_lock;
    QHash<AssetKey, QString> m_cache;
};

} // namespace tavrel::library
