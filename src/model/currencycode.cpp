/*
 * Turns loosely typed text into values for further use: a currency code from a word or symbol, and
 * a number from the end of a reference.
 */
#include "model/currencycode.h"

#include <QHash>
#include <QRegularExpression>

namespace model {

namespace {

// Keys must be lower case, because the lookup text is lowered first.
const QHash<QString, QString> &fallbackTable()
{
    static const QHash<QString, QString> table = {
        {QStringLiteral("euro"), QStringLiteral("EUR")}, {QStringLiteral("euros"), QStringLiteral("EUR")},
        {QStringLiteral("€"), QStringLiteral("EUR")},    {QStringLiteral("$"), QStringLiteral("USD")},
        {QStringLiteral("us$"), QStringLiteral("USD")},  {QStringLiteral("sfr"), QStringLiteral("CHF")},
        {QStringLiteral("£"), QStringLiteral("GBP")},    {QStringLiteral("¥"), QStringLiteral("JPY")},
        {QStringLiteral("$a"), QStringLiteral("AUD")},   {QStringLiteral("a$"), QStringLiteral("AUD")},
        {QStringLiteral("au$"), QStringLiteral("AUD")},  {QStringLiteral("dm"), QStringLiteral("DEM")},
    };
    return table;
}

} // namespace

// The second member tells whether the table supplied the code: " US$ " gives {USD, true}, while
// "eur" is just raised to {EUR, false}. Missing or blank input takes the default code, which goes
// through the same lookup.
CurrencyCodeChoice qzCurrencyCodeFromInput(const std::optional<QString> &input, const QString &defaultCode)
{
    QString t = input ? input->trimmed().toLower() : QString();
    if (t.isEmpty())
        t = defaultCode.toLower();
    const auto &table = fallbackTable();
    if (const auto it = table.constFind(t); it != table.constEnd())
        return {*it, true};
    return {t.toUpper(), false};
}

// "RE-2024-0042" gives 42. Missing text, text without digits and a number too large for qint64
// give 0, so callers can't tell these from a real zero.
qint64 qzReferenceNumber(const std::optional<QString> &reference)
{
    if (!reference)
        return 0;
    // Lazy head, greedy zeros, digits, then no digit: group 3 is always the
    // last digit run without its leading zeros ("000" keeps one zero).
    static const QRegularExpression pattern(QStringLiteral("^(.*?)(0*)(\\d+)([^\\d]*)$"));
    if (!pattern.isValid())
        return 0;
    const auto match = pattern.match(reference->trimmed());
    if (!match.hasMatch())
        return 0;
    bool ok = false;
    const qint64 value = match.captured(3).toLongLong(&ok);
    return ok ? value : 0;
}

} // namespace model
