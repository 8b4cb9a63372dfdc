/*
 * Turns dates and decimal amounts into locale text for display, mapping invalid dates, missing
 * amounts and NaN to empty text.
 */
#include "model/records/displaytext.h"

#include <QLocale>

namespace tavrel::model {

QString qzShortDateText(const QDateTime &date)
{
    if (!date.isValid())
        return QString(QLatin1String(""));
    return QLocale().toString(date.toLocalTime().date(), QLocale::ShortFormat);
}

QString qzAmountText(const std::optional<tavrel::foundation::Decimal> &amount)
{
    if (!amount || amount->isNaN())
        return QString(QLatin1String(""));
    // From the decimal's own digits, never through a double, so large
    // amounts show every cent.
    const QString fixed = amount->toFixedString(2);
    // The sign is split off first so that it isn't counted as a digit when grouping.
    const bool negative = fixed.startsWith(QLatin1Char('-'));
    const QString digits = negative ? fixed.mid(1) : fixed;
    const qsizetype dot = digits.indexOf(QLatin1Char('.'));
    const QString whole = dot < 0 ? digits : digits.left(dot);
    const QString fraction = dot < 0 ? QStringLiteral("00") : digits.mid(dot + 1);
    const QLocale locale;
    const QString group = locale.groupSeparator();
    QString grouped;
    // A separator goes before a digit when the number of digits left is a multiple of three:
    // "1234567" gets one at i = 1 (6 left) and i = 4 (3 left), giving 1,234,567 in an English
    // locale.
    for (qsizetype i = 0; i < whole.size(); ++i) {
        if (i > 0 && (whole.size() - i) % 3 == 0)
            grouped += group;
        grouped += whole[i];
    }
    // A small negative amount that rounds to zero is shown without a minus sign.
    const bool isZero = amount->roundedTo(2).isZero();
    return (negative && !isZero ? locale.negativeSign() : QString()) + grouped + locale.decimalPoint() + fraction;
}

QString qzShortDateText(const QDateTime &date, const QTimeZone &localZone)
{
    if (!localZone.isValid())
        return qzShortDateText(date);
    if (!date.isValid())
        return QString(QLatin1String(""));
    // A local-time value already holds the wanted day; others are converted first, so 23:30 UTC on
    // 31 December shows as 1 January in a zone one hour ahead.
    const QDate day = date.timeSpec() == Qt::LocalTime ? date.date() : date.toTimeZone(localZone).date();
    return QLocale().toString(day, QLocale::ShortFormat);
}

} // namespace tavrel::model
