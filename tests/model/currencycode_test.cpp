#include "model/records/currencycode.h"

#include <gtest/gtest.h>

using namespace tavrel::model;

TEST(CurrencyCodeInput, NormalisesTypedText)
{
    // The fallback flag is true when the code had to be derived: "Euros" becomes EUR with true,
    // while " eur \n" needs only trimming and upper case. A missing input takes the default CHF
    // with false.
    const struct { std::optional<QString> input; const char *code; bool fallback; } rows[] = {
        {QStringLiteral(" eur \n"), "EUR", false},
        {QStringLiteral("€"), "EUR", true},
        {QStringLiteral("Euros"), "EUR", true},
        {QStringLiteral("DM"), "DEM", true},
        {QStringLiteral("a$"), "AUD", true},
        {QStringLiteral("xyz"), "XYZ", false},
        {QStringLiteral(""), "CHF", false},
        {std::nullopt, "CHF", false},
    };
    for (const auto &row : rows) {
        const auto choice = qzCurrencyCodeFromInput(row.input, QStringLiteral("CHF"));
        EXPECT_EQ(choice.code, QString::fromUtf8(row.code)) << row.input.value_or("<none>").toStdString();
        EXPECT_EQ(choice.fromFallback, row.fallback) << row.input.value_or("<none>").toStdString();
    }
}

TEST(ReferenceNumber, TakesTheLastDigitRun)
{
    // A result of 0 is ambiguous: "000" and a text without digits both give it.
    const struct { std::optional<QString> name; qint64 number; } rows[] = {
        {QStringLiteral("RE-2024-0042"), 42},
        {QStringLiteral("  0815 "), 815},
        {QStringLiteral("A12B"), 12},
        {QStringLiteral("000"), 0},
        {QStringLiteral("no digits"), 0},
        {QStringLiteral(""), 0},
        {std::nullopt, 0},
        {QStringLiteral("99999999999999999999"), 0}, // beyond 64 bits
        {QStringLiteral("9223372036854775807"), 9223372036854775807LL},
    };
    for (const auto &row : rows)
        EXPECT_EQ(qzReferenceNumber(row.name), row.number) << row.name.value_or("<none>").toStdString();
}
