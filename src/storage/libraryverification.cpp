/*
 * Checks a whole library by reading its numbered files client by client and collecting the
 * findings in one LibraryVerificationResult. verifyLibraryIntegrity runs verifyTransactions first,
 * which follows each client's hash chain and gathers the asset references. enumerateAssetFiles
 * then reads the asset files and compares them with those references, so it depends on that order.
 * Comparing the two key sets yields missing and orphaned assets, and the report prints the totals.
 * A fault in a single file is counted and the scan goes on, while an exception outside the
 * per-file handling ends the run.
 */
#include "storage/libraryverification.h"
#include "storage/storagecontract.h"

#include "foundation/log.h"
#include "storage/assetinfo.h"
#include "storage/qzcrypto.h"
#include "storage/qzstorage.h"
#include "storage/qzstorageerror.h"
#include "storage/transactionfile.h"

#include <QJsonObject>

#include <algorithm>
#include <map>
#include <set>
#include <tuple>
#include <vector>

namespace tavrel::storage {

namespace {

// A client's scan ends after this many absent indexes in a row.
constexpr int maxGap = 1000;

// Has the same form as AssetInfo::key(), for instance "ab.3". The asset scan looks up references
// by this text, so a change to one form alone would turn every asset into both a missing and an
// orphaned one.
QString fileName(const QString &clientId, qint64 index)
{
    return clientId + QLatin1Char('.') + QString::number(index);
}

// Folder names under "transactions" that are no client id (stray folders a
// user or sync client left) can name no numbered file; they are passed over.
bool usableClient(const QString &clientId)
{
    if (qzIsValidClientId(clientId))
        return true;
    QZ_LOG_WARNING(QStringLiteral("Verify: Skipping folder that is no client id: ") + clientId);
    return false;
}

// Records every asset URL that the file's change lines name. Lines that are no objects, fields
// that are no strings and texts that are no valid asset URL are passed over without counting as
// errors.
void collectAssetReferences(const QzTransactionFile &file, LibraryVerificationResult &result)
{
    static const char *fields[] = {"asset", "assetOriginal", "assetExtraction"};
    for (const QJsonValue &line : file.lines) {
        if (!line.isObject())
            continue;
        const QJsonObject change = line.toObject();
        for (const char *field : fields) {
            const QJsonValue v = change.value(QLatin1String(field));
            if (!v.isString())
                continue;
            const auto info = assetInfoFromAssetUrl(v.toString());
            if (!info)
                continue;
            const QString key = info->key();
            // Compares with the reference seen just before, whichever client or file it came from.
            // The conflict set keeps the warning to one per asset, however often its checksum
            // changes.
            const auto earlier = result.assetsReferenced.constFind(key);
            if (earlier != result.assetsReferenced.constEnd() && earlier.value() != info->checksum
                && !result.conflictingReferences.contains(key)) {
                result.conflictingReferences.insert(key);
                QZ_LOG_USER_WARNING(QStringLiteral("Verify: Asset ") + key + QStringLiteral(" is named with checksum ")
                                    + earlier.value() + QStringLiteral(" and with ") + info->checksum);
            }
            // Has to follow the comparison, as it overwrites the earlier checksum. The last
            // reference is the one enumerateAssetFiles checks the file against.
            result.assetsReferenced.insert(key, info->checksum);
        }
    }
}

// A QSet has no fixed order, so sorting makes the logs of two runs comparable. At most 20 keys are
// printed: 23 keys give 20 lines and "3 more".
void listSorted(const QSet<QString> &keys, const QString &header, const QString &prefix)
{
    QStringList sorted(keys.begin(), keys.end());
    std::sort(sorted.begin(), sorted.end());
    QZ_LOG_USER_WARNING(header);
    for (qsizetype i = 0; i < std::min<qsizetype>(20, sorted.size()); ++i)
        QZ_LOG_USER_WARNING(prefix + sorted[i]);
    if (sorted.size() > 20)
        QZ_LOG_USER_WARNING(QStringLiteral("  ... and %1 more").arg(sorted.size() - 20));
}

} // namespace

// Restated files have no part in this, because verifyTransactions has already taken their faults
// out of the counters. A new kind of fault has to be added here, or the check passes in spite of
// it.
bool LibraryVerificationResult::passed() const
{
    return transactionErrors == 0 && hashMismatches == 0 && assetChecksumMismatches == 0 && unreadableFiles == 0
           && conflictingReferences.isEmpty() && missingAssets.isEmpty() && orphanedAssets.isEmpty();
}

// Walks each client's files in index order, then settles the restatements, which need facts from
// the whole walk. Each client's chain starts anew at the info file's checksum.
void verifyTransactions(QzStorage &storage, LibraryVerificationResult &result)
{
    const std::optional<QString> anchor = storage.infoFileChecksum();
    for (const QString &clientId : storage.qzStorageClientIdList()) {
        if (!usableClient(clientId))
            continue;
        std::optional<QString> expected = anchor;
        int absent = 0;
        // For telling a restated damaged file from a plain error once the
        // client's files are read: the counter each failed file went to, the
        // files whose previous hash broke the chain, each file's previous
        // hash, and the restatements the headers name (index, hash, by).
        std::map<qint64, int *> failed;
        std::set<qint64> mismatched;
        std::map<qint64, QString> previousHashes;
        std::vector<std::tuple<qint64, QString, qint64>> restatements;
        // Any stored file sets the gap count back. If the last file of a client is number 4, the
        // loop still tries 5 to 1004 and then stops.
        for (qint64 index = 0; absent < maxGap; ++index) {
            std::optional<QByteArray> stored;
            try {
                stored = storage.readRaw(storage.numberedPath(QString(contract::transactionsFolder), clientId, index), true, false);
            } catch (const std::exception &e) {
                ++result.unreadableFiles;
                absent = 0;
                QZ_LOG_USER_WARNING(QStringLiteral("Verify: Could not read transaction ") + fileName(clientId, index)
                                    + QStringLiteral(": ") + QString::fromUtf8(e.what()));
                continue;
            }
            if (!stored) {
                // A gap leaves the expected hash alone: with files 0, 1 and 3, number 3 is
                // compared with the checksum of number 1.
                ++absent;
                continue;
            }
            absent = 0;
            // Taken over the bytes as stored, before openStored, because the chain links the
            // stored form. This is why the chain can go on past a file that does not open.
            const QString storedChecksum = qzChecksumText(*stored);
            QByteArray content;
            try {
                content = storage.openStored(*stored);
            } catch (const std::exception &e) {
                // The chain still goes on from the stored bytes, which are all
                // the next file's previous hash covers.
                ++result.unreadableFiles;
                // Remembers which counter the file went to, so that a restatement can take back
                // exactly that one. Files that readRaw could not deliver are not entered, so their
                // fault stays.
                failed[index] = &result.unreadableFiles;
                expected = storedChecksum;
                QZ_LOG_USER_WARNING(QStringLiteral("Verify: Could not open transaction ") + fileName(clientId, index)
                                    + QStringLiteral(": ") + QString::fromUtf8(e.what()));
                continue;
            }
            // Counts each file that could be opened, including one that fails to parse right
            // after.
            ++result.transactionsChecked;
            QzTransactionFile file;
            try {
                // Only QzTransactionException is handled as a fault of this file; another
                // exception leaves the function and ends the run.
                file = parseTransactionFile(content, true);
            } catch (const QzTransactionException &e) {
                ++result.transactionErrors;
                failed[index] = &result.transactionErrors;
                QZ_LOG_USER_WARNING(QStringLiteral("Verify: Failed to parse transaction ") + fileName(clientId, index)
                                    + QStringLiteral(": ") + e.description());
                continue;
            }
            // Sync passes over such lines too: the file itself is sound.
            for (const int line : file.unreadableLines)
                QZ_LOG_WARNING(QStringLiteral("Verify: Skipping unreadable line %1 of %2").arg(line).arg(fileName(clientId, index)));
            // Compares only when both hashes are there. Without an info file checksum, the first
            // file of a client has nothing to be measured against.
            if (expected && file.header.p && *file.header.p != *expected) {
                ++result.hashMismatches;
                mismatched.insert(index);
                QZ_LOG_USER_WARNING(QStringLiteral("Verify: Hash mismatch at ") + fileName(clientId, index));
            }
            // Kept for each parsed file, whether the chain held or not, since the restatement
            // check needs the hash that the file after a damaged one names.
            if (file.header.p)
                previousHashes[index] = *file.header.p;
            if (file.header.r && file.header.rp)
                restatements.emplace_back(*file.header.r, *file.header.rp, index);
            // Set after a mismatch too, so one break is counted once and not again at each later
            // file.
            expected = storedChecksum;
            collectAssetReferences(file, result);
        }
        // A damaged file counts as repaired when a later file restates it and
        // the file after it names the same original hash; the break of the
        // chain right after it is the damage itself, not a second fault.
        for (const auto &[damaged, originalHash, by] : restatements) {
            // Say file 4 does not open, file 5 names hash H as its previous one and file 7
            // restates 4 with H. Both 4 and the mismatch at 5 are then taken back, and "ab.4" is
            // listed as restated. If 5 is absent, unparsable or names another hash, the fault at 4
            // stays.
            const auto fault = failed.find(damaged);
            const auto next = previousHashes.find(damaged + 1);
            if (fault == failed.end() || next == previousHashes.end() || next->second != originalHash)
                continue;
            // The counter is reached through the entry, so it goes down before the entry is
            // erased. Erasing it keeps a second restatement of the same file from lowering the
            // counter again.
            --*fault->second;
            failed.erase(fault);
            // erase() returns 0 when the following file was not counted as a mismatch, and then
            // there is nothing to take back.
            if (mismatched.erase(damaged + 1))
                --result.hashMismatches;
            result.restatedFiles.insert(fileName(clientId, damaged));
            QZ_LOG_USER_INFO(QStringLiteral("Verify: Transaction %1 was damaged and is restated in %2")
                                 .arg(fileName(clientId, damaged), fileName(clientId, by)));
        }
    }
}

// Needs assetsReferenced filled by verifyTransactions; with an empty map no checksum would be
// compared. It finds files by counting indexes, with the same gap limit as the transactions.
void enumerateAssetFiles(QzStorage &storage, LibraryVerificationResult &result)
{
    for (const QString &clientId : storage.qzStorageClientIdList()) {
        // Skips without a log line, as verifyTransactions has already warned about such folders
        // through usableClient.
        if (!qzIsValidClientId(clientId))
            continue;
        int absent = 0;
        for (qint64 index = 0; absent < maxGap; ++index) {
            const QString key = fileName(clientId, index);
            std::optional<QByteArray> content;
            try {
                auto stored = storage.readRaw(storage.numberedPath(QString(contract::assetsFolder), clientId, index), true, true);
                if (!stored) {
                    ++absent;
                    continue;
                }
                // Entered before opening, so a file that is there but does not open counts as
                // unreadable and not also as missing.
                result.assetsFound.insert(key);
                content = storage.openStored(std::move(*stored));
            } catch (const std::exception &e) {
                ++result.unreadableFiles;
                absent = 0;
                QZ_LOG_USER_WARNING(QStringLiteral("Verify: Could not open asset ") + key + QStringLiteral(": ")
                                    + QString::fromUtf8(e.what()));
                continue;
            }
            absent = 0;
            const auto ref = result.assetsReferenced.constFind(key);
            if (ref != result.assetsReferenced.constEnd()) {
                // Unlike the transaction chain, this covers the opened content, which is what an
                // asset URL's checksum describes. A file without a reference is still opened,
                // which shows whether it is readable.
                const QString computed = qzChecksumText(*content);
                if (computed != ref.value()) {
                    ++result.assetChecksumMismatches;
                    QZ_LOG_USER_WARNING(QStringLiteral("Verify: Asset checksum mismatch at ") + key
                                        + QStringLiteral(" - expected ") + ref.value() + QStringLiteral(", got ") + computed);
                }
            }
        }
    }
}

// Fault totals appear only when they are above zero, while the counts of transactions, references
// and asset files are printed each time. Single faults were logged where they were found.
void reportVerificationResults(const LibraryVerificationResult &r)
{
    QZ_LOG_USER_INFO(QStringLiteral("Verify: Checked %1 transactions").arg(r.transactionsChecked));
    if (r.transactionErrors > 0)
        QZ_LOG_USER_WARNING(QStringLiteral("Verify: \u26A0\uFE0F %1 transaction(s) could not be parsed").arg(r.transactionErrors));
    if (r.hashMismatches > 0)
        QZ_LOG_USER_WARNING(QStringLiteral("Verify: \u26A0\uFE0F %1 hash chain mismatch(es) detected").arg(r.hashMismatches));
    if (r.assetChecksumMismatches > 0)
        QZ_LOG_USER_WARNING(QStringLiteral("Verify: \u26A0\uFE0F %1 asset checksum mismatch(es) detected").arg(r.assetChecksumMismatches));
    if (r.unreadableFiles > 0)
        QZ_LOG_USER_WARNING(QStringLiteral("Verify: \u26A0\uFE0F %1 file(s) could not be read or opened").arg(r.unreadableFiles));
    if (!r.conflictingReferences.isEmpty())
        QZ_LOG_USER_WARNING(QStringLiteral("Verify: \u26A0\uFE0F %1 asset(s) named with different checksums")
                                .arg(r.conflictingReferences.size()));
    QZ_LOG_USER_INFO(QStringLiteral("Verify: Found %1 asset reference(s) in transactions").arg(r.assetsReferenced.size()));
    QZ_LOG_USER_INFO(QStringLiteral("Verify: Found %1 asset file(s) in storage").arg(r.assetsFound.size()));
    if (!r.missingAssets.isEmpty())
        listSorted(r.missingAssets, QStringLiteral("Verify: \u274C %1 missing asset(s):").arg(r.missingAssets.size()),
                   QStringLiteral("  Missing: "));
    if (!r.orphanedAssets.isEmpty())
        listSorted(r.orphanedAssets,
                   QStringLiteral("Verify: \u26A0\uFE0F %1 orphaned asset(s) (not referenced in transactions):").arg(r.orphanedAssets.size()),
                   QStringLiteral("  Orphaned: "));
    if (r.passed())
        QZ_LOG_USER_INFO(QStringLiteral("Verify: \u2705 Library integrity check passed - all assets accounted for"));
    else
        QZ_LOG_USER_WARNING(QStringLiteral("Verify: \u274C Library integrity check found problems"));
    QZ_LOG_USER_INFO(QStringLiteral("Verify: Library integrity check completed"));
}

LibraryVerificationResult verifyLibraryIntegrity(const std::shared_ptr<QzStorage> &storage)
{
    LibraryVerificationResult result;
    if (!storage) {
        QZ_LOG_USER_WARNING(QStringLiteral("Verify: Storage is not available"));
        return result;
    }
    QZ_LOG_USER_INFO(QStringLiteral("Verify: Starting library integrity check..."));
    try {
        // Without the key no sealed file could be opened, so the run ends here once instead of
        // logging each file. The catch below turns the exception into a failed result.
        if (storage->isSealed() && !storage->encryptionKey())
            throw QzStorageException(QzStorageError::keyRequired);
        verifyTransactions(*storage, result);
        enumerateAssetFiles(*storage, result);
    } catch (const std::exception &e) {
        QZ_LOG_USER_WARNING(QStringLiteral("Verify: Failed with error: ") + QString::fromUtf8(e.what()));
        // A run that could not finish must never read as a pass.
        ++result.unreadableFiles;
        // Leaves before the set comparison: after a broken-off scan the sets are partial, and
        // assets not yet reached would be listed as missing.
        return result;
    }
    // With ab.1 and ab.2 referenced and ab.2 and ab.3 found, ab.1 is missing and ab.3, in the next
    // loop, is orphaned.
    for (auto it = result.assetsReferenced.cbegin(); it != result.assetsReferenced.cend(); ++it)
        if (!result.assetsFound.contains(it.key()))
            result.missingAssets.insert(it.key());
    for (const QString &key : result.assetsFound)
        if (!result.assetsReferenced.contains(key))
            result.orphanedAssets.insert(key);
    reportVerificationResults(result);
    return result;
}

} // namespace tavrel::storage
