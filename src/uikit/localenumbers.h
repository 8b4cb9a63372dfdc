#pragma once

#include <QLocale>
#include <QString>

#include <optional>

#include "foundation/decimal.h"

namespace tavrel::uikit {

// Typed amounts: blanks and apostrophes are grouping marks; when both comma
// and full stop occur the last one is the decimal point. A single kind of
// mark is decided by the locale: the locale's decimal point is one; a mark
// followed by groups of exactly three digits is grouping ("1,234" in en_US
// is 1234, in de_DE 1.234); otherwise a single mark is the decimal point.
// nullopt for text without a number.
std::optional<tavrel::foundation::Decimal> parseLocalizedDecimal(const QString &text, const QLocale &locale);

// Fixed fraction digits in the locale's separators, with grouping when asked
// ("#,##0.00" is grouping with 2 digits). Never passes through a double.
QString formatLocalizedDecimal(const tavrel::foundation::Decimal &value, int fractionDigits, const QLocale &locale,
                               bool grouping = true);

} // namespace tavrel::uikit
