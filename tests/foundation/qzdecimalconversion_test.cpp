/*
 * Pins down which loosely typed values qzDecimalNumberFromAny turns into a Decimal and how it
 * declines the others. Accepted input is compared through its decimal text, so a digit lost on the
 * way shows up. Missing, unparsable and NaN values give nothing silently, while a map also leaves
 * a warning in the log.
 */
#include "foundation/qzdecimalconversion.h"

#include "common/logcapture.h"

#include <gtest/gtest.h>

using testsupport::LogCapture;

using namespace tavrel::foundation;

TEST(QzDecimalNumberFromAny, ConvertsLooseValuesExactly)
{
    // 9007199254740993 is 2^53 + 1, which a double cannot hold: a detour through double would end
    // in 992. Trailing zeros do not survive, so "12.50" reads "12.5".
    const struct
    {
        QVariant input;
        const char *expected;
    } cases[] = {
        {QStringLiteral("12.50"), "12.5"},
        {QStringLiteral("19.99"), "19.99"},
        {QStringLiteral(" -3 "), "-3"},
        {3, "3"},
        {qlonglong(9007199254740993LL), "9007199254740993"},
        {0.1, "0.1"},        // its shortest text, not 0.1000000000000000055511151231257827
        {19.99, "19.99"},
        {QVariant::fromValue(*Decimal::fromString(u"1.005")), "1.005"},
    };
    for (const auto &c : cases) {
        const auto d = qzDecimalNumberFromAny(c.input);
        ASSERT_TRUE(d) << c.expected;
        EXPECT_EQ(d->toString().toStdString(), c.expected);
    }
    EXPECT_EQ(qzDecimalNumberFromAny(QzJSONValue(2.5))->toString(), QStringLiteral("2.5"));
}

TEST(QzDecimalNumberFromAny, GivesNothingInsteadOfNaN)
{
    LogCapture log;
    EXPECT_FALSE(qzDecimalNumberFromAny(QVariant()));
    EXPECT_FALSE(qzDecimalNumberFromAny(QStringLiteral("n/a")));
    EXPECT_FALSE(qzDecimalNumberFromAny(QStringLiteral("12,50")));
    EXPECT_FALSE(qzDecimalNumberFromAny(QVariant(std::numeric_limits<double>::quiet_NaN())));
    EXPECT_FALSE(qzDecimalNumberFromAny(QVariant::fromValue(Decimal::notANumber())));
    EXPECT_TRUE(log.lines().empty());
}

TEST(QzDecimalNumberFromAny, WarnsOnceForOtherKinds)
{
    LogCapture log;
    EXPECT_FALSE(qzDecimalNumberFromAny(QVariantMap{{"a", 1}}));
    const auto lines = log.lines();
    // Stops here on a wrong count, because lines[0] would read past an empty vector.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].level, std::uint8_t(QzLogLevel::warning));
    EXPECT_TRUE(lines[0].message.startsWith(QStringLiteral("qzDecimalNumberFromAny: Unsupported type Dictionary for value=")))
        << lines[0].message.toStdString();
}
