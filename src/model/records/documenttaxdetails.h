#pragma once

#include "model/records/taxdetail.h"

#include <optional>
#include <vector>

namespace tavrel::model {

class DocumentSchema;

// A document's tax split by rate, kept as JSON in taxDetailsJson, with the
// total in tax. Rates are keyed by qzTaxPercentText for setting and reading
// alike, so a rate always finds the entry it was stored under.

TaxDetailsObject qzTaxDetailsObject(const DocumentSchema &doc);
// {} (not absent) for no details.
void qzSetTaxDetailsObject(DocumentSchema &doc, const TaxDetailsObject &details);
std::vector<TaxDetail> qzTaxDetailsList(const DocumentSchema &doc);
// Sets (or with no amount removes) one rate; the total is left alone.
void qzSetTaxDetail(DocumentSchema &doc, double percent, const std::optional<tavrel::foundation::Decimal> &amount);
void removeAllTaxValues(DocumentSchema &doc);
// tax = the sum of the listed (rounded) amounts, 0 for none.
void qzTaxUpdateSum(DocumentSchema &doc);
// Makes this rate the only one and updates the total.
void setTaxForRate(DocumentSchema &doc, const std::optional<tavrel::foundation::Decimal> &tax, double rate);
// The stored (unrounded) tax of that rate; negated when signedValue is set
// and the document is not a credit.
std::optional<tavrel::foundation::Decimal> taxForRate(const DocumentSchema &doc, double rate, bool signedValue = false);

} // namespace tavrel::model
