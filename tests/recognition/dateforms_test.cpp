#include <gtest/gtest.h>

#include <QDate>

#include "recognition/javascriptfeaturesapi.h"
#include "scriptfixture.h"

using namespace tavrel::recognition;

namespace {

// The date patterns are tried only where the text has what they need (four
// digits in a row, a month name, a hyphenated short year): a line with each
// shape, read by the feature script as an import reads a text layer.
struct DateFormCase
{
    const char *name;
    const char *line;
    QDate expected;  // null: no date
};

class DateForms : public ::testing::TestWithParam<DateFormCase>
{
};

TEST_P(DateForms, AreFoundWhereverTheLineHoldsThem)
{
    const DateFormCase &c = GetParam();
    JavascriptFeaturesAPI api;
    ASSERT_TRUE(api.isInitialized());
    const QString line = QString::fromUtf8(c.line);
    const auto result = api.parseFeatures(test::pdfDocument({}, line), nullptr);
    ASSERT_TRUE(result);
    const QVariantMap info = result->value(QStringLiteral("info")).toMap();
    if (c.expected.isNull()) {
        EXPECT_FALSE(info.contains(QStringLiteral("date"))) << info.value(QStringLiteral("date")).toInt();
        return;
    }
    EXPECT_EQ(info.value(QStringLiteral("date")).toLongLong(), QDate(1970, 1, 1).daysTo(c.expected));
}

const DateFormCase kDateForms[] = {
    {"dotsTwoDigitYear", "Datum 23.06.23", QDate(2023, 6, 23)},
    {"slashesTwoDigitYear", "Datum 24/12/23", QDate(2023, 12, 24)},
    {"hyphenatedShortYear", "Datum 24-dic-23", QDate(2023, 12, 24)},
    {"hyphenatedShortYearAfterDigits", "Bestell 12 Datum 5-mar-24", QDate(2024, 3, 5)},
    {"dayMonthNameYear", "Rechnungsdatum 13. Juli 2023", QDate(2023, 7, 13)},
    {"monthNameDayYear", "Invoice date December 24th, 2023", QDate(2023, 12, 24)},
    {"iso", "Datum 2023-12-24", QDate(2023, 12, 24)},
    {"hyphensFourDigitYear", "Datum 24-12-2023", QDate(2023, 12, 24)},
    {"longSElsewhereInTheLine", "Da\u017fein Datum 24. September 2023", QDate(2023, 9, 24)},
    {"monthNameWithKelvinSign", "Datum 3. O\u212At. 2023", QDate(2023, 10, 3)},
    // A scan's "Juni" with its i read as a z, or as a colon.
    {"monthNameMisread", "Datum: 8. Junz 2023", QDate(2023, 6, 8)},
    {"monthNameEndReadAsColon", "Datum: 8. Jun: 2023", QDate(2023, 6, 8)},
    {"monthNameButNoYear", "Datum 24. Dezember", QDate()},
    {"dayAndMonthOnly", "Fr 23.06. Brötchenplatte 42,00", QDate()},
    {"fourDigitsButNoDate", "Tel. 0421 330 7750 Dez", QDate()},
};

INSTANTIATE_TEST_SUITE_P(Table, DateForms, ::testing::ValuesIn(kDateForms),
                         [](const ::testing::TestParamInfo<DateFormCase> &info) { return std::string(info.param.name); });

} // namespace
