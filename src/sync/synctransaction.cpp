/*
 * Builds and reads the plain bytes of transaction files. Finished change lines are joined into a
 * body first, and the header, which states that body's checksum and size, is put in front of it. A
 * client's first file goes through the same builder after its records are completed, stripped of
 * nulls and given day numbers. The header can be read back on its own, and file paths come from
 * the storage layer's numbering.
 */
#include "sync/synccontract.h"
#include "sync/synctransaction.h"
#include "storage/storagecontract.h"

#include "foundation/log.h"
#include "foundation/qzid.h"
#include "storage/qzcrypto.h"
#include "storage/qzstorage.h"
#include "sync/changeline.h"
#include "sync/syncschema.h"
#include "sync/syncvalues.h"

#include <QDateTime>
#include <QJsonArray>

#include <cmath>

namespace tavrel::sync {

namespace {

// A copy without nulls at any depth: they carry nothing in a first
// transaction.
QJsonValue withoutNulls(const QJsonValue &value)
{
    // Null elements leave arrays too, so later ones move up: [1,null,2] becomes [1,2]. An object
    // whose values were all null stays as an empty object.
    if (value.isObject()) {
        QJsonObject object = value.toObject();
        for (auto it = object.begin(); it != object.end();) {
            if (it.value().isNull() || it.value().isUndefined()) {
                // erase() already returns the entry after the removed one, so only the other
                // branch steps forward.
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

QByteArray buildTransactionData(const std::vector<QJsonObject> &lines, std::int64_t timestamp,
                                const std::optional<QString> &previousHash,
                                const std::optional<QString> &deviceId,
                                const std::optional<DamagedFile> &restates)
{
    QByteArray body;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (i)
            body += '\n';
        appendTransactionLine(body, lines[i]);
    }
    // The body must be complete by now, since "c" and "s" are taken from it. The separators count:
    // lines of 10 and 20 bytes give s = 31.
    SyncTransactionHeader header;
    header.c = tavrel::storage::qzChecksumText(body);
    header.did = deviceId;
    header.p = previousHash;
    if (restates) {
        header.r = restates->index;
        header.rp = restates->originalHash;
    }
    header.s = body.size();
    header.t = timestamp;
    header.v = 1;
    // This LF belongs to neither part and is not in "s". It is written even for an empty body,
    // because readTransactionHeader() finds the header's end by it.
    return header.encode() + '\n' + body;
}

QByteArray transactionInitalChanges(const std::vector<QJsonObject> &changes,
                                    const std::optional<QString> &previousHash, const QString &deviceId)
{
    // One clock reading serves both the header's time and every "created" filled in below.
    const std::int64_t now = QDateTime::currentSecsSinceEpoch();
    std::vector<QJsonObject> lines;
    lines.reserve(changes.size());
    for (QJsonObject change : changes) {
        if (!change.value(contract::typeKey).isString()) {
            QZ_LOG_WARNING(QStringLiteral("Skipping change without _type: ") + QString::fromUtf8(writeChangeLine(change)));
            continue;
        }
        // A whole number is kept; 2.5, the text "3" or a missing value becomes version 0.
        const QJsonValue v = change.value(contract::versionKey);
        if (!v.isDouble() || v.toDouble() != std::trunc(v.toDouble()))
            change.insert(contract::versionKey, 0);
        if (!change.value(contract::idKey).isString())
            change.insert(contract::idKey, tavrel::foundation::qzNewId());
        if (!change.value(contract::deletedKey).isBool())
            change.insert(contract::deletedKey, false);
        if (!change.value(QLatin1String("created")).isDouble())
            change.insert(QStringLiteral("created"), qint64(now));
        change = withoutNulls(change).toObject();
        // The record form writes days as yyyymmdd; lines carry day numbers,
        // which every reader takes.
        for (auto it = change.begin(); it != change.end(); ++it)
            if (fields::isDay(it.key()) && it.value().isDouble())
                if (const QDate day = dateFromDayValue(it.value().toInteger()); day.isValid())
                    it.value() = qint64(daysFromDate(day));
        // A day of 20240315 has become 19797 by now, while one that already was 19797 comes out
        // the same.
        lines.push_back(change);
    }
    return buildTransactionData(lines, now, previousHash, deviceId);
}

std::optional<SyncTransactionHeader> readTransactionHeader(const QByteArray &plain)
{
    qsizetype start = 0;
    while (start < plain.size() && plain[start] == '\n')
        ++start;
    // Without an LF after it the header may be cut short, so nothing is decoded; empty input ends
    // here too.
    const qsizetype end = plain.indexOf('\n', start);
    if (end < 0)
        return std::nullopt;
    return SyncTransactionHeader::decode(QByteArrayView(plain).sliced(start, end - start));
}

QStringList transactionPath(const QString &clientId, std::int64_t index, const QString &fileExtension)
{
    return tavrel::storage::qzNumberedFilePath(QString(tavrel::storage::contract::transactionsFolder), clientId, index, fileExtension);
}

} // namespace tavrel::sync
