/*
 * Remembers which document holds which asset content, keyed by size and checksum, so that content
 * coming in again can be recognised. fillCache() loads the entries from the store, and the set,
 * update and remove methods keep them in step with the documents. A lookup that finds nothing
 * reserves the key with a placeholder id; setDuplicate() later puts the real uid in its place, or
 * release() takes the reservation back. Access to m_cache goes through m_lock, which is taken for
 * short steps and not while files or the store are read.
 */
#include "library/duplicatecache.h"

#include "foundation/log.h"
#include "foundation/qzid.h"
#include "model/predicates/corepredicates.h"
#include "model/records/documentschema.h"
#include "model/store/fetchrequest.h"
#include "model/context/managedobjectcontext.h"
#include "model/store/recordstore.h"
#include "storage/assetinfo.h"
#include "storage/qzstorageerror.h"

namespace tavrel::library {

// Gives no key for a missing url, one that can't be parsed, or one without a positive size and a
// checksum. Such content must not enter the cache, or unrelated assets with size 0 and no checksum
// would look alike.
std::optional<DuplicateCache::AssetKey> DuplicateCache::validKey(const std::optional<QString> &assetUrl, bool warn)
{
    if (!assetUrl)
        return std::nullopt;
    const std::optional<tavrel::storage::AssetInfo> info = tavrel::storage::assetInfoFromAssetUrl(assetUrl);
    if (!info)
        return std::nullopt;
    if (info->size <= 0 || info->checksum.isEmpty()) {
        if (warn)
            QZ_LOG_WARNING(QStringLiteral("setDuplicate: Invalid asset info for ") + *assetUrl);
        return std::nullopt;
    }
    return AssetKey{info->size, info->checksum};
}

// Also the step that completes a reservation: the real uid replaces the placeholder under the same
// key, and a later release() with that placeholder then finds no match and leaves the entry alone.
void DuplicateCache::setDuplicate(const std::optional<QString> &assetUrl, const QString &uid)
{
    const std::optional<AssetKey> key = validKey(assetUrl, true);
    if (!key)
        return;
    std::lock_guard guard(m_lock);
    m_cache.insert(*key, uid);
}

void DuplicateCache::updateDuplicate(const std::optional<QString> &oldAssetUrl,
                                     const std::optional<QString> &newAssetUrl, const QString &uid)
{
    const std::optional<tavrel::storage::AssetInfo> oldInfo = oldAssetUrl ? tavrel::storage::assetInfoFromAssetUrl(oldAssetUrl)
                                                                  : std::nullopt;
    const std::optional<tavrel::storage::AssetInfo> newInfo = newAssetUrl ? tavrel::storage::assetInfoFromAssetUrl(newAssetUrl)
                                                                  : std::nullopt;
    if (!oldInfo && !newInfo)
        return;
    // Two urls that differ but name the same size and checksum leave the entry untouched, uid
    // included.
    if (oldInfo && newInfo && oldInfo->checksum == newInfo->checksum && oldInfo->size == newInfo->size)
        return;
    // Removal and insertion share one lock, so no lookup can see the state between them. Each side
    // is checked on its own: with only a valid new url this is a plain insert, with only a valid
    // old one a plain removal.
    std::lock_guard guard(m_lock);
    if (oldInfo && oldInfo->size > 0 && !oldInfo->checksum.isEmpty())
        m_cache.remove(AssetKey{oldInfo->size, oldInfo->checksum});
    if (newInfo && newInfo->size > 0 && !newInfo->checksum.isEmpty())
        m_cache.insert(AssetKey{newInfo->size, newInfo->checksum}, uid);
}

// Goes through the values, because a document can stand under two keys, one for its asset and one
// for its original.
void DuplicateCache::removeDuplicates(const QString &uid)
{
    std::lock_guard guard(m_lock);
    m_cache.removeIf([&](const auto &entry) { return entry.value() == uid; });
}

// Answers with the uid found, with a fresh reservation, or with neither when size or checksum is
// unusable. The caller that gets a reservation is the first with this content.
DuplicateCache::Lookup DuplicateCache::findOrReserve(qint64 size, const QString &checksum)
{
    if (size <= 0 || checksum.isEmpty())
        return {};
    const QString placeholder = tavrel::foundation::qzNewId();
    // Search and insert must stay under one lock. If two threads bring the same content, the first
    // gets placeholder P as its reservation and the second gets P as the uid found; with two
    // separate locks both could believe to be first.
    std::lock_guard guard(m_lock);
    const AssetKey key{size, checksum};
    if (const auto it = m_cache.constFind(key); it != m_cache.constEnd())
        return {it.value(), std::nullopt};
    m_cache.insert(key, placeholder);
    return {std::nullopt, placeholder};
}

// Size and checksum are worked out before findOrReserve() takes the lock, so large data doesn't
// hold up other threads.
DuplicateCache::Lookup DuplicateCache::findDuplicate(const QByteArray &data)
{
    QZ_LOG_DEBUG(QStringLiteral("findDuplicate for data with size %1").arg(data.size()));
    const tavrel::storage::AssetContent content(data, std::nullopt, std::nullopt);
    return findOrReserve(content.size, content.checksum);
}

DuplicateCache::Lookup DuplicateCache::findDuplicate(const QString &filePath)
{
    QZ_LOG_DEBUG(QStringLiteral("findDuplicate for file ") + filePath);
    try {
        const tavrel::storage::AssetContent content = tavrel::storage::AssetContent::fromFile(filePath);
        return findOrReserve(content.size, content.checksum);
    } catch (const tavrel::storage::QzStorageException &e) {
        // An unreadable file gives an empty answer: nothing was found and nothing reserved, so
        // there is nothing to release.
        QZ_LOG_WARNING(QStringLiteral("findDuplicate error ") + e.description());
        return {};
    }
}

void DuplicateCache::release(qint64 size, const QString &checksum, const QString &reservation)
{
    std::lock_guard guard(m_lock);
    const AssetKey key{size, checksum};
    // Removes the entry only while it still holds this very reservation. A real uid set in the
    // meantime, or another caller's placeholder, stays.
    if (const auto it = m_cache.find(key); it != m_cache.end() && it.value() == reservation)
        m_cache.erase(it);
}

void DuplicateCache::fillCache(tavrel::model::ManagedObjectContext &moc, const std::function<bool()> &stop)
{
    // The three values alone, straight from the store and on a connection of
    // the scan's own: fetched as records, every document would be read whole
    // into the context, and read through the contexts' connection, every page
    // of the records table would stay mapped into the process after the fill.
    const std::shared_ptr<tavrel::model::RecordStore> store = moc.persistentStoreCoordinator();
    tavrel::model::FetchRequest request(tavrel::model::DocumentSchema::staticEntityName());
    request.predicate = tavrel::model::qzPredicateNotDeleted();
    // The order matters: the rows below are read by position, 0 for uid, 1 for asset, 2 for
    // assetOriginal.
    request.propertiesToFetch = {QStringLiteral("uid"), QStringLiteral("asset"), QStringLiteral("assetOriginal")};
    // Keeps a null column apart from an empty string, so that a document without an original is
    // passed over without a parse.
    const auto text = [](const QVariant &value) -> std::optional<QString> {
        if (!value.isValid() || value.isNull())
            return std::nullopt;
        return value.toString();
    };
    QString error;
    bool stopped = false;
    const bool read = store && store->scan(request, [&](const std::vector<QVariant> &row) {
        // Asked before each row, so a stop takes effect within one document. The entries added up
        // to then stay in the cache.
        if (stop && stop()) {
            stopped = true;
            return false;
        }
        QString uid = text(row[0]).value_or(QString());
        // The content remains recognisable under the new id, but removeDuplicates() can't reach it
        // by a uid of the document, as it has none.
        if (uid.isEmpty()) {
            QZ_LOG_WARNING(QStringLiteral("Document without UID found, still adding with random UID"));
            uid = tavrel::foundation::qzNewId();
        }
        // setDuplicate() takes the lock for each insert, so lookups from other threads can run
        // between rows. When several documents share the same content, the one scanned last gives
        // the uid.
        setDuplicate(text(row[1]), uid);
        setDuplicate(text(row[2]), uid);
        return true;
    }, &error);
    // A missing store ends here too, with its own text in the log. A failed read keeps what was
    // added before the failure.
    if (!read)
        QZ_LOG_WARNING(QStringLiteral("CoreData Error during qzFetchRequest: ")
                       + (store ? error : QStringLiteral("the context has no store")));
    if (stopped) {
        QZ_LOG_INFO(QStringLiteral("Duplicates cache fill stopped"));
        return;
    }
    std::lock_guard guard(m_lock);
    QZ_LOG_INFO(QStringLiteral("Duplicates cache filled with %1 items").arg(m_cache.size()));
}

// Open reservations go as well; a release() that comes afterwards finds no entry and does nothing.
void DuplicateCache::removeAllDuplicates()
{
    std::lock_guard guard(m_lock);
    m_cache.clear();
}

// Counts keys, not documents: one with a different original counts twice, and open reservations
// are included.
int DuplicateCache::count() const
{
    std::lock_guard guard(m_lock);
    return int(m_cache.size());
}

} // namespace tavrel::library
