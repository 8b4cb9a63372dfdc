#pragma once

#include "foundation/qzjson.h"
#include "sync/synccontract.h"

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <cstdint>

namespace tavrel::sync {

// The removal line of a record removed from the store for good, in the
// transaction format's own terms: "_deleted" true and no field. A soft
// deletion always carries a field beside "_deleted" (the archive flag at
// least), so readers tell the two apart.
inline QJsonObject removalLine(const QString &uid, const QString &kind, std::int64_t version)
{
    return QJsonObject{{contract::idKey, uid},
                       {contract::versionKey, qint64(version)},
                       {contract::typeKey, kind},
                       {contract::deletedKey, true}};
}

// Whether a line removes its record from the store for good: "_deleted" true
// and nothing but control keys: the form above, or an earlier version's with
// contract::purgedKey beside it, which stored files may still hold.
inline bool isRemovalLine(const QJsonObject &line)
{
    const QJsonValue deleted = line.value(contract::deletedKey);
    if (!deleted.isBool() || !deleted.toBool())
        return false;
    for (auto it = line.begin(); it != line.end(); ++it)
        if (!it.key().startsWith(QLatin1Char('_')))
            return false;
    return true;
}

// The compact JSON form of change lines. Every installation must produce the
// same bytes for the same line, so this writer, not Qt's, fixes the form:
//  - object members sorted by key in code-point order (a key before any
//    longer key it begins), "key":value, no blanks;
//  - strings escaped as RFC 8259 requires, "/" and non-ASCII left as UTF-8;
//  - integral numbers that fit 64 bits as plain digits, other numbers as the
//    shortest digits that read back as the same double, without exponent
//    (non-finite: null);
//  - true/false only for JSON Booleans. Callers turn record values into JSON
//    by the attribute's declared type first (see SyncSchema), so an amount of
//    1 stays the number 1 and never becomes true.
QByteArray writeJsonValue(const QJsonValue &value);
QByteArray writeChangeLine(const QJsonObject &line);
// The same bytes appended to out (no buffer of its own).
void appendChangeLine(QByteArray &out, const QJsonObject &line);
// A line of a transaction file: as writeChangeLine(), except that an amount
// (a top-level member named as one, see fields::isAmount) given as decimal
// text is written as the JSON number of exactly those digits. That is how an
// amount whose digits no double holds rides in a line (see
// convertValueForSync()); tavrel::storage::parseTransactionFile() gives such numbers back as
// their text.
void appendTransactionLine(QByteArray &out, const QJsonObject &line);
// Strings are escaped by the system's one JSON writer.
inline void appendJsonString(QByteArray &out, const QString &text)
{
    tavrel::foundation::qzAppendJSONString(out, text);
}
// Plain decimal digits, without a buffer of their own.
void appendInteger(QByteArray &out, std::int64_t value);
// The member order of that form: code-point order of the keys.
bool codePointLess(QStringView a, QStringView b);

} // namespace tavrel::sync
