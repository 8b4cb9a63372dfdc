#pragma once

#include <QString>

#include <optional>

namespace tavrel::model {

struct CurrencyCodeChoice
{
    QString code;
    bool fromFallback = false; // a symbol or word was replaced by its code
};

// Typed currency text → the code to store: trimmed and lower-cased, the
// library's default when empty, a known symbol or word ("€", "euro", "sfr",
// "dm" …) replaced by its code, anything else upper-cased unchecked.
CurrencyCodeChoice qzCurrencyCodeFromInput(const std::optional<QString> &input, const QString &defaultCode);

// The last run of digits in a reference text ("RE-2024-0042" → 42); 0 when
// there is none or it does not fit 64 bits.
qint64 qzReferenceNumber(const std::optional<QString> &reference);

} // namespace tavrel::model
