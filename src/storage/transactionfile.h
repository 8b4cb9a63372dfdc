#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <exception>
#include <functional>
#include <optional>
#include <vector>

// One transaction file as every reader sees it: a JSON header line (c:
// base64url SHA-256 of the body, s: body length, t: time, v: format version,
// optional p: previous hash and did: device id), LF, then one JSON change per
// line. Sync and library verification read files with this one parser, so a
// file one of them takes is never damaged to the other.
namespace tavrel::storage {

struct QzTransactionHeader
{
    QString c;
    std::optional<QString> did;
    std::optional<QString> p;
    // Only on a file that restates the changes of an earlier file of the same
    // client whose stored bytes were damaged: that file's index ("r") and the
    // hash its stored bytes had when written ("rp"). Readers that do not know
    // these keys pass over them and stay at the damaged file, as before.
    std::optional<qint64> r;
    std::optional<QString> rp;
    qint64 s = 0;
    qint64 t = 0;
    qint64 v = 1;

    // Compact JSON with the keys in the order c, did, p, r, rp, s, t, v; absent
    // optional keys are left out, never written as null.
    QByteArray encode() const;
    static std::optional<QzTransactionHeader> decode(QByteArrayView line);
};

struct QzTransactionFile
{
    QzTransactionHeader header;
    // Body lines that parsed as JSON, in file order (normally objects).
    std::vector<QJsonValue> lines;
    // 1-based numbers of body lines that were no JSON at all.
    QList<int> unreadableLines;
};

enum class QzTransactionError { invalidChecksum, invalidHeader, dataCorruption, missingData };
QString describe(QzTransactionError error);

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

// Parses the plain bytes of one file. Line feeds before the header are passed
// over. With verifyBody, the body must match "s" (tested first:
// dataCorruption) and "c" (invalidChecksum); a body that does not is
// incomplete, still arriving. A body line that is not JSON never rejects the
// file: the writer stored it that way and it will not improve, so it is
// skipped and listed in unreadableLines. Throws QzTransactionException.
// A top-level number of a line, under a key exactNumbers accepts, whose
// digits a double cannot hold is given as the text of those digits instead
// (how exact decimals such as amounts ride in a line).
QzTransactionFile parseTransactionFile(QByteArrayView data, bool verifyBody,
                                       const std::function<bool(const QString &key)> &exactNumbers = {});

} // namespace tavrel::storage
