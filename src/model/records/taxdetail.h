#pragma once

#include "foundation/decimal.h"

#include <QString>

#include <map>
#include <optional>
#include <vector>

namespace tavrel::model {

// Rate key text → tax amount in the document's currency, the decoded form of
// a document's taxDetailsJson.
using TaxDetailsObject = std::map<QString, tavrel::foundation::Decimal>;

// One tax line of a document.
class TaxDetail
{
public:
    TaxDetail(double percent, tavrel::foundation::Decimal amount) : m_percent(percent), m_amount(amount) {}
    double percent() const { return m_percent; }
    const tavrel::foundation::Decimal &amount() const { return m_amount; }

private:
    double m_percent;
    tavrel::foundation::Decimal m_amount;
};

// Decodes the stored text: absent gives no details; text that is not an
// object of numbers (the empty text included) logs "Error decoding tax
// details: …" and gives no details.
TaxDetailsObject qzTaxDetailsFromJSONText(const std::optional<QString> &text);
// The stored form, written by the system's JSON writer; {} for no details.
QString qzTaxDetailsJSONText(const TaxDetailsObject &details);
// One line per entry in the object's order, each amount rounded to cents;
// a key that is not a number counts as 0 %.
std::vector<TaxDetail> qzTaxDetailsList(const TaxDetailsObject &details);
// The sum of the listed (rounded) amounts; 0 for no lines.
tavrel::foundation::Decimal qzTaxDetailsSum(const TaxDetailsObject &details);

} // namespace tavrel::model
