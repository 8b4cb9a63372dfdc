#pragma once

#include <QDate>
#include <QString>
#include <QVariant>

namespace tavrel::recognition {

// Day counts cross between scripts and native code as whole days since
// 1970-01-01; both sides use this origin.
QDate dateFromDays(qint64 days);
qint64 daysFromDate(const QDate &date);
// Rounded half away from zero to two decimal places, as stored amounts are.
double twoDigits(double value);
// The current locale's language code, "en" when it has none.
QString currentLanguageCode();
// A short text form of a script result for log lines: its keys and sizes,
// never values (document text, amounts and IBANs stay out of the log).
QString describeResultForLog(const QVariantMap &result);
QString maskIban(const QString &iban);

} // namespace tavrel::recognition
