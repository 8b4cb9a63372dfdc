#pragma once

#include "foundation/stringmapper.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>
#include <vector>

namespace tavrel::sync {

// How an attribute's value is held by a record and how it travels. Values
// are written by this declared type, never by the C++ type that happens to
// hold them, so a decimal 1 is written as 1 and a Boolean as true.
enum class AttributeType {
    boolean,   // bool
    integer,   // qint64
    real,      // double
    decimal,   // exact decimal text ("12.5"), written as a JSON number
    string,    // QString
    day,       // QDate: travels as a day number
    timestamp, // QDateTime: "created" travels as whole seconds
    data,      // QByteArray: travels as base64url text
    reference, // uid text of another record
    jsonText,  // JSON object held as text: travels as a merge patch
    jsonData,  // JSON object held as bytes: travels as a merge patch
};

// Two-way name map: internal (record store) ↔ external (change line) names.
using NameMap = tavrel::foundation::QZStringMapper;

const NameMap &kindMap();      // "DocumentSchema" ↔ "doc" …
const NameMap &fieldReadMap(); // incoming keys, also "ibanString" → iban
const NameMap &fieldWriteMap();

// The record kinds and their attributes. Only attributes listed here are ever
// set from another installation's lines.
class SyncSchema
{
public:
    void addEntity(const QString &entity, const std::vector<std::pair<QString, AttributeType>> &attributes);
    bool hasEntity(const QString &entity) const { return m_entities.contains(entity); }
    std::optional<AttributeType> attributeType(const QString &entity, const QString &attribute) const;
    // A kind's attributes (none for an unknown kind); a shared copy, for
    // callers that look up many attributes of one kind.
    QHash<QString, AttributeType> attributes(const QString &entity) const { return m_entities.value(entity); }
    QStringList entities() const { return m_entities.keys(); }

    // The kinds and fields of the document manager's records.
    static const SyncSchema &standard();

private:
    QHash<QString, QHash<QString, AttributeType>> m_entities;
};

// Bookkeeping attributes no line may set or carry.
bool isProtectedAttribute(const QString &name);

namespace fields {
bool isIgnored(const QString &name);
bool isMerged(const QString &name);
bool isFlag(const QString &name);
bool isAmount(const QString &name);
bool isDay(const QString &name);
bool isNeverWritten(const QString &extKey);
} // namespace fields

} // namespace tavrel::sync
