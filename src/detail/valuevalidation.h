#pragma once

#include <QString>

#include <optional>

namespace tavrel::detail {

// Checks of values taken from an incoming document before they become a
// document's or a contact's: a wrong IBAN in a contact redirects payments.

// The IBAN without blanks, in capitals, when it passes the country length,
// layout and MOD 97-10 check digits; nothing otherwise.
std::optional<QString> checkedIban(const QString &text);

// The VAT identification number without blanks, dots or dashes, in capitals,
// when it has the form of its country (the EU member states, Northern
// Ireland, Great Britain and Switzerland; a German one also its check digit);
// nothing otherwise.
std::optional<QString> checkedVatId(const QString &text);

} // namespace tavrel::detail
