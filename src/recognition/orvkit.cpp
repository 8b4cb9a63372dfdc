/*
 * Converts day counts, rounds amounts, finds the locale's language and builds log text, all
 * without shared state; describeResultForLog masks through maskIban and calls itself for nested
 * maps.
 */
#include "recognition/orvkit.h"

#include <QLocale>
#include <QStringList>

#include <cmath>

namespace tavrel::recognition {

QDate dateFromDays(qint64 days)
{
    return QDate(1970, 1, 1).addDays(days);
}

qint64 daysFromDate(const QDate &date)
{
    // An invalid date gives 0, the same count as 1970-01-01, so the result alone cannot tell them
    // apart.
    return QDate(1970, 1, 1).daysTo(date);
}

double twoDigits(double value)
{
    // Rounding sees the binary value: 1.005 * 100 falls just under 100.5, so the result is 1.0,
    // not 1.01.
    return std::round(value * 100.0) / 100.0;
}

QString currentLanguageCode()
{
    const QString name = QLocale().name();
    const QString code = name.section(QLatin1Char('_'), 0, 0);
    if (code.isEmpty() || code == QLatin1String("C"))
        return QStringLiteral("en");
    return code;
}

QString maskIban(const QString &iban)
{
    // Six characters stay readable below, which would show a shorter text almost whole.
    if (iban.size() < 8)
        return QStringLiteral("****");
    return iban.left(4) + QStringLiteral("****") + iban.right(2);
}

QString describeResultForLog(const QVariantMap &result)
{
    QStringList parts;
    for (auto it = result.cbegin(); it != result.cend(); ++it) {
        const QVariant &v = it.value();
        QString part = it.key();
        switch (v.metaType().id()) {
        case QMetaType::QString:
            part += it.key() == QLatin1String("iban") ? QLatin1Char('=') + maskIban(v.toString())
                                                      : QStringLiteral("(%1 chars)").arg(v.toString().size());
            break;
        case QMetaType::QVariantList:
            part += QStringLiteral("[%1]").arg(v.toList().size());
            break;
        case QMetaType::QVariantMap:
            part += QStringLiteral("{%1}").arg(describeResultForLog(v.toMap()));
            break;
        // Numbers, booleans and other types leave only their key.
        default:
            break;
        }
        parts << part;
    }
    return parts.join(QStringLiteral(", "));
}

} // namespace tavrel::recognition
