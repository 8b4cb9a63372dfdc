#include "sync/synctransaction.h"

#include "foundation/log.h"
#include "foundation/decimal.h"
#include "sync/changeline.h"
#include "sync/syncids.h"
#include "sync/syncschema.h"
#include "sync/syncvalues.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonArray>
#include <QJsonParseError>

#include <cmath>

namespace tavrel::sync {

namespace {

std::optional<std::int64_t> integerMember(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = object.value(key);
    if (!value.isDouble())
        return std::nullopt;
    const double d = value.toDouble();
    if (d != std::trunc(d))
        return std::nullopt;
    return value.toInteger();
}

// The text of the number at `at` (JSON number characters).
QByteArrayView numberAt(QByteArrayView line, qsizetype at)
{
    qsizetype end = at;
    while (end < line.size()) {
        const char c = line[end];
        if (!((c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E'))
            break;
        ++end;
    }
    return line.sliced(at, end - at);
}

// Amounts whose digits the parser's double could not hold get their exact
// text back from the line (the text is what the writer meant; see
// appendTransactionLine()). Only top-level members with plain keys.
void restoreExactAmounts(QByteArrayView line, QJsonObject &object)
{
    bool any = false;
    for (auto it = object.begin(); it != object.end() && !any; ++it)
        any = it.value().isDouble() && fields::isAmount(it.key());
    if (!any)
        return;
    int depth = 0;
    qsizetype i = 0;
    const qsizetype n = line.size();
    while (i < n) {
        const char c = line[i];
        if (c == '"') {
            const qsizetype start = ++i;
            bool escaped = false;
            while (i < n && line[i] != '"') {
                if (line[i] == '\\') {
                    escaped = true;
                    ++i;
                }
                ++i;
            }
            const QByteArrayView text = line.sliced(start, std::min(i, n) - start);
            ++i;
            qsizetype j = i;
            while (j < n && (line[j] == ' ' || line[j] == '\t' || line[j] == '\r'))
                ++j;
            if (depth != 1 || escaped || j >= n || line[j] != ':')
                continue;
            ++j;
            while (j < n && (line[j] == ' ' || line[j] == '\t' || line[j] == '\r'))
                ++j;
            const QString key = QString::fromUtf8(text);
            const QJsonValue value = object.value(key);
            if (j < n && (line[j] == '-' || (line[j] >= '0' && line[j] <= '9')) && value.isDouble()
                && fields::isAmount(key)) {
                const QByteArrayView literal = numberAt(line, j);
                const auto exact = foundation::Decimal::fromString(QString::fromLatin1(literal));
                if (exact && !exact->isNaN() && *exact != foundation::Decimal::fromDouble(value.toDouble()))
                    object.insert(key, exact->toString());
                i = j + literal.size();
            }
            continue;
        }
        if (c == '{' || c == '[')
            ++depth;
        else if (c == '}' || c == ']')
            --depth;
        ++i;
    }
}

// A copy without nulls at any depth: they carry nothing in a first
// transaction.
QJsonValue withoutNulls(const QJsonValue &value)
{
    if (value.isObject()) {
        QJsonObject object = value.toObject();
        for (auto it = object.begin(); it != object.end();) {
            if (it.value().isNull() || it.value().isUndefined()) {
                it = object.erase(it);
            } else {
                if (it.value().isObject() || it.value().isArray())
                    it.value() = withoutNulls(it.value());
                ++it;
            }
        }
        return object;
    }
    if (value.isArray()) {
        QJsonArray out;
        for (const QJsonValue &element : value.toArray())
            if (!element.isNull() && !element.isUndefined())
                out.append(withoutNulls(element));
        return out;
    }
    return value;
}

} // namespace

QString describe(SyncTransactionError error)
{
    switch (error) {
    case SyncTransactionError::invalidChecksum: return QStringLiteral("invalidChecksum");
    case SyncTransactionError::invalidHeader: return QStringLiteral("invalidHeader");
    case SyncTransactionError::dataCorruption: return QStringLiteral("dataCorruption");
    case SyncTransactionError::missingData: return QStringLiteral("missingData");
    }
    return {};
}

QByteArray SyncTransactionHeader::encode() const
{
    QByteArray out = "{\"c\":";
    appendJsonString(out, c);
    if (did) {
        out += ",\"did\":";
        appendJsonString(out, *did);
    }
    if (p) {
        out += ",\"p\":";
        appendJsonString(out, *p);
    }
    out += ",\"s\":" + QByteArray::number(s);
    out += ",\"t\":" + QByteArray::number(t);
    out += ",\"v\":" + QByteArray::number(v);
    out += '}';
    return out;
}

std::optional<SyncTransactionHeader> SyncTransactionHeader::decode(QByteArrayView line)
{
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(line.toByteArray(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    const QJsonObject object = doc.object();
    SyncTransactionHeader header;
    if (!object.value(QLatin1String("c")).isString())
        return std::nullopt;
    header.c = object.value(QLatin1String("c")).toString();
    const auto s = integerMember(object, QStringLiteral("s"));
    const auto t = integerMember(object, QStringLiteral("t"));
    const auto v = integerMember(object, QStringLiteral("v"));
    if (!s || !t || !v)
        return std::nullopt;
    header.s = *s;
    header.t = *t;
    header.v = *v;
    for (const auto &[key, field] : {std::pair{"did", &header.did}, std::pair{"p", &header.p}}) {
        const QJsonValue value = object.value(QLatin1String(key));
        if (value.isUndefined())
            continue;
        if (!value.isString())
            return std::nullopt;
        *field = value.toString();
    }
    return header;
}

QByteArray buildTransactionData(const std::vector<QJsonObject> &lines, std::int64_t timestamp,
                                const std::optional<QString> &previousHash,
                                const std::optional<QString> &deviceId)
{
    QByteArray body;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (i)
            body += '\n';
        appendTransactionLine(body, lines[i]);
    }
    SyncTransactionHeader header;
    header.c = sha256Base64Url(body);
    header.did = deviceId;
    header.p = previousHash;
    header.s = body.size();
    header.t = timestamp;
    header.v = 1;
    return header.encode() + '\n' + body;
}

SyncTransactionDescription parseTransaction(QByteArrayView data, bool lenient)
{
    if (data.isEmpty())
        throw SyncTransactionError::missingData;
    qsizetype start = 0;
    while (start < data.size() && data[start] == '\n')
        ++start;
    if (start == data.size())
        throw SyncTransactionError::invalidHeader;
    const qsizetype headerEnd = data.indexOf('\n', start);
    if (headerEnd < 0)
        throw SyncTransactionError::invalidHeader;
    const auto header = SyncTransactionHeader::decode(data.sliced(start, headerEnd - start));
    if (!header)
        throw SyncTransactionError::invalidHeader;
    const QByteArrayView body = data.sliced(headerEnd + 1);
    if (!lenient) {
        if (body.size() != header->s)
            throw SyncTransactionError::dataCorruption;
        if (sha256Base64Url(QByteArray::fromRawData(body.data(), body.size())) != header->c)
            throw SyncTransactionError::invalidChecksum;
    }
    SyncTransactionDescription description;
    description.header = *header;
    qsizetype pos = 0;
    int lineNumber = 0;
    while (pos <= body.size()) {
        qsizetype end = body.indexOf('\n', pos);
        if (end < 0)
            end = body.size();
        const QByteArrayView line = body.sliced(pos, end - pos);
        pos = end + 1;
        if (line.isEmpty())
            continue;
        ++lineNumber;
        QJsonParseError error{};
        // The parser copies what it keeps, so the line is lent, not copied.
        const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromRawData(line.data(), line.size()), &error);
        if (error.error != QJsonParseError::NoError || doc.isNull()) {
            description.unreadableLines.append(lineNumber);
            continue;
        }
        if (doc.isObject()) {
            QJsonObject object = doc.object();
            restoreExactAmounts(line, object);
            description.lines.push_back(object);
        } else {
            description.lines.push_back(doc.array());
        }
    }
    return description;
}

QByteArray transactionInitalChanges(const std::vector<QJsonObject> &changes,
                                    const std::optional<QString> &previousHash, const QString &deviceId)
{
    const std::int64_t now = QDateTime::currentSecsSinceEpoch();
    std::vector<QJsonObject> lines;
    lines.reserve(changes.size());
    for (QJsonObject change : changes) {
        if (!change.value(QLatin1String("_type")).isString()) {
            QZ_LOG_WARNING(QStringLiteral("Skipping change without _type: ") + QString::fromUtf8(writeChangeLine(change)));
            continue;
        }
        const QJsonValue v = change.value(QLatin1String("_v"));
        if (!v.isDouble() || v.toDouble() != std::trunc(v.toDouble()))
            change.insert(QStringLiteral("_v"), 0);
        if (!change.value(QLatin1String("_id")).isString())
            change.insert(QStringLiteral("_id"), newUid());
        if (!change.value(QLatin1String("_deleted")).isBool())
            change.insert(QStringLiteral("_deleted"), false);
        if (!change.value(QLatin1String("created")).isDouble())
            change.insert(QStringLiteral("created"), qint64(now));
        change = withoutNulls(change).toObject();
        // The record form writes days as yyyymmdd; lines carry day numbers,
        // which every reader takes.
        for (auto it = change.begin(); it != change.end(); ++it)
            if (fields::isDay(it.key()) && it.value().isDouble())
                if (const QDate day = dateFromDayValue(it.value().toInteger()); day.isValid())
                    it.value() = qint64(daysFromDate(day));
        lines.push_back(change);
    }
    return buildTransactionData(lines, now, previousHash, deviceId);
}

QStringList distributedFilePath(std::int64_t index, std::int64_t maxEntriesPerFolder)
{
    if (index < 0 || maxEntriesPerFolder <= 0) {
        QZ_LOG_ERROR(QStringLiteral("Only numbers >= 0 supported"));
        return {};
    }
    QStringList digits;
    do {
        digits.prepend(QString::number(index % maxEntriesPerFolder));
        index /= maxEntriesPerFolder;
    } while (index > 0);
    digits.prepend(QString::number(digits.size()));
    return digits;
}

QStringList transactionPath(const QString &clientId, std::int64_t index, const QString &fileExtension)
{
    QStringList path{QStringLiteral("transactions"), clientId};
    QStringList digits = distributedFilePath(index);
    if (digits.isEmpty())
        return {};
    digits.last() += fileExtension;
    path += digits;
    return path;
}

} // namespace tavrel::sync
