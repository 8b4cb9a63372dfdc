/*
 * Writes a new library from the records and assets of an existing one, with fresh file numbers and
 * hash chains. writeFullCopy checks the request and then runs one FullCopy: prepare writes the
 * info file, collectReferencedAssets reads through the source transactions, copyAssets copies the
 * assets they name and notes the new addresses in m_urlMap, and copyTransactions writes the
 * transactions with those addresses. The order is fixed, because later steps use what earlier ones
 * left in the members. A failure is thrown and ends up as the error of the returned report.
 */
#include "create/fullcopy.h"
#include "storage/storagecontract.h"

#include "create/copytarget.h"
#include "create/copytargetstorage.h"

#include "foundation/helplink.h"
#include "foundation/log.h"
#include "foundation/qzid.h"
#include "storage/assetinfo.h"
#include "storage/qzcrypto.h"
#include "storage/qzstorage.h"
#include "storage/qzstorageerror.h"
#include "storage/qzstoragesystem.h"
#include "storage/syncinfofile.h"
#include "storage/transactionfile.h"
#include "sync/synctransaction.h"

#include <QJsonObject>

#include <algorithm>
#include <map>
#include <set>
#include <stdexcept>
#include <vector>

namespace tavrel::create {

using tavrel::storage::AssetContent;
using tavrel::storage::AssetInfo;
using tavrel::storage::QzStorage;

namespace {

const QString kTransactions = QString(tavrel::storage::contract::transactionsFolder);
const QString kAssets = QString(tavrel::storage::contract::assetsFolder);
const QString kDat = QString(tavrel::storage::contract::numberedFileExtension);

// Fields that name a per-device state or a value derived at import; the copy
// is read afresh wherever it is opened.
const QStringList &droppedFields()
{
    static const QStringList fields{QStringLiteral("assetExtraction"), QStringLiteral("busy"), QStringLiteral("net")};
    return fields;
}

const QStringList &assetFields()
{
    // The record fields that hold asset addresses. collectReferencedAssets and rewritten both go
    // by this list, so a field added here is followed and rewritten alike; an asset named only in
    // some other field is not copied.
    static const QStringList fields{QStringLiteral("asset"), QStringLiteral("assetOriginal")};
    return fields;
}

class CopyFailed : public std::runtime_error
{
public:
    explicit CopyFailed(const QString &message) : std::runtime_error(message.toStdString()) {}
};

// Logs a message for the user, with a help link as its data when anchor leads to one; an empty
// anchor gives none.
void logForUser(tavrel::foundation::QzLogLevel level, const QString &message, const QString &anchor)
{
    const std::optional<QString> link = anchor.isEmpty() ? std::nullopt : tavrel::foundation::qzHelpLink(anchor);
    QZ_LOG_INFO_DATA(level, message, link ? QVariant(*link) : QVariant());
}

// The name used in messages, such as abc.7 for index 7 of client abc; the files themselves are
// addressed through numberedPath.
QString fileName(const QString &clientId, qint64 index)
{
    return clientId + QLatin1Char('.') + QString::number(index);
}

// Folder names under "transactions" that are no client id can name no
// numbered file (a stray folder a user or a sync client left).
QStringList clientsOf(QzStorage &source)
{
    QStringList clients;
    for (const QString &clientId : source.qzStorageClientIdList()) {
        if (tavrel::storage::qzIsValidClientId(clientId))
            clients.append(clientId);
        else
            QZ_LOG_WARNING(QStringLiteral("Copy library: Skipping folder that is no client id: ") + clientId);
    }
    return clients;
}

// The files of one client that its writer found damaged and restated in a
// later file: a later header names the index ("r") with the hash the file
// had when written ("rp"), the file after it is chained to that hash, and
// the stored bytes no longer have it. Every reader passes over such a file
// and takes its changes from the restating one, which the copy carries; the
// copy's fresh chain then has nothing damaged to restate.
std::set<qint64> restatedIndexes(QzStorage &source, const QString &clientId, qint64 last)
{
    // By index: the hash of the bytes as they lie in the source, and the hash a file's header
    // gives for the file before it. claims pairs a restated index with the hash that file is said
    // to have had when written.
    std::map<qint64, QString> storedHashes;
    std::map<qint64, QString> previousHashes;
    std::vector<std::pair<qint64, QString>> claims;
    for (qint64 index = 0; index <= last; ++index) {
        std::optional<QByteArray> stored;
        try {
            stored = source.readRaw(source.numberedPath(kTransactions, clientId, index), true, false);
        } catch (const std::exception &) {
            // An unreadable file has no stored hash and so cannot count as restated;
            // ChainReader::read meets it again.
            continue;
        }
        if (!stored)
            continue;
        // Hashed before opening, since a damaged file may fail to open or parse and its hash is
        // still needed below. openStored is also given the bytes to take over.
        storedHashes[index] = tavrel::storage::qzChecksumText(*stored);
        try {
            const tavrel::storage::QzTransactionFile file =
                tavrel::storage::parseTransactionFile(source.openStored(std::move(*stored)), true);
            if (file.header.p)
                previousHashes[index] = *file.header.p;
            // Only an earlier file can be restated, so a header that names its own or a later
            // index is ignored.
            if (file.header.r && file.header.rp && *file.header.r < index)
                claims.emplace_back(*file.header.r, *file.header.rp);
        } catch (const std::exception &) {
            // A damaged file itself: judged by the claims of the others.
        }
    }
    std::set<qint64> restated;
    // Suppose file 7 says that file 3 had hash H. File 3 counts as restated when its stored bytes
    // hash to something else and file 4 gives H as its previous hash. Without file 4 nothing
    // confirms the claim, and file 3 is treated like an ordinary file.
    for (const auto &[damaged, originalHash] : claims) {
        const auto stored = storedHashes.find(damaged);
        const auto next = previousHashes.find(damaged + 1);
        if (stored != storedHashes.end() && stored->second != originalHash && next != previousHashes.end()
            && next->second == originalHash)
            restated.insert(damaged);
    }
    return restated;
}

// One client's chain as it lies in the source: every index up to its last
// file, absent ones given as nothing. Without repair mode an absent file
// inside the chain fails the copy; the first absent index after the last
// file ends it. Restated damaged files are never read.
class ChainReader
{
public:
    // m_restated is computed from m_last, which works because members are initialised in the order
    // of their declaration; m_last has to stay declared before it. A client without numbered files
    // gets -1, and loops up to last() then do nothing. Construction already goes through the
    // client's whole chain once.
    ChainReader(QzStorage &source, const QString &clientId, bool repairMode)
        : m_source(source), m_clientId(clientId), m_repairMode(repairMode),
          m_last(source.lastNumberedIndex(kTransactions, clientId).value_or(-1)),
          m_restated(restatedIndexes(source, clientId, m_last))
    {
    }

    qint64 last() const { return m_last; }
    bool restated(qint64 index) const { return m_restated.count(index) > 0; }

    // The parsed file at index, or nothing when it is absent (repair mode).
    std::optional<tavrel::storage::QzTransactionFile> read(qint64 index)
    {
        // Repair mode forgives only an absent file. One that cannot be read, opened or parsed
        // fails the copy in either mode.
        const QStringList path = m_source.numberedPath(kTransactions, m_clientId, index);
        std::optional<QByteArray> stored;
        try {
            stored = m_source.readRaw(path, true, false);
        } catch (const std::exception &e) {
            throw CopyFailed(QStringLiteral("Could not read transaction ") + fileName(m_clientId, index)
                             + QStringLiteral(": ") + QString::fromUtf8(e.what()));
        }
        if (!stored) {
            if (!m_repairMode)
                throw CopyFailed(QStringLiteral("Transaction ") + fileName(m_clientId, index)
                                 + QStringLiteral(" is missing; the copy can step over it in repair mode."));
            return std::nullopt;
        }
        QByteArray content;
        try {
            content = m_source.openStored(std::move(*stored));
        } catch (const std::exception &e) {
            throw CopyFailed(QStringLiteral("Could not open transaction ") + fileName(m_clientId, index)
                             + QStringLiteral(": ") + QString::fromUtf8(e.what()));
        }
        try {
            return tavrel::storage::parseTransactionFile(content, true);
        } catch (const tavrel::storage::QzTransactionException &e) {
            throw CopyFailed(QStringLiteral("Could not read transaction ") + fileName(m_clientId, index)
                             + QStringLiteral(": ") + e.description());
        }
    }

private:
    QzStorage &m_source;
    QString m_clientId;
    bool m_repairMode;
    qint64 m_last;
    std::set<qint64> m_restated;
};

class FullCopy
{
public:
    FullCopy(QzStorage &source, const QString &target, const FullCopyOptions &options)
        : m_source(source), m_target(target), m_options(options)
    {
        m_targetStorage.setFileExtension(kDat);
    }

    void run()
    {
        // The assets go before the transactions, which need their new addresses. syncAll comes
        // last, so that the copy counts as succeeded only once its files are durable.
        prepare();
        collectReferencedAssets();
        copyAssets();
        copyTransactions();
        m_targetStorage.syncAll();
    }

    FullCopyReport report;

private:
    void prepare()
    {
        // The source's info file is read first, so one that cannot be read fails the copy before
        // the target is touched.
        const tavrel::storage::SyncInfoFile sourceInfo = tavrel::storage::readInfoFile(m_source);
        bool created = false;
        QString error;
        if (!prepareEmptyTarget(m_target, &created, &error))
            throw CopyFailed(error);
        // Set only once the target was accepted as empty or made, so the report tells a refused
        // place from one this copy began to write to.
        report.wroteTarget = true;
        m_targetStorage.writeReadme();
        tavrel::storage::SyncInfoFile info;
        info.apiVersion = 5;
        info.createClientId = sourceInfo.createClientId;
        info.createDate = sourceInfo.createDate;
        info.createDeviceId = sourceInfo.createDeviceId;
        // Every device that has seen a sealed library refuses its workspace
        // without the encryption block (the block could have been stripped
        // by anyone), so a copy sealed otherwise than its source is a library
        // of its own: an unsealed copy of a sealed one would be refused, and a
        // sealed copy of an unsealed one would have the source refused.
        const bool sealingChanges = sourceInfo.encryption.has_value() != m_options.password.has_value();
        // For example, a sealed source copied with a password keeps its workspaceId, even when the
        // password differs; copied without one it gets a new id.
        info.workspaceId = sealingChanges ? tavrel::foundation::qzNewId() : sourceInfo.workspaceId;
        info.workspaceType = sourceInfo.workspaceType;
        if (m_options.password)
            info.encryption = tavrel::storage::createEncryptionInfo(*m_options.password, m_targetStorage);
        // Written after the encryption block is set, because the block is part of it. The returned
        // value becomes the anchor from which the chain of each client starts.
        m_anchor = tavrel::storage::writeInfoFile(info, m_targetStorage);
    }

    // The first of two passes over the transactions. It gathers the assets and counts the files
    // for the progress total, and it meets a missing or unreadable transaction before asset bytes
    // are copied.
    void collectReferencedAssets()
    {
        for (const QString &clientId : clientsOf(m_source)) {
            ChainReader chain(m_source, clientId, m_options.repairMode);
            for (qint64 index = 0; index <= chain.last(); ++index) {
                if (chain.restated(index)) {
                    logForUser(tavrel::foundation::QzLogLevel::userInfo,
                               QStringLiteral("Copy library: Transaction %1 was damaged and is restated in a later file; "
                                              "the copy carries the restatement.")
                                   .arg(fileName(clientId, index)),
                               {});
                    continue;
                }
                const auto file = chain.read(index);
                if (!file)
                    continue;
                ++m_transactions;
                for (const QJsonValue &line : file->lines) {
                    if (!line.isObject())
                        continue;
                    const QJsonObject change = line.toObject();
                    for (const QString &field : assetFields()) {
                        const QJsonValue value = change.value(field);
                        if (!value.isString())
                            continue;
                        // Text that is no asset address is passed over. An asset named by several
                        // records is held once under its key, with the details of the last address
                        // met.
                        if (const auto asset = tavrel::storage::assetInfoFromAssetUrl(value.toString()))
                            m_referenced[asset->key()] = *asset;
                    }
                }
            }
        }
        report.referencedAssets = int(m_referenced.size());
        logForUser(tavrel::foundation::QzLogLevel::userInfo,
                   QStringLiteral("Copy library: Found %1 referenced asset(s).").arg(report.referencedAssets), {});
    }

    void copyAssets()
    {
        // std::map orders the keys as plain texts, the order new indexes go by.
        for (const auto &[key, asset] : m_referenced) {
            std::optional<QByteArray> bytes;
            try {
                bytes = m_source.read(m_source.numberedPath(kAssets, asset.clientId, asset.index), true, true);
            } catch (const std::exception &e) {
                throw CopyFailed(QStringLiteral("Could not read asset ") + key + QStringLiteral(": ")
                                 + QString::fromUtf8(e.what()));
            }
            // An absent asset does not stop the copy in either mode: it is reported and gets no
            // entry in m_urlMap, so rewritten drops the fields that name it. An asset whose
            // reading throws does stop it.
            if (!bytes) {
                logForUser(tavrel::foundation::QzLogLevel::userWarning,
                           QStringLiteral("Copy library: Referenced asset ") + key + QStringLiteral(" not found, skipping."),
                           QStringLiteral("errnotfound"));
                report.missingAssets.append(key);
                continue;
            }
            // The new address is made from this. It starts with what the old address claims and
            // takes the actual size and checksum only on a mismatch in repair mode.
            AssetContent content;
            content.size = asset.size;
            content.checksum = asset.checksum;
            content.type = asset.type;
            content.name = asset.name;
            const AssetContent actual(*bytes, asset.name, asset.type);
            if (actual.size != asset.size || actual.checksum != asset.checksum) {
                if (!m_options.repairMode)
                    throw CopyFailed(QStringLiteral("Asset ") + key
                                     + QStringLiteral(" does not match its checksum; repair mode can copy it as it is now."));
                logForUser(tavrel::foundation::QzLogLevel::userWarning,
                           QStringLiteral("Copy library: Asset checksum mismatch at ") + key
                               + QStringLiteral(", correcting checksum."),
                           QStringLiteral("errchecksum"));
                report.repairedAssets.append(key);
                content.size = actual.size;
                content.checksum = actual.checksum;
            }
            // operator[] starts a new client at 0. A number is taken only for an asset about to be
            // written, so skipped ones leave no gaps: of three assets with the second missing, the
            // others become 0 and 1.
            qint64 &next = m_nextIndex[asset.clientId];
            const qint64 index = next++;
            m_targetStorage.create(m_targetStorage.numberedPath(kAssets, asset.clientId, index), *bytes);
            m_urlMap.insert(key, tavrel::storage::makeAssetUrl(asset.clientId, index, content));
            tell();
        }
        if (!report.repairedAssets.isEmpty())
            logForUser(tavrel::foundation::QzLogLevel::userWarning,
                       QStringLiteral("Copy library: %1 asset(s) had checksum mismatches that were corrected.")
                           .arg(report.repairedAssets.size()),
                       QStringLiteral("errchecksum"));
        report.copiedAssets = int(m_urlMap.size());
        logForUser(tavrel::foundation::QzLogLevel::userInfo,
                   QStringLiteral("Copy library: Copied %1 asset(s), skipped %2.")
                       .arg(report.copiedAssets)
                       .arg(report.missingAssets.size()),
                   {});
    }

    // Works on its own copy of the record. Text that is no asset address stays as it is; an asset
    // address is replaced by the new one or, when the asset was not copied, removed, so that the
    // record names nothing the copy lacks.
    QJsonObject rewritten(QJsonObject change) const
    {
        for (const QString &field : droppedFields())
            change.remove(field);
        for (const QString &field : assetFields()) {
            const QJsonValue value = change.value(field);
            if (!value.isString())
                continue;
            const auto asset = tavrel::storage::assetInfoFromAssetUrl(value.toString());
            if (!asset)
                continue;
            const auto found = m_urlMap.constFind(asset->key());
            if (found == m_urlMap.constEnd())
                change.remove(field);
            else
                change.insert(field, *found);
        }
        return change;
    }

    // The second pass writes the files of each client again under the same client id, numbered
    // from 0 without gaps and chained afresh.
    void copyTransactions()
    {
        for (const QString &clientId : clientsOf(m_source)) {
            ChainReader chain(m_source, clientId, m_options.repairMode);
            // Holds the hash the next file is chained to: the anchor for the first, then that of
            // the file just written.
            QString previousHash = m_anchor;
            qint64 written = 0;
            qint64 lastFound = -1;
            for (qint64 index = 0; index <= chain.last(); ++index) {
                if (chain.restated(index)) {
                    // Not missing: what it carried comes with its restatement.
                    lastFound = index;
                    continue;
                }
                const auto file = chain.read(index);
                if (!file)
                    continue;
                // Happens in repair mode only. With files 0, 1 and 4 present, index 4 finds
                // lastFound at 1, so gap is 4 - 1 - 1 = 2 and the message names 2-3. File 4 is
                // then written as number 2.
                if (lastFound >= 0 && lastFound < index - 1) {
                    const qint64 gap = index - 1 - lastFound;
                    report.skippedTransactions += int(gap);
                    logForUser(tavrel::foundation::QzLogLevel::userWarning,
                               QStringLiteral("Copy library: Skipped %1 missing transaction(s) at index %2-%3 for client %4")
                                   .arg(gap)
                                   .arg(lastFound + 1)
                                   .arg(index - 1)
                                   .arg(clientId),
                               QStringLiteral("repair"));
                }
                // Lines that are no objects are left out; a file whose lines all fall away is
                // still written and keeps its place in the chain.
                std::vector<QJsonObject> lines;
                lines.reserve(file->lines.size());
                for (const QJsonValue &line : file->lines)
                    if (line.isObject())
                        lines.push_back(rewritten(line.toObject()));
                // Only the client's first written file carries the source header's did.
                const QByteArray plain = tavrel::sync::buildTransactionData(
                    lines, file->header.t, previousHash, written == 0 ? file->header.did : std::nullopt);
                // The chain hashes the bytes as stored, not the plain content, just as
                // restatedIndexes does for the source's files. The hash can therefore be taken
                // only after create has returned them.
                const QByteArray stored =
                    m_targetStorage.create(m_targetStorage.numberedPath(kTransactions, clientId, written), plain);
                previousHash = tavrel::storage::qzChecksumText(stored);
                tell();
                ++written;
                lastFound = index;
            }
            report.copiedTransactions.insert(clientId, int(written));
            QZ_LOG_INFO(QStringLiteral("Copy library: Successfully copied %1 transactions for clientID=%2.")
                            .arg(written)
                            .arg(clientId));
        }
    }

    void tell()
    {
        ++m_done;
        // The total is what the first pass counted, so 5 assets and 20 transactions make 25; max
        // keeps it from falling below the number done.
        if (m_options.progress)
            m_options.progress(int(m_done), int(std::max<qint64>(m_done, qint64(m_referenced.size()) + m_transactions)));
    }

    qint64 m_transactions = 0;
    qint64 m_done = 0;
    QzStorage &m_source;
    QString m_target;
    FullCopyOptions m_options;
    // Initialised from m_target and therefore declared after it.
    CopyTargetStorage m_targetStorage{m_target};
    QString m_anchor;
    std::map<QString, AssetInfo> m_referenced;
    QMap<QString, qint64> m_nextIndex;
    QMap<QString, QString> m_urlMap;
};

} // namespace

FullCopyReport writeFullCopy(QzStorage &source, const QString &target, const FullCopyOptions &options)
{
    FullCopyReport failed;
    if (!source.url()) {
        failed.error = QStringLiteral("The library has no folder.");
        return failed;
    }
    // Refusals return before a FullCopy exists, so nothing has been written at the target by then.
    if (const auto refusal = copyRefusal(*source.url(), target, options.password)) {
        failed.error = *refusal;
        return failed;
    }
    // Made outside the try block, so that the report gathered up to a failure, wroteTarget
    // included, is still there to return.
    FullCopy copy(source, target, options);
    try {
        copy.run();
        copy.report.succeeded = true;
    } catch (const CopyFailed &e) {
        copy.report.error = QString::fromUtf8(e.what());
    } catch (const tavrel::storage::QzStorageException &e) {
        copy.report.error = e.description();
    } catch (const std::exception &e) {
        copy.report.error = QString::fromUtf8(e.what());
    }
    if (!copy.report.succeeded)
        QZ_LOG_ERROR(QStringLiteral("Failed to create full copy at ") + target + QStringLiteral(": ") + copy.report.error);
    return copy.report;
}

} // namespace tavrel::create
