#include "sync/damagedfiles.h"

#include "storage/qzcrypto.h"
#include "storage/transactionfile.h"
#include "sync/syncfilestore.h"

#include <map>
#include <set>

namespace tavrel::sync {

namespace {

// What one stored file tells of the chain: the hash of its stored bytes and
// its header when it opens and the header decodes.
struct StoredLink
{
    bool present = false;
    QString hash;
    std::optional<SyncTransactionHeader> header;
};

StoredLink readLink(SyncFileStore &files, const QString &clientId, std::int64_t index)
{
    StoredLink link;
    std::optional<QByteArray> stored;
    try {
        stored = files.readStored(transactionPath(clientId, index, files.fileExtension()));
    } catch (const SyncStoreError &) {
        return link;
    }
    if (!stored)
        return link;
    link.present = true;
    link.hash = tavrel::storage::qzChecksumText(*stored);
    try {
        link.header = readTransactionHeader(files.open(*stored));
    } catch (const SyncStoreError &) {
        link.header.reset();
    }
    return link;
}

} // namespace

std::vector<DamagedFile> findDamagedOwnFiles(SyncFileStore &files, const QString &clientId, std::int64_t localIndex,
                                             const std::optional<QString> &localPreviousHash)
{
    std::vector<StoredLink> links;
    links.reserve(std::size_t(std::max<std::int64_t>(localIndex, 0)));
    std::set<std::int64_t> restated;
    for (std::int64_t index = 0; index < localIndex; ++index) {
        links.push_back(readLink(files, clientId, index));
        const auto &header = links.back().header;
        if (header && header->r && header->rp)
            restated.insert(*header->r);
    }
    std::vector<DamagedFile> damaged;
    for (std::int64_t index = 0; index < localIndex; ++index) {
        const StoredLink &link = links[std::size_t(index)];
        if (!link.present || restated.count(index))
            continue;
        std::optional<QString> original;
        if (index + 1 < localIndex) {
            const StoredLink &next = links[std::size_t(index + 1)];
            if (next.header)
                original = next.header->p;
        } else {
            original = localPreviousHash;
        }
        if (original && *original != link.hash)
            damaged.push_back(DamagedFile{index, *original});
    }
    return damaged;
}

bool isDamagedFile(SyncFileStore &files, const QString &clientId, std::int64_t index, const QString &originalHash)
{
    std::optional<QByteArray> stored;
    try {
        stored = files.readStored(transactionPath(clientId, index, files.fileExtension()));
    } catch (const SyncStoreError &) {
        return false;
    }
    if (!stored || tavrel::storage::qzChecksumText(*stored) == originalHash)
        return false;
    try {
        tavrel::storage::parseTransactionFile(files.open(*stored), true);
    } catch (const SyncStoreError &) {
        return true;
    } catch (const tavrel::storage::QzTransactionException &) {
        return true;
    }
    return false;
}

bool isSupersededUnopenableFile(SyncFileStore &files, const QString &clientId, std::int64_t index)
{
    const StoredLink link = readLink(files, clientId, index);
    if (!link.present || link.header)
        return false;
    std::optional<QString> named;
    try {
        const auto next = files.readStored(transactionPath(clientId, index + 1, files.fileExtension()));
        if (!next)
            return false;
        named = tavrel::storage::parseTransactionFile(files.open(*next), true).header.p;
    } catch (const SyncStoreError &) {
        return false;
    } catch (const tavrel::storage::QzTransactionException &) {
        return false;
    }
    return named && *named != link.hash;
}

std::optional<Restatement> findRestatingFile(SyncFileStore &files, const QString &clientId, std::int64_t index)
{
    // Every later file there is, then judged: a later file may be damaged
    // too, and what restates it may come after what restates this one.
    std::vector<StoredLink> links;
    for (std::int64_t next = index + 1;; ++next) {
        StoredLink link = readLink(files, clientId, next);
        if (!link.present)
            break;
        links.push_back(std::move(link));
    }
    std::map<std::int64_t, QString> claims;
    for (const StoredLink &link : links)
        if (link.header && link.header->r && link.header->rp)
            claims.emplace(*link.header->r, *link.header->rp);
    std::optional<QString> original;
    for (std::size_t k = 0; k < links.size(); ++k) {
        const std::int64_t at = index + 1 + std::int64_t(k);
        const auto &header = links[k].header;
        if (!header || !header->p) {
            // Unreadable itself: passed only as a file restated in turn.
            if (k == 0 || !claims.count(at))
                return std::nullopt;
            continue;
        }
        if (k == 0) {
            original = *header->p;
        } else if (*header->p != links[k - 1].hash) {
            // The link may break only right after a file restated in turn,
            // and only to the hash that restatement names.
            const auto claim = claims.find(at - 1);
            if (claim == claims.end() || claim->second != *header->p)
                return std::nullopt;
        }
        if (header->r == index && header->rp == original)
            return Restatement{at, *original};
    }
    return std::nullopt;
}

} // namespace tavrel::sync
