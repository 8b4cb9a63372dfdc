#pragma once

#include <QStringList>

namespace tavrel::library {

// The currency codes every library offers, ascending: current and historical
// ISO 4217 codes, precious metals, special and some crypto-currency codes.
const QStringList &qzSupportedCurrencyCodes();

// The separator entry of the offered list.
inline constexpr const char *qzCurrencySeparator = "---";

} // namespace tavrel::library
