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
namespace tavrel::sync {

// Storage reads these files for verification as well: one parser for both.
using SyncTransactionHeader = tavrel::storage::QzTransactionHeader;
using SyncTransactionDescription = tavrel::storage::QzTransactionFile;
using SyncTransactionError = tavrel::storage::QzTransactionError;
using tavrel::storage::describe;

// The plain bytes of one file: header line, LF, the lines joined by LF.
QByteArray buildTransactionData(const std::vector<QJsonObject> &lines, std::int64_t timestamp,
                                const std::optional<QString> &previousHash,
                                const std::optional<QString> &deviceId);

// File 0 of a creating client: records in their record form (with "_type"),
// missing "_v", "_id", "_deleted" and "created" filled in.
QByteArray transactionInitalChanges(const std::vector<QJsonObject> &changes,
                                    const std::optional<QString> &previousHash,
                                    const QString &deviceId);

// "transactions"/<client>/<digits>.<extension-less last + extension>.
QStringList transactionPath(const QString &clientId, std::int64_t index, const QString &fileExtension);

} // namespace tavrel::sync
