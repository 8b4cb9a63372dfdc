/*
 * Converts between instants, calendar days, JSON date text and formatted dates. Day values all go
 * through qzCalendarDay(), which uses the single zone held by processZone(); day numbers and noon
 * instants therefore agree with each other. JSON text is written in UTC, and read with its own
 * offset or, lacking one, as local time. Display formatting first translates the Unicode pattern
 * into Qt's letters and then lets a locale write it.
 */
#include "foundation/qzdates.h"

#include "foundation/qzstrings.h"

#include <QRegularExpression>
#include <QTimeZone>

namespace tavrel::foundation {

namespace {

const QTimeZone &processZone()
{
    // Taken once so that day numbers of one run never disagree, even if the
    // system zone changes while the program runs.
    static const QTimeZone zone = QTimeZone::systemTimeZone();
    return zone;
}

} // namespace

int qzDateAsNumber(const QDateTime &date)
{
    // 0 stands for an invalid date; a real day cannot give it, as month and day are at least 1.
    if (!date.isValid())
        return 0;
    const QDate day = qzCalendarDay(date);
    return day.year() * 10000 + day.month() * 100 + day.day();
}

QString QzJSONDateFormatter::stringFromDate(const QDateTime &date) const
{
    if (!date.isValid())
        return QString();
    // The conversion has to precede formatting, since the "Z" is only appended text: 13:05 at
    // +01:00 is written as 12:05:00.000Z.
    return date.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) + QLatin1Char('Z');
}

std::optional<QDateTime> QzJSONDateFormatter::dateFromString(QStringView text) const
{
    // The pattern checks the shape only; ranges are tested below. Groups 1 to 6 are date and time,
    // 7 the fraction and 8 the zone, and the code reads them by these numbers.
    static const QRegularExpression pattern(QStringLiteral(
        R"(^(\d{4})-(\d{2})-(\d{2})T(\d{2}):(\d{2}):(\d{2})(?:[.,](\d{1,9}))?(Z|[+-]\d{2}(?::?\d{2})?)?$)"));
    const QString subject = text.trimmed().toString();
    const auto m = pattern.match(subject);
    if (!m.hasMatch())
        return std::nullopt;
    auto num = [&](int group) { return m.capturedView(group).toInt(); };
    const QDate day(num(1), num(2), num(3));
    int ms = 0;
    if (m.hasCaptured(7)) {
        // Milliseconds from the first three fraction digits; the rest is below
        // the resolution of the stored form.
        const QString fraction = (m.captured(7) + QStringLiteral("00")).left(3);
        ms = fraction.toInt();
    }
    const QTime time(num(4), num(5), num(6), ms);
    // Catches what the digits alone let through, such as 2024-02-30 or 24:00:00.
    if (!day.isValid() || !time.isValid())
        return std::nullopt;
    const QStringView zone = m.capturedView(8);
    if (zone.isEmpty())
        return QDateTime(day, time, Qt::LocalTime);
    if (zone == u"Z")
        return QDateTime(day, time, Qt::UTC);
    // The sign is kept apart from the hours so that it covers the minutes as well: "-05:30" gives
    // -(5 × 3600 + 30 × 60) = -19800 seconds.
    const int sign = zone.front() == u'-' ? -1 : 1;
    const int hours = zone.mid(1, 2).toInt();
    // What follows the hours is ":30", "30" or nothing, so "+01:30", "+0130" and "+01" share this
    // path.
    QStringView rest = zone.mid(3);
    if (rest.startsWith(u':'))
        rest = rest.mid(1);
    const int minutes = rest.isEmpty() ? 0 : rest.toInt();
    if (hours > 23 || minutes > 59)
        return std::nullopt;
    // The result is the same instant in UTC; the offset that was written is not kept.
    return QDateTime(day, time, Qt::OffsetFromUTC, sign * (hours * 3600 + minutes * 60)).toUTC();
}

const QzJSONDateFormatter &qzJSONDateFormatter()
{
    static const QzJSONDateFormatter formatter;
    return formatter;
}

// Scans the pattern once from left to right. Quoted text and characters other than ASCII letters
// are copied, and each run of one letter is replaced as a unit, because its length selects the
// form: "EEEE d. MMMM" becomes "dddd d. MMMM".
QString qzQtDateFormat(const QString &pattern)
{
    QString out;
    qsizetype i = 0;
    const qsizetype n = pattern.size();
    while (i < n) {
        const QChar c = pattern[i];
        if (c == QLatin1Char('\'')) {
            // Quoted text (with '' for a quote) means the same in both.
            qsizetype j = i + 1;
            // Looks for the closing quote and steps over doubled ones. With no closing quote j
            // reaches n, the rest is copied as it is and the outer loop ends.
            while (j < n) {
                if (pattern[j] == QLatin1Char('\'')) {
                    if (j + 1 < n && pattern[j + 1] == QLatin1Char('\''))
                        j += 2;
                    else
                        break;
                } else {
                    ++j;
                }
            }
            out += pattern.mid(i, j - i + 1);
            i = j + 1;
            continue;
        }
        if (!(c >= QLatin1Char('a') && c <= QLatin1Char('z')) && !(c >= QLatin1Char('A') && c <= QLatin1Char('Z'))) {
            out += c;
            ++i;
            continue;
        }
        qsizetype run = 1;
        while (i + run < n && pattern[i + run] == c)
            ++run;
        i += run;
        switch (c.unicode()) {
        case 'y':
        case 'u':
            // Only a run of exactly two gives the short year; a single "y" means the full year.
            out += run == 2 ? QStringLiteral("yy") : QStringLiteral("yyyy");
            break;
        case 'M':
        case 'L':
            // Qt knows at most four M's; a fifth would start another month field, so longer runs
            // are cut to the full name.
            out += QString(qMin<qsizetype>(run, 4), QLatin1Char('M'));
            break;
        case 'd':
            out += run == 1 ? QStringLiteral("d") : QStringLiteral("dd");
            break;
        case 'E':
        case 'e':
        case 'c':
            out += run >= 4 ? QStringLiteral("dddd") : QStringLiteral("ddd");
            break;
        case 'H':
        case 'k':
            out += run == 1 ? QStringLiteral("H") : QStringLiteral("HH");
            break;
        case 'h':
        case 'K':
            out += run == 1 ? QStringLiteral("h") : QStringLiteral("hh");
            break;
        case 'm':
            out += run == 1 ? QStringLiteral("m") : QStringLiteral("mm");
            break;
        case 's':
            out += run == 1 ? QStringLiteral("s") : QStringLiteral("ss");
            break;
        case 'S':
            out += QStringLiteral("zzz");
            break;
        case 'a':
            out += QStringLiteral("AP");
            break;
        case 'z':
        case 'Z':
        case 'v':
        case 'V':
        case 'O':
        case 'X':
        case 'x':
            out += QStringLiteral("t");
            break;
        default:
            break;
        }
    }
    return out;
}

QString qzFormatDate(const QDateTime &date, const QString &format, const std::optional<QLocale> &locale)
{
    // The fallback is a fixed locale, so month and day names do not follow the system language
    // unless the caller passes a locale. The time printed is that of the date's own zone; it is
    // not moved into processZone().
    const QLocale loc = locale.value_or(QLocale(QLocale::English, QLocale::UnitedStates));
    return loc.toString(date, qzQtDateFormat(format));
}

const QHash<int, QStringList> &qzPeriodNames()
{
    // Filled once, with the default locale and translations in force at the first call; a later
    // language change does not reach it. Lists count from 0, so entry 1 under key 3 is the 2nd
    // quarter.
    static const QHash<int, QStringList> table = [] {
        QHash<int, QStringList> t;
        const QLocale locale;
        QStringList months;
        for (int m = 1; m <= 12; ++m)
            months << locale.standaloneMonthName(m, QLocale::LongFormat);
        t.insert(1, months);
        t.insert(3, {qzLocalized(QStringLiteral("1st quarter")), qzLocalized(QStringLiteral("2nd quarter")),
                     qzLocalized(QStringLiteral("3rd quarter")), qzLocalized(QStringLiteral("4th quarter"))});
        t.insert(4, {qzLocalized(QStringLiteral("1st trimester")), qzLocalized(QStringLiteral("2nd trimester")),
                     qzLocalized(QStringLiteral("3rd trimester"))});
        t.insert(6, {qzLocalized(QStringLiteral("1st semester")), qzLocalized(QStringLiteral("2nd semester"))});
        return t;
    }();
    return table;
}

int qzMonthOfYear(const QDate &date)
{
    // An invalid date gives 0, so callers that index by month need a valid one.
    return date.month();
}

QDate qzCalendarDay(const QDateTime &date)
{
    if (!date.isValid())
        return QDate();
    // The shift to the zone decides the day: 23:30 UTC on 29 February 2024 is 1 March in a zone at
    // +01:00.
    return date.toTimeZone(processZone()).date();
}

QDateTime qzDayAtNoon(const QDate &day)
{
    if (!day.isValid())
        return QDateTime();
    return QDateTime(day, QTime(12, 0), processZone());
}

std::optional<QDateTime> qzDayTavrel(const QDateTime &date)
{
    if (!date.isValid())
        return std::nullopt;
    // Moves any time of day to noon of the same day, so 23:40 and 08:00 give equal instants and a
    // second call changes nothing.
    return qzDayAtNoon(qzCalendarDay(date));
}

} // namespace tavrel::foundation
