#pragma once

#include "foundation/decimal.h"
#include "foundation/qzjsonvalue.h"

#include <QVariant>

#include <optional>

namespace tavrel::foundation {

// A decimal from a loosely typed value (JSON or script input). Decimals pass
// unchanged, whole numbers exactly, doubles by their shortest text (0.1 gives
// 0.1), texts are parsed with "." as separator. A text that holds no number
// gives nothing rather than a not-a-number value, so that it can never reach
// a stored amount. Other kinds log a warning and give nothing.
std::optional<Decimal> qzDecimalNumberFromAny(const QVariant &value);
std::optional<Decimal> qzDecimalNumberFromAny(const QzJSONValue &value);
std::optional<Decimal> qzDecimalNumberFromAny(const QString &text);

// Whether a loosely typed value (script or JSON input) holds a number of a
// numeric kind; texts that look like numbers do not count.
bool qzIsNumber(const QVariant &value);

} // namespace tavrel::foundation
