/*
 * Maps informal currency spellings to codes by exact lookup in one shared table, built on first
 * use and constant afterwards.
 */
#include "foundation/qzcurrency.h"

namespace tavrel::foundation {

const QHash<QString, QString> &qzCurrencyAliases()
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

std::optional<QString> qzCurrencyAliasCode(const QString &lowerSpelling)
{
    // The lookup neither trims nor changes case: "au$" gives "AUD", while "AU$" or " au$" gives
    // nothing. Codes themselves, such as "eur", are not keys, so callers have to recognise those
    // separately.
    const auto &table = qzCurrencyAliases();
    if (const auto it = table.constFind(lowerSpelling); it != table.constEnd())
        return *it;
    return std::nullopt;
}

} // namespace tavrel::foundation
