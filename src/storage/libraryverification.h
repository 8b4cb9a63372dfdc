#pragma once

#include <QMap>
#include <QSet>
#include <QString>

#include <memory>

namespace tavrel::storage {

class QzStorage;

struct LibraryVerificationResult
{
    int transactionsChecked = 0;
    int transactionErrors = 0;
    QMap<QString, QString> assetsReferenced; // asset key -> checksum of the last reference
    QSet<QString> assetsFound;
    QSet<QString> missingAssets;
    QSet<QString> orphanedAssets;
    int hashMismatches = 0;
    int assetChecksumMismatches = 0;
    // Stored files that could not be read or opened (damaged box, other key).
    int unreadableFiles = 0;
    // Asset keys that references name with different checksums: one file
    // cannot hold both contents, so one document's file was replaced.
    QSet<QString> conflictingReferences;
    // Transaction files that were damaged after they were stored and that
    // their writer restated in a later file tied to them by the chain: not
    // counted as errors, since every reader reads on past them.
    QSet<QString> restatedFiles;

    // Every counter is 0 and no asset is missing or orphaned.
    bool passed() const;
};

// Reads every transaction and asset file of the library through its storage,
// checks body checksums, hash chains and asset checksums, and reports in the
// library's log. Changes nothing. A missing storage is reported and gives an
// empty result; a failed folder listing ends the run early.
LibraryVerificationResult verifyLibraryIntegrity(const std::shared_ptr<QzStorage> &storage);

void verifyTransactions(QzStorage &storage, LibraryVerificationResult &result);
void enumerateAssetFiles(QzStorage &storage, LibraryVerificationResult &result);
void reportVerificationResults(const LibraryVerificationResult &result);

} // namespace tavrel::storage
