/*
 * Wraps one JSON value and moves it between Qt's JSON types, JSON text and its own form. Both
 * readers end in the constructor, which keeps the value from being absent. The two writers refuse
 * the same kinds by different routes: encode() throws from inside its recursive copy, while
 * encodeToString() checks the whole tree first and then leaves the text to the writer in qzjson.
 */
#include "foundation/qzanycodable.h"

#include "foundation/qzjson.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace tavrel::foundation {

namespace {

QString typeName(const QzJSONValue &v)
{
    using K = QzJSONValue::Kind;
    switch (v.kind()) {
    case K::data:
        return QStringLiteral("Data");
    case K::url:
        return QStringLiteral("URL");
    case K::encodable:
        return QStringLiteral("QzJSONEncodable");
    case K::other: {
        const QMetaType type = v.otherValue().metaType();
        if (type == QMetaType::fromType<QDateTime>() || type == QMetaType::fromType<QDate>())
            return QStringLiteral("Date");
        // For a name without a colon lastIndexOf() gives -1, so mid(0) keeps it whole; "a::B"
        // gives "B".
        QString name = QString::fromLatin1(type.name());
        // Unqualified, as the message names the type for people.
        return name.mid(name.lastIndexOf(QLatin1Char(':')) + 1);
    }
    default:
        return QStringLiteral("Unknown");
    }
}

[[noreturn]] void unsupported(const QzJSONValue &v)
{
    throw QzCodingError(QStringLiteral("Unsupported type: ") + typeName(v));
}

QJsonValue encodeValue(const QzJSONValue &v)
{
    using K = QzJSONValue::Kind;
    switch (v.kind()) {
    case K::absent:
    case K::null:
        return QJsonValue::Null;
    case K::string:
        return v.toString();
    case K::integer:
        // The cast selects the 64-bit integer constructor, so large whole numbers do not pass
        // through a double.
        return qint64(v.toInt64());
    case K::real:
        return v.toDouble();
    case K::decimal:
        // JSON has no not-a-number, so such a decimal is written as null instead of throwing.
        return v.toDecimal().isNaN() ? QJsonValue(QJsonValue::Null) : QJsonValue(v.toDouble());
    case K::boolean:
        return v.toBool();
    case K::object: {
        QJsonObject object;
        for (const auto &[key, value] : v.toObject())
            object.insert(key, encodeValue(value));
        return object;
    }
    case K::array: {
        QJsonArray array;
        for (const QzJSONValue &element : v.toArray())
            array.append(encodeValue(element));
        return array;
    }
    default:
        // unsupported() never returns, which is why no value is returned after it.
        unsupported(v);
    }
}

void checkEncodable(const QzJSONValue &v)
{
    using K = QzJSONValue::Kind;
    switch (v.kind()) {
    case K::data:
    case K::url:
    case K::encodable:
    case K::other:
        // Throws, so control does not fall through into the object case.
        unsupported(v);
    case K::object:
        for (const auto &entry : v.toObject())
            checkEncodable(entry.second);
        return;
    case K::array:
        for (const QzJSONValue &element : v.toArray())
            checkEncodable(element);
        return;
    default:
        return;
    }
}

} // namespace

QzAnyCodable::QzAnyCodable(QzJSONValue v) : value(v.isAbsent() ? QzJSONValue(QzJSONValue::Null{}) : std::move(v))
{
}

QzAnyCodable QzAnyCodable::decode(const QJsonValue &json)
{
    // Qt returns undefined for a missing key, among other things. It is refused here because the
    // constructor would turn an absent value into null and hide the difference.
    if (json.isUndefined())
        throw QzCodingError(QStringLiteral("Unsupported type"));
    return QzAnyCodable(QzJSONValue::fromJsonValue(json));
}

QJsonValue QzAnyCodable::encode() const
{
    return encodeValue(value);
}

QString QzAnyCodable::encodeToString() const
{
    // Must come before the writer: an unsupported value deep inside an array or object then throws
    // before any text is made.
    checkEncodable(value);
    return qzJSONStringify(value);
}

QzAnyCodable QzAnyCodable::decodeFromString(const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    auto parsed = qzJSONParse(utf8);
    if (!parsed)
        throw QzCodingError(QStringLiteral("Unsupported type"));
    return QzAnyCodable(std::move(*parsed));
}

} // namespace tavrel::foundation
