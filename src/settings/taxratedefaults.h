#pragma once

#include "model/records/taxrate.h"

#include <QString>

namespace tavrel::settings {

// The rates in use in a region (a two-letter code, any case), keyed by
// qzTaxPercentText; empty for a region without built-in rates.
tavrel::model::TaxRateTable qzDefaultTaxRatesForRegion(const QString &region);
// The same for the region of the current locale ("US" when it names none).
tavrel::model::TaxRateTable qzDefaultTaxRatesForCurrentRegion();

} // namespace tavrel::settings
