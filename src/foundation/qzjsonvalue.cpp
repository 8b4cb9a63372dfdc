/*
 * Turns QVariant and QJsonValue trees into one tagged value and back into QVariant, and reads that
 * value by kind. The conversions recurse through lists and maps, and a QVariant type they do not
 * recognise is carried along as it is. kind() is the index of the alternative held in m_value, so
 * the switches here hold only while Kind and Storage list their entries in the same order. The
 * const accessors leave the value alone and answer a wrong kind with a default, whereas array()
 * and object() replace what was held.
 */
#include "foundation/qzjsonvalue.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

#include <limits>

namespace tavrel::foundation {

// Kinds must match before contents count, so integer 1 and real 1.0 differ. Arrays and objects
// compare their elements through this same operator, while encodables compare by pointer: two
// separate ones with equal content are unequal.
bool operator==(const QzJSONValue &a, const QzJSONValue &b)
{
    if (a.m_value.index() != b.m_value.index())
        return false;
    return std::visit(
        [&](const auto &x) {
            using T = std::decay_t<decltype(x)>;
            const T &y = std::get<T>(b.m_value);
            // Null defines no operator==, so the comparison must not be compiled for it; the equal
            // index has already settled the answer.
            if constexpr (std::is_same_v<T, QzJSONValue::Null> || std::is_same_v<T, std::monostate>)
                return true;
            else
                return x == y;
        },
        a.m_value);
}

// 9223372036854775807 is still an integer, 9223372036854775808 becomes a Decimal. It goes through
// its digits as text because a double could not hold each such value exactly.
QzJSONValue::QzJSONValue(unsigned long long u)
{
    if (u > static_cast<unsigned long long>(std::numeric_limits<std::int64_t>::max()))
        m_value = Decimal::fromString(QString::number(u)).value_or(Decimal());
    else
        m_value = std::int64_t(u);
}

// Stores the variant without looking inside: a QVariant holding 5 is of kind other here, while
// fromVariant makes it an integer.
QzJSONValue QzJSONValue::other(const QVariant &v)
{
    QzJSONValue value;
    value.m_value = v;
    return value;
}

QzJSONValue QzJSONValue::fromJsonValue(const QJsonValue &v)
{
    switch (v.type()) {
    case QJsonValue::Null:
        return Null{};
    case QJsonValue::Bool:
        return v.toBool();
    case QJsonValue::Double: {
        // JSON has one number type for whole and fractional values; the variant tells whether this
        // one is held as a 64-bit integer. Taking that path keeps 9007199254740993 exact, which a
        // double would round to 9007199254740992.
        const QVariant raw = v.toVariant();
        if (raw.metaType() == QMetaType::fromType<qlonglong>())
            return std::int64_t(raw.toLongLong());
        return v.toDouble();
    }
    case QJsonValue::String:
        return v.toString();
    case QJsonValue::Array: {
        Array array;
        const QJsonArray source = v.toArray();
        array.reserve(std::size_t(source.size()));
        for (const QJsonValue &element : source)
            array.push_back(fromJsonValue(element));
        return array;
    }
    case QJsonValue::Object: {
        Object object;
        const QJsonObject source = v.toObject();
        for (auto it = source.begin(); it != source.end(); ++it)
            object.emplace(it.key(), fromJsonValue(it.value()));
        return object;
    }
    // Undefined ends up absent, which stays distinct from an explicit null.
    case QJsonValue::Undefined:
        break;
    }
    return {};
}

QzJSONValue QzJSONValue::fromVariant(const QVariant &v)
{
    if (!v.isValid())
        return {};
    const int id = v.metaType().id();
    switch (id) {
    case QMetaType::Nullptr:
        return Null{};
    case QMetaType::Bool:
        return v.toBool();
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::ULong:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
        return std::int64_t(v.toLongLong());
    case QMetaType::ULongLong: {
        const qulonglong u = v.toULongLong();
        if (u > qulonglong(std::numeric_limits<std::int64_t>::max()))
            return Decimal::fromString(QString::number(u)).value_or(Decimal());
        return std::int64_t(u);
    }
    case QMetaType::Double:
    case QMetaType::Float:
        return v.toDouble();
    case QMetaType::QString:
        return v.toString();
    case QMetaType::QByteArray:
        return v.toByteArray();
    case QMetaType::QUrl:
        return v.toUrl();
    case QMetaType::QStringList: {
        Array array;
        for (const QString &s : v.toStringList())
            array.emplace_back(s);
        return array;
    }
    case QMetaType::QVariantList: {
        Array array;
        const QVariantList list = v.toList();
        array.reserve(std::size_t(list.size()));
        for (const QVariant &element : list)
            array.push_back(fromVariant(element));
        return array;
    }
    case QMetaType::QVariantMap: {
        Object object;
        const QVariantMap map = v.toMap();
        for (auto it = map.begin(); it != map.end(); ++it)
            object.emplace(it.key(), fromVariant(it.value()));
        return object;
    }
    case QMetaType::QVariantHash: {
        Object object;
        const QVariantHash hash = v.toHash();
        for (auto it = hash.begin(); it != hash.end(); ++it)
            object.emplace(it.key(), fromVariant(it.value()));
        return object;
    }
    case QMetaType::QJsonValue:
        return fromJsonValue(v.toJsonValue());
    // Wrapped as a QJsonValue so that nested numbers and nulls follow the same rules as in
    // fromJsonValue.
    case QMetaType::QJsonObject:
        return fromJsonValue(QJsonValue(v.toJsonObject()));
    case QMetaType::QJsonArray:
        return fromJsonValue(QJsonValue(v.toJsonArray()));
    default:
        break;
    }
    // The ids of these types are not compile-time constants, so they cannot be case labels and are
    // compared after the switch.
    if (v.metaType() == QMetaType::fromType<Decimal>())
        return v.value<Decimal>();
    // A value already wrapped in a variant is taken out and keeps its kind, instead of being
    // buried in an other.
    if (v.metaType() == QMetaType::fromType<QzJSONValue>())
        return v.value<QzJSONValue>();
    return other(v);
}

QVariant QzJSONValue::toVariant() const
{
    switch (kind()) {
    case Kind::absent:
        return {};
    case Kind::null:
        // This variant is valid and of type nullptr, so fromVariant reads it back as null; an
        // invalid one would come back as absent.
        return QVariant::fromValue(nullptr);
    case Kind::boolean:
        return std::get<bool>(m_value);
    case Kind::integer:
        return qlonglong(std::get<std::int64_t>(m_value));
    case Kind::real:
        return std::get<double>(m_value);
    case Kind::decimal:
        return QVariant::fromValue(std::get<Decimal>(m_value));
    case Kind::string:
        return std::get<QString>(m_value);
    case Kind::data:
        return std::get<QByteArray>(m_value);
    case Kind::url:
        return std::get<QUrl>(m_value);
    case Kind::array: {
        QVariantList list;
        for (const QzJSONValue &element : std::get<Array>(m_value))
            list.append(element.toVariant());
        return list;
    }
    case Kind::object: {
        QVariantMap map;
        for (const auto &[key, value] : std::get<Object>(m_value))
            map.insert(key, value.toVariant());
        return map;
    }
    // The encodable is asked for its value at the time of the call, so the variant is a snapshot,
    // and converting it back does not give an encodable again. An empty pointer gives an invalid
    // variant.
    case Kind::encodable: {
        const auto &e = std::get<std::shared_ptr<const QzJSONEncodable>>(m_value);
        return e ? e->qzJSONObject().toVariant() : QVariant();
    }
    case Kind::other:
        return std::get<QVariant>(m_value);
    }
    return {};
}

// No truthiness rules apply: integer 1 and the string "true" both give false.
bool QzJSONValue::toBool() const
{
    if (const bool *b = std::get_if<bool>(&m_value))
        return *b;
    return false;
}

std::int64_t QzJSONValue::toInt64() const
{
    switch (kind()) {
    case Kind::integer:
        return std::get<std::int64_t>(m_value);
    case Kind::real: {
        const double d = std::get<double>(m_value);
        // Casting a double outside the int64 range is undefined, so the limits sit just inside the
        // real ones of about 9.223e18. NaN fails both comparisons and gives 0. The cast drops the
        // fraction: 2.9 gives 2 and -2.9 gives -2.
        if (d >= -9.2e18 && d <= 9.2e18)
            return std::int64_t(d);
        return 0;
    }
    case Kind::decimal:
        return std::get<Decimal>(m_value).toInt64().value_or(0);
    default:
        return 0;
    }
}

double QzJSONValue::toDouble() const
{
    switch (kind()) {
    case Kind::integer:
        return double(std::get<std::int64_t>(m_value));
    case Kind::real:
        return std::get<double>(m_value);
    case Kind::decimal:
        return std::get<Decimal>(m_value).toDouble();
    default:
        return 0;
    }
}

Decimal QzJSONValue::toDecimal() const
{
    switch (kind()) {
    case Kind::integer:
        return Decimal(std::get<std::int64_t>(m_value));
    case Kind::real:
        return Decimal::fromDouble(std::get<double>(m_value));
    case Kind::decimal:
        return std::get<Decimal>(m_value);
    default:
        return Decimal();
    }
}

QString QzJSONValue::toString() const
{
    if (const QString *s = std::get_if<QString>(&m_value))
        return *s;
    return QString();
}

QByteArray QzJSONValue::toData() const
{
    if (const QByteArray *d = std::get_if<QByteArray>(&m_value))
        return *d;
    return QByteArray();
}

QUrl QzJSONValue::toUrl() const
{
    if (const QUrl *u = std::get_if<QUrl>(&m_value))
        return *u;
    return QUrl();
}

// Returns a reference, not a copy: either to the held array, which lasts only until this value is
// changed or destroyed, or to one shared empty array.
const QzJSONValue::Array &QzJSONValue::toArray() const
{
    static const Array empty;
    if (const Array *a = std::get_if<Array>(&m_value))
        return *a;
    return empty;
}

const QzJSONValue::Object &QzJSONValue::toObject() const
{
    static const Object empty;
    if (const Object *o = std::get_if<Object>(&m_value))
        return *o;
    return empty;
}

// Asking for the array is itself a write: a string held before is lost, even if the caller adds
// nothing. Use toArray() to look without changing.
QzJSONValue::Array &QzJSONValue::array()
{
    if (!std::holds_alternative<Array>(m_value))
        m_value = Array{};
    return std::get<Array>(m_value);
}

// The non-const operator[] is built on this, so assigning through two keys in a row on an absent
// value creates both the outer and the inner object.
QzJSONValue::Object &QzJSONValue::object()
{
    if (!std::holds_alternative<Object>(m_value))
        m_value = Object{};
    return std::get<Object>(m_value);
}

const std::shared_ptr<const QzJSONEncodable> &QzJSONValue::encodable() const
{
    static const std::shared_ptr<const QzJSONEncodable> none;
    if (const auto *e = std::get_if<std::shared_ptr<const QzJSONEncodable>>(&m_value))
        return *e;
    return none;
}

const QVariant &QzJSONValue::otherValue() const
{
    static const QVariant none;
    if (const QVariant *v = std::get_if<QVariant>(&m_value))
        return *v;
    return none;
}

// Unlike the non-const overload this inserts nothing. A missing key and a value that is no object
// both give the shared absent value, so lookups can be chained without checking each level.
const QzJSONValue &QzJSONValue::operator[](const QString &key) const
{
    static const QzJSONValue absent;
    if (const Object *o = std::get_if<Object>(&m_value)) {
        const auto it = o->find(key);
        if (it != o->end())
            return it->second;
    }
    return absent;
}

} // namespace tavrel::foundation
