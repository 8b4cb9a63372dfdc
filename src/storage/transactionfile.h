#pragma once

#include <QByteArray>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <exception>
#include <optional>

// Reading side of a transaction file, as far as storage needs it to check a
// library: a JSON header line (c: base64url SHA-256 of the body, s: body
// length, t: time, v: format version, optional p: previous hash and did:
// device id), then one JSON change per line.
namespace storage {

struct QzTransactionHeader
{
    QString c;
    std::optional<QString> did;
    std::optional<QString> p;
    qint64 s = 0;
    qint64 t = 0;
    qint64 v = 1;
};

struct QzTransactionFile
{
    QzTransactionHeader header;
    QList<QJsonValue> lines;
};

enum class QzTransactionError { invalidChecksum, invalidHeader, dataCorruption, missingData };

class QzTransactionException : public std::exception
{
public:
    explicit QzTransactionException(QzTransactionError error);
    QzTransactionError error() const { return m_error; }
    QString description() const;
    const char *what() const noexcept override { return m_what.constData(); }

private:
    QzTransactionError m_error;
    QByteArray m_what;
};

// Throws QzTransactionException; the body checksum is compared only when asked.
QzTransactionFile parseTransactionFile(const QByteArray &data, bool verifyChecksum);

} // namespace storage
