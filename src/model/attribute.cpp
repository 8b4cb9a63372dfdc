/*
 * Describes which attributes each record entity has and converts loosely typed values to the kind
 * an attribute stores. Attribute lists written as macros are expanded into a registry that is
 * built once, at first use, and answers lookups by kind, by name or as a whole. coerceToKind()
 * works without the registry, from a value and a kind alone. It tells three outcomes apart: a
 * converted value, a null QVariant for "no value", and an empty optional for a value that does not
 * fit.
 */
#include "model/attribute.h"

#include <QDateTime>
#include <QHash>

#include <array>
#include <cmath>
#include <limits>

#include "model/recordattributes.h"

#include "foundation/qzdates.h"

namespace tavrel::model {

namespace {

// Makes one braced initializer from a list row: the name becomes a string and the Kind word is
// pasted onto TAVREL_KIND_, so Text gives AttributeKind::text. A Kind word without a matching
// define below does not compile. The trailing comma lets rows follow each other in a list.
#define TAVREL_ATTRIBUTE_ROW(name, Name, Kind) {QStringLiteral(#name), TAVREL_KIND_##Kind},
#define TAVREL_KIND_Text AttributeKind::text
#define TAVREL_KIND_Flag AttributeKind::flag
#define TAVREL_KIND_Number AttributeKind::number
#define TAVREL_KIND_Bool AttributeKind::boolean
#define TAVREL_KIND_Int16 AttributeKind::int16
#define TAVREL_KIND_Int64 AttributeKind::int64
#define TAVREL_KIND_Float AttributeKind::float32
#define TAVREL_KIND_Decimal AttributeKind::decimal
#define TAVREL_KIND_Date AttributeKind::date
#define TAVREL_KIND_Data AttributeKind::data

// A calendar day given as a date is stored as the instant every part reads
// as that day: its local noon (qzDayAtNoon), as a day set on this computer
// is. Each conversion asks the time zone for its offset, and a rebuild
// converts a few days of every record it makes, most of them the same few
// hundred days: the answers are kept per thread. The zone is the one the
// process took at its first use, so they never go stale.
QDateTime dayAtNoonUtc(const QDate &date)
{
    if (!date.isValid())
        return QDateTime();
    struct Slot
    {
        // The smallest integer marks an unused slot; no valid date has that day number.
        qint64 julianDay = std::numeric_limits<qint64>::min();
        qint64 msecs = 0;
    };
    constexpr std::size_t kSlots = 1024;
    thread_local std::array<Slot, kSlots> cached;
    const qint64 day = date.toJulianDay();
    // Days 1024 apart share a slot: 2460000 and 2461024 both land in slot 352. The stored day
    // number tells them apart, and the newer one simply replaces the older.
    Slot &slot = cached[std::size_t(day) % kSlots];
    if (slot.julianDay != day)
        slot = Slot{day, tavrel::foundation::qzDayAtNoon(date).toMSecsSinceEpoch()};
    return QDateTime::fromMSecsSinceEpoch(slot.msecs, Qt::UTC);
}

// Puts the base attributes first, so a base attribute has the same index in every entity.
std::vector<AttributeDescription> withBase(std::vector<AttributeDescription> own)
{
    std::vector<AttributeDescription> all{TAVREL_BASE_ATTRIBUTES(TAVREL_ATTRIBUTE_ROW)};
    all.insert(all.end(), own.begin(), own.end());
    return all;
}

// Owns all entity descriptions. The pointer list and the name table point into the entities
// vector, so it must not grow or be copied once they are filled.
struct Registry
{
    std::vector<EntityDescription> entities;
    std::vector<const EntityDescription *> pointers;
    QHash<QString, const EntityDescription *> byName;

    Registry()
    {
        // of() uses the EntityKind value as an index into this vector, so the entries have to
        // stand in the order of the enum. A new entity needs its row at the matching place.
        entities.reserve(9);
        entities.emplace_back(EntityKind::base, QStringLiteral("BaseSchema"), withBase({}));
        entities.emplace_back(EntityKind::category, QStringLiteral("CategorySchema"),
                              withBase({TAVREL_CATEGORY_ATTRIBUTES(TAVREL_ATTRIBUTE_ROW)}));
        entities.emplace_back(EntityKind::contact, QStringLiteral("ContactSchema"),
                              withBase({TAVREL_CONTACT_ATTRIBUTES(TAVREL_ATTRIBUTE_ROW)}));
        entities.emplace_back(EntityKind::document, QStringLiteral("DocumentSchema"),
                              withBase({TAVREL_DOCUMENT_ATTRIBUTES(TAVREL_ATTRIBUTE_ROW)}));
        entities.emplace_back(EntityKind::documentType, QStringLiteral("DocumentTypeSchema"),
                              withBase({TAVREL_DOCUMENTTYPE_ATTRIBUTES(TAVREL_ATTRIBUTE_ROW)}));
        entities.emplace_back(EntityKind::local, QStringLiteral("LocalSchema"),
                              withBase({TAVREL_LOCAL_ATTRIBUTES(TAVREL_ATTRIBUTE_ROW)}));
        entities.emplace_back(EntityKind::settings, QStringLiteral("SettingsSchema"),
                              withBase({TAVREL_SETTINGS_ATTRIBUTES(TAVREL_ATTRIBUTE_ROW)}));
        entities.emplace_back(EntityKind::source, QStringLiteral("SourceSchema"),
                              withBase({TAVREL_SOURCE_ATTRIBUTES(TAVREL_ATTRIBUTE_ROW)}));
        entities.emplace_back(EntityKind::tag, QStringLiteral("TagSchema"),
                              withBase({TAVREL_TAG_ATTRIBUTES(TAVREL_ATTRIBUTE_ROW)}));
        // Addresses are taken only after the last entry was added, when the vector no longer moves
        // its elements.
        for (const EntityDescription &e : entities) {
            pointers.push_back(&e);
            byName.insert(e.name(), &e);
        }
    }
};

// A local static is built once even when several threads ask first at the same time, and it is not
// changed afterwards, so readers need no lock.
const Registry &registry()
{
    static const Registry r;
    return r;
}

// Reads a whole number from the numeric types, bool, text or Decimal, and gives nothing when the
// value does not fit in 64 signed bits. Fractions of a double are cut toward zero: 2.9 gives 2 and
// -2.9 gives -2.
std::optional<qint64> toInteger(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool() ? 1 : 0;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
        return value.toLongLong();
    case QMetaType::ULongLong:
    case QMetaType::ULong: {
        const qulonglong v = value.toULongLong();
        // A larger unsigned value would turn negative in the cast.
        if (v > qulonglong(std::numeric_limits<qint64>::max()))
            return std::nullopt;
        return qint64(v);
    }
    case QMetaType::Double:
    case QMetaType::Float: {
        const double d = value.toDouble();
        // Written as a negated range so that NaN, which fails every comparison, is refused too.
        // The bounds lie just inside the 64-bit range of about 9.22e18, which keeps the cast below
        // defined.
        if (!(d >= -9.2e18 && d <= 9.2e18))
            return std::nullopt;
        return qint64(d);
    }
    case QMetaType::QString: {
        bool ok = false;
        // The whole text has to be an integer: " 42 " gives 42, while "12.5" is refused.
        const qint64 v = value.toString().trimmed().toLongLong(&ok);
        return ok ? std::optional<qint64>(v) : std::nullopt;
    }
    default:
        // Decimal is a custom type whose id is not a compile-time constant, so it cannot be a case
        // label.
        if (value.metaType() == QMetaType::fromType<tavrel::foundation::Decimal>())
            return value.value<tavrel::foundation::Decimal>().toInt64();
        return std::nullopt;
    }
}

// Text is matched against a fixed list of words, while numbers count as true when they are not
// zero. So the number 2 is true, but the text "2" is refused.
std::optional<bool> toBoolean(const QVariant &value)
{
    if (value.typeId() == QMetaType::QString) {
        const QString s = value.toString().trimmed().toLower();
        if (s == u"true" || s == u"yes" || s == u"1")
            return true;
        if (s == u"false" || s == u"no" || s == u"0")
            return false;
        return std::nullopt;
    }
    if (auto i = toInteger(value))
        return *i != 0;
    return std::nullopt;
}

} // namespace

// flag and number are coerced just like boolean and int64, yet they do not count as scalar here.
bool AttributeDescription::isScalar() const
{
    switch (kind) {
    case AttributeKind::boolean:
    case AttributeKind::int16:
    case AttributeKind::int64:
    case AttributeKind::float32:
        return true;
    default:
        return false;
    }
}

EntityDescription::EntityDescription(EntityKind kind, QString name, std::vector<AttributeDescription> attributes)
    : m_kind(kind), m_name(std::move(name)), m_attributes(std::move(attributes))
{
    for (const AttributeDescription &a : m_attributes) {
        m_keys.insert(a.name);
        // Kept index for index with m_attributes, and hashed as a QStringView because indexOf()
        // hashes its key that way.
        m_nameHashes.push_back(qHash(QStringView(a.name)));
    }
}

const EntityDescription &EntityDescription::of(EntityKind kind)
{
    return registry().entities[static_cast<size_t>(kind)];
}

const EntityDescription *EntityDescription::named(QStringView name)
{
    return registry().byName.value(name.toString(), nullptr);
}

const std::vector<const EntityDescription *> &EntityDescription::all()
{
    return registry().pointers;
}

// Compares the stored hashes first and the text only on a match, which skips most string
// comparisons and still handles two names with equal hashes. Returns -1 for an unknown key, which
// attribute() turns into a null pointer.
int EntityDescription::indexOf(QStringView key) const
{
    const size_t hash = qHash(key);
    for (size_t i = 0; i < m_attributes.size(); ++i)
        if (m_nameHashes[i] == hash && m_attributes[i].name == key)
            return int(i);
    return -1;
}

const AttributeDescription *EntityDescription::attribute(QStringView key) const
{
    const int i = indexOf(key);
    return i < 0 ? nullptr : &m_attributes[size_t(i)];
}

// Callers must look at both levels: an empty optional means the value was refused, while an
// optional holding a null QVariant means the attribute has no value.
std::optional<QVariant> coerceToKind(const QVariant &value, AttributeKind kind)
{
    if (value.isNull() || !value.isValid())
        return QVariant();
    const QMetaType decimalType = QMetaType::fromType<tavrel::foundation::Decimal>();
    switch (kind) {
    case AttributeKind::text:
        if (value.typeId() == QMetaType::QString)
            return value;
        if (value.typeId() == QMetaType::QByteArray)
            return QVariant(QString::fromUtf8(value.toByteArray()));
        if (value.metaType() == decimalType)
            return QVariant(value.value<tavrel::foundation::Decimal>().toString());
        if (value.canConvert<QString>())
            return QVariant(value.toString());
        return std::nullopt;
    case AttributeKind::flag:
    case AttributeKind::boolean:
        if (auto b = toBoolean(value))
            return QVariant(*b);
        return std::nullopt;
    case AttributeKind::number:
    case AttributeKind::int64:
        if (auto i = toInteger(value))
            return QVariant(qlonglong(*i));
        return std::nullopt;
    case AttributeKind::int16:
        // Out-of-range numbers are refused instead of wrapped: 40000 would otherwise become
        // -25536.
        if (auto i = toInteger(value); i && *i >= std::numeric_limits<qint16>::min()
                                       && *i <= std::numeric_limits<qint16>::max())
            return QVariant(int(*i));
        return std::nullopt;
    case AttributeKind::float32: {
        if (value.typeId() == QMetaType::Bool)
            return QVariant(value.toBool() ? 1.0 : 0.0);
        bool ok = false;
        const double d = value.metaType() == decimalType ? value.value<tavrel::foundation::Decimal>().toDouble()
                                                         : value.toDouble(&ok);
        // ok is set only by QVariant's own conversion, so it says nothing when the value came from
        // a Decimal.
        if (value.metaType() != decimalType && !ok)
            return std::nullopt;
        return QVariant(d);
    }
    case AttributeKind::decimal: {
        if (value.metaType() == decimalType) {
            // A Decimal that is not a number is taken as "no value" rather than refused.
            if (value.value<tavrel::foundation::Decimal>().isNaN())
                return QVariant();
            return value;
        }
        if (value.typeId() == QMetaType::QString) {
            auto d = tavrel::foundation::Decimal::fromString(value.toString());
            if (!d)
                return std::nullopt;
            return QVariant::fromValue(*d);
        }
        if (value.typeId() == QMetaType::Double || value.typeId() == QMetaType::Float) {
            const tavrel::foundation::Decimal d = tavrel::foundation::Decimal::fromDouble(value.toDouble());
            if (d.isNaN())
                return std::nullopt;
            return QVariant::fromValue(d);
        }
        // Has to come before toInteger(), which would accept a bool and store true as 1.
        if (value.typeId() == QMetaType::Bool)
            return std::nullopt;
        if (auto i = toInteger(value))
            return QVariant::fromValue(tavrel::foundation::Decimal(static_cast<std::int64_t>(*i)));
        return std::nullopt;
    }
    case AttributeKind::date:
        if (value.typeId() == QMetaType::QDateTime) {
            const QDateTime dt = value.toDateTime();
            return dt.isValid() ? QVariant(dt.toUTC()) : QVariant();
        }
        if (value.typeId() == QMetaType::QDate)
            return QVariant(dayAtNoonUtc(value.toDate()));
        if (value.typeId() == QMetaType::Double || value.typeId() == QMetaType::Float
            || value.typeId() == QMetaType::Int || value.typeId() == QMetaType::LongLong) {
            // A plain number is read as seconds since the Unix epoch, fractions included: 1.5
            // becomes 1500 ms. Rounding keeps a product such as 1499.9999 from losing a
            // millisecond.
            const double seconds = value.toDouble();
            return QVariant(QDateTime::fromMSecsSinceEpoch(std::llround(seconds * 1000.0), Qt::UTC));
        }
        return std::nullopt;
    case AttributeKind::data:
        if (value.typeId() == QMetaType::QByteArray)
            return value;
        // Text is stored as its UTF-8 bytes; it is not decoded as Base64.
        if (value.typeId() == QMetaType::QString)
            return QVariant(value.toString().toUtf8());
        return std::nullopt;
    }
    return std::nullopt;
}

} // namespace tavrel::model
