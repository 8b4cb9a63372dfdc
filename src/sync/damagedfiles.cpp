#include "sync/damagedfiles.h"

#include "storage/qzcrypto.h"
#include "storage/qzfileio.h"
#include "storage/transactionfile.h"
#include "sync/syncfilestore.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <map>
#include <set>

#include <sys/stat.h>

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
                                             const std::optional<QString> &localPreviousHash, std::int64_t from)
{
    from = std::clamp<std::int64_t>(from, 0, std::max<std::int64_t>(localIndex, 0));
    std::vector<StoredLink> links;
    links.reserve(std::size_t(std::max<std::int64_t>(localIndex - from, 0)));
    std::set<std::int64_t> restated;
    for (std::int64_t index = from; index < localIndex; ++index) {
        links.push_back(readLink(files, clientId, index));
        const auto &header = links.back().header;
        if (header && header->r && header->rp)
            restated.insert(*header->r);
    }
    std::vector<DamagedFile> damaged;
    for (std::int64_t index = from; index < localIndex; ++index) {
        const StoredLink &link = links[std::size_t(index - from)];
        if (!link.present || restated.count(index))
            continue;
        std::optional<QString> original;
        if (index + 1 < localIndex) {
            const StoredLink &next = links[std::size_t(index + 1 - from)];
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

namespace {

// What the file system says of each of the first `count` files, one line
// each; nullopt when one of them cannot be looked at.
std::optional<QByteArray> ownFilesFacts(SyncFileStore &files, const QString &clientId, std::int64_t count)
{
    QByteArray facts;
    facts.reserve(qsizetype(count) * 64);
    for (std::int64_t index = 0; index < count; ++index) {
        const QByteArray path = QFile::encodeName(files.filePath(transactionPath(clientId, index, files.fileExtension())));
        struct stat info = {};
        if (::stat(path.constData(), &info) != 0)
            return std::nullopt;
        facts += QByteArray::number(qint64(index)) + ' ' + QByteArray::number(qint64(info.st_size)) + ' '
                 + QByteArray::number(quint64(info.st_dev)) + ' ' + QByteArray::number(quint64(info.st_ino)) + ' '
                 + QByteArray::number(qint64(info.st_mtim.tv_sec)) + '.' + QByteArray::number(qint64(info.st_mtim.tv_nsec))
                 + ' ' + QByteArray::number(qint64(info.st_ctim.tv_sec)) + '.'
                 + QByteArray::number(qint64(info.st_ctim.tv_nsec)) + '\n';
    }
    return facts;
}

// The digest of the first `count` lines of the facts.
QString factsSignature(const QByteArray &facts, std::int64_t count)
{
    qsizetype end = 0;
    for (std::int64_t line = 0; line < count; ++line) {
        const qsizetype feed = facts.indexOf('\n', end);
        if (feed < 0)
            break;
        end = feed + 1;
    }
    return tavrel::storage::qzChecksumText(facts.left(end));
}

} // namespace

std::vector<DamagedFile> checkOwnFilesAtOpening(SyncFileStore &files, const QString &clientId, std::int64_t localIndex,
                                                const std::optional<QString> &localPreviousHash,
                                                const QString &checkedPath)
{
    // Taken before the files are read: a file changed meanwhile differs
    // from its entry at the next opening.
    const std::optional<QByteArray> facts = ownFilesFacts(files, clientId, localIndex);
    std::int64_t from = 0;
    QFile checkedFile(checkedPath);
    if (facts && checkedFile.open(QIODevice::ReadOnly)) {
        const QJsonObject checked = QJsonDocument::fromJson(checkedFile.readAll()).object();
        const std::int64_t count = checked.value(QLatin1String("count")).toInteger(-1);
        if (checked.value(QLatin1String("client")).toString() == clientId && count > 0 && count <= localIndex
            && factsSignature(*facts, count) == checked.value(QLatin1String("signature")).toString())
            from = count;
        checkedFile.close();
    }
    if (from == localIndex)
        return {};
    std::vector<DamagedFile> damaged = findDamagedOwnFiles(files, clientId, localIndex, localPreviousHash, from);
    // Noted only once every file is whole or restated: the opening after a
    // restatement reads all again and finds it.
    if (damaged.empty() && facts) {
        const QJsonObject checked{{QStringLiteral("client"), clientId},
                                  {QStringLiteral("count"), qint64(localIndex)},
                                  {QStringLiteral("signature"), factsSignature(*facts, localIndex)}};
        try {
            tavrel::storage::qzAtomicWriteFile(checkedPath, QJsonDocument(checked).toJson(QJsonDocument::Compact));
        } catch (const std::exception &) {
            // Only costs a full read next time.
        }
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
