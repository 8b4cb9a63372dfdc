/*
 * Each change here parses the stored JSON into a map of rates, alters the map and writes it back
 * whole. The total is a separate attribute: setTaxForRate refreshes it itself, while callers of
 * the other setters run qzTaxUpdateSum when it has to follow.
 */
#include "model/records/documenttaxdetails.h"

#include "model/records/documentschema.h"
#include "model/records/documentvalues.h"
#include "model/records/taxrate.h"

namespace tavrel::model {

using tavrel::foundation::Decimal;

TaxDetailsObject qzTaxDetailsObject(const DocumentSchema &doc)
{
    const QString text = doc.taxDetailsJson();
    return qzTaxDetailsFromJSONText(text.isNull() ? std::nullopt : std::optional<QString>(text));
}

void qzSetTaxDetailsObject(DocumentSchema &doc, const TaxDetailsObject &details)
{
    doc.setTaxDetailsJson(qzTaxDetailsJSONText(details));
}

std::vector<TaxDetail> qzTaxDetailsList(const DocumentSchema &doc) { return qzTaxDetailsList(qzTaxDetailsObject(doc)); }

void qzSetTaxDetail(DocumentSchema &doc, double percent, const std::optional<Decimal> &amount)
{
    const QString key = qzTaxPercentText(percent);
    TaxDetailsObject details = qzTaxDetailsObject(doc);
    if (amount && !amount->isNaN())
        details[key] = *amount;
    else
        details.erase(key);
    qzSetTaxDetailsObject(doc, details);
}

void removeAllTaxValues(DocumentSchema &doc) { qzSetTaxDetailsObject(doc, {}); }

void qzTaxUpdateSum(DocumentSchema &doc) { doc.setTax(qzTaxDetailsSum(qzTaxDetailsObject(doc))); }

void setTaxForRate(DocumentSchema &doc, const std::optional<Decimal> &tax, double rate)
{
    // The order counts, because the sum is taken from the stored map: old rates go first, then the
    // new one goes in. With no tax, or NaN, the map stays empty and the total becomes 0.
    removeAllTaxValues(doc);
    qzSetTaxDetail(doc, rate, tax);
    qzTaxUpdateSum(doc);
}

std::optional<Decimal> taxForRate(const DocumentSchema &doc, double rate, bool signedValue)
{
    const TaxDetailsObject details = qzTaxDetailsObject(doc);
    const auto it = details.find(qzTaxPercentText(rate));
    if (it == details.end())
        return std::nullopt;
    if (signedValue && !doc.credit())
        return qzNegative(it->second);
    return it->second;
}

} // namespace tavrel::model
