#include "storage/transactionfile.h"

#include "storage/qzcrypto.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>

namespace storage {

namespace {

QString errorName(QzTransactionError e)
{
    switch (e) {
    case QzTransactionError::invalidChecksum: return QStringLiteral("invalidChecksum");
    case QzTransactionError::invalidHeader: return QStringLiteral("invalidHeader");
    case QzTransactionError::dataCorruption: return QStringLiteral("dataCorruption");
    case QzTransactionError::missingData: return QStringLiteral("missingData");
    }
    return QStringLiteral("unknown");
}

bool integer(const QJsonObject &o, const char *key, qint64 &out)
{
    const QJsonValue v = o.value(QLatin1String(key));
    if (!v.isDouble() || std::floor(v.toDouble()) != v.toDouble())
        return false;
    out = v.toInteger();
    return true;
}

bool optionalText(const QJsonObject &o, const char *key, std::optional<QString> &out)
{
    const QJsonValue v = o.value(QLatin1String(key));
    if (v.isUndefined())
        return true;
    if (!v.isString())
        return false;
    out = v.toString();
    return true;
}

} // namespace

QzTransactionException::QzTransactionException(QzTransactionError error)
    : m_error(error), m_what(errorName(error).toUtf8())
{
}

QString QzTransactionException::description() const
{
    return errorName(m_error);
}

QzTransactionFile parseTransactionFile(const QByteArray &data, bool verifyChecksum)
{
    if (data.isEmpty())
        throw QzTransactionException(QzTransactionError::missingData);
    const qsizetype newline = data.indexOf('\n');
    const QByteArray headerBytes = newline < 0 ? data : data.left(newline);
    const QByteArray body = newline < 0 ? QByteArray() : data.mid(newline + 1);

    QJsonParseError pe;
    const QJsonDocument doc = QJsonDocument::fromJson(headerBytes, &pe);
    if (pe.error != QJsonParseError::NoError || !doc.isObject())
        throw QzTransactionException(QzTransactionError::invalidHeader);
    const QJsonObject o = doc.object();
    QzTransactionFile file;
    QzTransactionHeader &h = file.header;
    const QJsonValue c = o.value(QStringLiteral("c"));
    if (!c.isString() || !integer(o, "s", h.s) || !integer(o, "t", h.t) || !integer(o, "v", h.v)
        || !optionalText(o, "p", h.p) || !optionalText(o, "did", h.did))
        throw QzTransactionException(QzTransactionError::invalidHeader);
    h.c = c.toString();
    if (verifyChecksum && qzChecksumText(body) != h.c)
        throw QzTransactionException(QzTransactionError::invalidChecksum);

    for (const QByteArray &line : body.split('\n')) {
        if (line.trimmed().isEmpty())
            continue;
        // Wrapping lets one reader take any JSON value, not just objects.
        const QJsonDocument lineDoc = QJsonDocument::fromJson("[" + line + "]", &pe);
        if (pe.error != QJsonParseError::NoError || lineDoc.array().size() != 1)
            throw QzTransactionException(QzTransactionError::dataCorruption);
        file.lines << lineDoc.array().at(0);
    }
    return file;
}

} // namespace storage
