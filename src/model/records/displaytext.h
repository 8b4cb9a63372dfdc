#pragma once

#include "foundation/decimal.h"

#include <QDateTime>
#include <QString>
#include <QTimeZone>

#include <optional>

namespace tavrel::model {

// The texts list rows and reports show for document values, in the user's
// locale: a short date without time, and an amount with grouping and two
// fraction digits ("#,##0.00"). Both give the empty text for no value.
QString qzShortDateText(const QDateTime &date);
// The same text in a local zone the caller took once for many dates: the
// conversion to local time reads the system's zone file on every call.
// An invalid zone gives the text of the plain form.
QString qzShortDateText(const QDateTime &date, const QTimeZone &localZone);
QString qzAmountText(const std::optional<tavrel::foundation::Decimal> &amount);

} // namespace tavrel::model
