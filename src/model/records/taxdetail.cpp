/*
 * Converts a document's tax details between the stored JSON text, a map by rate key and a list of
 * tax lines. Decoding fills the map, the list is built from the map with rounded amounts, and the
 * sum is taken over that list, so a total agrees with the lines as listed. Absent text and text
 * that fails to decode both end as an empty map.
 */
#include "model/records/taxdetail.h"

#include "foundation/log.h"
#include "foundation/qzjson.h"

namespace tavrel::model {

using tavrel::foundation::Decimal;
using tavrel::foundation::QzJSONValue;

TaxDetailsObject qzTaxDetailsFromJSONText(const std::optional<QString> &text)
{
    if (!text)
        return {};
    QString error;
    tavrel::foundation::QzJSONReadOptions options;
    options.decimals = true;
    const QByteArray utf8 = text->toUtf8();
    const auto parsed = tavrel::foundation::qzJSONParse(utf8, options, &error);
    if (!parsed) {
        QZ_LOG_WARNING(QStringLiteral("Error decoding tax details: ") + error);
        return {};
    }
    if (parsed->kind() != QzJSONValue::Kind::object) {
        QZ_LOG_WARNING(QStringLiteral("Error decoding tax details: expected an object"));
        return {};
    }
    TaxDetailsObject details;
    for (const auto &[key, value] : parsed->toObject()) {
        switch (value.kind()) {
        case QzJSONValue::Kind::integer:
        case QzJSONValue::Kind::decimal:
        case QzJSONValue::Kind::real:
            details.emplace(key, value.toDecimal());
            break;
        default:
            QZ_LOG_WARNING(QStringLiteral("Error decoding tax details: expected a number for \"%1\"").arg(key));
            // One entry of another kind also discards the entries already read, so no partial
            // details come out.
            return {};
        }
    }
    return details;
}

QString qzTaxDetailsJSONText(const TaxDetailsObject &details)
{
    QzJSONValue::Object object;
    for (const auto &[key, amount] : details)
        object.emplace(key, amount);
    return tavrel::foundation::qzJSONStringify(QzJSONValue(std::move(object)));
}

std::vector<TaxDetail> qzTaxDetailsList(const TaxDetailsObject &details)
{
    std::vector<TaxDetail> list;
    list.reserve(details.size());
    // The map is ordered by key text, not by rate, so "19" comes before "7".
    for (const auto &[key, amount] : details) {
        bool ok = false;
        double percent = key.toDouble(&ok); // C locale: "." is the separator
        if (!ok)
            percent = 0;
        list.emplace_back(percent, amount.twoDigits());
    }
    return list;
}

Decimal qzTaxDetailsSum(const TaxDetailsObject &details)
{
    Decimal sum;
    // Adds the rounded amounts: two entries of 1.004 give 1.00 + 1.00 = 2.00, where rounding the
    // plain sum 2.008 would give 2.01.
    for (const auto &line : qzTaxDetailsList(details))
        sum += line.amount();
    return sum;
}

} // namespace tavrel::model
