/*
 * Checks that currency spellings map to their codes, for example "dm" to DEM, while a code such as
 * "eur" is no alias and gives nullopt.
 */
#include "foundation/qzcurrency.h"

#include <gtest/gtest.h>

using namespace tavrel::foundation;

TEST(CurrencyAliases, SpellingsToCodesButNotCodesThemselves)
{
    const struct { const char *spelling; std::optional<QString> code; } rows[] = {
        {"euros", QStringLiteral("EUR")},
        {"au$", QStringLiteral("AUD")},
        {"dm", QStringLiteral("DEM")},
        {"eur", std::nullopt},
    };
    for (const auto &row : rows)
        EXPECT_EQ(qzCurrencyAliasCode(QString::fromUtf8(row.spelling)), row.code) << row.spelling;
}
