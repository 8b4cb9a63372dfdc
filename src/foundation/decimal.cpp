/*
 * Decimal arithmetic on a sign, a coefficient of at most 38 digits and a power of ten. The
 * operators and the parser go through DecimalAccess, which computes in 256 bits, notes in a sticky
 * flag whether something non-zero was cut off, and has fromWide() round once at the end.
 * Decimal::make() then applies the exponent limits and normalize() strips trailing zeros, so equal
 * values have equal parts. The comparison and text functions depend on that form. NaN stands for
 * undefined or too large results and passes through the arithmetic.
 */
#include "foundation/decimal.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>

namespace tavrel::foundation {

namespace {

using u128 = unsigned __int128;

// Exponents beyond this mean a runaway computation; such results become NaN
// (too large) or zero (too small) instead of texts of a million zeros.
constexpr int kMaxExponent = 1 << 16;

constexpr std::array<u128, 39> makePowers()
{
    std::array<u128, 39> p{};
    p[0] = 1;
    for (std::size_t i = 1; i < p.size(); ++i)
        p[i] = p[i - 1] * 10;
    return p;
}
constexpr std::array<u128, 39> kPow10 = makePowers(); // 10^38 is the largest that fits 128 bits
const u128 kLimit = kPow10[Decimal::maxDigits];     // coefficients stay below 10^38

// Decimal digits of v; a 128-bit value has at most 39.
int digitCount(u128 v)
{
    int n = 1;
    // The bound of 39 keeps the index inside the table, which ends at 10^38. 999 gives 3, 1000
    // gives 4, and 0 counts as one digit.
    while (n < 39 && v >= kPow10[std::size_t(n)])
        ++n;
    return n;
}

// Just enough of a 256-bit unsigned integer for exact products and scaled
// dividends (at most 77 decimal digits).
struct U256
{
    std::array<std::uint64_t, 4> limb{}; // little-endian

    U256() = default;
    explicit U256(u128 v) { limb[0] = std::uint64_t(v); limb[1] = std::uint64_t(v >> 64); }

    bool isZero() const { return (limb[0] | limb[1] | limb[2] | limb[3]) == 0; }
    bool fits128() const { return (limb[2] | limb[3]) == 0; }
    u128 low128() const { return (u128(limb[1]) << 64) | limb[0]; }

    // A carry out of the top limb would be lost, so callers keep their results within 256 bits.
    // The largest, a 38-digit coefficient scaled by 10^39, stays below 10^77, while 2^256 is about
    // 1.15 * 10^77.
    void mulSmall(std::uint64_t m)
    {
        u128 carry = 0;
        for (auto &l : limb) {
            const u128 t = u128(l) * m + carry;
            l = std::uint64_t(t);
            carry = t >> 64;
        }
    }
    void mulPow10(int n)
    {
        while (n > 0) {
            // 10^19 is the largest power of ten that fits 64 bits, so scaling by 10^39 goes in
            // steps of 19, 19 and 1.
            const int step = n > 19 ? 19 : n;
            mulSmall(std::uint64_t(kPow10[step]));
            n -= step;
        }
    }
    void addSmall(std::uint64_t a)
    {
        u128 carry = a;
        for (auto &l : limb) {
            const u128 t = u128(l) + carry;
            l = std::uint64_t(t);
            carry = t >> 64;
            if (!carry)
                break;
        }
    }
    // Returns the remainder.
    std::uint64_t divSmall(std::uint64_t d)
    {
        // Long division from the top limb down. The remainder is below d, so each partial quotient
        // fits 64 bits.
        u128 rem = 0;
        for (int i = 3; i >= 0; --i) {
            const u128 cur = (rem << 64) | limb[i];
            limb[i] = std::uint64_t(cur / d);
            rem = cur % d;
        }
        return std::uint64_t(rem);
    }
    friend int compare(const U256 &a, const U256 &b)
    {
        for (int i = 3; i >= 0; --i)
            if (a.limb[i] != b.limb[i])
                return a.limb[i] < b.limb[i] ? -1 : 1;
        return 0;
    }
    friend U256 operator+(const U256 &a, const U256 &b)
    {
        U256 r;
        u128 carry = 0;
        for (int i = 0; i < 4; ++i) {
            const u128 t = u128(a.limb[i]) + b.limb[i] + carry;
            r.limb[i] = std::uint64_t(t);
            carry = t >> 64;
        }
        return r;
    }
    friend U256 operator-(const U256 &a, const U256 &b) // a >= b
    {
        U256 r;
        std::uint64_t borrow = 0;
        for (int i = 0; i < 4; ++i) {
            const std::uint64_t bi = b.limb[i];
            const std::uint64_t t = a.limb[i] - bi - borrow;
            // The second case matters when both limbs are equal and a borrow comes in: the limb
            // wraps to all ones and the borrow must pass on.
            borrow = (a.limb[i] < bi || (a.limb[i] == bi && borrow)) ? 1 : 0;
            r.limb[i] = t;
        }
        return r;
    }
    static U256 mul(u128 a, u128 b)
    {
        const std::uint64_t a0 = std::uint64_t(a), a1 = std::uint64_t(a >> 64);
        const std::uint64_t b0 = std::uint64_t(b), b1 = std::uint64_t(b >> 64);
        U256 r;
        // Schoolbook product of 64-bit halves: p01 and p10 count from bit 64, p11 from bit 128.
        // The middle sum adds three values below 2^64, so it cannot overflow 128 bits.
        const u128 p00 = u128(a0) * b0, p01 = u128(a0) * b1, p10 = u128(a1) * b0, p11 = u128(a1) * b1;
        r.limb[0] = std::uint64_t(p00);
        u128 mid = (p00 >> 64) + std::uint64_t(p01) + std::uint64_t(p10);
        r.limb[1] = std::uint64_t(mid);
        u128 high = (mid >> 64) + (p01 >> 64) + (p10 >> 64) + std::uint64_t(p11);
        r.limb[2] = std::uint64_t(high);
        r.limb[3] = std::uint64_t((high >> 64) + (p11 >> 64));
        return r;
    }
    // Quotient of this / d for d < 2^127; remainder through rem.
    U256 divWide(u128 d, u128 &rem) const
    {
        U256 q;
        u128 r = 0;
        // Binary long division, one bit at a time. The remainder stays below d and is doubled
        // before the comparison, so d must be below 2^127; coefficients qualify, since 10^38 is
        // less than that.
        for (int bit = 255; bit >= 0; --bit) {
            r = (r << 1) | ((limb[bit / 64] >> (bit % 64)) & 1);
            if (r >= d) {
                r -= d;
                q.limb[bit / 64] |= std::uint64_t(1) << (bit % 64);
            }
        }
        rem = r;
        return q;
    }
    int digits() const
    {
        if (fits128())
            return digitCount(low128());
        U256 t = *this;
        int n = 0;
        // The table covers 128 bits only, so digits are stripped and counted until the rest fits.
        while (!t.fits128()) {
            t.divSmall(10);
            ++n;
        }
        return n + digitCount(t.low128());
    }
};

// Drops `drop` low digits of v with the given rounding. `sticky` says the true
// value lies a little above v (a remainder smaller than one unit of v).
u128 dropDigits(U256 v, int drop, bool sticky, Decimal::Rounding mode, bool *carriedToNextPower)
{
    *carriedToNextPower = false;
    // With nothing to drop, the caller must know that v fits 128 bits. A set sticky flag has no
    // effect here, so callers that set it keep enough digits to have at least one to drop.
    if (drop <= 0)
        return v.low128();
    bool restNonZero = sticky;
    int firstDropped = 0;
    // Values here have at most 77 digits, so a longer cut leaves nothing and the first dropped
    // digit is 0.
    if (drop > 77) {
        restNonZero = restNonZero || !v.isZero();
        v = U256();
    } else {
        // Removes all dropped digits but the highest, noting whether any was non-zero. For 12345
        // with 3 to drop, 45 goes first and sets restNonZero, then 3 becomes firstDropped and 12
        // remains.
        int remaining = drop - 1;
        while (remaining > 0) {
            const int step = remaining > 19 ? 19 : remaining;
            if (v.divSmall(std::uint64_t(kPow10[step])) != 0)
                restNonZero = true;
            remaining -= step;
        }
        firstDropped = int(v.divSmall(10));
    }
    u128 q = v.low128();
    bool up = false;
    switch (mode) {
    case Decimal::Rounding::halfUp:
        // Looks at the magnitude only, so -2.5 goes to -3. Lower digits cannot change the outcome
        // once the first dropped one is known.
        up = firstDropped >= 5;
        break;
    case Decimal::Rounding::halfEven:
        // A tie exists only if nothing non-zero follows the 5: 12500 less 3 digits gives 12, as 12
        // is even, while 12501 gives 13.
        up = firstDropped > 5 || (firstDropped == 5 && (restNonZero || (q & 1)));
        break;
    case Decimal::Rounding::down:
        break;
    }
    if (up) {
        ++q;
        // Happens when 38 nines are rounded up: the result is 10^38, one digit more than a
        // coefficient may have.
        if (q == kLimit)
            *carriedToNextPower = true;
    }
    return q;
}

} // namespace

Decimal::Decimal(std::int64_t value)
{
    m_negative = value < 0;
    // Negated in 128 bits because the smallest 64-bit value has no positive counterpart in 64
    // bits; it yields 2^63.
    m_coefficient = m_negative ? u128(0) - u128(static_cast<__int128>(value)) : u128(value);
    normalize();
}

Decimal::Decimal(std::int64_t coefficient, int exponent) : Decimal(coefficient)
{
    if (m_coefficient == 0)
        return;
    // The delegated constructor has already normalised, so its exponent counts too: 1500 with
    // exponent -2 starts as 15 * 10^2 and ends as 15. The sum is taken in 64 bits and limited
    // before it is cast, and one step below the lower limit is enough for make() to return zero.
    const long long e = static_cast<long long>(m_exponent) + exponent;
    *this = e > kMaxExponent ? notANumber() : make(m_negative, m_coefficient, e < -kMaxExponent ? -kMaxExponent - 1 : int(e));
}

Decimal Decimal::notANumber()
{
    Decimal d;
    d.m_nan = true;
    return d;
}

Decimal Decimal::make(bool negative, u128 coefficient, int exponent)
{
    Decimal d;
    // Tested ahead of the exponent, so zero stays zero even with an exponent that would otherwise
    // give NaN.
    if (coefficient == 0)
        return d;
    if (exponent > kMaxExponent)
        return notANumber();
    if (exponent < -kMaxExponent)
        return d;
    d.m_negative = negative;
    d.m_coefficient = coefficient;
    d.m_exponent = exponent;
    d.normalize();
    return d;
}

void Decimal::normalize()
{
    // Zero gets a single form, without sign or exponent, so there is no negative zero to compare
    // or print.
    if (m_coefficient == 0) {
        m_exponent = 0;
        m_negative = false;
        return;
    }
    // 1500 * 10^-2 becomes 15 * 10^0. The loop ends because the coefficient is not zero here.
    while (m_coefficient % 10 == 0) {
        m_coefficient /= 10;
        ++m_exponent;
    }
}

// The arithmetic behind the operators and the parser. Its functions build a wide coefficient with
// an exponent and leave rounding and limits to fromWide().
struct DecimalAccess
{
    // Rounds a wide coefficient to at most 38 digits and builds the value.
    static Decimal fromWide(bool negative, U256 v, int exponent, bool sticky, Decimal::Rounding mode)
    {
        if (v.isZero() && !sticky)
            return Decimal();
        const int digits = v.digits();
        // The product of two 38-digit coefficients can have 76 digits; 38 are then dropped and the
        // exponent grows by 38 to keep the magnitude.
        const int drop = digits > Decimal::maxDigits ? digits - Decimal::maxDigits : 0;
        bool carried = false;
        u128 c = dropDigits(v, drop, sticky, mode, &carried);
        exponent += drop;
        if (carried) {
            // The coefficient is exactly 10^38 here, so the division loses nothing.
            c /= 10;
            ++exponent;
        }
        return Decimal::make(negative, c, exponent);
    }

    static Decimal add(const Decimal &a, const Decimal &b, bool subtract)
    {
        if (a.m_nan || b.m_nan)
            return Decimal::notANumber();
        // Subtraction is addition with the sign of b turned, so both operators share the code
        // below.
        const bool bNegative = subtract ? !b.m_negative : b.m_negative;
        if (b.m_coefficient == 0)
            return a;
        if (a.m_coefficient == 0)
            return Decimal::make(bNegative, b.m_coefficient, b.m_exponent);
        // big has the larger exponent and is scaled up; small may be cut.
        const bool aIsBig = a.m_exponent >= b.m_exponent;
        const Decimal &big = aIsBig ? a : b;
        const Decimal &small = aIsBig ? b : a;
        const bool bigNeg = aIsBig ? a.m_negative : bNegative;
        const bool smallNeg = aIsBig ? bNegative : a.m_negative;
        // For 1.5 + 0.25 the exponents are -1 and -2, so d is 1: 15 is scaled to 150, 25 is added,
        // and 175 with exponent -2 is 1.75.
        const long long d = static_cast<long long>(big.m_exponent) - small.m_exponent;
        // Scaling by 39 digits leaves at least one digit to round away, so the
        // cut part of small only ever decides ties.
        const int k = d > 39 ? 39 : int(d);
        U256 B(big.m_coefficient);
        B.mulPow10(k);
        U256 S(small.m_coefficient);
        bool sticky = false;
        if (d > k) {
            // Reached when the exponents differ by more than 39. For 10^100 + 1 the cut is 61
            // digits, so the 1 vanishes from S and survives only as the sticky flag.
            const long long cut = d - k;
            if (cut > 77) {
                sticky = !S.isZero();
                S = U256();
            } else {
                int remaining = int(cut);
                while (remaining > 0) {
                    const int step = remaining > 19 ? 19 : remaining;
                    if (S.divSmall(std::uint64_t(kPow10[step])) != 0)
                        sticky = true;
                    remaining -= step;
                }
            }
        }
        const int exponent = big.m_exponent - k;
        if (bigNeg == smallNeg)
            return fromWide(bigNeg, B + S, exponent, sticky, Decimal::Rounding::halfUp);
        // Different signs: the magnitude difference. With a cut small part the
        // true difference is (B - S - 1) plus a fraction, which the sticky flag
        // carries.
        const int cmp = compare(B, S);
        if (cmp == 0 && !sticky)
            return Decimal();
        if (cmp >= 0) {
            // For 10^100 - 1, B is 10^39 and S is 0 with sticky set, so the difference is 39
            // nines; rounding to 38 digits carries and gives 10^100 again. A sticky flag means B
            // has at least 40 digits and S fewer, so taking off 1 cannot go below zero.
            U256 diff = B - S;
            if (sticky)
                diff = diff - U256(u128(1));
            return fromWide(bigNeg, diff, exponent, sticky, Decimal::Rounding::halfUp);
        }
        // Only possible without a cut (S >= B needs small's digits intact).
        return fromWide(smallNeg, S - B, exponent, false, Decimal::Rounding::halfUp);
    }

    static Decimal multiply(const Decimal &a, const Decimal &b)
    {
        if (a.m_nan || b.m_nan)
            return Decimal::notANumber();
        const long long e = static_cast<long long>(a.m_exponent) + b.m_exponent;
        if (a.m_coefficient == 0 || b.m_coefficient == 0)
            return Decimal();
        // Keeps the cast to int in range; the real exponent limit is applied by make() after
        // rounding.
        if (e > 4 * kMaxExponent || e < -4 * kMaxExponent)
            return e > 0 ? Decimal::notANumber() : Decimal();
        return fromWide(a.m_negative != b.m_negative, U256::mul(a.m_coefficient, b.m_coefficient), int(e), false,
                        Decimal::Rounding::halfUp);
    }

    static Decimal divide(const Decimal &a, const Decimal &b)
    {
        if (a.m_nan || b.m_nan || b.m_coefficient == 0)
            return Decimal::notANumber();
        if (a.m_coefficient == 0)
            return Decimal();
        // Scale the dividend so the quotient has 39 or 40 digits: at least one
        // to round away, the remainder deciding ties.
        const int s = 39 + digitCount(b.m_coefficient) - digitCount(a.m_coefficient);
        U256 A(a.m_coefficient);
        A.mulPow10(s);
        u128 rem = 0;
        const U256 q = A.divWide(b.m_coefficient, rem);
        const long long e = static_cast<long long>(a.m_exponent) - s - b.m_exponent;
        if (e > 4 * kMaxExponent || e < -4 * kMaxExponent)
            return e > 0 ? Decimal::notANumber() : Decimal();
        return fromWide(a.m_negative != b.m_negative, q, int(e), rem != 0, Decimal::Rounding::halfUp);
    }

    // Accepts an optional sign, digits with at most one point, and an optional exponent, with
    // blanks around them. ".5" and "5." are numbers; an empty text, a lone point or trailing
    // characters give nullopt.
    static std::optional<Decimal> parse(QStringView text)
    {
        text = text.trimmed();
        qsizetype i = 0;
        const qsizetype n = text.size();
        bool negative = false;
        if (i < n && (text[i] == u'-' || text[i] == u'+')) {
            negative = text[i] == u'-';
            ++i;
        }
        U256 acc;
        int kept = 0;          // significant digits accumulated
        long long exponent = 0;
        bool sticky = false;
        bool anyDigit = false;
        bool inFraction = false;
        for (; i < n; ++i) {
            const char16_t c = text[i].unicode();
            if (c == u'.' && !inFraction) {
                inFraction = true;
                continue;
            }
            if (c < u'0' || c > u'9')
                break;
            anyDigit = true;
            const int digit = c - u'0';
            // Leading zeros use up none of the kept digits, but behind the point they still shift
            // the value: "0.05" ends as 5 with exponent -2.
            if (kept == 0 && digit == 0) {
                if (inFraction)
                    --exponent;
                continue;
            }
            // Two digits more than a coefficient holds, so fromWide() always has digits to round
            // away when sticky is set.
            if (kept < 40) {
                acc.mulSmall(10);
                acc.addSmall(std::uint64_t(digit));
                ++kept;
                if (inFraction)
                    --exponent;
            } else {
                // Beyond what can be kept: only rounding still depends on it.
                if (digit != 0)
                    sticky = true;
                // A dropped digit before the point still counts as a place, so the exponent makes
                // up for it.
                if (!inFraction)
                    ++exponent;
            }
        }
        if (!anyDigit)
            return std::nullopt;
        if (i < n && (text[i] == u'e' || text[i] == u'E')) {
            ++i;
            bool expNegative = false;
            if (i < n && (text[i] == u'-' || text[i] == u'+')) {
                expNegative = text[i] == u'-';
                ++i;
            }
            long long value = 0;
            bool expDigit = false;
            for (; i < n && text[i] >= u'0' && text[i] <= u'9'; ++i) {
                expDigit = true;
                // Stops growing after at most ten digits, far from overflow, while the loop still
                // consumes the rest so that a long exponent remains valid syntax.
                if (value < 1000000000)
                    value = value * 10 + (text[i].unicode() - u'0');
            }
            if (!expDigit)
                return std::nullopt;
            exponent += expNegative ? -value : value;
        }
        if (i != n)
            return std::nullopt;
        // Comes before the exponent limits, so "0e999999999" is zero and not a failure.
        if (acc.isZero())
            return Decimal();
        if (exponent > kMaxExponent)
            return std::nullopt;
        // So small that rounding cannot bring it back into range; returning here also keeps the
        // cast to int valid.
        if (exponent < -4 * kMaxExponent)
            return Decimal();
        return fromWide(negative, acc, int(exponent), sticky, Decimal::Rounding::halfUp);
    }
};

Decimal operator+(const Decimal &a, const Decimal &b)
{
    return DecimalAccess::add(a, b, false);
}

Decimal operator-(const Decimal &a, const Decimal &b)
{
    return DecimalAccess::add(a, b, true);
}

Decimal operator*(const Decimal &a, const Decimal &b)
{
    return DecimalAccess::multiply(a, b);
}

Decimal operator/(const Decimal &a, const Decimal &b)
{
    return DecimalAccess::divide(a, b);
}

std::optional<Decimal> Decimal::fromString(QStringView text)
{
    return DecimalAccess::parse(text);
}

Decimal Decimal::fromStringOrNaN(QStringView text)
{
    return fromString(text).value_or(notANumber());
}

Decimal Decimal::fromDouble(double value)
{
    if (!std::isfinite(value))
        return notANumber();
    char buffer[64];
    // Without a precision, to_chars writes the shortest text that reads back as the same double,
    // so 0.1 becomes 0.1 and not the long binary expansion. It may use an exponent, which the
    // parser understands.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return fromString(QString::fromLatin1(buffer, result.ptr - buffer)).value_or(notANumber());
}

Decimal Decimal::operator-() const
{
    Decimal d = *this;
    // Zero keeps its unsigned form, which normalize() guarantees elsewhere.
    if (!d.m_nan && d.m_coefficient != 0)
        d.m_negative = !d.m_negative;
    return d;
}

Decimal Decimal::abs() const
{
    Decimal d = *this;
    d.m_negative = false;
    return d;
}

Decimal Decimal::roundedTo(int fractionDigits, Rounding mode) const
{
    // Beyond the exponent range rounding changes nothing or leaves nothing.
    if (fractionDigits > kMaxExponent)
        return *this;
    if (fractionDigits < -kMaxExponent)
        return m_nan ? *this : Decimal();
    // Nothing lies beyond the wanted place. A negative fractionDigits rounds before the point:
    // 1250 is 125 * 10^1, so with -2 one digit is dropped, and half up gives 13 * 10^2.
    if (m_nan || m_coefficient == 0 || m_exponent >= -fractionDigits)
        return *this;
    const long long drop = static_cast<long long>(-fractionDigits) - m_exponent;
    bool carried = false;
    // A coefficient has at most 38 digits, so limiting the count to 1000 changes no result and
    // makes the cast valid.
    u128 c = dropDigits(U256(m_coefficient), drop > 1000 ? 1000 : int(drop), false, mode, &carried);
    // A carry to 10^38 is still exact here: it has fewer digits after the scale.
    return make(m_negative, c, -fractionDigits);
}

namespace {

std::string coefficientDigits(u128 c)
{
    if (c == 0)
        return "0";
    std::string s;
    while (c != 0) {
        s.push_back(char('0' + int(c % 10)));
        c /= 10;
    }
    return std::string(s.rbegin(), s.rend());
}

std::string plainText(bool negative, u128 coefficient, int exponent, int minFraction)
{
    std::string digits = coefficientDigits(coefficient);
    std::string out;
    if (negative && coefficient != 0)
        out.push_back('-');
    if (exponent >= 0) {
        out += digits;
        if (coefficient != 0)
            out.append(std::size_t(exponent), '0');
        if (minFraction > 0) {
            out.push_back('.');
            out.append(std::size_t(minFraction), '0');
        }
        return out;
    }
    const std::size_t fraction = std::size_t(-exponent);
    // Pads until one digit stands before the point: 5 with exponent -3 becomes "0005", which is
    // split into "0" and "005". The test includes equality, or 0.5 would print without its leading
    // zero.
    if (digits.size() <= fraction) {
        // Built anew rather than with insert(), which GCC 12 at -O3 flags falsely.
        std::string padded(fraction - digits.size() + 1, '0');
        padded += digits;
        digits = std::move(padded);
    }
    out += digits.substr(0, digits.size() - fraction);
    out.push_back('.');
    out += digits.substr(digits.size() - fraction);
    // Normalising removed trailing zeros, so they are put back here: 1.5 with a minimum of 2 gives
    // "1.50".
    if (int(fraction) < minFraction)
        out.append(std::size_t(minFraction) - fraction, '0');
    return out;
}

} // namespace

void Decimal::appendTo(QByteArray &out) const
{
    std::string text;
    appendTo(text);
    out.append(text.data(), qsizetype(text.size()));
}

void Decimal::appendTo(std::string &out) const
{
    if (m_nan) {
        out.append("NaN");
        return;
    }
    // Digits of the coefficient, last first, without heap allocation.
    char digits[40];
    // Lays out the same text as plainText() without a minimum fraction, so a change to one must be
    // made in the other.
    int n = 0;
    u128 c = m_coefficient;
    do {
        digits[n++] = char('0' + int(c % 10));
        c /= 10;
    } while (c != 0);
    if (m_negative && m_coefficient != 0)
        out.push_back('-');
    if (m_exponent >= 0) {
        for (int i = n - 1; i >= 0; --i)
            out.push_back(digits[i]);
        if (m_coefficient != 0)
            out.append(std::size_t(m_exponent), '0');
        return;
    }
    const int fraction = -m_exponent;
    if (n <= fraction) {
        out.append("0.");
        // For 5 with exponent -3, two zeros follow "0." ahead of the digit.
        out.append(std::size_t(fraction - n), '0');
        for (int i = n - 1; i >= 0; --i)
            out.push_back(digits[i]);
        return;
    }
    // The digits are stored in reverse, so index fraction - 1 is the first one behind the point:
    // 1234 with exponent -2 writes "12", the point, then "34".
    for (int i = n - 1; i >= fraction; --i)
        out.push_back(digits[i]);
    out.push_back('.');
    for (int i = fraction - 1; i >= 0; --i)
        out.push_back(digits[i]);
}

QString Decimal::toString() const
{
    if (m_nan)
        return QStringLiteral("NaN");
    return QString::fromLatin1(plainText(m_negative, m_coefficient, m_exponent, 0));
}

QString Decimal::toFixedString(int fractionDigits) const
{
    if (m_nan)
        return QStringLiteral("NaN");
    // Display texts never need more; the bound keeps a bad argument from
    // asking for a gigabyte of zeros.
    fractionDigits = std::clamp(fractionDigits, 0, 1000);
    // Rounding 1.999 to 2 places gives a normalised 2, and plainText() restores the zeros to make
    // "2.00".
    const Decimal r = roundedTo(fractionDigits);
    return QString::fromLatin1(plainText(r.m_negative, r.m_coefficient, r.m_exponent, fractionDigits));
}

double Decimal::toDouble() const
{
    if (m_nan)
        return std::numeric_limits<double>::quiet_NaN();
    std::string text;
    if (m_negative)
        text.push_back('-');
    // Written as integer and exponent, such as "15e-1", so from_chars rounds once, to the nearest
    // double.
    text += coefficientDigits(m_coefficient);
    text.push_back('e');
    text += std::to_string(m_exponent);
    double value = 0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars leaves value untouched in this case, so the exponent's sign tells overflow, which
    // becomes infinity, from underflow, which becomes a signed zero.
    if (result.ec == std::errc::result_out_of_range)
        return m_exponent > 0 ? (m_negative ? -HUGE_VAL : HUGE_VAL) : (m_negative ? -0.0 : 0.0);
    return value;
}

std::optional<std::int64_t> Decimal::toInt64() const
{
    if (m_nan)
        return std::nullopt;
    u128 c = m_coefficient;
    if (m_exponent < 0) {
        // Cuts the fraction towards zero, so -2.7 gives -2. The table has no 10^39, and a
        // coefficient below 10^38 would leave 0 there anyway.
        c = -m_exponent >= 39 ? 0 : c / kPow10[std::size_t(-m_exponent)];
    } else {
        for (int i = 0; i < m_exponent; ++i) {
            // Checked before multiplying, so c cannot overflow. As c is not zero when the exponent
            // is positive, a huge exponent leaves the loop after about twenty rounds.
            if (c > (u128(1) << 64) / 10)
                return std::nullopt;
            c *= 10;
        }
    }
    // The negative range reaches one further, so -2^63 converts while 2^63 does not.
    const u128 limit = m_negative ? (u128(1) << 63) : (u128(1) << 63) - 1;
    if (c > limit)
        return std::nullopt;
    return m_negative ? std::int64_t(-static_cast<__int128>(c)) : std::int64_t(c);
}

bool operator==(const Decimal &a, const Decimal &b)
{
    // NaN is unequal to everything, itself included.
    if (a.m_nan || b.m_nan)
        return false;
    // Both are normalised, so equal values have equal parts.
    return a.m_coefficient == b.m_coefficient && (a.m_coefficient == 0
                                                  || (a.m_exponent == b.m_exponent && a.m_negative == b.m_negative));
}

std::partial_ordering operator<=>(const Decimal &a, const Decimal &b)
{
    if (a.m_nan || b.m_nan)
        return std::partial_ordering::unordered;
    const int signA = a.m_coefficient == 0 ? 0 : (a.m_negative ? -1 : 1);
    const int signB = b.m_coefficient == 0 ? 0 : (b.m_negative ? -1 : 1);
    if (signA != signB)
        return signA <=> signB;
    if (signA == 0)
        return std::partial_ordering::equivalent;
    const int da = digitCount(a.m_coefficient), db = digitCount(b.m_coefficient);
    // Digits plus exponent give the place of the leading digit: 1500 is 15 * 10^2 and gives 4, 999
    // gives 3, so 1500 is larger without any scaling.
    const long long adjA = static_cast<long long>(da) + a.m_exponent;
    const long long adjB = static_cast<long long>(db) + b.m_exponent;
    std::strong_ordering magnitude = std::strong_ordering::equal;
    if (adjA != adjB) {
        magnitude = adjA <=> adjB;
    } else {
        u128 ca = a.m_coefficient, cb = b.m_coefficient;
        // With the leading digits in the same place, the shorter coefficient is filled up with
        // zeros: 1500 against 1234 compares 15 * 100 with 1234. The result has at most 38 digits
        // and fits.
        if (da < db)
            ca *= kPow10[std::size_t(db - da)];
        else if (db < da)
            cb *= kPow10[std::size_t(da - db)];
        magnitude = ca <=> cb;
    }
    // Of two negative values, the one with the larger magnitude is the smaller, so the order is
    // reversed.
    if (signA < 0)
        return 0 <=> magnitude;
    return magnitude;
}

} // namespace tavrel::foundation
