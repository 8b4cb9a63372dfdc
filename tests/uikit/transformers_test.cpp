/*
 * Checks how stored values become text and how typed text becomes values again, mostly through
 * tables of rows. Transformers are made by name with the kit's services, given a locale, and run
 * forwards and backwards on the same row. Number and date parsing are also called directly, with a
 * fixed locale or a fixed current day, so the results do not depend on the machine or the date.
 * Two kinds of failure are kept apart throughout the date cases: text that names an impossible
 * date and text that holds no date. The last tests cover currency codes, fixed answers for null
 * values and the registry of names.
 */
#include "kittestsupport.h"

#include "model/store/attribute.h"
#include "uikit/localenumbers.h"
#include "uikit/transformers.h"

using tavrel::foundation::Decimal;
using namespace tavrel::uikit;

namespace {

QLocale localeNamed(const char *name)
{
    return QLocale(QString::fromLatin1(name));
}

// Unpacks two Decimals and compares them with Decimal's own operator; any other pair, including a
// Decimal beside another type, goes to QVariant's comparison.
bool sameValue(const QVariant &a, const QVariant &b)
{
    if (a.metaType() == QMetaType::fromType<Decimal>() && b.metaType() == QMetaType::fromType<Decimal>())
        return a.value<Decimal>() == b.value<Decimal>();
    return a == b;
}

// Spells a Decimal out through its own toString(), so that a failed comparison prints the number.
std::string show(const QVariant &v)
{
    if (v.metaType() == QMetaType::fromType<Decimal>())
        return v.value<Decimal>().toString().toStdString();
    return v.toString().toStdString();
}

struct RoundTrip
{
    const char *transformer;
    const char *locale;
    QVariant stored;
    QString text;
    bool monthFirst = false;
};

void PrintTo(const RoundTrip &r, std::ostream *os)
{
    *os << r.transformer << " " << r.locale << " \"" << r.text.toStdString() << "\"";
}

class TransformerRoundTrip : public kittest::KitTest, public ::testing::WithParamInterface<RoundTrip>
{
};

// The text must be a valid number: the optional is dereferenced without a check.
QVariant dec(const char *text)
{
    return QVariant::fromValue(*Decimal::fromString(QString::fromLatin1(text)));
}

// Dates are stored as a date-time at the start of the day in local time, so that is what the round
// trip has to give back.
QVariant day(int y, int m, int d)
{
    return QDate(y, m, d).startOfDay();
}

} // namespace

TEST_P(TransformerRoundTrip, ShowsTheStoredValueAndReadsItBack)
{
    const RoundTrip &row = GetParam();
    // The date order is put into the kit before the transformer is made from it. The row lives as
    // long as the test's parameter, so capturing it by reference holds for the whole body.
    kit.monthFirstDates = [&] { return row.monthFirst; };
    std::unique_ptr<ValueTransformer> t = ValueTransformer::make(QString::fromLatin1(row.transformer), kit);
    ASSERT_TRUE(t);
    t->setLocale(localeNamed(row.locale));
    EXPECT_EQ(t->transformedValue(row.stored).toString(), row.text);
    // Comes before the way back, since a transformer may work in one direction only.
    ASSERT_TRUE(t->allowsReverseTransformation());
    const std::optional<QVariant> back = t->reverseTransformedValue(row.text);
    // An empty optional would mean that the transformer refuses its own output.
    ASSERT_TRUE(back.has_value());
    EXPECT_TRUE(sameValue(*back, row.stored)) << show(*back) << " vs " << show(row.stored);
}

// The amounts get at least two decimals (1234 becomes 1,234.00), while the exchange rate keeps its
// five. The long amount has 9007199254740993 before the point, which is 2^53 + 1, so a detour
// through double would change it. Percentages are stored as fractions: 0.19 shows as 19.00% and
// must come back as 0.19. In the dates the two-digit year 25 must return as 2025 and 99 as 1999.
INSTANTIATE_TEST_SUITE_P(
    Locales, TransformerRoundTrip,
    ::testing::Values(
        RoundTrip{"KVAmountTransformer", "en_US", dec("1234.5"), QStringLiteral("1,234.50")},
        RoundTrip{"KVAmountTransformer", "de_DE", dec("1234.5"), QStringLiteral("1.234,50")},
        RoundTrip{"KVDecimalTransformer", "en_US", dec("1234567.89"), QStringLiteral("1,234,567.89")},
        RoundTrip{"KVDecimalTransformer", "de_DE", dec("1234567.89"), QStringLiteral("1.234.567,89")},
        RoundTrip{"KVDecimalTransformer", "en_US", dec("-0.5"), QStringLiteral("-0.50")},
        RoundTrip{"KVDecimalTransformer", "de_DE", dec("-12.5"), QStringLiteral("-12,50")},
        RoundTrip{"KVDecimalTransformer", "en_US", dec("1234"), QStringLiteral("1,234.00")},
        RoundTrip{"KVDecimalTransformer", "de_DE", dec("0.01"), QStringLiteral("0,01")},
        // amounts with more digits than a double holds exactly
        RoundTrip{"KVDecimalTransformer", "en_US", dec("9007199254740993.01"),
                  QStringLiteral("9,007,199,254,740,993.01")},
        RoundTrip{"KVExchangeTransformer", "en_US", dec("1.23456"), QStringLiteral("1.23456")},
        RoundTrip{"KVExchangeTransformer", "de_DE", dec("1.23456"), QStringLiteral("1,23456")},
        RoundTrip{"KVPercentTransformer", "en_US", dec("0.19"), QStringLiteral("19.00%")},
        RoundTrip{"KVPercentTransformer", "de_DE", dec("0.07"), QStringLiteral("7,00%")},
        RoundTrip{"KVShortDateTransformer", "en_US", day(2025, 3, 4), QStringLiteral("3/4/25"), true},
        RoundTrip{"KVShortDateTransformer", "de_DE", day(2025, 3, 4), QStringLiteral("04.03.25")},
        RoundTrip{"KVShortDateTransformer", "de_DE", day(1999, 12, 31), QStringLiteral("31.12.99")},
        RoundTrip{"KVIBANTransformer", "en_US", QStringLiteral("DE89370400440532013000"),
                  QStringLiteral("DE89370400440532013000")},
        RoundTrip{"KVIBANTransformer", "de_DE", QStringLiteral("GB82WEST12345698765432"),
                  QStringLiteral("GB82WEST12345698765432")},
        RoundTrip{"KVIntegerNumberTransformer", "de_DE", QVariant(42LL), QStringLiteral("42")}));

namespace {

struct Typed
{
    const char *locale;
    QString text;
    std::optional<const char *> value;  // nullopt: no number
};

void PrintTo(const Typed &r, std::ostream *os)
{
    *os << r.locale << " \"" << r.text.toStdString() << "\"";
}

class TypedAmount : public kittest::KitTest, public ::testing::WithParamInterface<Typed>
{
};

} // namespace

// A single separator is decided by the locale; with both kinds the last one
// is the decimal point.
TEST_P(TypedAmount, IsReadByTheLocale)
{
    const Typed &row = GetParam();
    const std::optional<Decimal> d = parseLocalizedDecimal(row.text, localeNamed(row.locale));
    if (!row.value) {
        // The streamed text is evaluated only when the check fails, and then the optional holds a
        // value, so the dereference is valid.
        EXPECT_FALSE(d.has_value()) << d->toString().toStdString();
        return;
    }
    ASSERT_TRUE(d.has_value());
    EXPECT_EQ(*d, *Decimal::fromString(QString::fromLatin1(*row.value))) << d->toString().toStdString();
}

// The same "1,234" is 1234 in en_US and 1.234 in de_DE. A separator that repeats is grouping, as
// in "1,234,567". A lone grouping sign followed by one digit is read as the decimal point instead,
// so "12,5" gives 12.5 even in en_US. In "1,234.56" the order of the two signs outweighs de_DE.
// Spaces, no-break spaces, apostrophes and currency texts are passed over, and a text without
// digits gives no number, not zero.
INSTANTIATE_TEST_SUITE_P(
    Separators, TypedAmount,
    ::testing::Values(Typed{"en_US", QStringLiteral("1,234"), "1234"}, Typed{"de_DE", QStringLiteral("1,234"), "1.234"},
                      Typed{"en_US", QStringLiteral("1.234"), "1.234"}, Typed{"de_DE", QStringLiteral("1.234"), "1234"},
                      Typed{"en_US", QStringLiteral("1,234,567"), "1234567"},
                      Typed{"de_DE", QStringLiteral("1.234.567"), "1234567"},
                      Typed{"en_US", QStringLiteral("12,5"), "12.5"}, Typed{"de_DE", QStringLiteral("12.5"), "12.5"},
                      Typed{"en_US", QStringLiteral("1.234,56 €"), "1234.56"},
                      Typed{"de_DE", QStringLiteral("1,234.56"), "1234.56"},
                      Typed{"de_DE", QStringLiteral("1 234,56"), "1234.56"},
                      Typed{"en_US", QStringLiteral("1\u00a0234.56"), "1234.56"},
                      Typed{"en_US", QStringLiteral("1'000.00"), "1000"}, Typed{"de_DE", QStringLiteral("-12,5"), "-12.5"},
                      Typed{"en_US", QStringLiteral("CHF 12"), "12"}, Typed{"en_US", QStringLiteral("abc"), std::nullopt},
                      Typed{"de_DE", QString(), std::nullopt}, Typed{"de_DE", QStringLiteral(",,"), std::nullopt}));

namespace {

// One typed text with its reading. An invalid expected date stands for no result, and the flag
// tells whether that is because the day or month does not exist.
struct TypedDate
{
    QString text;
    bool monthFirst;
    QDate expected;  // invalid: no date
    bool outOfRange = false;
};

void PrintTo(const TypedDate &r, std::ostream *os)
{
    *os << "\"" << r.text.toStdString() << "\"" << (r.monthFirst ? " month first" : "");
}

class TypedDates : public kittest::KitTest, public ::testing::WithParamInterface<TypedDate>
{
};

// Stands in for the current day, so that rows without a month or year give the same date whenever
// the tests run.
const QDate kToday(2025, 6, 15);

} // namespace

TEST_P(TypedDates, AreReadOrRefused)
{
    const TypedDate &row = GetParam();
    bool outOfRange = false;
    const std::optional<QDateTime> d =
        KVShortDateTransformer::parseTypedDate(row.text, kToday, row.monthFirst, &outOfRange, kit);
    // Compared before the early return below, so it is checked for refused rows and accepted ones
    // alike.
    EXPECT_EQ(outOfRange, row.outOfRange);
    if (!row.expected.isValid()) {
        EXPECT_FALSE(d.has_value()) << d->toString().toStdString();
        return;
    }
    ASSERT_TRUE(d.has_value());
    EXPECT_EQ(d->date(), row.expected);
    // A typed date carries no time and must land on midnight.
    EXPECT_EQ(d->time(), QTime(0, 0));
}

// Seen from 15 June 2025, 22 June is 7 days ahead and stays in 2025, while 23 June is 8 days ahead
// and falls back to 2024. A lone "12" takes the current month and year, and a lone "31" is out of
// range because June has 30 days. Two-digit years turn between 45, read as 2045, and 46, read as
// 1946; "100" is read as 2000. With the month first, "13/3/2025" asks for month 13 and is refused.
// "xyz" gives no date either, but without the out-of-range flag.
INSTANTIATE_TEST_SUITE_P(
    Texts, TypedDates,
    ::testing::Values(TypedDate{QStringLiteral("3.4."), false, QDate(2025, 4, 3)},
                      // 8 or more days ahead without a year: last year's
                      TypedDate{QStringLiteral("23.6."), false, QDate(2024, 6, 23)},
                      TypedDate{QStringLiteral("22.6."), false, QDate(2025, 6, 22)},
                      TypedDate{QStringLiteral("3/4/25"), true, QDate(2025, 3, 4)},
                      TypedDate{QStringLiteral("12"), false, QDate(2025, 6, 12)},
                      TypedDate{QStringLiteral("1.2.45"), false, QDate(2045, 2, 1)},
                      TypedDate{QStringLiteral("1.2.46"), false, QDate(1946, 2, 1)},
                      TypedDate{QStringLiteral("1.2.100"), false, QDate(2000, 2, 1)},
                      TypedDate{QStringLiteral("  5 - 11 - 2019"), false, QDate(2019, 11, 5)},
                      // out of range: refused, never moved into the next month
                      TypedDate{QStringLiteral("35.4."), false, QDate(), true},
                      TypedDate{QStringLiteral("31.4.2025"), false, QDate(), true},
                      TypedDate{QStringLiteral("3.13.2025"), false, QDate(), true},
                      TypedDate{QStringLiteral("13/3/2025"), true, QDate(), true},
                      TypedDate{QStringLiteral("29.2.2023"), false, QDate(), true},
                      TypedDate{QStringLiteral("31"), false, QDate(), true},
                      TypedDate{QStringLiteral("29.2.2024"), false, QDate(2024, 2, 29)},
                      // a leading zero day goes to the text finder
                      TypedDate{QStringLiteral("0.4.2025 Rechnung vom 12.03.2025"), false, QDate(2025, 3, 12)},
                      TypedDate{QStringLiteral("today"), false, kToday},
                      TypedDate{QStringLiteral("xyz"), false, QDate()}));

TEST_F(KitTest, OutOfRangeDateIsRefusedByTheTransformerWhileUnreadableTextGivesNoDate)
{
    KVShortDateTransformer t;
    t.setServices(kit);
    // An empty optional refuses the input, and refusalText() then has the reason to show.
    EXPECT_FALSE(t.reverseTransformedValue(QStringLiteral("35.4.")).has_value());
    EXPECT_FALSE(t.refusalText().isEmpty());
    const std::optional<QVariant> none = t.reverseTransformedValue(QStringLiteral("no date here"));
    // Here the optional is filled but the variant in it is invalid: the text is accepted and means
    // "no date". Callers must test both levels.
    ASSERT_TRUE(none.has_value());
    EXPECT_FALSE(none->isValid());
}

TEST_F(KitTest, AmountWithCurrencyNamesTheCodeFoundInTheText)
{
    KVAmountMagicTransformer t;
    t.setServices(kit);
    t.setLocale(localeNamed("de_DE"));
    const QVariant withCode = *t.reverseTransformedValue(QStringLiteral("12,50 USD"));
    // The result's type depends on the text: with a currency code it is a map of "currencyCode"
    // and "value", without one a plain Decimal. Code that takes the result has to handle both.
    ASSERT_EQ(withCode.metaType(), QMetaType::fromType<QVariantMap>());
    EXPECT_EQ(withCode.toMap().value(QStringLiteral("currencyCode")).toString(), QStringLiteral("USD"));
    // Decimal(1250, -2) is 1250 times 10 to the power -2, which is 12.50.
    EXPECT_EQ(withCode.toMap().value(QStringLiteral("value")).value<Decimal>(), Decimal(1250, -2));
    const QVariant plain = *t.reverseTransformedValue(QStringLiteral("12,50"));
    EXPECT_EQ(plain.value<Decimal>(), Decimal(1250, -2));
    // The way forward accepts the map as well and shows its amount without the code.
    EXPECT_EQ(t.transformedValue(withCode).toString(), QStringLiteral("12,50"));
}

TEST_F(KitTest, SmallTransformersAnswerTheirFixedValues)
{
    kit.libraryCurrency = [] { return std::optional<QString>(QStringLiteral("EUR")); };
    // A null value gives the library's currency followed by a no-break space, so an amount added
    // after it would not wrap onto another line.
    EXPECT_EQ(
        ValueTransformer::transformed(QStringLiteral("KVAmountDefaultCurrencyTransformer"), QVariant(), kit).toString(),
        QStringLiteral("EUR\u00a0"));
    // A null value counts as false for both: the first transformer negates it to true, the second
    // passes it on as false.
    EXPECT_EQ(ValueTransformer::transformed(QStringLiteral("KVNOTransformer"), QVariant()).toBool(), true);
    EXPECT_EQ(ValueTransformer::transformed(QStringLiteral("KVYESTransformer"), QVariant()).toBool(), false);
    // Spaces are removed and letters raised to capitals.
    EXPECT_EQ(
        ValueTransformer::transformed(QStringLiteral("KVIBANTransformer"), QStringLiteral("de12 3456"), kit).toString(),
        QStringLiteral("DE123456"));
    EXPECT_EQ(ValueTransformer::transformed(QStringLiteral("KVUppercaseTransformer"), QStringLiteral("abc")).toString(),
              QStringLiteral("ABC"));
    // No amount shows as empty text, not as a zero.
    EXPECT_EQ(ValueTransformer::transformed(QStringLiteral("KVAmountTransformer"), QVariant()).toString(), QString());
    // No locale is set here. The comma is read as the decimal point and the sign is dropped, so
    // 19.0 percent becomes 19 times 10 to the power -2, or 0.19.
    EXPECT_EQ(KVPercentTransformer().reverseTransformedValue(QStringLiteral("19,0 %"))->value<Decimal>(),
              Decimal(19, -2));
}

TEST_F(KitTest, TransformersRegisteredByNameReplaceAndExtendTheKitOnes)
{
    struct DateTime : ValueTransformer
    {
        QString name() const override { return QStringLiteral("QzDateTimeTransformer"); }
        QVariant transformedValue(const QVariant &) const override { return QStringLiteral("fixed"); }
    };
    // An unknown name answers nullptr. This has to be asked before the registration, because
    // named() finds the entry from then on.
    EXPECT_EQ(ValueTransformer::named(QStringLiteral("QzDateTimeTransformer")), nullptr);
    ValueTransformer::registerTransformer(QStringLiteral("QzDateTimeTransformer"), std::make_shared<DateTime>());
    ASSERT_NE(ValueTransformer::named(QStringLiteral("QzDateTimeTransformer")), nullptr);
    EXPECT_EQ(ValueTransformer::named(QStringLiteral("QzDateTimeTransformer"))->transformedValue({}).toString(),
              QStringLiteral("fixed"));
    // Adding a name must leave the kit's own names in place.
    EXPECT_EQ(ValueTransformer::named(QStringLiteral("KVAmountTransformer"))->name(),
              QStringLiteral("KVAmountTransformer"));
}
