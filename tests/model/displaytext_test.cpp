/*
 * Checks amount and date texts under two default locales, since the formatters take no locale
 * argument.
 */
#include "model/records/displaytext.h"

#include <QLocale>

#include <gtest/gtest.h>

using tavrel::foundation::Decimal;
using namespace tavrel::model;

TEST(DisplayText, AmountsKeepEveryCentAndGroupThousands)
{
    // The default locale is process-wide, so it is put back at the end; otherwise later tests
    // would format as de_DE.
    const QLocale saved;
    QLocale::setDefault(QLocale(QStringLiteral("en_US")));
    const struct { std::optional<const char *> amount; const char *text; } rows[] = {
        {"1234567.891", "1,234,567.89"},
        {"-1000", "-1,000.00"},
        {"0.004", "0.00"},
        {"-0.004", "0.00"}, // rounds to zero: no sign
        {"123456789012345678901234.5", "123,456,789,012,345,678,901,234.50"}, // beyond a double's digits
        {std::nullopt, ""},
    };
    for (const auto &row : rows) {
        // A nullopt row skips parsing and reaches the formatter as a missing amount.
        const auto amount = row.amount ? Decimal::fromString(QString::fromLatin1(*row.amount)) : std::nullopt;
        EXPECT_EQ(qzAmountText(amount), QString::fromLatin1(row.text)) << row.text;
    }
    QLocale::setDefault(QLocale(QStringLiteral("de_DE")));
    EXPECT_EQ(qzAmountText(Decimal::fromString(u"1234.5")), QStringLiteral("1.234,50"));
    // An invalid date gives an empty text.
    EXPECT_EQ(qzShortDateText(QDateTime()), QString());
    QLocale::setDefault(saved);
}
