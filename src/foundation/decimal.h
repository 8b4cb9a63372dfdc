#pragma once

#include <QByteArray>
#include <QString>

#include <compare>
#include <cstdint>
#include <optional>
#include <string>

namespace tavrel::foundation {

// An exact decimal number: a sign, an unsigned 128-bit coefficient and a
// base-10 exponent, so amounts keep up to 38 significant digits and never pass
// through a binary double. A separate "not a number" state stands for text that
// held no number; it compares unequal to everything (itself included) and the
// JSON writers never emit it.
//
// Rounding: whenever a result has more digits than the coefficient holds (and
// in roundedTo()), the default is half away from zero, the commercial rounding
// of invoices; banker's rounding is available on request.
class Decimal
{
public:
    enum class Rounding { halfUp, halfEven, down };

    static constexpr int maxDigits = 38;

    Decimal() = default;                       // zero
    Decimal(int value) : Decimal(static_cast<std::int64_t>(value)) {}
    Decimal(std::int64_t value);
    Decimal(std::int64_t coefficient, int exponent); // coefficient × 10^exponent

    // Plain decimal text: optional sign, digits, optional "." and digits,
    // optional exponent ("1e3", "2.5E-2"). Leading/trailing blanks are allowed.
    // Anything else gives nullopt.
    static std::optional<Decimal> fromString(QStringView text);
    // As above, but text without a number gives the not-a-number value, as the
    // loose converters need.
    static Decimal fromStringOrNaN(QStringView text);
    // The shortest decimal text that reads back as the same double
    // (0.1 gives 0.1, not 0.1000000000000000055...). NaN and infinities give NaN.
    static Decimal fromDouble(double value);
    static Decimal notANumber();

    bool isNaN() const { return m_nan; }
    bool isZero() const { return !m_nan && m_coefficient == 0; }
    bool isNegative() const { return !m_nan && m_negative && m_coefficient != 0; }

    // Plain text without exponent and without trailing fraction zeros
    // ("12.5", "-3", "0.001", "1000"); "NaN" for the not-a-number value.
    QString toString() const;
    // The same text appended as ASCII, for writers that build UTF-8 directly.
    void appendTo(QByteArray &out) const;
    void appendTo(std::string &out) const;
    // Fixed number of fraction digits, rounded half up ("12.50" for 2).
    QString toFixedString(int fractionDigits) const;
    double toDouble() const; // for display and charts only
    // The whole-number part when it fits, else nullopt (also for NaN).
    std::optional<std::int64_t> toInt64() const;

    Decimal roundedTo(int fractionDigits, Rounding mode = Rounding::halfUp) const;
    Decimal twoDigits() const { return roundedTo(2); }

    Decimal operator-() const;
    Decimal abs() const;
    friend Decimal operator+(const Decimal &a, const Decimal &b);
    friend Decimal operator-(const Decimal &a, const Decimal &b);
    friend Decimal operator*(const Decimal &a, const Decimal &b);
    // Division keeps 38 significant digits; dividing by zero gives NaN.
    friend Decimal operator/(const Decimal &a, const Decimal &b);
    Decimal &operator+=(const Decimal &o) { return *this = *this + o; }
    Decimal &operator-=(const Decimal &o) { return *this = *this - o; }
    Decimal &operator*=(const Decimal &o) { return *this = *this * o; }
    Decimal &operator/=(const Decimal &o) { return *this = *this / o; }

    // Numeric comparison: 1.50 == 1.5. NaN is unordered.
    friend bool operator==(const Decimal &a, const Decimal &b);
    friend std::partial_ordering operator<=>(const Decimal &a, const Decimal &b);

    // Raw parts, for hashing and the tests.
    unsigned __int128 coefficient() const { return m_coefficient; }
    int exponent() const { return m_exponent; }

private:
    friend struct DecimalAccess;
    static Decimal make(bool negative, unsigned __int128 coefficient, int exponent);
    void normalize();

    unsigned __int128 m_coefficient = 0;
    int m_exponent = 0;
    bool m_negative = false;
    bool m_nan = false;
};

} // namespace tavrel::foundation
