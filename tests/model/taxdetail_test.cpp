/*
 * Checks how tax rates become text keys and how amounts per rate travel through JSON text, lists
 * and sums. Rates are doubles that must map to one stable key, while amounts are exact decimals
 * that keep their digits until a list or sum rounds them. A single rate also has its own JSON
 * object form.
 */
#include "model/records/taxdetail.h"
#include "model/records/taxrate.h"

#include "common/logcapture.h"
#include "common/testsupport.h"

#include <gtest/gtest.h>

using testsupport::LogCapture;

using tavrel::foundation::Decimal;
using namespace tavrel::model;

using testsupport::dec;

namespace {
}

TEST(TaxPercentText, KeysOfRates)
{
    // Keys carry at most four decimals without trailing zeros: 2.12346 becomes 2.1235, 0.00001
    // becomes 0, and negative zero loses its sign.
    const struct { double rate; const char *key; } rows[] = {
        {19, "19"}, {19.0, "19"}, {7.7, "7.7"}, {7.70, "7.7"}, {2.12346, "2.1235"}, {7.123456, "7.1235"},
        {0, "0"}, {-0.0, "0"}, {2.5, "2.5"}, {1000, "1000"}, {0.00001, "0"},
    };
    for (const auto &row : rows)
        EXPECT_EQ(qzTaxPercentText(row.rate), QString::fromLatin1(row.key)) << row.rate;
}

TEST(TaxDetailsText, WritesCompactSortedAndReadsBack)
{
    TaxDetailsObject details{{QStringLiteral("7"), dec("0.7")}, {QStringLiteral("19"), dec("3.8")}};
    // Keys sort as text, not as numbers, so 19 comes before 7.
    EXPECT_EQ(qzTaxDetailsJSONText(details), QStringLiteral("{\"19\":3.8,\"7\":0.7}"));
    EXPECT_EQ(qzTaxDetailsJSONText({}), QStringLiteral("{}"));
    const auto back = qzTaxDetailsFromJSONText(QStringLiteral("{ \"7\": 0.7, \"19\": 3.8 }"));
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back.at(QStringLiteral("19")), dec("3.8"));
    // Amounts are exact decimals: a binary double would give 0.69999…
    EXPECT_EQ(back.at(QStringLiteral("7")).toString(), QStringLiteral("0.7"));
}

TEST(TaxDetailsText, UnreadableTextIsNoDetailsWithOneWarning)
{
    const char *bad[] = {"[1,2]", "{\"19\":\"3.8\"}", "", "not json", "{\"19\":null}"};
    for (const char *text : bad) {
        LogCapture log;
        EXPECT_TRUE(qzTaxDetailsFromJSONText(QString::fromLatin1(text)).empty()) << text;
        // Exactly one warning per text, and a single value that is no number discards the whole
        // object.
        EXPECT_EQ(log.countStartingWith(QStringLiteral("Error decoding tax details: ")), 1) << text;
    }
    LogCapture log;
    // A missing text is a normal state, so it gives no details and no warning.
    EXPECT_TRUE(qzTaxDetailsFromJSONText(std::nullopt).empty());
    EXPECT_TRUE(log.messages().isEmpty());
}

TEST(TaxDetailsList, RoundsAmountsButKeepsStoredValue)
{
    TaxDetailsObject details{{QStringLiteral("19"), dec("1.005")}, {QStringLiteral("x"), dec("2")}};
    const auto list = qzTaxDetailsList(details);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].percent(), 19.0);
    // The exact half rounds up; as a binary double, 1.005 lies just below it and would give 1.00.
    EXPECT_EQ(list[0].amount().toString(), QStringLiteral("1.01"));
    EXPECT_EQ(list[1].percent(), 0.0); // a key that is no number
    // The amount under x still counts: 1.005 + 2 = 3.005, shown as 3.01.
    EXPECT_EQ(qzTaxDetailsSum(details).toString(), QStringLiteral("3.01"));
    EXPECT_TRUE(qzTaxDetailsSum({}).isZero());
}

TEST(TaxRateJSON, RoundTripsItsObject)
{
    const TaxRate rate(7.5);
    EXPECT_EQ(rate.qzJSONObject(), tavrel::foundation::QzJSONValue(tavrel::foundation::QzJSONValue::Object{{"rate", 7.5}}));
    EXPECT_EQ(TaxRate::fromJSON(rate.qzJSONObject()), rate);
    EXPECT_FALSE(TaxRate::fromJSON(tavrel::foundation::QzJSONValue(tavrel::foundation::QzJSONValue::Object{{"rate", "7"}})));
    EXPECT_FALSE(TaxRate::fromJSON(tavrel::foundation::QzJSONValue(7)));
}
