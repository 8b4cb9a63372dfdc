#pragma once

#include "storage/transactionfile.h"

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <vector>

// Transaction files: how one installation's changes travel.
//
// Invariants of a client's chain (everything that reads or writes one relies
// on them):
//  1. Files of a client are numbered 0, 1, 2 … without gaps and never
//     rewritten; a number is used only after the file before it is stored.
//  2. "p" of file 0 is the checksum of info.json as stored; "p" of file n is
//     the SHA-256 (base64url) of the *stored* bytes of file n-1, i.e. of the
//     sealed box when the library has a key.
//  3. "s" and "c" describe the plain body; a file whose body does not match
//     them is incomplete (still arriving) and is read again later.
//  4. A file damaged after it was stored is never rewritten: its writer
//     restates what it wrote in a new file at the end of the chain whose
//     header names the damaged index and its original hash ("r", "rp").
//     A reader passes over the damaged file only when the chain from the
//     file after it, anchored at that original hash, reaches such a file.
namespace tavrel::sync {

// Storage reads these files for verification as well: one parser for both.
using SyncTransactionHeader = tavrel::storage::QzTransactionHeader;
using SyncTransactionDescription = tavrel::storage::QzTransactionFile;
using SyncTransactionError = tavrel::storage::QzTransactionError;
using tavrel::storage::describe;

// An earlier file of this client whose stored bytes no longer hash to what
// was stored, and the hash they had: the file after it names that hash as
// its "p", which is how readers tie the restating file to the chain.
struct DamagedFile
{
    std::int64_t index = 0;
    QString originalHash;
};

// The plain bytes of one file: header line, LF, the lines joined by LF.
// With `restates`, the header names the damaged file the lines stand in for.
QByteArray buildTransactionData(const std::vector<QJsonObject> &lines, std::int64_t timestamp,
                                const std::optional<QString> &previousHash,
                                const std::optional<QString> &deviceId,
                                const std::optional<DamagedFile> &restates = std::nullopt);

// The header of a file's plain bytes without reading its body; nullopt when
// the header line does not decode.
std::optional<SyncTransactionHeader> readTransactionHeader(const QByteArray &plain);

// File 0 of a creating client: records in their record form (with "_type"),
// missing "_v", "_id", "_deleted" and "created" filled in.
QByteArray transactionInitalChanges(const std::vector<QJsonObject> &changes,
                                    const std::optional<QString> &previousHash,
                                    const QString &deviceId);

// "transactions"/<client>/<digits>.<extension-less last + extension>.
QStringList transactionPath(const QString &clientId, std::int64_t index, const QString &fileExtension);

} // namespace tavrel::sync
