/*
 * Turns tax rates into JSON objects and back, and writes the percent text that serves as the key
 * of rate tables.
 */
#include "model/records/taxrate.h"

#include <cmath>

namespace tavrel::model {

tavrel::foundation::QzJSONValue TaxRate::qzJSONObject() const
{
    return tavrel::foundation::QzJSONValue::Object{{QStringLiteral("rate"), rate}};
}

std::optional<TaxRate> TaxRate::fromJSON(const tavrel::foundation::QzJSONValue &value)
{
    using Kind = tavrel::foundation::QzJSONValue::Kind;
    if (value.kind() != Kind::object)
        return std::nullopt;
    const auto &rate = value[QStringLiteral("rate")];
    switch (rate.kind()) {
    case Kind::integer:
    case Kind::real:
    case Kind::decimal:
        return TaxRate(rate.toDouble());
    default:
        return std::nullopt;
    }
}

QString qzTaxPercentText(double percent)
{
    if (!std::isfinite(percent))
        return QString::number(percent); // the number's own description
    QString text = QString::number(percent, 'f', 4);
    if (text.contains(QLatin1Char('.'))) {
        // Zeros go only when a point is present: "7.7000" becomes "7.7", and "10.0000" becomes
        // "10." and then "10".
        while (text.endsWith(QLatin1Char('0')))
            text.chop(1);
        if (text.endsWith(QLatin1Char('.')))
            text.chop(1);
    }
    // A tiny negative rate such as -0.00001 is written as "-0.0000" and trimmed to "-0", which
    // would not match the key "0".
    if (text == QLatin1String("-0"))
        text = QStringLiteral("0");
    return text;
}

} // namespace tavrel::model
