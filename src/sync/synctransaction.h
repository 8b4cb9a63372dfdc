#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <exception>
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

struct SyncTransactionHeader
{
    QString c;
    std::optional<QString> did;
    std::optional<QString> p;
    std::int64_t s = 0;
    std::int64_t t = 0;
    std::int64_t v = 1;

    // Compact JSON with the keys in the order c, did, p, s, t, v; absent
    // optional keys are left out, never written as null.
    QByteArray encode() const;
    static std::optional<SyncTransactionHeader> decode(QByteArrayView line);
};

struct SyncTransactionDescription
{
    SyncTransactionHeader header;
    // Body lines that parsed as JSON, in file order (normally objects).
    std::vector<QJsonValue> lines;
    // 1-based numbers of body lines that were no JSON at all.
    QList<int> unreadableLines;
};

enum class SyncTransactionError { invalidChecksum, invalidHeader, dataCorruption, missingData };
QString describe(SyncTransactionError error);

class SyncTransactionException : public std::exception
{
public:
    explicit SyncTransactionException(SyncTransactionError error);
    SyncTransactionError error() const { return m_error; }
    const char *what() const noexcept override { return m_what.constData(); }

private:
    SyncTransactionError m_error;
    QByteArray m_what;
};

// The plain bytes of one file: header line, LF, the lines joined by LF.
QByteArray buildTransactionData(const std::vector<QJsonObject> &lines, std::int64_t timestamp,
                                const std::optional<QString> &previousHash,
                                const std::optional<QString> &deviceId);

// Parses the plain bytes of one file. Unless lenient, the body must match
// "s" (tested first: dataCorruption) and "c" (invalidChecksum). A body line
// that is not JSON never rejects the file: the writer stored it that way and
// it will not improve, so it is skipped and listed in unreadableLines.
// Throws SyncTransactionException.
SyncTransactionDescription parseTransaction(QByteArrayView data, bool lenient);

// File 0 of a creating client: records in their record form (with "_type"),
// missing "_v", "_id", "_deleted" and "created" filled in.
QByteArray transactionInitalChanges(const std::vector<QJsonObject> &changes,
                                    const std::optional<QString> &previousHash,
                                    const QString &deviceId);

// [count of base-1000 digits, digits...] of a non-negative index.
QStringList distributedFilePath(std::int64_t index, std::int64_t maxEntriesPerFolder = 1000);
// "transactions"/<client>/<digits>.<extension-less last + extension>.
QStringList transactionPath(const QString &clientId, std::int64_t index, const QString &fileExtension);

} // namespace tavrel::sync
