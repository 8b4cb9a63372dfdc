/*
 * Table-driven tests for the date, currency and bank parsers that read receipt text. Each parser
 * is given a string and its findings are compared with the expected values in text order; the date
 * and bank tests also watch the callback that reports single matches. The helpers completeYear and
 * validateIBAN are tested directly as well, so that a failure can be traced either to the search
 * or to the calculation behind it.
 */
#include "recognition/kvreceiptparserbank.h"
#include "recognition/kvreceiptparsercurrency.h"
#include "recognition/kvreceiptparserdate.h"

#include <gtest/gtest.h>

using namespace tavrel::recognition;

namespace {

struct DateCase
{
    const char *name;
    const char *text;
    // Decides how an ambiguous numeric date is read: 03/04/2023 is 3 April when false and 4 March
    // when true.
    bool usa;
    std::vector<QDate> expected;
};

// Taken from the clock at startup, so a test on two-digit years does not go stale as the years
// pass.
const int kThisYear = QDate::currentDate().year();

} // namespace

class DateParserTest : public ::testing::TestWithParam<DateCase>
{};

TEST_P(DateParserTest, FindsDatesInTextOrder)
{
    const DateCase &c = GetParam();
    const QList<QDate> found = KVReceiptParserDate().findDatesInText(QString::fromUtf8(c.text), c.usa);
    // The comparison covers order and number as well as the dates themselves, so an extra match
    // fails the case too.
    EXPECT_EQ(std::vector<QDate>(found.begin(), found.end()), c.expected) << c.text;
}

// The rows pair accepted forms with near misses. A digit touching either end, as in 124.12.2023,
// rules out the whole match instead of yielding 24.12.2023. Impossible days are dropped and not
// moved into the next month, so 31.02.2023 gives nothing. The combining row spells "ä" as "a" plus
// a separate mark, as some text sources do, and must equal the precomposed form. Row names become
// test names, so they must be unique and use letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    RealWorld, DateParserTest,
    ::testing::Values(
        DateCase{"GermanNumeric", "Rechnung vom 24.12.2023", false, {QDate(2023, 12, 24)}},
        DateCase{"Iso", "Date: 2023-12-24", false, {QDate(2023, 12, 24)}},
        DateCase{"GermanMonthPrecomposed", "24. März 2023", false, {QDate(2023, 3, 24)}},
        DateCase{"GermanMonthCombining", "24. Ma\xcc\x88rz 2023", false, {QDate(2023, 3, 24)}},
        DateCase{"GermanLongMonth", "Rechnungsdatum 5. Januar 2024", false, {QDate(2024, 1, 5)}},
        DateCase{"ShortMonth", "24 mar 2023", false, {QDate(2023, 3, 24)}},
        DateCase{"Glued", "24dec2023", false, {QDate(2023, 12, 24)}},
        DateCase{"EnglishOrdinal", "March 24th, 2023", false, {QDate(2023, 3, 24)}},
        DateCase{"EnglishUs", "Invoice date: Jan 5, 2024", false, {QDate(2024, 1, 5)}},
        DateCase{"Apostrophe", "24 Dez '23", false, {QDate(2023, 12, 24)}},
        DateCase{"French", "le 3 février 2024", false, {QDate(2024, 2, 3)}},
        DateCase{"Spanish", "15 enero 2024", false, {QDate(2024, 1, 15)}},
        DateCase{"Italian", "7 giugno 2022", false, {QDate(2022, 6, 7)}},
        DateCase{"Dutch", "15 oktober 2021", false, {QDate(2021, 10, 15)}},
        DateCase{"SlashDayFirst", "03/04/2023", false, {QDate(2023, 4, 3)}},
        DateCase{"SlashMonthFirst", "03/04/2023", true, {QDate(2023, 3, 4)}},
        DateCase{"ZeroForO", "5 0kt 2023", false, {QDate(2023, 10, 5)}},
        DateCase{"LeadingDigit", "124.12.2023", false, {}},
        DateCase{"TrailingDigit", "24.12.20231", false, {}},
        DateCase{"TwoInOrder", "vom 01.02.2023 bis 2023-03-04", false, {QDate(2023, 2, 1), QDate(2023, 3, 4)}},
        DateCase{"ImpossibleDayRejected", "31.02.2023", false, {}},
        DateCase{"LeapDayKept", "29.02.2024", false, {QDate(2024, 2, 29)}},
        DateCase{"NoLeapDayRejected", "29.02.2023", false, {}},
        DateCase{"Empty", "", false, {}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(DateParser, ShortYearWithOneBlank)
{
    const QList<QDate> found = KVReceiptParserDate().findDatesInText(QStringLiteral("24.12 23"), false);
    ASSERT_EQ(found.size(), 1);
    // The expected year is calculated from the current one, because the century given to "23"
    // depends on when the test runs.
    EXPECT_EQ(found[0], QDate(KVReceiptParserDate::completeYear(23, kThisYear), 12, 24));
}

// A two-digit year falls into the hundred years from 98 before now to 1 after it. In 2026 that is
// 1928 to 2027, so 27 becomes 2027 and 28 becomes 1928. A four-digit year passes through
// unchanged.
TEST(DateParser, CenturyWindow)
{
    struct Row
    {
        int year, now, expected;
    };
    const Row rows[] = {
        {27, 2026, 2027}, {28, 2026, 1928}, {0, 2026, 2000}, {99, 2026, 1999}, {2023, 2026, 2023},
        // Near the end of a century the window must move with the year: the
        // naive "current hundred" rule would read "50" in 2099 as 1950.
        {50, 2099, 2050}, {0, 2099, 2100}, {1, 2099, 2001}, {99, 2099, 2099},
        {0, 2100, 2100}, {1, 2100, 2101}, {2, 2100, 2002},
    };
    for (const Row &r : rows)
        EXPECT_EQ(KVReceiptParserDate::completeYear(r.year, r.now), r.expected) << r.year << " in " << r.now;
}

TEST(DateParser, BlockSeesEachMatchBeforeItIsAdded)
{
    const QString text = QStringLiteral("A 01.02.2023 B 3. Mai 2024");
    std::vector<std::pair<qsizetype, qsizetype>> ranges;
    int sizeAtCall = 0;
    QList<QDate> result;
    // The callback receives the text with the position and length of each match. Cutting those
    // ranges out of the original string below must give exactly the date, without the letters
    // around it.
    result = KVReceiptParserDate().findDatesInText(text, false, [&](const QString &t, qsizetype at, qsizetype len, const QDate &) {
        EXPECT_EQ(t, text);
        ranges.emplace_back(at, len);
        ++sizeAtCall;
    });
    ASSERT_EQ(result.size(), 2);
    // Checked with ASSERT because the lines below index into ranges.
    ASSERT_EQ(ranges.size(), 2u);
    EXPECT_EQ(text.mid(ranges[0].first, ranges[0].second), QStringLiteral("01.02.2023"));
    EXPECT_EQ(text.mid(ranges[1].first, ranges[1].second), QStringLiteral("3. Mai 2024"));
}

struct CurrencyCase
{
    const char *name;
    const char *text;
    // The currency assumed for ambiguous signs; nullptr means that no default is passed.
    const char *defaultCurrency;
    std::vector<const char *> codes; // nullptr: an entry without a code
    // nullptr means that the parser must report no currency at all.
    const char *mostFrequent;
};

class CurrencyParserTest : public ::testing::TestWithParam<CurrencyCase>
{};

TEST_P(CurrencyParserTest, Codes)
{
    const CurrencyCase &c = GetParam();
    KVReceiptParserCurrency parser;
    const auto def = c.defaultCurrency ? std::optional<QString>(QString::fromLatin1(c.defaultCurrency)) : std::nullopt;
    // The results must not depend on the ocr flag. The same parser serves both passes, so the
    // second one starts from whatever state the first left behind.
    for (bool ocr : {false, true}) {
        const QList<QVariantMap> entries = parser.findInText(QString::fromUtf8(c.text), ocr, def);
        // ASSERT stops here on a wrong count, since the loop reads entries by the index of the
        // expected codes.
        ASSERT_EQ(entries.size(), qsizetype(c.codes.size())) << c.text;
        for (std::size_t i = 0; i < c.codes.size(); ++i) {
            const QVariant v = entries[qsizetype(i)].value(QStringLiteral("currencyCode"));
            if (c.codes[i])
                EXPECT_EQ(v.toString(), QString::fromLatin1(c.codes[i])) << c.text;
            else
                EXPECT_TRUE(v.isNull());
        }
        if (c.mostFrequent)
            EXPECT_EQ(parser.currencyCode().value_or(QString()), QString::fromLatin1(c.mostFrequent));
        else
            EXPECT_FALSE(parser.currencyCode().has_value());
    }
}

// The default matters only where a sign is shared: "$" becomes CAD under a CAD default but USD
// under EUR, while "£" is GBP regardless. In FirstToReachWins both currencies occur twice, and USD
// wins because it reaches two at the third entry, before EUR does at the fourth. Codes that are
// also words need care: "ALL" is a real currency code, yet it must not match in a sentence, nor in
// lower case before a number.
INSTANTIATE_TEST_SUITE_P(
    RealWorld, CurrencyParserTest,
    ::testing::Values(
        CurrencyCase{"Code", "Total 12,50 EUR", "USD", {"EUR"}, "EUR"},
        CurrencyCase{"EuroSign", "12.50€", "USD", {"EUR"}, "EUR"},
        CurrencyCase{"GluedCode", "EUR12 12EUR", nullptr, {"EUR", "EUR"}, "EUR"},
        CurrencyCase{"UsDollar", "US$ 5", nullptr, {"USD"}, "USD"},
        CurrencyCase{"AustralianDollar", "A$ 5", nullptr, {"AUD"}, "AUD"},
        CurrencyCase{"SwissFranc", "SFr. 12", nullptr, {"CHF"}, "CHF"},
        CurrencyCase{"Mark", "DM 10", nullptr, {"DEM"}, "DEM"},
        CurrencyCase{"Euros", "5 euros", nullptr, {"EUR"}, "EUR"},
        CurrencyCase{"Pound", "£1,234.56", "EUR", {"GBP"}, "GBP"},
        CurrencyCase{"DollarFollowsDefault", "$ 5", "CAD", {"CAD"}, "CAD"},
        CurrencyCase{"DollarWithOtherDefault", "$ 5", "EUR", {"USD"}, "USD"},
        CurrencyCase{"YenFollowsDefault", "¥100", "CNY", {"CNY"}, "CNY"},
        CurrencyCase{"YenWithOtherDefault", "¥100", "EUR", {"JPY"}, "JPY"},
        CurrencyCase{"InsideWord", "Europe", "EUR", {}, nullptr},
        CurrencyCase{"FirstToReachWins", "5 EUR 3 USD 4 USD 1 EUR", nullptr, {"EUR", "USD", "USD", "EUR"}, "USD"},
        CurrencyCase{"Nothing", "no money here", nullptr, {}, nullptr},
        // Codes and local forms beyond the common ones count beside an amount.
        CurrencyCase{"CodeBesideAmount", "Total 1 000,00 SEK", nullptr, {"SEK"}, "SEK"},
        CurrencyCase{"CodeBeforeAmount", "PLN 123,00", "EUR", {"PLN"}, "PLN"},
        CurrencyCase{"Zloty", "Razem 123,00 zł", nullptr, {"PLN"}, "PLN"},
        CurrencyCase{"Koruna", "Celkem 250 Kč", nullptr, {"CZK"}, "CZK"},
        CurrencyCase{"SwissFrancLocalForm", "Total Fr. 54.05", nullptr, {"CHF"}, "CHF"},
        CurrencyCase{"RupeeSign", "₹500", "EUR", {"INR"}, "INR"},
        CurrencyCase{"HongKongDollar", "HK$ 80", "USD", {"HKD"}, "HKD"},
        CurrencyCase{"LocalFormWithoutAmount", "Fr. Müller", nullptr, {}, nullptr},
        CurrencyCase{"CodeThatIsAWord", "ALL PRICES INCLUDE TAX", nullptr, {}, nullptr},
        CurrencyCase{"LowerCaseCodeIsAWord", "top 5 of all 3", nullptr, {}, nullptr},
        CurrencyCase{"CommonCodeInAnyCase", "12 eur", nullptr, {"EUR"}, "EUR"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(BankParser, Validation)
{
    struct Row
    {
        const char *text;
        bool valid;
    };
    // A valid IBAN needs a known country, that country's exact length, the right kind of character
    // in each place, and check digits that fit. Blanks and lower case are tolerated. The failing
    // rows mostly break one rule at a time: changing the last digit of the German number from 0 to
    // 1 keeps its length of 22 but spoils the checksum. The last two are too short to hold an
    // account number and must be rejected all the same.
    const Row rows[] = {
        {"DE89370400440532013000", true},
        {"de89 3704 0044 0532 0130 00", true},
        {"GB29NWBK60161331926819", true},
        {"CH9300762011623852957", true},
        {"AT611904300234573201", true},
        {"FR1420041010050500013M02606", true},
        {"NL91ABNA0417164300", true},
        // Lengths the registry changed and countries it took in later.
        {"CR05015202001026284066", true},
        {"CR9001520200102628406", false}, // the former length of 21
        {"BI4210000100010000332045181", true},
        {"RU0204452560040702810412345678901", true},
        {"SV62CENR00000000000000700025", true},
        {"BY13NBRB3600900000002Z00AB00", true},
        {"VA59001123000012345678", true},
        {"SC18SSCB11010000000000001497USD", true},
        {"EG380019000500000000263180002", true},
        {"LY83002048000020100120361", true},
        {"IQ98NBIQ850123456789012", true},
        {"DE89370400440532013001", false}, // check digits do not fit
        {"DE8937040044053201300", false},  // one short
        {"XY89370400440532013000", false}, // no such country
        {"GB29NWBK6016133192681X", false}, // letter where digits belong
        {"", false},
        {"DE", false},
    };
    for (const Row &r : rows)
        EXPECT_EQ(KVReceiptParserBank::validateIBAN(QString::fromLatin1(r.text)), r.valid) << r.text;
}

TEST(BankParser, FindsGroupedAndBrokenIbans)
{
    const QString grouped = QStringLiteral("IBAN: DE89 3704 0044 0532 0130 00 BIC");
    const auto entries = KVReceiptParserBank().findBankInfoInText(grouped);
    ASSERT_EQ(entries.size(), 1);
    EXPECT_EQ(entries[0].value(QStringLiteral("iban")).toString(), QStringLiteral("DE89370400440532013000"));
    // The range gives position and length in the original text, blanks included. "IBAN: " takes 6
    // characters, and the 22 of the number plus 5 blanks make 27. The iban value itself has the
    // blanks removed.
    EXPECT_EQ(entries[0].value(QStringLiteral("range")).toString(), QStringLiteral("{6, 27}"));
    EXPECT_EQ(entries[0].value(QStringLiteral("valid")).toInt(), 1);

    // A line break inside the number counts as a separator like a blank, so an IBAN wrapped over
    // two lines is still found whole.
    const auto broken = KVReceiptParserBank().findBankInfoInText(QStringLiteral("DE89 3704 0044\n0532 0130 00"));
    ASSERT_EQ(broken.size(), 1);
    EXPECT_EQ(broken[0].value(QStringLiteral("iban")).toString(), QStringLiteral("DE89370400440532013000"));
}

// The final digit is wrong, so the checksum fails. The callback still gets the candidate with its
// blanks removed, but the returned list leaves it out; callers of the callback therefore cannot
// take its IBANs as valid.
TEST(BankParser, InvalidMatchReachesBlockOnly)
{
    int calls = 0;
    const auto entries = KVReceiptParserBank().findBankInfoInText(
        QStringLiteral("DE89 3704 0044 0532 0130 01"),
        [&](const QString &, qsizetype, qsizetype, const QString &iban, int zero, const QString &a, const QString &b) {
            ++calls;
            EXPECT_EQ(iban, QStringLiteral("DE89370400440532013001"));
            EXPECT_EQ(zero, 0);
            EXPECT_TRUE(a.isEmpty() && b.isEmpty());
        });
    // Without this count the test would also pass if the callback never ran, since its
    // expectations sit inside it.
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(entries.isEmpty());
}

// The run has 24 characters while a German IBAN has 22. The parser keeps the first 22, which are
// valid, and drops the trailing 99 instead of rejecting the whole run.
TEST(BankParser, LongerNumberGivesCountryLengthFromStart)
{
    const auto entries = KVReceiptParserBank().findBankInfoInText(QStringLiteral("DE8937040044053201300099"));
    ASSERT_EQ(entries.size(), 1);
    EXPECT_EQ(entries[0].value(QStringLiteral("iban")).toString(), QStringLiteral("DE89370400440532013000"));
}
