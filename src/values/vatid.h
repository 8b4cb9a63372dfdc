#pragma once

#include <QString>

#include <optional>

namespace tavrel::values {

// The VAT identification number without blanks, dots or dashes, in capitals,
// when it has the form of its country (the EU member states, Northern
// Ireland, Great Britain and Switzerland; a German one also its check digit);
// nothing otherwise.
std::optional<QString> checkedVatId(const QString &text);

} // namespace tavrel::values
