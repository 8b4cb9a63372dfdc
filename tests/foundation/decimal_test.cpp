/*
 * Pins down decimal arithmetic with 38 significant digits: parsing, printing, the four operations,
 * comparison, rounding and the limits of the exponent. Most tests feed text in through d() and
 * compare the text that s() gives, because text shows each digit while a comparison through
 * doubles would hide small errors. A last group checks the results against 128-bit integers on
 * thousands of generated amounts.
 */
#include "foundation/decimal.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace tavrel::foundation;

namespace {

// Text that can't be read fails the test at once but still gives a value, NaN, so the rest of the
// table runs on.
Decimal d(const char *text)
{
    const auto v = Decimal::fromString(QString::fromLatin1(text));
    EXPECT_TRUE(v) << text;
    return v.value_or(Decimal::notANumber());
}

// Returns a std::string, which GoogleTest prints readably when a comparison fails.
std::string s(const Decimal &v)
{
    return v.toString().toStdString();
}

} // namespace

TEST(Decimal, ParsesAndWritesPlainText)
{
    // Output has one plain form: no plus sign, no leading or trailing zeros, no minus on zero and
    // no exponent, so "25E-4" gives "0.0025". Rounding can carry through the whole number: 38
    // nines followed by... a final 5 goes up to the next power of ten.
    const struct
    {
        const char *input;
        const char *expected;
    } cases[] = {
        {"0", "0"},
        {"-0", "0"},
        {"0.000", "0"},
        {"12.50", "12.5"},
        {"+7", "7"},
        {"  19.99 ", "19.99"},
        {".5", "0.5"},
        {"5.", "5"},
        {"-0.001", "-0.001"},
        {"1000", "1000"},
        {"1.5e3", "1500"},
        {"25E-4", "0.0025"},
        {"00012.3400", "12.34"},
        {"12345678901234567890123456789012345678", "12345678901234567890123456789012345678"},
        {"0.12345678901234567890123456789012345678", "0.12345678901234567890123456789012345678"},
        {"-99999999999999999999999999999999999999", "-99999999999999999999999999999999999999"},
        // Beyond 38 digits the text is rounded half up, never cut.
        {"123456789012345678901234567890123456789", "123456789012345678901234567890123456790"},
        {"1.000000000000000000000000000000000000050", "1.000000000000000000000000000000000000"
                                                      "1"},
        {"999999999999999999999999999999999999995", "1000000000000000000000000000000000000000"},
        {"1e40", "10000000000000000000000000000000000000000"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(s(d(c.input)), c.expected) << c.input;
}

// A comma is not a decimal point here, and an exponent needs digits. There is no partial reading
// either: "12abc" is refused and not taken as 12.
TEST(Decimal, RefusesTextWithoutANumber)
{
    for (const char *bad : {"", " ", "abc", "12,5", "1.2.3", "-", ".", "1e", "1e+", "12abc", "0x10", "NaN", "€ 5"}) {
        EXPECT_FALSE(Decimal::fromString(QString::fromUtf8(bad))) << bad;
        EXPECT_TRUE(Decimal::fromStringOrNaN(QString::fromUtf8(bad)).isNaN()) << bad;
    }
}

TEST(Decimal, NeverGoesThroughBinaryDoubles)
{
    // With doubles this sum prints as 0.30000000000000004.
    EXPECT_EQ(s(d("0.1") + d("0.2")), "0.3");
    EXPECT_EQ(d("0.1") + d("0.2"), d("0.3"));
    // The double nearest to 0.1 is slightly larger than 0.1; the conversion gives the short
    // decimal and not those extra binary digits.
    EXPECT_EQ(s(Decimal::fromDouble(0.1)), "0.1");
    EXPECT_EQ(s(Decimal::fromDouble(-1234.5678)), "-1234.5678");
    EXPECT_EQ(s(Decimal::fromDouble(1e21)), "1000000000000000000000");
    // A decimal has no infinity, so both NaN and infinity become NaN.
    EXPECT_TRUE(Decimal::fromDouble(std::nan("")).isNaN());
    EXPECT_TRUE(Decimal::fromDouble(INFINITY).isNaN());
    EXPECT_DOUBLE_EQ(d("19.99").toDouble(), 19.99);
    EXPECT_DOUBLE_EQ(d("-1e-30").toDouble(), -1e-30);
}

TEST(Decimal, Arithmetic)
{
    // The limit is on digits, not on places. 1e29 has 30 digits and 1e-8 adds 8 places, which just
    // fits 38; with 1e30 the small part is lost. The near ties show that the cut tail counts: 1e37
    // - 0.05 is 37 nines and ".95", a tie that rounds up to 1e37, while taking away a trace more
    // leaves ".9".
    const struct
    {
        const char *a;
        char op;
        const char *b;
        const char *expected;
    } cases[] = {
        {"12.50", '+', "7.5", "20"},
        {"1", '-', "0.01", "0.99"},
        {"0.01", '-', "1", "-0.99"},
        {"-5", '+', "5", "0"},
        {"1e29", '+', "1e-8", "100000000000000000000000000000.00000001"},
        {"1e30", '+', "1e-8", "1000000000000000000000000000000"}, // 39 digits: rounded
        {"99999999999999999999999999999999999999", '+', "1", "100000000000000000000000000000000000000"},
        {"1e50", '-', "1e-50", "100000000000000000000000000000000000000000000000000"},
        // Operands far apart: the cut tail of the smaller one still decides ties.
        {"1e37", '+', "0.49999999999999999999999999999999999999", "10000000000000000000000000000000000000"},
        {"1e37", '+', "0.5", "10000000000000000000000000000000000001"},
        {"1e37", '-', "0.05", "10000000000000000000000000000000000000"},
        {"1e37", '-', "0.05000000000000000000000000000000000001", "9999999999999999999999999999999999999.9"},
        {"19.99", '*', "3", "59.97"},
        {"0.19", '*', "100.05", "19.0095"},
        {"-2.5", '*', "-4", "10"},
        {"12345678901234567890", '*', "12345678901234567890", "152415787532388367501905199875019052100"},
        {"10", '/', "4", "2.5"},
        {"1", '/', "3", "0.33333333333333333333333333333333333333"},
        {"2", '/', "3", "0.66666666666666666666666666666666666667"},
        {"-1", '/', "8", "-0.125"},
        {"119", '/', "1.19", "100"},
        {"1e-20", '/', "1e20", "0.0000000000000000000000000000000000000001"},
    };
    for (const auto &c : cases) {
        const Decimal a = d(c.a), b = d(c.b);
        Decimal r;
        switch (c.op) {
        case '+': r = a + b; break;
        case '-': r = a - b; break;
        case '*': r = a * b; break;
        case '/': r = a / b; break;
        }
        EXPECT_EQ(s(r), c.expected) << c.a << " " << c.op << " " << c.b;
    }
}

// Like a floating-point NaN, this one spreads through arithmetic and compares false with
// everything, itself included. Dividing by zero gives NaN, and the integer conversion gives no
// value.
TEST(Decimal, NaNAndDivisionByZero)
{
    const Decimal nan = Decimal::notANumber();
    EXPECT_TRUE((d("1") / d("0")).isNaN());
    EXPECT_TRUE((nan + d("1")).isNaN());
    EXPECT_TRUE((d("2") * nan).isNaN());
    EXPECT_FALSE(nan == nan);
    EXPECT_FALSE(nan < d("1"));
    EXPECT_FALSE(nan > d("1"));
    EXPECT_EQ(nan.toString(), QStringLiteral("NaN"));
    EXPECT_FALSE(nan.toInt64());
    EXPECT_TRUE(std::isnan(nan.toDouble()));
}

// Values are compared, not their digits: 1.50 equals 1.5, and 123 is greater than 45.6 although
// 456 without its point would be the larger number.
TEST(Decimal, ComparesNumerically)
{
    EXPECT_EQ(d("1.50"), d("1.5"));
    EXPECT_EQ(d("0"), d("-0.00"));
    EXPECT_LT(d("-2"), d("-1.99"));
    EXPECT_LT(d("0.999"), d("1"));
    EXPECT_GT(d("10"), d("9.99999999999999999999999999999999999"));
    EXPECT_LT(d("1e-30"), d("1e-29"));
    EXPECT_GT(d("1e-30"), d("0"));
    EXPECT_LT(d("-1e-30"), d("0"));
    EXPECT_GT(d("123"), d("45.6"));
}

TEST(Decimal, RoundsToFractionDigits)
{
    const struct
    {
        const char *value;
        // Places after the point; a negative count rounds in front of it, so 1250 with -2 becomes
        // 1300.
        int digits;
        // The half modes differ only on exact ties: 2.345 goes to 2.35 with halfUp but to the even
        // 2.34 with halfEven, while 2.3451 is above the tie and goes up in both. halfUp works on
        // the magnitude, so -2.345 becomes -2.35, and down cuts towards zero.
        Decimal::Rounding mode;
        const char *expected;
    } cases[] = {
        {"2.345", 2, Decimal::Rounding::halfUp, "2.35"},
        {"-2.345", 2, Decimal::Rounding::halfUp, "-2.35"},
        {"2.344999", 2, Decimal::Rounding::halfUp, "2.34"},
        {"2.345", 2, Decimal::Rounding::halfEven, "2.34"},
        {"2.355", 2, Decimal::Rounding::halfEven, "2.36"},
        {"2.3451", 2, Decimal::Rounding::halfEven, "2.35"},
        {"2.349", 2, Decimal::Rounding::down, "2.34"},
        {"-2.349", 2, Decimal::Rounding::down, "-2.34"},
        {"9.995", 2, Decimal::Rounding::halfUp, "10"},
        {"0.004", 2, Decimal::Rounding::halfUp, "0"},
        {"0.005", 2, Decimal::Rounding::halfUp, "0.01"},
        {"12.5", 0, Decimal::Rounding::halfUp, "13"},
        {"1250", -2, Decimal::Rounding::halfUp, "1300"},
        {"7", 2, Decimal::Rounding::halfUp, "7"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(s(d(c.value).roundedTo(c.digits, c.mode)), c.expected) << c.value << " " << c.digits;
    // twoDigits() rounds but doesn't pad, so 19.999 gives "20". toFixedString() fills up with
    // zeros, and a negative value that rounds to zero loses its sign.
    EXPECT_EQ(s(d("19.999").twoDigits()), "20");
    EXPECT_EQ(d("12.5").toFixedString(2), QStringLiteral("12.50"));
    EXPECT_EQ(d("-0.004").toFixedString(2), QStringLiteral("0.00"));
    EXPECT_EQ(d("0.125").toFixedString(2), QStringLiteral("0.13"));
    EXPECT_EQ(d("3").toFixedString(0), QStringLiteral("3"));
}

TEST(Decimal, IntegerConversions)
{
    // The smallest 64-bit value has no positive counterpart in 64 bits, so its sign can't simply
    // be flipped in that type.
    EXPECT_EQ(s(Decimal(std::numeric_limits<std::int64_t>::min())), "-9223372036854775808");
    // The second argument is a power of ten: 1999 with -2 is 19.99.
    EXPECT_EQ(s(Decimal(std::int64_t(1999), -2)), "19.99");
    // The fraction is cut towards zero, not rounded to -13.
    EXPECT_EQ(d("-12.99").toInt64(), -12);
    EXPECT_EQ(d("9223372036854775807").toInt64(), std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(d("-9223372036854775808").toInt64(), std::numeric_limits<std::int64_t>::min());
    // One above the largest 64-bit value gives an empty result and doesn't wrap around.
    EXPECT_FALSE(d("9223372036854775808").toInt64());
    EXPECT_FALSE(d("1e30").toInt64());
}

namespace {

// Prints an integer scaled by a power of ten in the form of Decimal::toString(), but without using
// Decimal, so that it can serve as the reference. For -150 with 2 places it goes from "1.50" to
// "1.5" to "-1.5".
std::string int128Text(__int128 v, int fractionDigits)
{
    const bool negative = v < 0;
    // Negated as an unsigned number, since the smallest __int128 has no positive counterpart and
    // negating it as signed would overflow.
    unsigned __int128 m = negative ? -static_cast<unsigned __int128>(v) : static_cast<unsigned __int128>(v);
    std::string digits;
    // A do loop, so that zero still yields one digit. The digits come out last one first and are
    // turned round below.
    do {
        digits.push_back(char('0' + int(m % 10)));
        m /= 10;
    } while (m != 0);
    // Pads to one digit more than the fraction has, so that there is one in front of the point: 5
    // with 2 places becomes "005" and then "0.05".
    while (int(digits.size()) <= fractionDigits)
        digits.push_back('0');
    std::string out(digits.rbegin(), digits.rend());
    if (fractionDigits > 0)
        out.insert(out.size() - std::size_t(fractionDigits), 1, '.');
    // Trailing fraction zeros go, as in Decimal::toString().
    if (fractionDigits > 0) {
        // Stops at the point at the latest, so zeros of the whole part stay: "10.00" ends as "10".
        while (out.back() == '0')
            out.pop_back();
        if (out.back() == '.')
            out.pop_back();
    }
    if (negative && out != "0")
        out.insert(0, 1, '-');
    return out;
}

} // namespace

// Amounts in cents through exact 128-bit integer arithmetic: every sum,
// difference and product of two 64-bit cent values fits 38 digits, so the
// decimal results must match digit for digit.
TEST(Decimal, AgreesWithIntegerArithmeticOnCents)
{
    // A fixed start makes each run use the same numbers, so a failure can be repeated. It must not
    // be zero, because shifts and XOR would then give zero forever.
    std::uint64_t state = 0x9E3779B97F4A7C15ull;
    auto next = [&] {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state;
    };
    for (int i = 0; i < 5000; ++i) {
        // Different shifts spread the amounts from a few cents up to the full 63 bits; evenly
        // drawn numbers would nearly all be huge.
        const int shiftA = int(next() % 63), shiftB = int(next() % 63);
        // At least one bit is shifted out, so the value stays below 2^63, fits the signed type and
        // can be negated without overflow.
        const auto a = std::int64_t(next() >> (shiftA + 1)) * ((next() & 1) ? -1 : 1);
        const auto b = std::int64_t(next() >> (shiftB + 1)) * ((next() & 1) ? -1 : 1);
        const Decimal da(a, -2), db(b, -2);
        // The cast comes before the sum, which could overflow in 64 bits.
        ASSERT_EQ(s(da + db), int128Text(__int128(a) + b, 2)) << a << " + " << b;
        ASSERT_EQ(s(da - db), int128Text(__int128(a) - b, 2)) << a << " - " << b;
        // Two places times two places make four. Both factors are below 2^63, so the product is
        // below 2^126, about 8.5e37, and fits 38 digits.
        ASSERT_EQ(s(da * db), int128Text(__int128(a) * b, 4)) << a << " * " << b;
        // Dividing by zero gives NaN, which equals nothing. For other values the product is exact,
        // so dividing it again must give back exactly the first amount.
        if (b != 0) {
            ASSERT_EQ(da * db / db, da) << a << " * " << b << " / " << b;
        }
        ASSERT_EQ(Decimal::fromString(da.toString()), da);
        ASSERT_EQ(da < db, a < b);
    }
}

TEST(Decimal, ExtremeExponents)
{
    // Too large is refused, but too small becomes zero, and zero stays zero whatever its exponent.
    EXPECT_FALSE(Decimal::fromString(u"1e100000"));
    EXPECT_FALSE(Decimal::fromString(u"1e999999999999999"));
    EXPECT_TRUE(Decimal::fromString(u"1e-999999")->isZero());
    EXPECT_TRUE(Decimal::fromString(u"0e999999999")->isZero());
    // Repeated squaring must end in NaN, not in a runaway exponent.
    Decimal big = d("1e30000");
    // The exponent would reach 90000.
    big = big * big * big;
    EXPECT_TRUE(big.isNaN());
    // The same in the other direction ends in zero and not in NaN.
    EXPECT_TRUE((d("1e-30000") * d("1e-30000") * d("1e-30000")).isZero());
    EXPECT_TRUE(Decimal(1, std::numeric_limits<int>::max()).isNaN());
    EXPECT_TRUE(Decimal(1, std::numeric_limits<int>::min()).isZero());
    // Extreme digit counts must not overflow in the exponent arithmetic: more places than the
    // value has leave it unchanged, and a cut far in front of the point leaves zero.
    EXPECT_EQ(d("12.5").roundedTo(std::numeric_limits<int>::max()), d("12.5"));
    EXPECT_TRUE(d("12.5").roundedTo(std::numeric_limits<int>::min()).isZero());
    // The number of places is capped at 1000: "1", the point and 1000 digits make 1002 characters.
    EXPECT_EQ(d("1.5").toFixedString(std::numeric_limits<int>::max()).size(), 1002);
}
