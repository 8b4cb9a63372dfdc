#pragma once

#include "foundation/qzjsonvalue.h"

#include <QString>

#include <map>
#include <optional>

namespace tavrel::model {

// One tax rate of the library (a percentage). Its JSON object is {"rate": n}
// both ways, so stored rate tables read back on every installation.
struct TaxRate final : tavrel::foundation::QzJSONEncodable
{
    double rate = 0;

    TaxRate() = default;
    explicit TaxRate(double r) : rate(r) {}
    tavrel::foundation::QzJSONValue qzJSONObject() const override;
    // {"rate": number}; anything else is no tax rate.
    static std::optional<TaxRate> fromJSON(const tavrel::foundation::QzJSONValue &value);

    friend bool operator==(const TaxRate &a, const TaxRate &b) { return a.rate == b.rate; }
};

using TaxRateTable = std::map<QString, TaxRate>;

// The key text of a rate: "." as separator, no grouping, at most four
// fraction digits, no trailing zeros (19 → "19", 7.70 → "7.7", 2.12346 →
// "2.1235"). Every writer and reader of rate-keyed tables goes through this
// one function so a rate always finds its own entry.
QString qzTaxPercentText(double percent);

} // namespace tavrel::model
