#pragma once

#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>
#include <QVariant>

#include <cstdint>
#include <optional>
#include <vector>

#include "foundation/decimal.h"

namespace tavrel::model {

// How an attribute is held in a record and in the store. Optional kinds hold
// "no value" (a null QVariant); scalar kinds read a missing value as 0/false.
//
// Store representation: text TEXT; flag, bool, number, int16, int64 INTEGER;
// float REAL; decimal TEXT in the decimal's plain form, compared through the
// QZDECIMAL collation so that order and equality are numeric and exact;
// date REAL seconds since 1970-01-01 UTC (keeps milliseconds); data BLOB.
enum class AttributeKind : std::uint8_t { text, flag, number, boolean, int16, int64, float32, decimal, date, data };

struct AttributeDescription
{
    QString name;
    AttributeKind kind;
    bool isScalar() const;
};

enum class EntityKind : std::uint8_t { base, category, contact, document, documentType, local, settings, source, tag };

// One record kind. Every entity carries the base attributes first, then its own,
// in the order of its table; an attribute's position is its index in records.
class EntityDescription
{
public:
    static const EntityDescription &of(EntityKind kind);
    // nullptr for a name that is no entity; names are the record class names.
    static const EntityDescription *named(QStringView name);
    static const std::vector<const EntityDescription *> &all();

    EntityKind kind() const { return m_kind; }
    const QString &name() const { return m_name; }
    const std::vector<AttributeDescription> &attributes() const { return m_attributes; }
    // -1 when the entity has no attribute of that name.
    int indexOf(QStringView key) const;
    const AttributeDescription *attribute(QStringView key) const;
    // Attribute names; there are no relationships, references are uid texts.
    const QSet<QString> &keys() const { return m_keys; }
    // BaseSchema is the abstract parent: its fetches cover every kind.
    bool isBase() const { return m_kind == EntityKind::base; }

    EntityDescription(EntityKind kind, QString name, std::vector<AttributeDescription> attributes);

private:
    EntityKind m_kind;
    QString m_name;
    std::vector<AttributeDescription> m_attributes;
    // qHash of each attribute's name, in the same order: a look-up by name
    // (every keyed read and write) compares one number per attribute.
    std::vector<size_t> m_nameHashes;
    QSet<QString> m_keys;
};

// Brings a loose value into the representation of an attribute kind
// ("12.50" or 12.5 for a decimal, a number of seconds for a date, ...).
// nullopt when it cannot be represented; a null QVariant stays null.
std::optional<QVariant> coerceToKind(const QVariant &value, AttributeKind kind);

} // namespace tavrel::model

Q_DECLARE_METATYPE(tavrel::foundation::Decimal)
