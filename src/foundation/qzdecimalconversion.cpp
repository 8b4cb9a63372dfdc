/*
 * Turns loosely typed input into a decimal or nothing. The variant overload sends text straight to
 * the parser and everything else through QzJSONValue, whose overload chooses by kind. Null input
 * gives nothing silently, while kinds that cannot be numbers also leave a warning.
 */
#include "foundation/qzdecimalconversion.h"

#include "foundation/log.h"
#include "foundation/qzjson.h"
#include "foundation/qzstrings.h"

namespace tavrel::foundation {

namespace {

void warnUnsupported(const QString &typeName, const QString &text)
{
    // The value may come from a document; the log gets a short form only.
    QZ_LOG_WARNING(QStringLiteral("qzDecimalNumberFromAny: Unsupported type %1 for value=%2")
                       .arg(typeName, qzShortenForLog(text)));
}

} // namespace

std::optional<Decimal> qzDecimalNumberFromAny(const QString &text)
{
    return Decimal::fromString(text);
}

std::optional<Decimal> qzDecimalNumberFromAny(const QzJSONValue &value)
{
    using K = QzJSONValue::Kind;
    switch (value.kind()) {
    case K::absent:
    case K::null:
        return std::nullopt;
    case K::decimal: {
        const Decimal d = value.toDecimal();
        // A decimal can itself hold not-a-number; it is turned into nothing here, so callers need
        // only test the optional.
        return d.isNaN() ? std::nullopt : std::optional<Decimal>(d);
    }
    case K::integer:
        return Decimal(value.toInt64());
    case K::real: {
        const Decimal d = Decimal::fromDouble(value.toDouble());
        return d.isNaN() ? std::nullopt : std::optional<Decimal>(d);
    }
    case K::string:
        return qzDecimalNumberFromAny(value.toString());
    case K::boolean:
        // Booleans are not read as 1 or 0; a true in an amount field gives nothing.
        warnUnsupported(QStringLiteral("Bool"), value.toBool() ? QStringLiteral("true") : QStringLiteral("false"));
        return std::nullopt;
    case K::array:
        warnUnsupported(QStringLiteral("Array"), qzJSONStringify(value));
        return std::nullopt;
    case K::object:
        warnUnsupported(QStringLiteral("Dictionary"), qzJSONStringify(value));
        return std::nullopt;
    default:
        // Reached by the kinds without a case of their own, so the type name comes from the
        // variant.
        warnUnsupported(QString::fromLatin1(value.toVariant().typeName()), value.toVariant().toString());
        return std::nullopt;
    }
}

std::optional<Decimal> qzDecimalNumberFromAny(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return std::nullopt;
    if (value.metaType() == QMetaType::fromType<QString>())
        return qzDecimalNumberFromAny(value.toString());
    return qzDecimalNumberFromAny(QzJSONValue::fromVariant(value));
}

bool qzIsNumber(const QVariant &value)
{
    // Compares the stored type and tries no conversion: the text "5" is no number here, though
    // qzDecimalNumberFromAny() turns it into 5. Booleans and decimals give false too.
    switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return true;
    default:
        return false;
    }
}

} // namespace tavrel::foundation
