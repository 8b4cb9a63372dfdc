/*
 * Decides whether a text is an IBAN by removing white space, raising it to capitals and testing
 * the result against a country table and its check digits. The table is packed text that
 * readCountries expands on first use into one map shared by later calls. checkedIban joins the two
 * halves, compactIban and isIban; isIban called directly expects text that is already compact, so
 * blanks or small letters make it fail.
 */
#include "values/iban.h"

#include <algorithm>

namespace tavrel::values {

namespace {

// The countries of the IBAN registry, with its current lengths, and the
// national IBANs of countries outside it: country, length, then the layout of
// the characters after the check digits (F digits, A letters or digits,
// U capitals, each with its count).
const char kCountries[] =
    "AD24F04F04A12 AE23F03F16 AL28F08A16 AO25F21 AT20F05F11 AZ28U04A20 BA20F03F03F08F02 BE16F03F07F02 BF27F23 "
    "BG22U04F04F02A08 BH22U04A14 BI27F05F05F11F02 BJ28F24 BR29F08F05F10U01A01 BY28A04F04A16 CH21F05A12 CI28U01F23 "
    "CM27F23 CR22F04F14 CV25F21 CY28F03F05A16 CZ24F04F06F10 DE22F08F10 DJ27F05F05F11F02 DK18F04F09F01 DO28U04F20 "
    "DZ24F20 EE20F02F02F11F01 EG29F04F04F17 ES24F04F04F01F01F10 FI18F06F07F01 FK18U02F12 FO18F04F09F01 "
    "FR27F05F05A11F02 GB22U04F06F08 GE22U02F16 GI23U04A15 GL18F04F09F01 GR27F03F04A16 GT28A04A20 HN28U04F20 "
    "HR21F07F10 HU28F03F04F01F15F01 IE22U04F06F08 IL23F03F03F13 IQ23U04F03F12 IR26F22 IS26F04F02F06F10 "
    "IT27U01F05F05A12 JO30A04F22 KW30U04A22 KZ20F03A13 LB28F04A20 LC32U04F24 LI21F05A12 LT20F05F11 LU20F03A13 "
    "LV21U04A13 LY25F03F03F15 MC27F05F05A11F02 MD24U02A18 ME22F03F13F02 MG27F23 MK19F03A10F02 ML28U01F23 MN20F04F12 "
    "MR27F05F05F11F02 MT31U04F05A18 MU30U04F02F02F12F03U03 MZ25F21 NI28U04F20 NL18U04F10 NO15F04F06F01 OM23F03A16 "
    "PK24U04A16 PL28F08F16 PS29U04A21 PT25F04F04F11F02 QA29U04A21 RO24U04A16 RS22F03F13F02 RU33F09F05A15 SA24F02A18 "
    "SC31U04F02F02F16U03 SD18F02F12 SE24F03F16F01 SI19F05F08F02 SK24F04F06F10 SM27U01F05F05A12 SN28U01F23 "
    "SO23F04F03F12 ST25F08F11F02 SV28U04F20 TL23F03F14F02 TN24F02F03F13F02 TR26F05F01A16 UA29F25 VA22F03F15 "
    "VG24U04F16 XK20F04F10F02 YE30U04F04A18";

// Expands each entry to one class letter per character: "BE16F03F07F02" gives length 16 and a
// layout of 3 + 7 + 2 = 12 times F. In every entry the counts must add up to the length minus 4,
// because isIban indexes the layout by position without a further bounds check.
QMap<QString, IbanCountry> readCountries()
{
    QMap<QString, IbanCountry> out;
    for (const QString &entry : QString::fromLatin1(kCountries).split(QLatin1Char(' '))) {
        IbanCountry c;
        c.length = entry.mid(2, 2).toInt();
        // Steps over groups of three characters, a class letter and a two-digit count, so a count
        // below ten needs its leading zero.
        for (qsizetype i = 4; i + 2 < entry.size(); i += 3)
            c.layout += QString(entry.mid(i + 1, 2).toInt(), entry.at(i));
        out.insert(entry.left(2), c);
    }
    return out;
}

bool matchesClass(QChar type, QChar c)
{
    const char16_t u = c.unicode();
    const bool digit = u >= '0' && u <= '9';
    const bool upper = u >= 'A' && u <= 'Z';
    const bool lower = u >= 'a' && u <= 'z';
    switch (type.unicode()) {
    case 'F': return digit;
    case 'A': return digit || upper || lower;
    case 'U': return upper;
    case 'B': return digit || upper;
    case 'C': return upper || lower;
    case 'L': return lower;
    case 'W': return digit || lower;
    // A layout letter unknown here matches nothing, so a mistyped entry rejects that country's
    // IBANs instead of accepting too much.
    default: return false;
    }
}

// ASCII only, unlike QChar::isDigit, which accepts digits of other scripts; the arithmetic in
// isIban relies on this.
bool isDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

bool isCapitalOrDigit(QChar c)
{
    return isDigit(c) || (c >= u'A' && c <= u'Z');
}

} // namespace

const QMap<QString, IbanCountry> &ibanCountries()
{
    static const QMap<QString, IbanCountry> countries = readCountries();
    return countries;
}

QString compactIban(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text)
        if (!c.isSpace())
            out.append(c);
    return out.toUpper();
}

bool isIban(const QString &compact)
{
    // The size test comes first because positions 2 and 3 are read in the same condition.
    if (compact.size() < 4 || !std::all_of(compact.cbegin(), compact.cend(), isCapitalOrDigit)
        || !isDigit(compact.at(2)) || !isDigit(compact.at(3)))
        return false;
    const auto it = ibanCountries().constFind(compact.left(2));
    // The exact length also keeps the layout index in the loop below within range.
    if (it == ibanCountries().cend() || compact.size() != it->length)
        return false;
    for (qsizetype i = 4; i < compact.size(); ++i) {
        if (!matchesClass(it->layout.at(i - 4), compact.at(i)))
            return false;
    }
    // The country code and check digits move to the end before the number is taken modulo 97.
    const QString moved = compact.mid(4) + compact.left(4);
    int remainder = 0;
    for (QChar c : moved) {
        const char16_t u = c.unicode();
        if (u >= '0' && u <= '9')
            remainder = (remainder * 10 + (u - '0')) % 97;
        else
            remainder = (remainder * 100 + (u - 'A' + 10)) % 97;
    }
    // The whole number would overflow any integer type, so only the remainder is carried. A letter
    // counts as two digits, A as 10 up to Z as 35, hence the factor 100: "DE" gives 13, then 1314
    // % 97 = 53. The largest step, 96 * 100 + 35, fits an int easily.
    return remainder == 1;
}

std::optional<QString> checkedIban(const QString &text)
{
    QString iban = compactIban(text);
    if (!isIban(iban))
        return std::nullopt;
    return iban;
}

} // namespace tavrel::values
