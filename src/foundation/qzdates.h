#pragma once

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QLocale>
#include <QString>
#include <QStringList>

#include <optional>

namespace tavrel::foundation {

// year × 10000 + month × 100 + day of the instant in the time zone the process
// had at its first use (1 March 2024 → 20240301).
int qzDateAsNumber(const QDateTime &date);

// The one date formatter of the document JSON form: "yyyy-MM-ddTHH:mm:ss.SSSZ"
// written as the true UTC instant. Reading accepts that form with 0 … 9
// fraction digits and any offset ("+01:00", "+0100", "+01"); a text without
// zone is local wall time, as ISO 8601 has it.
class QzJSONDateFormatter
{
public:
    QString stringFromDate(const QDateTime &date) const;
    std::optional<QDateTime> dateFromString(QStringView text) const;
};
const QzJSONDateFormatter &qzJSONDateFormatter();

// Date text in a Unicode (CLDR) date pattern as the other parts state them
// ("yyyy'-'MM'-'dd", "EEEE d. MMMM", "HH:mm:ss.SSS", "h:mm a"); the locale
// defaults to en_US. Letters Qt has no form for are left out.
QString qzFormatDate(const QDateTime &date, const QString &format,
                     const std::optional<QLocale> &locale = std::nullopt);

// The Qt format that writes what a Unicode date pattern writes.
QString qzQtDateFormat(const QString &unicodePattern);

// Period length in months → the names of the periods of a year
// (1: months, 3: quarters, 4: trimesters, 6: semesters).
const QHash<int, QStringList> &qzPeriodNames();

// The month of the year, 1 … 12.
int qzMonthOfYear(const QDate &date);
// A day value (a document's date, a payment date) is a calendar day held as
// an instant. The two below are the one reading of it: a day is stored as
// qzDayAtNoon, whether set here or received from another installation, and
// read as its qzCalendarDay (the local day, never the UTC date), so a day
// stored by one installation names the same day on another.
//
// The calendar day of date in the time zone the process had at its first
// use (an invalid date for an invalid one). An instant a day value holds,
// local noon or, as older versions stored it, local midnight, reads as the
// day it was stored for; its UTC date may be the day before or after.
QDate qzCalendarDay(const QDateTime &date);
// The instant that stands for that calendar day: its noon in that zone, so a
// shift of an hour or two never changes the day. Invalid for an invalid day.
QDateTime qzDayAtNoon(const QDate &day);
// The instant that stands for the calendar day of date: qzDayAtNoon of its
// qzCalendarDay. Nothing for an invalid date.
std::optional<QDateTime> qzDayTavrel(const QDateTime &date);

} // namespace tavrel::foundation
